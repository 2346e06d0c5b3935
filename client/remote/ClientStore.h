// What every client store shares: the five slots, the objects it is given,
// its current instance, and the pipeline of one operation from request
// packet to unpacked reply with the reactions to every failure.
#pragma once

#include "ClientTransports.h"
#include "ConnectionInformation.h"
#include "SecurityErrors.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>

namespace vorn {

class TCryptoOperator;

class TClientRemoteObjectStore {
public:
    virtual ~TClientRemoteObjectStore() = default;
    // Makes a transport of the manager's kind and attaches it; failures pass out.
    virtual void attach(TClientRemoteManager *manager) = 0;
    virtual void detach() = 0;
    // The store's first remote call; failures pass out.
    virtual void activate() = 0;
    virtual void deactivate() = 0;
    virtual TClientRemoteObject *GetRemoteObject() = 0;
};

// Fills the session header of a request.
using TSessionHeaderProc = std::function<void(QByteArray &header)>;

// How one operation runs: which message steps, which variants of the catch
// clauses, and whether it may be repeated after a reconnection.
struct TStoreOperation {
    QString TimingName; // "TClientStoreDynoforms::GetTableData: "
    // Some operations open and close their timing entry under names of their
    // own; TimingName then only prefixes the error texts. Empty: TimingName.
    QString StartName;
    QString StopName;
    // The closing line of the catch-all clause; empty: TimingName + " unknown error".
    QString UnknownErrorText;
    bool Header = true; // the session header goes with the request
    bool WaitCursor = true;
    bool Compress = false;
    bool Encrypt = true;
    bool Decrypt = true;
    bool Decompress = true;
    bool ReadsReply = true;
    // UnknownException: repeat on 206 and otherwise box its text under its
    // code (the checksum variant), or box it under 999999 (the plain one).
    bool ChecksumVariant = false;
    // With the checksum variant: code 202 fails without a box.
    bool Silent202 = false;
    // DatabaseException with code 20999 shows no box.
    bool Silent20999 = false;
    bool Repeats = true;
    // The operation's send shows a wait of its own (a report being made):
    // a save it runs in shows no other.
    bool ShowsItsWait = false;
    // Whether a clause closes the timing entry before or after its reaction
    // (which shows in the log when the reaction reconnects).
    enum TClauseOrder { LogFirst, ReactionFirst, ReactionFirstButInternal };
    TClauseOrder ClauseOrder = LogFirst;
    // Called for an InternalException that is no lost connection (the
    // time-out rule of some operations); may raise.
    std::function<void(const InternalException &)> OnInternal;
    // Called for a DatabaseException after its box: the server refused
    // what was asked, and the caller may act on it.
    std::function<void(const DatabaseException &)> OnDatabase;
};

// While one lives, a save runs: every request of every store that the
// server is slow to answer (the checks before the save, the trigger bodies
// and rows read for it, the save itself, the files sent after it) shows the
// save's wait window naming the server. Nests.
class TSaveWaitScope {
public:
    TSaveWaitScope();
    ~TSaveWaitScope();
    TSaveWaitScope(const TSaveWaitScope &) = delete;
    TSaveWaitScope &operator=(const TSaveWaitScope &) = delete;
    static bool Active();
};

// Watches the store operations of this thread while it lives: whether one
// failed, and which failures no box told the person of (a call the server
// did not answer in time, a connection closed under it), so that a caller
// that ends undone says why where nobody has, and stays quiet where a box
// has. Nests: each watch hears every failure while it lives.
class TStoreFailureWatch {
public:
    TStoreFailureWatch();
    ~TStoreFailureWatch();
    TStoreFailureWatch(const TStoreFailureWatch &) = delete;
    TStoreFailureWatch &operator=(const TStoreFailureWatch &) = delete;

