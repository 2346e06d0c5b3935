/*
 * Carries request records to the server over Ice and brings the replies back, for six services.
 * TIceTransport holds the common path: attach builds a proxy from the connection settings,
 * activate casts it to the service's own proxy, and an operation then turns its record into the
 * module's message, calls the proxy and converts the reply. Failures on that path leave as the
 * client's exceptions. Macros generate one final class per service from the slot lists, and the
 * CreateClient functions pick among them by transport kind. Attach must come before activate, and
 * activate before an operation.
 */
#include "ClientTransports.h"

#include "CodePage.h"

#include <chrono>
#include <future>
#include <sstream>

namespace vorn {

QByteArray IceExceptionName(const Ice::Exception &error)
{
    // An invocation that outlives the call's time-out is what Ice 3.3, which
    // the rest of the program was written against, called a time-out.
    if (dynamic_cast<const Ice::InvocationTimeoutException *>(&error))
        return "Ice::TimeoutException";
    // Ice ids begin with two colons, which the compared names lack:
    // "::Ice::ConnectionLostException" becomes "Ice::ConnectionLostException".
    QByteArray id = QByteArray::fromStdString(error.ice_id());
    if (id.startsWith("::"))
        id.remove(0, 2);
    return id;
}

namespace {

QString Description(const Ice::Exception &error)
{
    std::ostringstream text;
    // Ice exceptions print themselves to a stream. The text is read through AnsiToUnicode, unlike
    // the server's own messages, which are taken as UTF-8.
    text << error;
    return AnsiToUnicode(QByteArray::fromStdString(text.str()));
}

// Reports a missing proxy, communicator or reply under the name the Ice run time gave a null
// handle, so that callers comparing names see one kind of failure.
[[noreturn]] void RaiseNullHandle()
{
    throw InternalException("IceUtil::NullHandleException", "NullHandleException");
}

// Tag selects, through TIceModule, the proxy, message and exception types of one Ice module;
// Abstract is the service's slot interface. Conversion and error handling are thus written once,
// and a generated class adds just its slots.
template <class Tag, class Abstract> class TIceTransport : public Abstract, public TIceClientRemoteObject {
    using M = TIceModule<Tag>;

public:
    explicit TIceTransport(const char *endpointFormat) : FEndpointFormat(endpointFormat) {}

    void attach(TClientRemoteManager *manager) override
    {
        try {
            // A null manager, or one that is not an Ice manager, makes the cast yield null and
            // ends in the null-handle exception, before the parameters are asked for.
            auto *iceManager = dynamic_cast<TIceClientRemoteManager *>(manager);
            const auto communicator = iceManager ? iceManager->GetCommunicator() : nullptr;
            if (!communicator)
                RaiseNullHandle();
            TRemoteParamList *params = manager->GetParamList();
            // Both values go in with one arg call, so a "%2" inside the host would not be
            // replaced. Host "srv" and port "4000" turn "IceReports:tcp -h %1 -p %2" into
            // "IceReports:tcp -h srv -p 4000".
            const QString endpoint =
                QString::fromLatin1(FEndpointFormat)
                    .arg(params->GetParam("ConnectHost"), params->GetParam("ConnectPort"));
            // Parsing the text contacts no server; a malformed endpoint raises an Ice exception,
            // which is translated below. The first remote call is made by activate.
            FBase = communicator->stringToProxy(endpoint.toStdString());
            bool ok = false;
            // An empty or non-numeric setting leaves ok false and fails the attach; there is no
            // default time-out.
            const int timeout = params->GetParam("ConnectTimeout").toInt(&ok);
            if (!ok)
                throw OtherException("Other exception");
            // The setting bounds a whole call, connecting included: Ice 3.7's
            // invocation time-out, what Ice 3.3's proxy time-out was. It is
            // not also made the connection's time-out, which would close a
            // connection that merely stalls a little longer than a short
            // call time-out and report that as another failure than a
            // time-out.
            FBase = FBase->ice_invocationTimeout(timeout);
            AfterAttach(*params);
        } catch (const BaseException &) {
            // Client exceptions raised above pass unchanged; without this handler the last one
            // would turn them into "Other exception" and lose their names.
            throw;
        } catch (const Ice::Exception &error) {
            throw InternalException(IceExceptionName(error), Description(error));
        } catch (...) {
            throw OtherException("Other exception");
        }
    }

    // The proxies are kept here and in deactivate. A later attach replaces FBase alone, so
    // activate has to follow it before FService points at the new endpoint.
    void detach() override {}

    void activate() override
    {
        try {
            // checkedCast asks the server whether the object has the service's type, so an
            // unreachable server fails here. If the object has another type the result is null
            // without an exception, and the failure shows at the first operation, through
            // Service().
            FService = FBase ? Ice::checkedCast<typename M::Proxy>(FBase) : nullptr;
        } catch (const Ice::Exception &error) {
            throw InternalException(IceExceptionName(error), Description(error));
        } catch (...) {
            throw OtherException("Other exception");
        }
    }

    void deactivate() override {}

protected:
    // Hook for a service that needs more of the parameters. It runs last inside attach's try
    // block, when the base proxy is complete, so what it raises is translated as well.
    virtual void AfterAttach(const TRemoteParamList &) {}

    template <class Call> TRemoteMessage Invoke(const TRemoteMessage &request, Call call)
    {
        // The proxy lookup and both conversions run inside Translated too, so a missing proxy or a
        // null reply reaches the caller in the same way as a failed call.
        return Translated([&] { return FromMessage(call(Service(), ToMessage(request))); });
    }

    // Sends at once; the reply and its failures come when the caller waits.
    template <class Call> TPendingReply InvokeAsync(const TRemoteMessage &request, Call call)
    {
        // Shared, so that it can still be asked whether it is ready after the
        // reply was taken.
        const auto sent = Translated([&] { return call(Service(), ToMessage(request)).share(); });
        // Both functions hold their own copy of the shared future, so they stay usable after this
        // method returns. Ready polls with a zero wait. Wait blocks until the reply is in, and its
        // get may be repeated: a stored failure is raised and translated again at each Wait.
        return {[sent] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                [sent] { return Translated([&] { return FromMessage(sent.get()); }); }};
    }

private:
    typename M::Proxy &Service() const
    {
        if (!FService)
            RaiseNullHandle();
        return *FService;
    }

    static std::shared_ptr<typename M::Message> ToMessage(const TRemoteMessage &request)
    {
        // The size travels with its upper half 0, never a copy of the sign.
        const auto size = static_cast<std::int64_t>(static_cast<std::uint32_t>(request.UncompressedSize));
        // The arguments are positional, with IsCrypted before IsCompressed; swapping the two flags
        // would still compile. A size of -1 goes out as 4294967295. The header is converted from
        // the client's code page and travels as UTF-8.
        return std::make_shared<typename M::Message>(
            request.IsCrypted, request.IsCompressed, size, AnsiToUnicode(request.Header).toStdString(),
            std::vector<Ice::Byte>(request.Body.begin(), request.Body.end()));
    }

    static TRemoteMessage FromMessage(const std::shared_ptr<typename M::Message> &reply)
    {
        // An Ice class instance may arrive as null, so the reply is tested before its fields are
        // read.
        if (!reply)
            RaiseNullHandle();
        TRemoteMessage result;
        result.IsCompressed = reply->IsCompressed;
        result.IsCrypted = reply->IsCrypted;
        result.Header = UnicodeToAnsi(QString::fromStdString(reply->Header));
        // The bytes are copied, so the record does not depend on the Ice message staying alive.
        result.Body = QByteArray(reinterpret_cast<const char *>(reply->Body.data()),
                                 static_cast<qsizetype>(reply->Body.size()));
        // Keeps the lower 32 bits, the reverse of ToMessage: 4294967295 becomes -1 again.
        result.UncompressedSize =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(reply->UncompressedSize));
        return result;
    }

