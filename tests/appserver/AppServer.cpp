/*
 * Runs a test double of an Ice application server: it takes calls for a list of modules, decodes
 * their bodies, records them and answers from handlers the test installs. A generated servant per
 * module turns an Ice message into a plain wire message and passes it to TAppServer::Dispatch,
 * which decodes, journals, applies a matching fault, runs the session check and the handler, and
 * packs the reply. Errors travel inside as TServerError and become the module's own Ice exception
 * only at the servant. Handlers, faults, crypto and the stop flag share one lock, which Dispatch
 * holds only for short lookups, so handlers run outside it. A control servant offers faults,
 * journal clearing and shutdown over the same connection.
 */
#include "AppServer.h"

#include "AppServerControl.h"
#include "CompressUtils.h"
#include "IceModules.h"
#include "Packer.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QString>
#include <QStringDecoder>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace vorn::test {

// One JSON line per request, appended and flushed at once so that a test
// reading the file sees every request that has been answered.
class TJournal {
public:
    explicit TJournal(std::string path) : FPath(std::move(path)) {}

    // Called for requests that failed to decode too: then decoded is null, and decodeError stands
    // in place of session, packet and params.
    void Write(const TCallContext &context, const TWireMessage &request, const TRequest *decoded,
               const QString &decodeError)
    {
        // An empty path switches the journal off.
        if (FPath.empty())
            return;
        QJsonObject entry;
        entry["module"] = QString::fromStdString(context.Module);
        entry["operation"] = QString::fromStdString(context.Operation);
        entry["header"] = QString::fromStdString(request.Header);
        entry["crypted"] = request.IsCrypted;
        entry["compressed"] = request.IsCompressed;
        entry["uncompressedSize"] = static_cast<qint64>(request.UncompressedSize);
        entry["encoding"] = QString::fromStdString(Ice::encodingVersionToString(context.Current.encoding));
        const QByteArray body(reinterpret_cast<const char *>(request.Body.data()),
                              static_cast<qsizetype>(request.Body.size()));
        // The size as the body travelled, so for a compressed request it differs from
        // uncompressedSize.
        entry["bodySize"] = static_cast<qint64>(body.size());
        // No secret is written in any form: passwords and keys are masked
        // wherever the request would show them. A body whose packet holds
        // one is written, masked, only where it travelled as plain text;
        // compressed or flagged encrypted it is left out, since a body
        // flagged encrypted in a session without a key travels as it is,
        // and a compressed one unpacks to the secret.
        const bool plain = !request.IsCrypted && !request.IsCompressed;
        // Masking that changes the bytes is the sign of a secret. The decoded packet is searched
        // when there is one, since a compressed or encrypted body would not show it; otherwise the
        // raw body is all there is.
        const bool secret =
            decoded ? MaskPacketSecrets(decoded->Packet) != decoded->Packet : MaskPacketSecrets(body) != body;
        const QByteArray readable = secret ? MaskPacketSecrets(body) : body;
        if (!secret || plain)
            entry["bodyBase64"] = QString::fromLatin1(readable.toBase64());
        // The text form is added only when the body is valid UTF-8; other bytes remain readable
        // through the Base64 field alone.
        if (plain) {
            QStringDecoder utf8(QStringDecoder::Utf8);
            const QString text = utf8(readable);
            if (!utf8.hasError())
                entry["body"] = text;
        }
        if (!decodeError.isEmpty())
            entry["decodeError"] = decodeError;
        if (decoded) {
            entry["session"] = QString::fromStdString(decoded->Session);
            entry["packet"] = QString::fromUtf8(MaskPacketSecrets(decoded->Packet));
            entry["params"] = PacketParameters(decoded->Packet);
        }
        // Compact JSON holds no line breaks, so the added newline is the only one and
        // ReadJournalFile can split entries by line.
        const QByteArray line = QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n';
        // The entry is built before the lock is taken; only the append is serialized, so that
        // lines of parallel dispatches do not mix.
        std::lock_guard guard(FLock);
        // Opened anew for each entry. The file object dies before the guard, so the line is
        // flushed and closed while the lock is still held, and Clear can truncate between two
        // entries.
        QFile file(QString::fromStdString(FPath));
        if (file.open(QIODevice::Append))
            file.write(line);
    }

