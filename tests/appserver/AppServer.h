// The test application server: the six service interfaces on 127.0.0.1,
// answering from handlers and fixtures, journalling every request, with
// faults injected per operation by the tests.
#pragma once

#include <Ice/Ice.h>

#include <QByteArray>
#include <QJsonObject>
#include <QList>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vorn::test {

// A request or reply independent of the module it travels in.
struct TWireMessage {
    bool IsCrypted = false;
    bool IsCompressed = false;
    std::int64_t UncompressedSize = 0;
    std::string Header;
    std::vector<std::uint8_t> Body;
    // A reply whose body is already compressed and encrypted as flagged (with
    // its uncompressed size): the server sends it unchanged, so that a
    // benchmark's figure holds none of the server's own packing.
    bool AsItTravels = false;
};

// Thrown by a handler to make the servant raise a service exception.
struct TServerError {
    std::string Module;                      // empty: the called module
    std::string Exception = "BaseException"; // BaseException, SecurityException, ...
    std::int64_t Code = 0;
    std::string Message;
    std::int64_t DBErrorCode = 0;
};

struct TCallContext {
    std::string Module;
    std::string Operation;
    const Ice::Current &Current;
};

// A request as the server reads it: the checksum markers split off the
// header, encryption and compression undone (and checked), the packet parsed.
struct TRequest {
    TWireMessage Wire;   // as it arrived
    std::string Session; // the header without its markers
    QByteArray Packet;   // the plain packet text
};

// What a handler answers: a plain packet; the flags ask the server to
// compress and then encrypt it, as the client undoes for that operation.
using THandler = std::function<TWireMessage(const TCallContext &, const TRequest &)>;

// Encrypts or decrypts a body for a session; returns false when the session
// has no key, in which case bodies travel as they are.
using TSessionCrypto = std::function<bool(const std::string &session, QByteArray &body, bool encrypt)>;

// Checks the session a request is made in before its handler runs; raises
// TServerError to refuse it (a session that has ended).
using TSessionCheck = std::function<void(const TCallContext &, const TRequest &)>;

// Splits the "|z<crc>" and "|t<crc>" markers off a request header, undoes
// encryption and compression and checks both checksums; raises TServerError
// on a mismatch or a damaged body.
TRequest DecodeRequest(const TWireMessage &wire, const TSessionCrypto &crypto);

struct TFault {
    std::string Action = "none"; // none, raise, close, echo
    TServerError Error;
    // How long the reply waits at most: letting held replies go, clearing the
    // faults and shutting the server down end the wait, so a test can hold a
    // reply far beyond a client's time-out, or until it has seen what it
    // waits for, without waiting the delay out.
    int DelayMs = 0;
    int Times = -1; // calls left; negative: every call
    // When set, only requests whose packet holds this parameter with this
    // value (numbers compared as numbers) meet the fault and count against
    // Times: the saves of one table, {"Set_In_Table_Id", "111"}.
    std::string WhenParameter;
    std::string WhenValue;
    // Set by the server: the releases of held replies before the fault was
    // set; any later one ends the fault's delays, also those still to come.
    std::uint64_t Releases = 0;
};

class TJournal;

// Reads a journal file: one JSON object per line.
QList<QJsonObject> ReadJournalFile(const QString &path);

class TAppServer {
public:
    struct TOptions {
        int Port = 0;
        std::string JournalPath;
    };

    explicit TAppServer(const TOptions &options);
    ~TAppServer();

    int Port() const { return FPort; }
    const std::shared_ptr<Ice::Communicator> &Communicator() const { return FCommunicator; }

    void SetHandler(const std::string &module, const std::string &operation, THandler handler);
    void SetSessionCrypto(TSessionCrypto crypto);
    void SetSessionCheck(TSessionCheck check);
    void SetFault(const std::string &module, const std::string &operation, const TFault &fault);
    // Lets the replies held by the faults' delays go, and the replies of
    // requests still to come under the faults set so far.
    void ReleaseHeld();
    // Also lets held replies go.
    void ClearFaults();
    void ClearJournal();
    // The journal's entries so far (none without a journal file).
    QList<QJsonObject> Journal() const;

    // Journals the request, applies a pending fault, then runs the handler.
    TWireMessage Dispatch(const TCallContext &context, const TWireMessage &request);

    void WaitForShutdown();
    void Shutdown();

private:
    bool TakeFault(const TCallContext &context, const TRequest *request, TFault &fault);
    void Delay(const TFault &fault);

    std::shared_ptr<Ice::Communicator> FCommunicator;
    std::shared_ptr<Ice::ObjectAdapter> FAdapter;
    std::unique_ptr<TJournal> FJournal;
    std::string FJournalPath;
    int FPort = 0;
    std::mutex FLock;
    std::map<std::pair<std::string, std::string>, THandler> FHandlers;
    std::map<std::pair<std::string, std::string>, TFault> FFaults;
    TSessionCrypto FCrypto;
    TSessionCheck FSessionCheck;
    // Counted up to end the delays of the faults set before; guarded by FLock.
    std::condition_variable FDelaysReleased;
    std::uint64_t FReleases = 0;
    bool FStopping = false;
};

} // namespace vorn::test
