// The one Ice communicator of the process and the connection parameters that
// every transport reads when it attaches.
#pragma once

#include <Ice/Ice.h>

#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace vorn {

// Connection parameters by exact, case-sensitive name ("ServerName",
// "ConnectHost", "ConnectPort", "ConnectTimeout"); an absent name reads empty.
class TRemoteParamList {
public:
    int IndexOf(const QString &name) const;
    QString GetParam(const QString &name) const;
    // Holds a name at most once; setting it moves it to the end.
    void SetParam(const QString &name, const QString &value);
    int Count() const { return static_cast<int>(FItems.size()); }
    const QString &NameAt(int index) const { return FItems[index].first; }

private:
    std::vector<std::pair<QString, QString>> FItems;
};

class TClientRemoteManager {
public:
    TClientRemoteManager(int transportKind, TRemoteParamList *params)
        : FTransportKind(transportKind), FParams(params)
    {
    }
    virtual ~TClientRemoteManager() = default;

    virtual void Shutdown() {}
    virtual int GetTransportKind() const { return FTransportKind; }
    virtual TRemoteParamList *GetParamList() const { return FParams; }

private:
    QString FName;
    int FTransportKind;
    TRemoteParamList *FParams; // not owned
};

class TIceClientRemoteManager : public TClientRemoteManager {
public:
    using TClientRemoteManager::TClientRemoteManager;

    // Destroys the communicator; no remote call can be made afterwards.
    void Shutdown() override;
    std::shared_ptr<Ice::Communicator> GetCommunicator() const { return FCommunicator; }

private:
    friend std::unique_ptr<TIceClientRemoteManager> CreateIceClientRemoteManager(int, TRemoteParamList *);
    std::shared_ptr<Ice::Communicator> FCommunicator;
};

// Null for transport kind 0; the Ice manager for any other kind.
std::unique_ptr<TClientRemoteManager> CreateClientRemoteManager(int transportKind, TRemoteParamList *params);

// A manager whose communicator could not be made holds none; its transports
// then fail to attach.
std::unique_ptr<TIceClientRemoteManager> CreateIceClientRemoteManager(int transportKind,
                                                                      TRemoteParamList *params);

} // namespace vorn