    // Every failure of a call as the client's exception.
    template <class Body> static auto Translated(Body body) -> decltype(body())
    {
        // Handlers are tried from top to bottom, so the order matters. The module's specific
        // exceptions stand above its BaseException, and that one above Ice::Exception, the root of
        // Ice's user exceptions, which would otherwise catch them and lose the server's code and
        // message.
        try {
            return body();
        } catch (const BaseException &) {
            throw;
        } catch (const typename M::SecurityException &error) {
            throw SecurityException(static_cast<std::int32_t>(error.Code),
                                    QString::fromStdString(error.Message));
        } catch (const typename M::DatabaseException &error) {
            throw DatabaseException(static_cast<std::int32_t>(error.Code),
                                    static_cast<std::int32_t>(error.DBErrorCode),
                                    QString::fromStdString(error.Message));
        } catch (const typename M::UnknownException &error) {
            throw UnknownException(static_cast<std::int32_t>(error.Code),
                                   QString::fromStdString(error.Message));
        } catch (const typename M::BaseException &error) {
            // The module's own exception is an internal error that carries
            // the server's words, where the run time's text names the type
            // alone.
            throw InternalException(IceExceptionName(error), error.Message.empty()
                                                                 ? Description(error)
                                                                 : QString::fromStdString(error.Message));
        } catch (const Ice::Exception &error) {
            throw InternalException(IceExceptionName(error), Description(error));
        } catch (...) {
            throw OtherException("Other error");
        }
    }

