/*
 * Carries table searches, record changes, input checks, blobs and audit events to the server, and
 * hands the replies back as packets or filled data sets. The usual path is a TStoreOperation given
 * to Run with a step that fills the body, the remote method, a step that takes the reply, and a
 * call that repeats the whole request on the current store. GetTableData goes through Guard
 * instead, because it may answer from FEmptyDataSetCache without an exchange. GetSystemPicture
 * builds on GetBlob and keeps its pictures as files in FPicturesDir; GetUserRights builds on
 * GetTableData, where the first search supplies the roles for the last two.
 */
#include "ClientStoreDynoforms.h"

#include "DataFolder.h"
#include "Log.h"
#include "MemData.h"
#include "OwnerTables.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "ServerTextColumns.h"
#include "StringUtils.h"
#include "UiPort.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

namespace vorn {
namespace {

const QString GetTableDataName = QStringLiteral("TClientStoreDynoforms::GetTableData: ");
const QString TimeoutText = QString::fromUtf8("TimeoutException: Превышено время ожидания");

// Gives an operation its log name, so "GetBlob" becomes "TClientStoreDynoforms::GetBlob: ". The
// other settings keep their defaults until the caller changes them.
TStoreOperation Operation(const char *name)
{
    TStoreOperation operation;
    operation.TimingName =
        QStringLiteral("TClientStoreDynoforms::") + QLatin1String(name) + QStringLiteral(": ");
    return operation;
}

// A key search asks for one record by a key of 0 or less: what a record form
// sends for a record that does not exist yet.
bool IsKeySearch(TPacker &request)
{
    // Each "..._ID_SEARCH_VALUE" is judged together with its partner "..._ID_SEARCH_TYPE". One
    // matching pair is enough, whatever else the request searches by.
    for (const TPackerParameter &parameter : request.Parameters()) {
        const QString &name = parameter.Name;
        if (!name.endsWith(QLatin1String("_ID_SEARCH_VALUE")))
            continue;
        // The 13 characters cut off are "_SEARCH_VALUE": "PATIENT_ID_SEARCH_VALUE" has 23, so the
        // first 10, "PATIENT_ID", remain and the partner is "PATIENT_ID_SEARCH_TYPE".
        const QString typeName = name.left(name.size() - 13) + QStringLiteral("_SEARCH_TYPE");
        // The type of the value is tested before GetDouble reads it, and an empty value does not
        // count as a key of 0.
        if (request.HasParameter(typeName) && request.GetDouble(typeName) == 0 && parameter.Type == ptDouble
            && !parameter.Value.isEmpty() && request.GetDouble(name) <= 0)
            return true;
    }
    return false;
}

// The innermost table a search names.
double SearchTableId(TPacker &request)
{
    // Later levels override earlier ones: tables 10, 20 and 30 give 30, and with an empty
    // Sub_Sub_Table_ID the answer is 20. The caller checks first that Search_In_Table_ID is
    // present.
    double tableId = request.GetDouble(QStringLiteral("Search_In_Table_ID"));
    for (const char *level : {"Sub_Table_ID", "Sub_Sub_Table_ID"})
        if (!request.IsParameterEmpty(QLatin1String(level)))
            tableId = request.GetDouble(QLatin1String(level));
    return tableId;
}

} // namespace

// Builds the name under which a picture is cached: id 12 with "C:\pics\logo.PNG" gives "sp12.PNG".
// The id alone tells pictures apart, so two pictures with the same server name do not share a
// file.
QString SystemPictureFileName(double pictureId, const QString &serverFileName)
{
    // Only the extension of the server's name is used, and only when it is
    // an extension: the base name after any folder part, from its last dot,
    // letters and digits alone.
    static const QRegularExpression safeExtension(QStringLiteral("^\\.[A-Za-z0-9]{1,16}$"));
    // Both kinds of slash count as folder separators. With neither, both searches give -1 and
    // mid(0) keeps the whole name.
    const QString base =
        serverFileName.mid(qMax(serverFileName.lastIndexOf(u'/'), serverFileName.lastIndexOf(u'\\')) + 1);
    const qsizetype dot = base.lastIndexOf(u'.');
    // "scan.tar.gz" yields ".gz". A name without a dot yields nothing, and a bare "." fails the
    // pattern, so in both cases the file is named by its id only.
    QString extension = dot >= 0 ? base.mid(dot) : QString();
    if (!safeExtension.match(extension).hasMatch())
        extension.clear();
    return QStringLiteral("sp") + FormatFloatGeneral(pictureId) + extension;
}

TClientStoreDynoforms::TClientStoreDynoforms(TReconnectProc reconnect, TSessionHeaderProc header,
                                             TConnectionInformation *session, TCryptoOperator *crypto)
    : TClientStore(&CreateClientDynoforms, std::move(reconnect), std::move(header), session, crypto),
      FPicturesDir(DataSubFolder(QStringLiteral("Pictures")))
{
}

// Fills dataSet with the rows the request asks for. The request is also written to: it gains
// CAN_COMPRESS and, after a server reply, the reply's AuditID, so a caller that reuses the packer
// sends both again.
bool TClientStoreDynoforms::GetTableData(TPacker &request, TdxMemData &dataSet)
{
    TStoreOperation operation = Operation("GetTableData");
    operation.ChecksumVariant = true;
    operation.Silent202 = true;
    // The caller asks for the exception through the request itself. Without the parameter, or with
    // a value other than 1, the handler below returns without throwing.
    const bool raiseOnTimeOut = request.HasParameter(QStringLiteral("EnableTimeOutError"))
                                && request.GetInteger(QStringLiteral("EnableTimeOutError")) == 1;
    // A failed connection counts as a timeout here, unlike in SetTableRecords, where only
    // Ice::TimeoutException does.
    operation.OnInternal = [raiseOnTimeOut](const InternalException &error) {
        if (raiseOnTimeOut
            && (error.IceName == "Ice::TimeoutException" || error.IceName == "Ice::ConnectFailedException"))
            throw ETimeoutException(QStringLiteral("TimeoutException"));
    };
    return Guard(
        operation,
        [&] {
            request.AddInteger(QStringLiteral("CAN_COMPRESS"), 1);
            // Stays 0 when the request names no table. Such a request is not taken for a key
            // search, so it neither reads nor fills the cache.
            double tableId = 0;
            bool keySearch = false;
            if (request.HasParameter(QStringLiteral("Search_In_Table_ID"))) {
                tableId = SearchTableId(request);
                WriteLog(QStringLiteral("Table"), QString::number(static_cast<qint64>(tableId)), llDebug);
                keySearch = IsKeySearch(request);
                if (keySearch)
                    for (const TEmptyDataSetCacheItem &item : FEmptyDataSetCache)
                        if (item.TableID == tableId) {
                            // The cached packet is copied because PacketToTable takes a pointer it
                            // may write through, while the cached item must serve later searches
                            // unchanged. The match is by table id alone, and on this path the
                            // request gets no AuditID.
                            QByteArray packet = item.Data;
                            PacketToTable(&packet, dataSet, 0, false);
                            return;
                        }
            }
            TWaitCursor cursor;
            TRemoteMessage reply = Exchange(
                operation, [&](QByteArray &body) { body = *request.GetPacket(); },
                &TClientDynoforms::GetTableData);
            TPacker packer(&reply.Body);
            packer.AutoUpdate = false;
            PacketToMemoryData(packer, dataSet, 0, false);
            // The rows' field types are the server's word on how it keeps
            // their texts, which the forms of the table heed.
            RememberTextColumns(tableId, dataSet);
            // The server's audit id goes back to the caller inside its own request, as the return
            // value only tells success.
            request.AddDouble(QStringLiteral("AuditID"), packer.GetDouble(QStringLiteral("AuditID")));
            // Only an empty answer to a key search is kept, so the next new record in that table
            // opens without a server call. A search that finds its table in the cache returns
            // earlier and adds no second entry.
            if (keySearch && dataSet.IsEmpty())
                FEmptyDataSetCache.push_back({tableId, reply.Body});
        },
        [&](TClientStoreDynoforms &current) { return current.GetTableData(request, dataSet); });
}

bool TClientStoreDynoforms::GetQuickSearchResult(const QString &searchText, TdxMemData &dataSet,
                                                 double tableId, bool useHistory)
{
    return Run(
        Operation("GetQuickSearchResult"),
        [&](QByteArray &body) {
            TPacker packer(&body);
            packer.AutoUpdate = false;
            packer.AddDouble(QStringLiteral("Search_In_Table_ID"), tableId);
            packer.AddString(QStringLiteral("Search_String"), searchText);
            packer.AddInteger(QStringLiteral("USE_HISTORY"), useHistory ? 1 : 0);
            // Called for its effect, not its result: with AutoUpdate off, the added parameters are
            // written into body here, so this must follow the last Add call.
            packer.GetPacket();
        },
        &TClientDynoforms::GetQuickSearchResult,
        [&](TRemoteMessage &reply) { PacketToTable(&reply.Body, dataSet, 0, false); },
        [&](TClientStoreDynoforms &current) {
            return current.GetQuickSearchResult(searchText, dataSet, tableId, useHistory);
        });
}

// Sends a save packet and, on success, replaces it with the server's reply. With raiseOnTimeOut a
// timeout leaves as ETimeoutException.
bool TClientStoreDynoforms::SetTableRecords(QByteArray &packet, bool raiseOnTimeOut, bool *refused)
{
    TStoreOperation operation = Operation("SetTableRecords");
    operation.Compress = true;
    operation.ChecksumVariant = true;
    operation.Silent20999 = true;
    operation.OnInternal = [raiseOnTimeOut](const InternalException &error) {
        if (raiseOnTimeOut && error.IceName == "Ice::TimeoutException")
            throw ETimeoutException(TimeoutText);
    };
    // A null pointer means that the caller does not ask. Otherwise the flag tells a refusal by the
    // database from other failures; a repeat clears it again on entry, so it describes the last
    // attempt.
    if (refused) {
        *refused = false;
        operation.OnDatabase = [refused](const DatabaseException &) { *refused = true; };
    }
    // A repeat sends the save packet again, not what a failed attempt left.
    const QByteArray original = packet;
    // Whoever saves, a server slow to answer the save itself is told.
    const TSaveWaitScope waitWindow;
    return Run(
        operation, [&](QByteArray &body) { body = packet; }, &TClientDynoforms::SetTableRecords,
        [&](TRemoteMessage &reply) { packet = reply.Body; },
        [&](TClientStoreDynoforms &current) {
            packet = original;
            return current.SetTableRecords(packet, raiseOnTimeOut, refused);
        });
}

bool TClientStoreDynoforms::DelTableRecord(QByteArray &packet)
{
    TStoreOperation operation = Operation("DelTableRecord");
    operation.ChecksumVariant = true;
    // The answer's body is not read, so the result is the return value alone. This goes with the
    // empty reply step passed to Run.
    operation.ReadsReply = false;
    const QByteArray original = packet;
    return Run(
        operation, [&](QByteArray &body) { body = packet; }, &TClientDynoforms::DelTableRecord, {},
        [&](TClientStoreDynoforms &current) {
            packet = original;
            return current.DelTableRecord(packet);
        });
}

bool TClientStoreDynoforms::UnionTableRecords(QByteArray &packet)
{
    TStoreOperation operation = Operation("UnionTableRecords");
    operation.Compress = true;
    operation.ReadsReply = false;
    return Run(
        operation, [&](QByteArray &body) { body = packet; }, &TClientDynoforms::UnionTableRecords, {},
        [&](TClientStoreDynoforms &current) { return current.UnionTableRecords(packet); });
}

bool TClientStoreDynoforms::ExecInputCheckingTriggers(const QByteArray &request, QByteArray *reply)
{
    TStoreOperation operation = Operation("ExecInputCheckingTriggers");
    operation.Compress = true;
    operation.ChecksumVariant = true;
    operation.Silent20999 = true;
    // The reply step below writes through the pointer without a check, so a null reply has to
    // switch reading off here.
    operation.ReadsReply = reply != nullptr;
    // A timeout throws here unconditionally; this method has no switch for it as the searches and
    // saves do.
    operation.OnInternal = [](const InternalException &error) {
        if (error.IceName == "Ice::TimeoutException")
            throw ETimeoutException(TimeoutText);
    };
    // The copy keeps the request intact for a repeat even if the caller passes the same array as
    // request and reply.
    const QByteArray original = request;
    return Run(
        operation, [&](QByteArray &body) { body = original; }, &TClientDynoforms::ExecInputCheckingTriggers,
        [&](TRemoteMessage &answer) { *reply = answer.Body; },
        [&](TClientStoreDynoforms &current) { return current.ExecInputCheckingTriggers(original, reply); });
}

bool TClientStoreDynoforms::SetBlob(QByteArray &packet)
{
    TStoreOperation operation = Operation("SetBlob(");
    operation.Compress = true;
    operation.ChecksumVariant = true;
    operation.ReadsReply = false;
    return Run(
        operation, [&](QByteArray &body) { body = packet; }, &TClientDynoforms::SetBlob, {},
        [&](TClientStoreDynoforms &current) { return current.SetBlob(packet); });
}

// Uses one packer both ways: it holds the request on entry and the reply after success, when the
// caller reads the blob from it. After a failure it still holds the request.
bool TClientStoreDynoforms::GetBlob(TPacker &packer)
{
    TStoreOperation operation = Operation("GetBlob");
    operation.ChecksumVariant = true;
    return Run(
        operation,
        [&](QByteArray &body) {
            packer.AddInteger(QStringLiteral("CAN_COMPRESS"), 1);
            body = *packer.GetPacket();
        },
        &TClientDynoforms::GetBlob,
        [&](TRemoteMessage &reply) {
            // The reply is put into the array the packer is already bound to, which belongs to the
            // caller. Binding it again makes the packer take up the new contents; without that it
            // would keep the request's parameters.
            QByteArray *bound = packer.GetPacket();
            *bound = reply.Body;
            packer.SetPacket(bound);
        },
        [&](TClientStoreDynoforms &current) { return current.GetBlob(packer); });
}

bool TClientStoreDynoforms::HandleCustomAuditEvent(const QString &eventType, const QString &eventText,
                                                   double auditId)
{
    TStoreOperation operation = Operation("HandleCustomAuditEvent");
    // The event is sent without the wait cursor that a call shows otherwise.
    operation.WaitCursor = false;
    return Run(
        operation,
        [&](QByteArray &body) {
            TPacker packer(&body);
            packer.AutoUpdate = false;
            packer.AddString(QStringLiteral("type"), eventType);
            packer.AddString(QStringLiteral("text"), eventText);
            packer.AddDouble(QStringLiteral("AuditID"), auditId);
            packer.AddInteger(QStringLiteral("CAN_COMPRESS"), 1);
            packer.GetPacket();
        },
        &TClientDynoforms::HandleCustomAuditEvent,
        [](TRemoteMessage &reply) {
            TPacker packer(&reply.Body);
            packer.AutoUpdate = false;
        },
        [&](TClientStoreDynoforms &current) {
            return current.HandleCustomAuditEvent(eventType, eventText, auditId);
        });
}

// Sets path to a local file with the picture, or clears it when the server gives none. A file that
// cannot be written is not reported that way but thrown as std::runtime_error.
void TClientStoreDynoforms::GetSystemPicture(TComponent &owner, QString &path, double pictureId)
{
    TdxMemData &pictures = RequiredTable(owner, QStringLiteral("mddirSYSTEM_PICTURES"));
    // A picture the book does not list gets no extension.
    const QString fileName = pictures.Locate(QStringLiteral("System_Picture_ID"), pictureId)
                                 ? pictures.FieldByName(u"File_Name").AsString()
                                 : QString();
    const QString target = FPicturesDir + u'/' + SystemPictureFileName(pictureId, fileName);
    // A file already present is used as it is, without asking the server whether the picture
    // changed.
    if (QFile::exists(target)) {
        path = target;
        return;
    }
    TdxMemData &tables = RequiredTable(owner, QStringLiteral("mddirTABLES"));
    const QString name = QStringLiteral("TClientStoreDynoforms::GetSystemPicture: ");
    TLogTimerScope timing(name);
    QByteArray packet;
    TPacker packer(&packet);
    packer.AutoUpdate = false;
    packer.AddDouble(QStringLiteral("Table_ID"), TableIdOfName(tables, QStringLiteral("SYSTEM_PICTURES")));
    packer.AddDouble(QStringLiteral("Key_Value"), pictureId);
    packer.AddString(QStringLiteral("Blob_Field_Name"), QStringLiteral("System_Picture_Body"));
    TClientStoreDynoforms *store = Instance();
    // A missing store and a failed request end alike, with an empty path and no file, so the next
    // call tries again.
    if (!store || !store->GetBlob(packer)) {
        path.clear();
        return;
    }
    const QByteArray picture = packer.GetBlob(QStringLiteral("BLOB"));
    // An empty answer is no picture; caching it would hide a picture that
    // the server gets later.
    if (picture.isEmpty()) {
        path.clear();
        return;
    }
    // QSaveFile writes to a temporary file and puts it in place only on commit. A short write or a
    // full disk therefore leaves no partial picture under the target name, which the existence
    // check above would take for a complete one.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(picture) != picture.size() || !file.commit())
        throw std::runtime_error(QStringLiteral("Не удается записать файл рисунка %1: %2")
                                     .arg(target, file.errorString())
                                     .toStdString());
    path = target;
}

// Loads the user's rights into five of the owner's tables with five searches, stopping at the
// first that fails. Tables filled before a failure keep their new rows, so the caller must not use
// the set after false.
bool TClientStoreDynoforms::GetUserRights(TComponent &owner)
{
    TdxMemData &roles = OwnedTable(owner, QStringLiteral("mdUserRoles"));
    TdxMemData &actions = OwnedTable(owner, QStringLiteral("mdUserRolesActions"));
    TdxMemData &menuAccess = OwnedTable(owner, QStringLiteral("mdUserRolesMenuAccess"));
    TdxMemData &tables = RequiredTable(owner, QStringLiteral("mddirTABLES"));
    QByteArray packet;
    TPacker packer(&packet);
    packer.AutoUpdate = false;
    TLogTimerScope timing(QStringLiteral("TClientStoreDynoforms::GetUserRights: "));
    const auto tableId = [&](const char *name) { return TableIdOfName(tables, QLatin1String(name)); };

    packer.AddDouble(QStringLiteral("Search_In_Table_ID"), tableId("USERS_ROLES"));
    packer.AddInteger(QStringLiteral("User_ID_Search_Type"), 0);
    packer.AddInteger(QStringLiteral("User_ID_Search_Data_Type"), 6);
    packer.AddDouble(QStringLiteral("User_ID_Search_Value"), FPipeline.Session()->UserID);
    if (!GetTableData(packer, roles))
        return false;

    // The packer is reused, so the search by user id stays in force and the added levels lead from
    // the user's roles to their actions.
    packer.AddDouble(QStringLiteral("Sub_Table_ID"), tableId("ROLES"));
    packer.AddDouble(QStringLiteral("Sub_Sub_Table_ID"), tableId("ROLES_ACTIONS"));
    packer.AddDouble(QStringLiteral("FORM_MODE"), 1);
    if (!GetTableData(packer, actions))
        return false;

    // Only the innermost table differs from the search before; the user, the ROLES level and
    // FORM_MODE are sent again.
    packer.AddDouble(QStringLiteral("Sub_Sub_Table_ID"), tableId("ROLES_MENU_ACCESS"));
    if (!GetTableData(packer, menuAccess))
        return false;

    QByteArray empty;
    // A fresh array starts a new request, so the user id and the levels of the earlier searches do
    // not narrow the searches by role.
    packer.SetPacket(&empty);
    packer.AddDouble(QStringLiteral("Search_In_Table_ID"), tableId("ROLES_ACTIONS"));
    packer.AddInteger(QStringLiteral("Role_ID_Search_Type"), 4);
    packer.AddInteger(QStringLiteral("Role_ID_Search_Data_Type"), 6);
    // " 5,12" for roles 5 and 12; "0" for a user without roles.
    QString roleList;
    if (roles.IsEmpty()) {
        roleList = QStringLiteral("0");
    } else {
        // Needs the rows of the first search, so that one must have run by now. The loop leaves
        // the roles table at its end, not at the row it stood on.
        for (roles.First(); !roles.Eof(); roles.Next()) {
            roleList += QChar(roleList.isEmpty() ? u' ' : u',');
            roleList += roles.FieldByName(u"Role_ID").AsString();
        }
    }
    packer.AddString(QStringLiteral("Role_ID_Search_Value"), roleList);

    packer.AddDouble(QStringLiteral("Sub_Table_ID"), tableId("ROLES_ACTIONS_FIELDS"));
    if (!GetTableData(packer, OwnedTable(owner, QStringLiteral("mdUserRolesActionsFields"))))
        return false;
    // The role list set above serves this search too; only the table below ROLES_ACTIONS changes.
    packer.AddDouble(QStringLiteral("Sub_Table_ID"), tableId("ACCEPT_ACTION_CONDITIONS"));
    return GetTableData(packer, OwnedTable(owner, QStringLiteral("mdUserAcceptActionConditions")));
}

} // namespace vorn
