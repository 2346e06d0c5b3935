/*
 * Sends three management requests to an application server through the shared store pipeline and
 * times each connection slot in the log. Each request starts from the same operation settings,
 * switches off the message steps it does not use, and hands Run a callback that packs the body
 * and, where a reply is read, one that unpacks it. A transport must be attached first: without
 * one, the call is logged as failed and answers false.
 */
#include "ClientStoreASManage.h"

#include "Log.h"
#include "MemData.h"
#include "PacketUtils.h"

namespace vorn {
namespace {

// The clauses of this store react first and close the timing entry after,
// except for Ice errors, which are logged before the lost-connection test.
TStoreOperation Operation(const char *name)
{
    TStoreOperation operation;
    operation.TimingName = QStringLiteral("TClientStoreASManage::") + name + ": ";
    // Must stay false while the operations pass an empty repeat: the base wraps it in a callable
    // that is never empty, so a repeat after reconnecting would call an empty std::function and
    // raise out of the catch clause.
    operation.Repeats = false;
    operation.ClauseOrder = TStoreOperation::ReactionFirstButInternal;
    return operation;
}

} // namespace

TClientStoreASManage::TClientStoreASManage(TReconnectProc reconnect, TSessionHeaderProc header,
                                           TConnectionInformation *session, TCryptoOperator *crypto)
    : TClientStore(&CreateClientASManage, std::move(reconnect), std::move(header), session, crypto)
{
}

// The entries are closed also when the transport raises, so the trace stays
// balanced for the caller that tries the next server.
void TClientStoreASManage::attach(TClientRemoteManager *manager)
{
    const TLogTimerScope timer("TClientStoreASManage::attach");
    TClientStore::attach(manager);
}

void TClientStoreASManage::detach()
{
    const TLogTimerScope timer("TClientStoreASManage::detach");
    TClientStore::detach();
}

void TClientStoreASManage::activate()
{
    const TLogTimerScope timer("TClientStoreASManage::activate");
    TClientStore::activate();
}

void TClientStoreASManage::deactivate()
{
    const TLogTimerScope timer("TClientStoreASManage::deactivate");
    TClientStore::deactivate();
}

bool TClientStoreASManage::SetServerStatus(int status)
{
    TStoreOperation operation = Operation("SetServerStatus");
    operation.Decompress = false;
    bool changed = false;
    const bool ok = Run(
        operation,
        [&](QByteArray &body) {
            TPacker packer(&body);
            packer.AutoUpdate = false;
            packer.AddInteger("ServerStatus", status);
            packer.GetPacket();
        },
        &TClientASManage::SetServerStatus,
        [&](TRemoteMessage &reply) {
            TPacker packer(&reply.Body);
            changed = packer.GetInteger("StatusChanged") == 1;
        },
        {});
    // False covers both a failed call and a server that answered but changed nothing: with
    // StatusChanged 0, ok is true and changed false.
    return ok && changed;
}

bool TClientStoreASManage::GetConnectedUsers(TdxMemData &dataSet)
{
    // The request is empty; the server answers it in clear.
    TStoreOperation operation = Operation("GetConnectedUsers");
    operation.WaitCursor = false;
    operation.Encrypt = false;
    operation.Decrypt = false;
    operation.Decompress = false;
    return Run(
        operation, [](QByteArray &) {}, &TClientASManage::GetConnectedUsers,
        [&](TRemoteMessage &reply) {
            TPacker packer(&reply.Body);
            // Set before the rows are unpacked, so if unpacking raises, the method answers false
            // with the new dump already in place.
            ThreadDump = packer.GetString("ThreadDump");
            PacketToMemoryData(packer, dataSet, 0, false);
        },
        {});
}

void TClientStoreASManage::DisconnectUser(const QString &distinguishedName, const QString &address)
{
    TStoreOperation operation = Operation("DisconnectUser");
    operation.WaitCursor = false;
    // The call still waits for the server's reply, but its body is neither decrypted nor read,
    // hence the empty read callback.
    operation.ReadsReply = false;
    Run(operation,
        [&](QByteArray &body) {
            TPacker packer(&body);
            packer.AutoUpdate = false;
            packer.AddString("Distinguished_Name", distinguishedName);
            packer.AddString("Address", address);
            packer.GetPacket();
        },
        &TClientASManage::DisconnectUser, {}, {});
}

} // namespace vorn
