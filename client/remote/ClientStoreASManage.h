// The client store of the server-management service: pausing and resuming an
// application server, the list of its sessions with its thread dump, and
// ending a session.
#pragma once

#include "ClientStore.h"

#include <QString>

namespace vorn {

class TdxMemData;

// No operation repeats after a reconnection, and none lets an exception out.
class TClientStoreASManage : public TClientStore<TClientStoreASManage, TClientASManage> {
public:
    TClientStoreASManage(TReconnectProc reconnect, TSessionHeaderProc header, TConnectionInformation *session,
                         TCryptoOperator *crypto);

    // The slots, each in a timing entry of its own.
    void attach(TClientRemoteManager *manager) override;
    void detach() override;
    void activate() override;
    void deactivate() override;

    // 0 pauses the server, 1 resumes it; true when the server says the
    // status changed.
    bool SetServerStatus(int status);
    // Fills the data set with the sessions and ThreadDump with the server's
    // thread dump.
    bool GetConnectedUsers(TdxMemData &dataSet);
    // The caller learns of a failure only from what the store shows.
    void DisconnectUser(const QString &distinguishedName, const QString &address);

    // The "ThreadDump" of the last list of sessions that was read.
    QString ThreadDump;
};

} // namespace vorn
