// Handing a request of a second instance (open a table or a record) over to
// the running instance of the same user and server. The running instance
// listens on a local socket in the user's private runtime folder, named
// after its main window caption; only processes of the same user are heard.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

class QLocalServer;

namespace vorn {

// A number option of the command line that is no number.
class EHandOverArgument : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

struct THandOverRequest {
    double TableID = 0;
    // Without "/ID:" the table's list opens (a negative record id).
    double RecordID = -1;
    QString ServerName;
    QString Params;
};

// Reads "/TABLEID:", "/ID:", "/SERVERNAME:" and "/PARAMS:" (any letter case,
// the last of each wins) from the arguments after the program name. Values
// are trimmed of blanks and control characters; numbers take "." or ",".
// Raises EHandOverArgument for a number option that is no number.
THandOverRequest ReadCommandLineRequest(const QStringList &arguments);

// The folder of the hand-over sockets: $XDG_RUNTIME_DIR/vorn, else the
// private temporary folder; created with mode 0700 and refused (empty) when
// it belongs to someone else or others may enter it.
QString HandOverFolder();
// The socket of the instance whose main window shows that caption.
QString HandOverSocketPath(const QString &caption);

// Hands the request to the instance showing that caption. True when it
// took the request; false when there is none (or it did not answer).
bool SendHandOver(const QString &caption, const THandOverRequest &request, int timeoutMilliseconds = 5000);

// The running instance's side: hears requests under its current caption.
class THandOverReceiver : public QObject {
    Q_OBJECT
public:
    using THandler = std::function<void(const THandOverRequest &request)>;

    explicit THandOverReceiver(THandler handler, QObject *parent = nullptr);
    ~THandOverReceiver() override;

    // Listens under the caption (again, when it changed); a socket left by
    // an instance that is gone is replaced. False when it cannot listen.
    bool Listen(const QString &caption);
    void Close();
    QString SocketPath() const;

    // The biggest request heard; a parameter text is short.
    static constexpr qint64 MaxRequestSize = 64 * 1024;

private:
    void Accept();

    THandler FHandler;
    QLocalServer *FServer = nullptr;
    QString FCaption;
};

} // namespace vorn
