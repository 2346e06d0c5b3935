#include "RemoteManager.h"

namespace vorn {

int TRemoteParamList::IndexOf(const QString &name) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].first == name)
            return static_cast<int>(i);
    return -1;
}

QString TRemoteParamList::GetParam(const QString &name) const
{
    const int index = IndexOf(name);
    return index < 0 ? QString() : FItems[index].second;
}

void TRemoteParamList::SetParam(const QString &name, const QString &value)
{
    const int index = IndexOf(name);
    if (index >= 0)
        FItems.erase(FItems.begin() + index);
    FItems.emplace_back(name, value);
}

void TIceClientRemoteManager::Shutdown()
{
    if (FCommunicator)
        FCommunicator->destroy();
}

std::unique_ptr<TClientRemoteManager> CreateClientRemoteManager(int transportKind, TRemoteParamList *params)
{
    if (transportKind == 0)
        return nullptr;
    return CreateIceClientRemoteManager(transportKind, params);
}

std::unique_ptr<TIceClientRemoteManager> CreateIceClientRemoteManager(int transportKind,
                                                                      TRemoteParamList *params)
{
    auto manager = std::make_unique<TIceClientRemoteManager>(transportKind, params);
    try {
        Ice::InitializationData init;
        init.properties = Ice::createProperties();
        // Whole tables, templates and program files travel in one message.
        init.properties->setProperty("Ice.MessageSizeMax", "102400");
        // The application servers speak Ice 3.3: protocol and encoding 1.0.
        init.properties->setProperty("Ice.Default.EncodingVersion", "1.0");
        // The connection's own time-out: how long connecting, or sending or
        // receiving one message, may stall. How long a call waits for its
        // answer is the transports' invocation time-out ("ConnectTimeout").
        init.properties->setProperty("Ice.Default.Timeout", "60000");
        init.properties->setProperty("Ice.Warn.Connections", "0");
        manager->FCommunicator = Ice::initialize(init, ICE_INT_VERSION);
    } catch (const Ice::Exception &) {
        manager->FCommunicator = nullptr;
    }
    return manager;
}

} // namespace vorn
