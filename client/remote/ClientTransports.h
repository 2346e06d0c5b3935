// One transport per service: converts a request record into the module's
// message, calls the server over Ice, converts the reply back, and turns
// every failure into a client exception. Compression, encryption and the
// packet are the stores' business.
#pragma once

#include "IceModules.h"
#include "RemoteExceptions.h"
#include "RemoteManager.h"
#include "RemoteMessage.h"

#include <functional>
#include <memory>

namespace vorn {

// Operations of each transport in slot order. It differs from the modules'
// declaration order in three places, which the stores and external report
// libraries rely on: GetDirectory last for reference books, the version
// information before the connection information, and no GetReportParameters.
// clang-format off
#define VORN_QUBRIX_SLOTS(X) \
    X(GetDirectories) \
    X(GetDirectory) \
    X(GetQueryResult) \
    X(TestSQL) \
    X(GetTemplatesList) \
    X(SetTemplate) \
    X(DelTemplate) \
    X(SetTemplateBody) \
    X(SaveReportToArchive) \
    X(GetTemplateBody) \
    X(ExecuteWork) \
    X(GetWorkStatus) \
    X(DeleteWork) \
    X(GetWorkResult) \
    X(GenerateReport) \
    X(CheckUserRoleRight) \
    X(GetOwnerPassword)
#define VORN_DIRECTORIES_SLOTS(X) \
    X(GetMessages) \
    X(GetDBDescription) \
    X(GetDirectories) \
    X(SetDirectoryItems) \
    X(DelDirectoryItem) \
    X(GetDBObjectsList) \
    X(GetDBObjectParameters) \
    X(GetDirectory)
#define VORN_REPORTS_SLOTS(X) \
    X(GetReportDataSet)
#define VORN_DYNOFORMS_SLOTS(X) \
    X(GetTableData) \
    X(GetQuickSearchResult) \
    X(SetTableRecords) \
    X(DelTableRecord) \
    X(CopyTableRecord) \
    X(UnionTableRecords) \
    X(ExecInputCheckingTriggers) \
    X(SetBlob) \
    X(GetBlob) \
    X(GetTablesLinksBead) \
    X(CheckTriggerRights) \
    X(HandleCustomAuditEvent)
#define VORN_ASMANAGE_SLOTS(X) \
    X(SetServerStatus) \
    X(ReloadDBDescription) \
    X(SendMessageToUsers) \
    X(ShutDown) \
    X(GetDBConnectionParameters) \
    X(RecreateInformationObjectTriggers) \
    X(GetConnectedUsers) \
    X(DisconnectUser)
#define VORN_CONNECTIONMANAGER_SLOTS(X) \
    X(Connect) \
    X(ConnectContinue) \
    X(Disconnect) \
    X(GetVersionInformation) \
    X(GetConnectionInformation) \
    X(SetUserPassword) \
    X(GetSystemDelimiter) \
    X(GetNewVersion) \
    X(GetAlerts)
// clang-format on

// X(service, module, endpoint text, slots)
#define VORN_TRANSPORTS(X)                                                                                   \
    X(Qubrix, QubrixIce, "IceQubrix:tcp -h %1 -p %2", VORN_QUBRIX_SLOTS)                                     \
    X(Directories, DirectoriesIce, "IceDirectories:tcp -h %1 -p %2", VORN_DIRECTORIES_SLOTS)                 \
    X(Reports, ReportsIce, "IceReports:tcp -h %1 -p %2", VORN_REPORTS_SLOTS)                                 \
    X(Dynoforms, DynoformsIce, "IceDynoforms:tcp -h %1 -p %2", VORN_DYNOFORMS_SLOTS)                         \
    X(ASManage, ASManageIce, "IceASManage:tcp -h %1 -p %2", VORN_ASMANAGE_SLOTS)                             \
    X(ConnectionManager, ConnectionManagerIce, "IceConnectionManager:tcp -h %1 -p %2",                       \
      VORN_CONNECTIONMANAGER_SLOTS)

class TClientRemoteObject {
public:
    virtual ~TClientRemoteObject() = default;
    virtual void hook() {}
    virtual void attach(TClientRemoteManager *manager) = 0;
    virtual void detach() = 0;
    virtual void activate() = 0;
    virtual void deactivate() = 0;
};

// Marks of the two transport families.
class TIceClientRemoteObject {
public:
    virtual ~TIceClientRemoteObject() = default;
};
class TCorbaClientRemoteObject {
public:
    virtual ~TCorbaClientRemoteObject() = default;
};

#define VORN_ABSTRACT_SLOT(Op) virtual TRemoteMessage Op(TRemoteMessage request) = 0;
#define VORN_DECLARE_ABSTRACT_TRANSPORT(Service, Module, Endpoint, Slots)                                    \
    class TClient##Service : public TClientRemoteObject {                                                    \
    public:                                                                                                  \
        Slots(VORN_ABSTRACT_SLOT)                                                                            \
    };

// A reply on its way.
struct TPendingReply {
    std::function<bool()> Ready;          // the reply or its failure is in: Wait returns at once
    std::function<TRemoteMessage()> Wait; // the reply, or raises what the blocking call would
};

class TClientDirectories : public TClientRemoteObject {
public:
    VORN_DIRECTORIES_SLOTS(VORN_ABSTRACT_SLOT)
    // Sends GetDirectories and returns before the reply is in, so that the
    // start can read its cache meanwhile. Transports that cannot do so
    // answer here and hand the reply back ready.
    virtual TPendingReply GetDirectoriesAsync(TRemoteMessage request);
};

class TClientQubrix : public TClientRemoteObject {
public:
    VORN_QUBRIX_SLOTS(VORN_ABSTRACT_SLOT)
    // Sends GenerateReport and returns before the report is made, so that
    // the program can say what it waits for meanwhile. Transports that
    // cannot do so answer here and hand the reply back ready.
    virtual TPendingReply GenerateReportAsync(TRemoteMessage request);
};

VORN_DECLARE_ABSTRACT_TRANSPORT(Reports, ReportsIce, "", VORN_REPORTS_SLOTS)

VORN_DECLARE_ABSTRACT_TRANSPORT(Dynoforms, DynoformsIce, "", VORN_DYNOFORMS_SLOTS)
VORN_DECLARE_ABSTRACT_TRANSPORT(ASManage, ASManageIce, "", VORN_ASMANAGE_SLOTS)

class TClientConnectionManager : public TClientRemoteObject {
public:
    VORN_CONNECTIONMANAGER_SLOTS(VORN_ABSTRACT_SLOT)
    QByteArray ServerName; // filled by attach from "ServerName"
};
#undef VORN_ABSTRACT_SLOT
#undef VORN_DECLARE_ABSTRACT_TRANSPORT

// Factories: kind 0 gives the inert variant (or null where a service has
// none); any other kind the Ice transport. The caller owns the result.
std::unique_ptr<TClientQubrix> CreateClientQubrix(int transportKind);
std::unique_ptr<TClientDirectories> CreateClientDirectories(int transportKind);
std::unique_ptr<TClientReports> CreateClientReports(int transportKind);
std::unique_ptr<TClientDynoforms> CreateClientDynoforms(int transportKind);
std::unique_ptr<TClientASManage> CreateClientASManage(int transportKind);
std::unique_ptr<TClientConnectionManager> CreateClientConnectionManager(int transportKind);

// The type name of an Ice exception as the stores compare it
// ("Ice::ConnectionLostException", "DynoformsIce::BaseException").
QByteArray IceExceptionName(const Ice::Exception &error);

} // namespace vorn