    void Clear()
    {
        std::lock_guard guard(FLock);
        if (!FPath.empty())
            QFile(QString::fromStdString(FPath)).resize(0);
    }

private:
    // Every parameter of a packet as name, type and value (Blobs in Base64).
    static QJsonArray PacketParameters(QByteArray packet)
    {
        // Parameters read before a failure are kept, and the error follows them as a last element,
        // so a damaged packet still gives a journal entry instead of failing the dispatch.
        QJsonArray parameters;
        if (packet.isEmpty())
            return parameters;
        try {
            TPacker packer(&packet);
            for (int i = 0; i < packer.Count(); ++i) {
                const auto p = packer.ParameterAt(i);
                QJsonObject parameter;
                parameter["name"] = p->Name;
                parameter["type"] = TPacker::TypeToName(p->Type);
                // A masked parameter skips the rest of the loop, which would otherwise write its
                // value and its bytes.
                if (IsMasked(p->Name, packer)) {
                    parameter["value"] = QStringLiteral("***");
                    parameters.append(parameter);
                    continue;
                }
                parameter["value"] = p->Value;
                // Blobs travel as Strings: their bytes as the reader gives them.
                if (p->Type == ptString || p->Type == ptBlob)
                    parameter["bytes"] = QString::fromLatin1(p->Bytes().toBase64());
                parameters.append(parameter);
            }
        } catch (const std::exception &error) {
            QJsonObject failure;
            failure["error"] = QString::fromUtf8(error.what());
            parameters.append(failure);
        }
        return parameters;
    }