    // Kept as a pointer, not a copy, so the text must outlive the transport; the string literals
    // of VORN_TRANSPORTS do.
    const char *FEndpointFormat;
    // The untyped proxy with the call time-out set; null until attach succeeds.
    std::shared_ptr<Ice::ObjectPrx> FBase;
    // The proxy that operations call; null until activate succeeds, and also when the server's
    // object is of another type.
    std::shared_ptr<typename M::Proxy> FService;
};

// Defines one blocking operation of a slot list. The lambda's auto parameters let the same text
// serve the proxy and message types of each module.
#define VORN_ICE_SLOT(Op)                                                                                    \
    TRemoteMessage Op(TRemoteMessage request) override                                                       \
    {                                                                                                        \
        return this->Invoke(request, [](auto &proxy, const auto &message) { return proxy.Op(message); });    \
    }

// The reference-book service sends its list without waiting for it.
class TIceDirectoriesTransport : public TIceTransport<DirectoriesIceTag, TClientDirectories> {
public:
    using TIceTransport::TIceTransport;
    TPendingReply GetDirectoriesAsync(TRemoteMessage request) override
    {
        return InvokeAsync(
            request, [](auto &proxy, const auto &message) { return proxy.GetDirectoriesAsync(message); });
    }
};

// The report service sends a report's request without waiting for it.
class TIceQubrixTransport : public TIceTransport<QubrixIceTag, TClientQubrix> {
public:
    using TIceTransport::TIceTransport;
    TPendingReply GenerateReportAsync(TRemoteMessage request) override
    {
        return InvokeAsync(
            request, [](auto &proxy, const auto &message) { return proxy.GenerateReportAsync(message); });
    }
};

// The base of a service's Ice transport: the common one, or one that adds
// what the service's abstract transport asks for beyond its slots.
template <class Tag, class Abstract> struct TIceBase {
    using Type = TIceTransport<Tag, Abstract>;
};
// The specialization has to stand before VORN_TRANSPORTS is expanded below. With the primary
// template the class would still compile, but GetDirectoriesAsync would be the inherited one that
// waits for the reply.
template <> struct TIceBase<DirectoriesIceTag, TClientDirectories> {
    using Type = TIceDirectoriesTransport;
};
template <> struct TIceBase<QubrixIceTag, TClientQubrix> {
    using Type = TIceQubrixTransport;
};

// Module##Tag joins, for example, QubrixIce and Tag to QubrixIceTag. The cast to the abstract
// class matters for CopyServerName: with the generated type the template would be an exact match
// and win over the connection manager's overload, leaving ServerName empty.
#define VORN_ICE_TRANSPORT(Service, Module, Endpoint, Slots)                                                 \
    class TIceClient##Service final : public TIceBase<Module##Tag, TClient##Service>::Type {                 \
        using TBase = TIceBase<Module##Tag, TClient##Service>::Type;                                         \
                                                                                                             \
    public:                                                                                                  \
        TIceClient##Service() : TBase(Endpoint) {}                                                           \
        Slots(VORN_ICE_SLOT) void AfterAttach(const TRemoteParamList &params) override                       \
        {                                                                                                    \
            CopyServerName(static_cast<TClient##Service &>(*this), params);                                  \
        }                                                                                                    \
    };

// Only the connection-manager transport keeps the server's name.
template <class T> void CopyServerName(T &, const TRemoteParamList &) {}
// For this argument type the plain function is preferred to the template above, which does
// nothing.
void CopyServerName(TClientConnectionManager &transport, const TRemoteParamList &params)
{
    transport.ServerName = UnicodeToAnsi(params.GetParam("ServerName"));
}

// Expanded after both CopyServerName functions and the TIceBase specializations, since the
// generated classes use them.
VORN_TRANSPORTS(VORN_ICE_TRANSPORT)
#undef VORN_ICE_TRANSPORT
#undef VORN_ICE_SLOT

// The inert variants exist for transport kind 0, which no manager reports;
// their operations answer an empty record.
#define VORN_INERT_SLOT(Op)                                                                                  \
    TRemoteMessage Op(TRemoteMessage) override                                                               \
    {                                                                                                        \
        return {};                                                                                           \
    }
#define VORN_INERT_TRANSPORT(Service, Slots)                                                                 \
    class TCorbaClient##Service final : public TClient##Service, public TCorbaClientRemoteObject {           \
    public:                                                                                                  \
        void attach(TClientRemoteManager *) override {}                                                      \
        void detach() override {}                                                                            \
        void activate() override {}                                                                          \
        void deactivate() override {}                                                                        \
        Slots(VORN_INERT_SLOT)                                                                               \
    };