    bool Failed() const { return FFailed; }
    // A box told the person of one of the failures.
    bool Told() const { return FTold; }
    // The untold failures, one an operation, in words for the person
    // ("сервер не ответил вовремя").
    const QStringList &Untold() const { return FUntold; }

private:
    friend class TStorePipeline;
    TStoreFailureWatch *FOuter; // the watch that was on before this one; not owned
    bool FFailed = false;
    bool FTold = false;
    QStringList FUntold;
};

// The pipeline and its failure reactions, independent of the service.
class TStorePipeline {
public:
    TStorePipeline(TReconnectProc reconnect, TSessionHeaderProc header, TConnectionInformation *session,
                   TCryptoOperator *crypto)
        : FReconnect(std::move(reconnect)), FHeader(std::move(header)), FSession(session), FCrypto(crypto)
    {
    }

    const TReconnectProc &ReconnectProc() const { return FReconnect; }
    const TSessionHeaderProc &HeaderProc() const { return FHeader; }
    TConnectionInformation *Session() const { return FSession; }
    TCryptoOperator *Crypto() const { return FCrypto; }

    // Runs one operation. build fills the request body; send calls the
    // transport; read takes the unpacked reply. repeat calls the same
    // operation on the class's current instance and is used after a
    // reconnection. Returns true on success; never lets a client exception out.
    bool Run(const TStoreOperation &operation, const std::function<void(QByteArray &body)> &build,
             const std::function<TRemoteMessage(const TRemoteMessage &)> &send,
             const std::function<void(TRemoteMessage &reply)> &read, const std::function<bool()> &repeat);

    // The parts of Run for operations that do more than one exchange or may
    // answer without the server: Guard runs body inside the timing entry and
    // the catch clauses; Exchange sends one request (header, body, message
    // steps) and returns the reply with its reply steps undone.
    bool Guard(const TStoreOperation &operation, const std::function<void()> &body,
               const std::function<bool()> &repeat);
    TRemoteMessage Exchange(const TStoreOperation &operation,
                            const std::function<void(QByteArray &body)> &build,
                            const std::function<TRemoteMessage(const TRemoteMessage &)> &send);

    // Repeats after reconnections are bounded, so a server that answers every
    // attempt with a message-only security code cannot loop for ever.
    static constexpr int MaxRepeats = 3;

private:
    bool Repeat(const TStoreOperation &operation, const std::function<bool()> &repeat);
    // A failure the operation answers false for: logged at the level every
    // mask writes, and heard by the watches (an untold one in the words
    // given, else in its message).
    static void NoteFailure(const TStoreOperation &operation, const QString &message, bool told,
                            const QString &words = {});
    TRemoteMessage Send(const TStoreOperation &operation,
                        const std::function<TRemoteMessage(const TRemoteMessage &)> &send,
                        const TRemoteMessage &request) const;
    bool AfterSecurityError(const TStoreOperation &operation, int code, const std::function<bool()> &repeat);

    TReconnectProc FReconnect;
    TSessionHeaderProc FHeader;
    TConnectionInformation *FSession;
    TCryptoOperator *FCrypto;
};

// Base of the stores that take the common constructor arguments. Self is the
// store class; each class keeps one current instance, replaced by every new
// store of the class. A store in the middle of an operation stays alive until
// that operation returns, even when a reconnection replaced it meanwhile.
template <class Self, class Transport>
class TClientStore : public TClientRemoteObjectStore, public std::enable_shared_from_this<Self> {
public:
    using TFactory = std::unique_ptr<Transport> (*)(int transportKind);

    TClientStore(TFactory factory, TReconnectProc reconnect, TSessionHeaderProc header,
                 TConnectionInformation *session, TCryptoOperator *crypto)
        : FPipeline(std::move(reconnect), std::move(header), session, crypto), FFactory(factory)
    {
    }

