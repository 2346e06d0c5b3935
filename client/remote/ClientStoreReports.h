// The client store of the report-data service. The program calls none of the
// service's operations itself: it hands this store to external report
// libraries, which call the service through its transport.
#pragma once

#include "ClientStore.h"

namespace vorn {

class TClientStoreReports : public TClientStore<TClientStoreReports, TClientReports> {
public:
    TClientStoreReports(TReconnectProc reconnect, TSessionHeaderProc header, TConnectionInformation *session,
                        TCryptoOperator *crypto)
        : TClientStore(&CreateClientReports, std::move(reconnect), std::move(header), session, crypto)
    {
    }
};

} // namespace vorn
