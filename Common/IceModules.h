// The six service modules side by side: their operations in declaration
// order (X-macro lists) and a traits type per module, so that code handling
// all six (transports, the test application server) is written once.
#pragma once

#include <IceASManage.h>
#include <IceConnectionManager.h>
#include <IceDirectories.h>
#include <IceDynoforms.h>
#include <IceQubrix.h>
#include <IceReports.h>

// Each list calls X once per operation with the bare name and no separator, so the macro passed in
// must bring its own comma or semicolon. An X that makes enum entries gives Connect 0 and
// GetVersionInformation 8. The backslashes join the lines before comments are stripped, so a //
// comment inside the list would swallow the operations after it.
#define VORN_CONNECTIONMANAGERICE_OPERATIONS(X)                                                    \
    X(Connect)                                                                                     \
    X(ConnectContinue)                                                                             \
    X(Disconnect)                                                                                  \
    X(GetConnectionInformation)                                                                    \
    X(SetUserPassword)                                                                             \
    X(GetSystemDelimiter)                                                                          \
    X(GetNewVersion)                                                                               \
    X(GetAlerts)                                                                                   \
    X(GetVersionInformation)

// The last entry carries no backslash. An operation appended after DisconnectUser needs one added
// to that line, or the new X(...) falls outside the macro and is compiled as ordinary code.
// VORN_ICE_MODULES names this list last although it is defined second; the order of the
// definitions does not matter, as the names are looked up on expansion.
#define VORN_ASMANAGEICE_OPERATIONS(X)                                                             \
    X(SetServerStatus)                                                                             \
    X(ReloadDBDescription)                                                                         \
    X(SendMessageToUsers)                                                                          \
    X(ShutDown)                                                                                    \
    X(GetDBConnectionParameters)                                                                   \
    X(RecreateInformationObjectTriggers)                                                           \
    X(GetConnectedUsers)                                                                           \
    X(DisconnectUser)

// GetDirectories and GetDirectory also stand in the list of DirectoriesIce. An X that forms a name
// from the operation alone would define it twice when run over both modules in one scope, so
// generated names need the module in them or a scope per module.
#define VORN_QUBRIXICE_OPERATIONS(X)                                                               \
    X(GetDirectories)                                                                              \
    X(GetDirectory)                                                                                \
    X(GetQueryResult)                                                                              \
    X(TestSQL)                                                                                     \
    X(GetTemplatesList)                                                                            \
    X(SetTemplate)                                                                                 \
    X(DelTemplate)                                                                                 \
    X(SetTemplateBody)                                                                             \
    X(SaveReportToArchive)                                                                         \
    X(GetTemplateBody)                                                                             \
    X(ExecuteWork)                                                                                 \
    X(GetWorkStatus)                                                                               \
    X(DeleteWork)                                                                                  \
    X(GetWorkResult)                                                                               \
    X(GenerateReport)                                                                              \
    X(GetReportParameters)                                                                         \
    X(CheckUserRoleRight)                                                                          \
    X(GetOwnerPassword)

// X receives the operation but not the module. Code that needs both has to fix the module around
// the expansion, for example in a class written for DirectoriesIceTag that expands this list in
// its body and takes its types from TIceModule<DirectoriesIceTag>.
#define VORN_DIRECTORIESICE_OPERATIONS(X)                                                          \
    X(GetMessages)                                                                                 \
    X(GetDBDescription)                                                                            \
    X(GetDirectories)                                                                              \
    X(GetDirectory)                                                                                \
    X(SetDirectoryItems)                                                                           \
    X(DelDirectoryItem)                                                                            \
    X(GetDBObjectsList)                                                                            \
    X(GetDBObjectParameters)

// One operation is still wrapped as a list, because VORN_ICE_MODULES hands over a list name for
// every module and its user applies it in the same way, as Ops(X).
#define VORN_REPORTSICE_OPERATIONS(X) X(GetReportDataSet)

// Tables made from this list keep matching positions, which separate handwritten copies could
// lose: GetTableData is at 0 and HandleCustomAuditEvent at 11. An entry inserted in the middle
// shifts all later ones.
#define VORN_DYNOFORMSICE_OPERATIONS(X)                                                            \
    X(GetTableData)                                                                                \
    X(GetQuickSearchResult)                                                                        \
    X(SetTableRecords)                                                                             \
    X(DelTableRecord)                                                                              \
    X(CopyTableRecord)                                                                             \
    X(UnionTableRecords)                                                                           \
    X(ExecInputCheckingTriggers)                                                                   \
    X(SetBlob)                                                                                     \
    X(GetBlob)                                                                                     \
    X(GetTablesLinksBead)                                                                          \
    X(CheckTriggerRights)                                                                          \
    X(HandleCustomAuditEvent)

// Every module in the order the client attaches its stores:
// X(module, interface, server identity, operation list).
#define VORN_ICE_MODULES(X)                                                                        \
    X(ConnectionManagerIce, IConnectionManagerIce, "IceConnectionManager",                         \
      VORN_CONNECTIONMANAGERICE_OPERATIONS)                                                        \
    X(DirectoriesIce, IDirectoriesIce, "IceDirectories", VORN_DIRECTORIESICE_OPERATIONS)           \
    X(DynoformsIce, IDynoformsIce, "IceDynoforms", VORN_DYNOFORMSICE_OPERATIONS)                   \
    X(QubrixIce, IQubrixIce, "IceQubrix", VORN_QUBRIXICE_OPERATIONS)                               \
    X(ReportsIce, IReportsIce, "IceReports", VORN_REPORTSICE_OPERATIONS)                           \
    X(ASManageIce, IASManageIce, "IceASManage", VORN_ASMANAGEICE_OPERATIONS)

namespace vorn {

// The types of one module under common names.
template <class Tag> struct TIceModule;

// Makes an empty tag and the specialisation that carries the module's types. ReportsIce yields
// ReportsIceTag, Proxy as ::ReportsIce::IReportsIcePrx, Name "ReportsIce" and Identity
// "IceReports"; the two strings differ and cannot stand in for each other. The leading :: starts
// the lookup at the global namespace, outside vorn. Ops is accepted because the module list passes
// four arguments, and is not used here. A module without one of the aliased types fails to
// compile.
#define VORN_DECLARE_ICE_MODULE(Mod, Iface, Ident, Ops)                                         \
    struct Mod##Tag {};                                                                            \
    template <> struct TIceModule<Mod##Tag> {                                                      \
        using Message = ::Mod::TRemoteMessageIce;                                                  \
        using Interface = ::Mod::Iface;                                                            \
        using Proxy = ::Mod::Iface##Prx;                                                           \
        using BaseException = ::Mod::BaseException;                                                \
        using SecurityException = ::Mod::SecurityException;                                        \
        using DatabaseException = ::Mod::DatabaseException;                                        \
        using UnknownException = ::Mod::UnknownException;                                          \
        static constexpr const char *Name = #Mod;                                                  \
        static constexpr const char *Identity = Ident;                                            \
    };
// Yields six tags and six specialisations. It must follow the primary template and stay in
// namespace vorn. The primary template has no body, so a tag of no listed module gives an
// incomplete type and an error at compile time. The helper macro is dropped afterwards, while the
// list macros stay defined for files that include this header.
VORN_ICE_MODULES(VORN_DECLARE_ICE_MODULE)
#undef VORN_DECLARE_ICE_MODULE

} // namespace vorn