    void attach(TClientRemoteManager *manager) override
    {
        FTransport = FFactory(manager->GetTransportKind());
        if (FTransport)
            FTransport->attach(manager);
    }
    void detach() override
    {
        if (FTransport)
            FTransport->detach();
        FTransport.reset();
    }
    void activate() override
    {
        if (FTransport)
            FTransport->activate();
    }
    void deactivate() override
    {
        if (FTransport)
            FTransport->deactivate();
    }
    TClientRemoteObject *GetRemoteObject() override { return FTransport.get(); }
    Transport *GetTransport() const { return FTransport.get(); }
    // The session record the store was given (held by the connection manager).
    TConnectionInformation *GetSessionRecord() const { return FPipeline.Session(); }

    // Makes a store and makes it the class's current instance.
    template <class... Args> static std::shared_ptr<Self> Create(Args &&...args)
    {
        auto store = std::make_shared<Self>(std::forward<Args>(args)...);
        SetInstance(store);
        return store;
    }
    // The current instance, or null before the first store was made.
    static Self *Instance() { return CurrentInstance().get(); }
    static std::shared_ptr<Self> CurrentInstance()
    {
        std::lock_guard guard(InstanceLock());
        return InstanceSlot();
    }
    static void SetInstance(std::shared_ptr<Self> store)
    {
        std::shared_ptr<Self> replaced;
        std::lock_guard guard(InstanceLock());
        replaced = std::exchange(InstanceSlot(), std::move(store));
    }

protected:
    // Runs an operation on this store; the repeat goes to the current
    // instance with the same arguments.
    // send is the transport's call (a member of it, or send(transport,
    // request) for a call that waits on its reply in a way of its own).
    template <class Send>
    requires std::is_invocable_r_v<TRemoteMessage, Send, Transport &, TRemoteMessage>
    bool Run(const TStoreOperation &operation, const std::function<void(QByteArray &body)> &build, Send send,
             const std::function<void(TRemoteMessage &)> &read,
             const std::function<bool(Self &current)> &repeat)
    {
        const std::shared_ptr<Self> keepAlive = this->shared_from_this();
        return FPipeline.Run(
            operation, build,
            [this, &send](const TRemoteMessage &request) {
                if (!FTransport)
                    throw InternalException("IceUtil::NullHandleException", "NullHandleException");
                return std::invoke(send, *FTransport, request);
            },
            read,
            [&repeat]() {
                const std::shared_ptr<Self> current = CurrentInstance();
                return current && repeat(*current);
            });
    }
    bool Guard(const TStoreOperation &operation, const std::function<void()> &body,
               const std::function<bool(Self &current)> &repeat)
    {
        const std::shared_ptr<Self> keepAlive = this->shared_from_this();
        return FPipeline.Guard(operation, body, [&repeat]() {
            const std::shared_ptr<Self> current = CurrentInstance();
            return current && repeat(*current);
        });
    }
    TRemoteMessage Exchange(const TStoreOperation &operation,
                            const std::function<void(QByteArray &body)> &build,
                            TRemoteMessage (Transport::*slot)(TRemoteMessage))
    {
        return Exchange(operation, build, [slot](Transport &transport, const TRemoteMessage &request) {
            return (transport.*slot)(request);
        });
    }
    // send(transport, request) sends the request and returns the reply.
    template <class Send>
    requires std::is_invocable_r_v<TRemoteMessage, Send, Transport &, const TRemoteMessage &> TRemoteMessage
    Exchange(const TStoreOperation &operation, const std::function<void(QByteArray &body)> &build, Send send)
    {
        return FPipeline.Exchange(operation, build, [this, &send](const TRemoteMessage &request) {
            if (!FTransport)
                throw InternalException("IceUtil::NullHandleException", "NullHandleException");
            return send(*FTransport, request);
        });
    }

    TStorePipeline FPipeline;

private:
    static std::mutex &InstanceLock()
    {
        static std::mutex lock;
        return lock;
    }
    static std::shared_ptr<Self> &InstanceSlot()
    {
        static std::shared_ptr<Self> slot;
        return slot;
    }

    TFactory FFactory;
    std::unique_ptr<Transport> FTransport;
};

} // namespace vorn