VORN_INERT_TRANSPORT(Directories, VORN_DIRECTORIES_SLOTS)
VORN_INERT_TRANSPORT(Reports, VORN_REPORTS_SLOTS)
VORN_INERT_TRANSPORT(ASManage, VORN_ASMANAGE_SLOTS)
VORN_INERT_TRANSPORT(ConnectionManager, VORN_CONNECTIONMANAGER_SLOTS)
#undef VORN_INERT_TRANSPORT
#undef VORN_INERT_SLOT

} // namespace

TPendingReply TClientDirectories::GetDirectoriesAsync(TRemoteMessage request)
{
    // GetDirectories runs while the reply is being captured, before this function returns. A
    // failure is therefore raised here and not by Wait, and Ready is true from the start.
    return {[] { return true; }, [reply = GetDirectories(std::move(request))] { return reply; }};
}

TPendingReply TClientQubrix::GenerateReportAsync(TRemoteMessage request)
{
    // As with the directories, the blocking call is made during the capture and its failure leaves
    // from here; Wait hands out a copy of the stored reply.
    return {[] { return true; }, [reply = GenerateReport(std::move(request))] { return reply; }};
}

std::unique_ptr<TClientQubrix> CreateClientQubrix(int transportKind)
{
    // There is no inert class for this service, so the caller has to expect null for kind 0.
    return transportKind ? std::make_unique<TIceClientQubrix>() : nullptr;
}

std::unique_ptr<TClientDynoforms> CreateClientDynoforms(int transportKind)
{
    return transportKind ? std::make_unique<TIceClientDynoforms>() : nullptr;
}

// For services that have both variants, so the result is not null. Any non-zero kind selects Ice.
#define VORN_FACTORY(Service)                                                                                \
    std::unique_ptr<TClient##Service> CreateClient##Service(int transportKind)                               \
    {                                                                                                        \
        if (transportKind)                                                                                   \
            return std::make_unique<TIceClient##Service>();                                                  \
        return std::make_unique<TCorbaClient##Service>();                                                    \
    }
VORN_FACTORY(Directories)
VORN_FACTORY(Reports)
VORN_FACTORY(ASManage)
VORN_FACTORY(ConnectionManager)
#undef VORN_FACTORY

} // namespace vorn
