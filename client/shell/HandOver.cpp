/*
 * Lets a newly started program pass its request to an instance already running for the same user.
 * Both sides turn the main window caption into the same socket path, inside a folder that must
 * belong to the user alone. The sender writes one line of JSON and waits for "OK"; the receiver
 * checks the peer's user, reads the line, answers and then calls its handler. The receiver must
 * call Listen again when the caption changes, as the old path no longer matches what senders
 * compute.
 */
#include "HandOver.h"

#include "DataFolder.h"
#include "Log.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <limits>
#include <optional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn {
namespace {

const QString LogSource = QStringLiteral("HandOver");
constexpr int ReadTimeoutMilliseconds = 5000;

// Delphi's Trim: blanks and control characters at both ends.
QString TrimControls(const QString &text)
{
    // Cuts only characters up to U+0020, so a no-break space stays, which QString::trimmed would
    // remove. A text of blanks alone gives an empty string.
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= ' ')
        ++begin;
    while (end > begin && text[end - 1].unicode() <= ' ')
        --end;
    return text.mid(begin, end - begin);
}

double ReadNumber(const QString &option, const QString &value)
{
    QString text = value;
    // "12,5" and "12.5" both give 12.5, while "1,234.5" becomes "1.234.5" and is refused. An empty
    // value is refused as well.
    text.replace(',', '.');
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        throw EHandOverArgument(
            QStringLiteral("'%1' — неверное число (%2)").arg(value, option).toStdString());
    return number;
}

// The window message carried both ids as 32-bit integers, cut toward zero.
qint32 Truncated(double value)
{
    if (std::isnan(value))
        return 0;
    // -2.9 becomes -2, and 3000000000 becomes 2147483647. The limits are tested before the cast,
    // since casting a double that does not fit is undefined in C++.
    const double cut = std::trunc(value);
    if (cut <= double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    if (cut >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    return qint32(cut);
}

// The folder must be ours alone: a folder another user made (or may enter)
// would let that user plant or watch the socket.
bool IsPrivateFolder(const QString &folder)
{
    struct stat info {};
    // lstat does not follow links, so a symbolic link fails the folder test below even when it
    // leads to a private folder.
    if (lstat(QFile::encodeName(folder).constData(), &info) != 0)
        return false;
    // The mask covers all rights of group and others: mode 0700 passes, 0750 does not.
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

bool PeerIsSameUser(qintptr descriptor)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // The kernel supplies the peer's user id, not the peer itself; when it cannot be read, the
    // peer counts as a stranger.
    if (getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == geteuid();
}

} // namespace

THandOverRequest ReadCommandLineRequest(const QStringList &arguments)
{
    THandOverRequest request;
    for (const QString &argument : arguments) {
        // No value means that the option did not match, while an empty text means that it stood
        // there with nothing after it. So "/PARAMS:" alone sets empty parameters, and "/id:7" sets
        // record 7. Arguments that match no prefix are passed over.
        const auto value = [&](const char *prefix) -> std::optional<QString> {
            const QLatin1String key(prefix);
            if (argument.size() < key.size() || argument.left(key.size()).toUpper() != key)
                return std::nullopt;
            return TrimControls(argument.mid(key.size()));
        };
        if (const auto table = value("/TABLEID:"))
            request.TableID = ReadNumber(QStringLiteral("/TABLEID:"), *table);
        else if (const auto record = value("/ID:"))
            request.RecordID = ReadNumber(QStringLiteral("/ID:"), *record);
        else if (const auto server = value("/SERVERNAME:"))
            request.ServerName = *server;
        else if (const auto params = value("/PARAMS:"))
            request.Params = *params;
    }
    return request;
}

QString HandOverFolder()
{
    // Separate data folders are separate installations (tests, two
    // set-ups of one user), so with VORN_HOME the sockets live inside it.
    QString folder;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (qEnvironmentVariableIsEmpty("VORN_HOME") && !runtime.isEmpty() && IsPrivateFolder(runtime)) {
        folder = runtime + "/vorn";
        // The result is not looked at: the call also fails when the folder exists, and the check
        // below decides in either case.
        mkdir(QFile::encodeName(folder).constData(), 0700);
    } else {
        folder = PrivateTempFolder();
    }
    if (!IsPrivateFolder(folder)) {
        WriteLog(LogSource, "The folder " + folder + " is not private to this user; no hand-over", llWarning);
        return {};
    }
    return folder;
}

QString HandOverSocketPath(const QString &caption)
{
    const QString folder = HandOverFolder();
    if (folder.isEmpty())
        return {};
    // The hash makes any caption usable as a file name, and its 32 hex digits keep the path short,
    // as the system allows local socket paths only about a hundred bytes.
    const QByteArray digest = QCryptographicHash::hash(caption.toUtf8(), QCryptographicHash::Sha256).toHex();
    return folder + "/handover-" + QString::fromLatin1(digest.left(32));
}

bool SendHandOver(const QString &caption, const THandOverRequest &request, int timeoutMilliseconds)
{
    const QString path = HandOverSocketPath(caption);
    // A missing socket file means that nobody listens, so the usual first start does not wait.
    if (path.isEmpty() || !QFile::exists(path))
        return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMilliseconds))
        return false;
    // ServerName is not sent; the receiver's request leaves it empty. The ids go as whole numbers
    // because the receiver's toInt reads a fraction as 0.
    QJsonObject message;
    message["TableID"] = Truncated(request.TableID);
    message["ID"] = Truncated(request.RecordID);
    message["Params"] = request.Params;
    // The line break ends the request. Compact JSON escapes those inside texts, so it is the only
    // one.
    socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    if (!socket.waitForBytesWritten(timeoutMilliseconds))
        return false;
    QByteArray answer;
    // The timeout applies to each wait separately, so the whole call may take longer than the
    // given time.
    while (!answer.contains('\n') && socket.waitForReadyRead(timeoutMilliseconds))
        answer += socket.readAll();
    // False at this point does not prove that the request was lost: the receiver may have taken it
    // while its answer came too late.
    return answer.startsWith("OK\n");
}