    // A parameter whose value the masking hides: a secret by its name, or
    // the value of a trigger's parameter whose name ends with "_PWD"
    // ("ParameterN.Value" beside "ParameterN.Name", "ParameterNBeg" beside
    // "ParameterN").
    static bool IsMasked(const QString &name, TPacker &packer)
    {
        if (IsSecretParameterName(name))
            return true;
        static const QRegularExpression value(QStringLiteral("^(PARAMETER\\d+)(\\.VALUE|BEG)$"),
                                              QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = value.match(name);
        if (!match.hasMatch())
            return false;
        // Finds the parameter that holds the name belonging to this value. "Parameter3Beg" leads
        // to "Parameter3", and "Parameter3.Value" leads to "Parameter3.NAME"; if that one holds
        // "USER_PWD", the value is masked.
        const QString owner = match.captured(1)
                              + (match.captured(2).compare(QLatin1String("BEG"), Qt::CaseInsensitive) == 0
                                     ? QString()
                                     : QStringLiteral(".NAME"));
        return packer.HasParameter(owner)
               && packer.GetString(owner).trimmed().endsWith(QLatin1String("_PWD"), Qt::CaseInsensitive);
    }

    // Set once by the constructor, so it is read without the lock.
    std::string FPath;
    std::mutex FLock;
};

namespace {

// Takes "<marker><decimal>" off the end of a header; 0 when it is not there.
bool TakeMarker(std::string &header, const char *marker, std::uint32_t &value)
{
    // Searches from the end and accepts only digits up to the end of the header. With
    // "abc|z12|t34", "|t" gives 34 and leaves "abc|z12", from which "|z" then gives 12. A marker
    // without digits is refused and the header stays whole.
    const size_t at = header.rfind(marker);
    if (at == std::string::npos || at + 2 >= header.size())
        return false;
    const std::string digits = header.substr(at + 2);
    if (digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = static_cast<std::uint32_t>(std::stoull(digits));
    header.erase(at);
    return true;
}

QByteArray ToBytes(const std::vector<std::uint8_t> &body)
{
    return QByteArray(reinterpret_cast<const char *>(body.data()), static_cast<qsizetype>(body.size()));
}

} // namespace

// Undoes the client's packing in reverse: decrypt, check, decompress, check. Throws TServerError
// at the first mismatch, so a returned request has passed the checks its flags call for.
TRequest DecodeRequest(const TWireMessage &wire, const TSessionCrypto &crypto)
{
    TRequest request{wire, wire.Header, ToBytes(wire.Body)};
    std::uint32_t cryptCrc = 0, compressCrc = 0;
    // "|t" must come off before "|z": while it stands at the end, the text after "|z" is not all
    // digits and the compression marker would not be recognised. What remains is the session
    // handed to the crypto function.
    const bool hasCrypt = TakeMarker(request.Session, "|t", cryptCrc);
    const bool hasCompress = TakeMarker(request.Session, "|z", compressCrc);
    // The flags decide, not the markers: a marker without its flag is cut from the session and its
    // checksum ignored.
    if (wire.IsCrypted) {
        if (!hasCrypt)
            throw TServerError{"", "UnknownException", 206, "encrypted body without its checksum marker", 0};
        // A session without a key (no encryption for its logon kind) sends
        // its body as it is.
        if (crypto)
            crypto(request.Session, request.Packet, false);
        // This checksum covers the decrypted but still compressed bytes; the one for compression
        // covers the unpacked packet.
        if (Adler32OfString(request.Packet) != cryptCrc)
            throw TServerError{"", "UnknownException", 206, "CRC Ошибка шифрования", 0};
    }
    if (wire.IsCompressed) {
        if (!hasCompress)
            throw TServerError{"", "UnknownException", 206, "compressed body without its checksum marker", 0};
        try {
            request.Packet = DecompressAnsiString(request.Packet);
        } catch (const std::exception &error) {
            throw TServerError{"", "UnknownException", 206, error.what(), 0};
        }
        if (Adler32OfString(request.Packet) != compressCrc)
            throw TServerError{"", "UnknownException", 206, "CRC Ошибка сжатия", 0};
        // Compared as 32-bit values, so both sides are narrowed the same way.
        if (static_cast<std::uint32_t>(request.Packet.size())
            != static_cast<std::uint32_t>(wire.UncompressedSize))
            throw TServerError{"", "UnknownException", 206, "uncompressed size differs", 0};
    }
    return request;
}

namespace {

// Raises the named exception of the named module.
template <class Tag> [[noreturn]] void RaiseAs(const TServerError &error)
{
    using M = TIceModule<Tag>;
    if (error.Exception == "SecurityException")
        throw typename M::SecurityException(error.Code, error.Message);
    if (error.Exception == "DatabaseException")
        throw typename M::DatabaseException(error.Code, error.Message, error.DBErrorCode);
    if (error.Exception == "UnknownException")
        throw typename M::UnknownException(error.Code, error.Message);
    throw typename M::BaseException(error.Code, error.Message);
}

// An empty module in the error means the module that was called, which lets the decoder and
// Dispatch throw without knowing it. A named module lets a fault raise an exception that belongs
// to another one.
[[noreturn]] void Raise(const TServerError &error, const std::string &calledModule)
{
    const std::string module = error.Module.empty() ? calledModule : error.Module;
#define VORN_RAISE_IN(Mod, Iface, Ident, Ops)                                                                \
    if (module == #Mod)                                                                                      \
        RaiseAs<Mod##Tag>(error);
    VORN_ICE_MODULES(VORN_RAISE_IN)
#undef VORN_RAISE_IN
    throw Ice::UnknownException(__FILE__, __LINE__, "no module " + module);
}

// Carries what the generated servants have in common: it converts between the module's Message
// type and TWireMessage, so that Dispatch does not depend on the module.
template <class Tag> class TServantBase {
protected:
    using Message = typename TIceModule<Tag>::Message;

    explicit TServantBase(TAppServer &server) : FServer(server) {}

    std::shared_ptr<Message> Call(const char *operation, const std::shared_ptr<Message> &request,
                                  const Ice::Current &current)
    {
        TWireMessage in;
        // A null message is dispatched as a default TWireMessage rather than refused here.
        if (request) {
            in.IsCrypted = request->IsCrypted;
            in.IsCompressed = request->IsCompressed;
            in.UncompressedSize = request->UncompressedSize;
            in.Header = request->Header;
            in.Body.assign(request->Body.begin(), request->Body.end());
        }
        const TCallContext context{TIceModule<Tag>::Name, operation, current};
        TWireMessage out;
        try {
            out = FServer.Dispatch(context, in);
        } catch (const TServerError &error) {
            Raise(error, context.Module);
        }
        return std::make_shared<Message>(out.IsCrypted, out.IsCompressed, out.UncompressedSize, out.Header,
                                         std::vector<Ice::Byte>(out.Body.begin(), out.Body.end()));
    }

private:
    TAppServer &FServer;
};

// The operation's name as text becomes part of the key under which handlers and faults are looked
// up, so SetHandler and SetFault must spell it exactly so.
#define VORN_SERVANT_OPERATION(Op)                                                                           \
    std::shared_ptr<Message> Op(std::shared_ptr<Message> request, const Ice::Current &current) override      \
    {                                                                                                        \
        return Call(#Op, request, current);                                                                  \
    }

// Expanded once for each entry of VORN_ICE_MODULES. The same list drives Raise and the
// registration in the constructor, so an added module gets its servant, its exceptions and its
// identity together.
#define VORN_DEFINE_SERVANT(Mod, Iface, Ident, Ops)                                                          \
    class Mod##Servant final : public ::Mod::Iface, private TServantBase<Mod##Tag> {                         \
    public:                                                                                                  \
        explicit Mod##Servant(TAppServer &server) : TServantBase<Mod##Tag>(server) {}                        \
        Ops(VORN_SERVANT_OPERATION)                                                                          \
    };
VORN_ICE_MODULES(VORN_DEFINE_SERVANT)
#undef VORN_DEFINE_SERVANT
#undef VORN_SERVANT_OPERATION

class TControlServant final : public VornTest::Control {
public:
    explicit TControlServant(TAppServer &server) : FServer(server) {}

    void setFault(std::string module, std::string operation, std::string action, std::string exceptionModule,
                  std::string exception, long long code, std::string message, long long dbErrorCode,
                  int delayMs, int times, const Ice::Current &) override
    {
        // The condition on a packet parameter is not part of this call, so WhenParameter and
        // WhenValue keep their defaults.
        TFault fault;
        fault.Action = action;
        fault.Error = {exceptionModule, exception, code, message, dbErrorCode};
        fault.DelayMs = delayMs;
        fault.Times = times;
        FServer.SetFault(module, operation, fault);
    }
    void releaseHeld(const Ice::Current &) override { FServer.ReleaseHeld(); }
    void clearFaults(const Ice::Current &) override { FServer.ClearFaults(); }
    void clearJournal(const Ice::Current &) override { FServer.ClearJournal(); }
    void shutdown(const Ice::Current &) override { FServer.Shutdown(); }

private:
    TAppServer &FServer;
};

} // namespace

// Builds the communicator, registers the servants and only then activates the adapter, so that no
// request finds its identity missing. Requests may arrive before a handler is set; those get the
// "No fixture" error.
TAppServer::TAppServer(const TOptions &options)
    : FJournal(std::make_unique<TJournal>(options.JournalPath)), FJournalPath(options.JournalPath)
{
    Ice::InitializationData init;
    init.properties = Ice::createProperties();
    // Speak as an Ice 3.3 server does, and take the client's large bodies.
    init.properties->setProperty("Ice.Default.EncodingVersion", "1.0");
    // Counted in units of 1024 bytes, so 102400 allows messages of 100 MiB.
    init.properties->setProperty("Ice.MessageSizeMax", "102400");
    // A delayed dispatch keeps its thread while it waits. The pool has to hold more than one, or
    // releaseHeld could not be served during a delay; with at most 16, fifteen held calls still
    // leave one free.
    init.properties->setProperty("Ice.ThreadPool.Server.Size", "4");
    init.properties->setProperty("Ice.ThreadPool.Server.SizeMax", "16");
    init.properties->setProperty("Ice.Warn.Connections", "0");
    // Exceptions are ordinary answers here, so Ice is kept from logging them as warnings.
    init.properties->setProperty("Ice.Warn.Dispatch", "0");
    FCommunicator = Ice::initialize(init);

    FAdapter = FCommunicator->createObjectAdapterWithEndpoints(
        "VornTestAppServer", "tcp -h 127.0.0.1 -p " + std::to_string(options.Port));
#define VORN_ADD_SERVANT(Mod, Iface, Ident, Ops)                                                             \
    FAdapter->add(std::make_shared<Mod##Servant>(*this), Ice::stringToIdentity(Ident));
    VORN_ICE_MODULES(VORN_ADD_SERVANT)
#undef VORN_ADD_SERVANT
    FAdapter->add(std::make_shared<TControlServant>(*this), Ice::stringToIdentity("VornTestControl"));
    FAdapter->activate();

    // The port is read back from the adapter because a requested port of 0 lets the system choose
    // one.
    for (const auto &endpoint : FAdapter->getEndpoints()) {
        if (auto tcp = std::dynamic_pointer_cast<Ice::TCPEndpointInfo>(endpoint->getInfo())) {
            FPort = tcp->port;
            break;
        }
    }
}

TAppServer::~TAppServer()
{
    // A delayed dispatch would hold destroy() up for the rest of its delay.
    {
        // The flag changes under the lock the waiters test it with; otherwise a dispatch between
        // its test and its sleep could miss the notification.
        std::lock_guard guard(FLock);
        FStopping = true;
    }
    FDelaysReleased.notify_all();
    if (FCommunicator)
        FCommunicator->destroy();
}

// Replaces an earlier handler for the same pair. Dispatch copies the handler before calling it, so
// a call already running finishes with the old one.
void TAppServer::SetHandler(const std::string &module, const std::string &operation, THandler handler)
{
    std::lock_guard guard(FLock);
    FHandlers[{module, operation}] = std::move(handler);
}

void TAppServer::SetFault(const std::string &module, const std::string &operation, const TFault &fault)
{
    std::lock_guard guard(FLock);
    // One fault is kept per module and operation; setting another replaces it along with its
    // remaining count.
    TFault &set = FFaults[{module, operation}] = fault;
    // Stamps the fault with the current release count, which Delay compares. Set at count 2, it
    // holds calls while the count is 2; once ReleaseHeld makes it 3, waiting calls go on and later
    // calls under this fault are not delayed. Setting the fault again holds anew.
    set.Releases = FReleases;
}

void TAppServer::ReleaseHeld()
{
    {
        std::lock_guard guard(FLock);
        ++FReleases;
    }
    FDelaysReleased.notify_all();
}

// Dispatches already waiting work on their own copy of the fault, so clearing the map would not
// wake them; the raised count does. They then still carry out the copied action.
void TAppServer::ClearFaults()
{
    {
        std::lock_guard guard(FLock);
        FFaults.clear();
        ++FReleases;
    }
    FDelaysReleased.notify_all();
}

// Waits until the time is up, a release comes or the server stops. The wait gives up the lock, so
// other dispatches and ReleaseHeld can proceed meanwhile, and the condition is tested again after
// each wake-up.
void TAppServer::Delay(const TFault &fault)
{
    std::unique_lock lock(FLock);
    FDelaysReleased.wait_for(lock, std::chrono::milliseconds(fault.DelayMs),
                             [&] { return FReleases != fault.Releases || FStopping; });
}

void TAppServer::ClearJournal()
{
    FJournal->Clear();
}

QList<QJsonObject> TAppServer::Journal() const
{
    return ReadJournalFile(QString::fromStdString(FJournalPath));
}

// A file that cannot be opened gives an empty list, the same as an empty journal. A line that does
// not parse as a JSON object gives an empty object, so the entries still match the non-empty
// lines.
QList<QJsonObject> ReadJournalFile(const QString &path)
{
    QList<QJsonObject> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (!line.isEmpty())
            entries.append(QJsonDocument::fromJson(line).object());
    }
    return entries;
}

namespace {

// Whether a request meets a fault's condition on its packet.
bool Meets(const TFault &fault, const TRequest *request)
{
    // A fault without a condition applies to undecodable requests too; one with a condition needs
    // a decoded packet.
    if (fault.WhenParameter.empty())
        return true;
    if (!request)
        return false;
    // The packer takes a pointer to a modifiable array, so it works on a copy and the request
    // stays as received.
    QByteArray packet = request->Packet;
    TPacker packer(&packet);
    const QString name = QString::fromStdString(fault.WhenParameter);
    if (!packer.DeferredError().isEmpty() || !packer.HasParameter(name))
        return false;
    const QString value = packer.GetString(name).trimmed();
    const QString wanted = QString::fromStdString(fault.WhenValue).trimmed();
    bool a = false, b = false;
    const double left = value.toDouble(&a), right = wanted.toDouble(&b);
    // Numbers are compared by value, so "5" meets "5.00". If either side is not a number, the
    // trimmed texts must be equal, including case.
    return a && b ? left == right : value == wanted;
}

} // namespace

// Finds the fault for a request and uses up one of its times, all under one lock, so that parallel
// calls cannot both take the last one.
bool TAppServer::TakeFault(const TCallContext &context, const TRequest *request, TFault &fault)
{
    std::lock_guard guard(FLock);
    // Tried from the most specific key to the most general: the exact pair, the operation "*", the
    // module "*", then both. A fault whose condition is not met does not hide a more general one.
    for (const auto &key :
         {std::pair{context.Module, context.Operation}, std::pair{context.Module, std::string("*")},
          std::pair{std::string("*"), context.Operation}, std::pair{std::string("*"), std::string("*")}}) {
        auto it = FFaults.find(key);
        if (it == FFaults.end() || !Meets(it->second, request))
            continue;
        // Copied before the entry may be erased, since the caller uses it after the lock is gone.
        fault = it->second;
        // With Times at 2, the first match leaves 1 and the second reaches 0 and removes the
        // fault. A fault set with 0 or less is not counted and stays until it is cleared or
        // replaced.
        if (it->second.Times > 0 && --it->second.Times == 0)
            FFaults.erase(it);
        return true;
    }
    return false;
}

void TAppServer::SetSessionCrypto(TSessionCrypto crypto)
{
    std::lock_guard guard(FLock);
    FCrypto = std::move(crypto);
}

void TAppServer::SetSessionCheck(TSessionCheck check)
{
    std::lock_guard guard(FLock);
    FSessionCheck = std::move(check);
}

// The order of steps matters: the journal comes before faults and errors, so refused calls are
// recorded too, and faults come before the decode error, so they can answer a request that does
// not decode.
TWireMessage TAppServer::Dispatch(const TCallContext &context, const TWireMessage &wire)
{
    TSessionCrypto crypto;
    {
        std::lock_guard guard(FLock);
        // Copied so that decoding runs without the lock; the same copy encrypts the reply, even if
        // SetSessionCrypto is called in between.
        crypto = FCrypto;
    }
    std::optional<TRequest> request;
    QString decodeError;
    try {
        request = DecodeRequest(wire, crypto);
    } catch (const TServerError &error) {
        // Held back instead of thrown, so that the request is journaled and a fault may still
        // apply; it is raised further down.
        decodeError = QString::fromStdString(error.Message);
    }
    FJournal->Write(context, wire, request ? &*request : nullptr, decodeError);

    TFault fault;
    if (TakeFault(context, request ? &*request : nullptr, fault)) {
        // The delay comes before the action. A fault whose action is none of those below only
        // delays, and the request is then handled as usual.
        if (fault.DelayMs > 0)
            Delay(fault);
        if (fault.Action == "raise")
            throw fault.Error;
        if (fault.Action == "close") {
            // Drop the connection under the caller: it sees the connection lost.
            if (context.Current.con)
                context.Current.con->close(Ice::ConnectionClose::Forcefully);
            throw Ice::ConnectionLostException(__FILE__, __LINE__, 0);
        }
        // Sends the body and flags back as received, without decoding or repacking, and without
        // running the session check or a handler.
        if (fault.Action == "echo")
            return wire;
    }
    if (!request)
        throw TServerError{"", "UnknownException", 206, decodeError.toStdString(), 0};

    THandler handler;
    TSessionCheck sessionCheck;
    {
        std::lock_guard guard(FLock);
        auto it = FHandlers.find({context.Module, context.Operation});
        if (it != FHandlers.end())
            handler = it->second;
        sessionCheck = FSessionCheck;
    }
    // The check refuses a call only by throwing, as nothing is returned to look at. It runs before
    // the test for a handler, so a refusal wins over the "No fixture" error.
    if (sessionCheck)
        sessionCheck(context, *request);
    if (!handler)
        throw TServerError{"", "BaseException", 0,
                           "No fixture for " + context.Module + "::" + context.Operation, 0};
    TWireMessage reply = handler(context, *request);
    // Such a reply goes out untouched, which lets a handler send a body that is already packed or
    // deliberately wrong.
    if (reply.AsItTravels)
        return reply;
    // The handler answers a plain packet; compress and encrypt it as asked,
    // in the order the client undoes.
    QByteArray body = ToBytes(reply.Body);
    if (reply.IsCompressed) {
        // Taken before the body is replaced: a packet of 1000 bytes reports 1000, whatever its
        // compressed length.
        reply.UncompressedSize = body.size();
        body = CompressAnsiString(body);
    }
    // Without a crypto function the reply keeps its encrypted flag while its body goes out
    // unencrypted, as DecodeRequest accepts for requests.
    if (reply.IsCrypted && crypto)
        crypto(request->Session, body, true);
    reply.Body.assign(body.begin(), body.end());
    return reply;
}

void TAppServer::WaitForShutdown()
{
    FCommunicator->waitForShutdown();
}

void TAppServer::Shutdown()
{
    // Shutting down waits for the dispatches still running.
    {
        std::lock_guard guard(FLock);
        // Nothing sets this back, so delays that begin after it end at once.
        FStopping = true;
    }
    FDelaysReleased.notify_all();
    // Starts the shutdown without waiting for it, so the control servant can call it from inside a
    // dispatch. WaitForShutdown returns when it is complete; destroying the communicator is left
    // to the destructor.
    FCommunicator->shutdown();
}

} // namespace vorn::test