THandOverReceiver::THandOverReceiver(THandler handler, QObject *parent)
    : QObject(parent), FHandler(std::move(handler))
{
}

THandOverReceiver::~THandOverReceiver()
{
    Close();
}

QString THandOverReceiver::SocketPath() const
{
    return FServer ? FServer->fullServerName() : QString();
}

void THandOverReceiver::Close()
{
    // Accepted connections are children of the server and go with it.
    delete FServer;
    FServer = nullptr;
    FCaption.clear();
}

bool THandOverReceiver::Listen(const QString &caption)
{
    // Cheap to call at every caption change. After a failed attempt FServer is null, so the same
    // caption is tried again.
    if (FServer && caption == FCaption)
        return true;
    Close();
    const QString path = HandOverSocketPath(caption);
    if (path.isEmpty())
        return false;
    // A socket that nobody answers on is what an instance that ended
    // without closing leaves behind; a live one keeps its requests. (Qt
    // puts a socket with access options in place by renaming, so a live
    // socket would be taken over without this look first.)
    if (QFile::exists(path)) {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(1000)) {
            WriteLog(LogSource, "Another instance already takes requests for " + caption, llWarning);
            return false;
        }
        QLocalServer::removeServer(path);
    }
    auto *server = new QLocalServer(this);
    // Must come before listen, which is where the access rights are applied.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        WriteLog(LogSource, "Cannot listen on " + path + ": " + server->errorString(), llWarning);
        delete server;
        return false;
    }
    connect(server, &QLocalServer::newConnection, this, &THandOverReceiver::Accept);
    // Set only after success, so a non-null FServer means that it listens under FCaption.
    FServer = server;
    FCaption = caption;
    return true;
}

void THandOverReceiver::Accept()
{
    // One signal may stand for several waiting connections, so they are taken until none is left.
    while (QLocalSocket *socket = FServer ? FServer->nextPendingConnection() : nullptr) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!PeerIsSameUser(socket->socketDescriptor())) {
            WriteLog(LogSource, "A hand-over request from another user was refused", llWarning);
            socket->abort();
            continue;
        }
        // A peer that connects and says nothing is dropped after a while.
        QTimer::singleShot(ReadTimeoutMilliseconds, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A request may arrive in pieces; nothing is read until its line is complete. Without
            // a line end, more than 64 KB drops the peer.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > MaxRequestSize)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(MaxRequestSize);
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(line, &error);
            if (error.error != QJsonParseError::NoError || !document.isObject()) {
                WriteLog(LogSource, "A malformed hand-over request was dropped", llWarning);
                socket->abort();
                return;
            }
            const QJsonObject message = document.object();
            THandOverRequest request;
            // A missing or fractional number reads as 0; SendHandOver writes both ids as whole
            // numbers.
            request.TableID = message["TableID"].toInt();
            request.RecordID = message["ID"].toInt();
            request.Params = message["Params"].toString();
            // Answered before the handler runs, so the sender does not wait while this instance
            // opens its forms.
            socket->write("OK\n");
            socket->flush();
            socket->disconnectFromServer();
            WriteLog(LogSource,
                     QStringLiteral("Request handed over: table %1, record %2")
                         .arg(request.TableID, 0, 'f', 0)
                         .arg(request.RecordID, 0, 'f', 0),
                     llInfo);
            if (FHandler)
                FHandler(request);
        });
    }
}

} // namespace vorn
