// What replacing the program with a newer version needs that is no remote
// call and no window: the program file and its version, the checked
// signature of a new file, and the script that puts the new file in place
// once the running program has ended.
#pragma once

#include "DateTime.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace vorn {

// The running program as the update sees it.
struct TProgramFile {
    QString Path;          // full path of the program file
    QString Version;       // four dotted parts
    QStringList Arguments; // the command line after the program's name
    qint64 ProcessId = 0;
};

// The program of this process.
TProgramFile CurrentProgramFile();

// The program file's modification time as a day count; 0 when it is missing.
TDateTime FileDateTime(const QString &path);
// Sets a file's modification time from a day count.
bool SetFileDateTime(const QString &path, TDateTime value);

// Where the new program file is written beside the program: a name ending
// in ".exe" gets "new" for its last three characters, any other name (this
// system's programs have no extension) gets ".new" appended.
QString NewProgramFilePath(const QString &programPath);

// The script beside the program that replaces it.
QString UpdateScriptPath(const QString &programPath);

// One word for /bin/sh: the text between single quotes, a quote inside as '\''.
QString ShellQuote(const QString &text);

// The script that waits for the program's process to end, moves the new
// file over the program, starts it with the same arguments and removes
// itself. Every argument and path is quoted, so no text from the command
// line or the file system is read as shell syntax.
QString UpdateScriptText(const TProgramFile &program, const QString &newProgramPath,
                         const QString &scriptPath);

// Writes the script (owner-only, atomically); false when it cannot.
bool WriteUpdateScript(const TProgramFile &program, const QString &newProgramPath, QString *scriptPath);

// Writes a new program file atomically with the program's permissions and
// the given modification time; false, with the reason where asked, when any
// step fails.
bool WriteNewProgramFile(const QString &path, const QByteArray &contents, const QString &programPath,
                         TDateTime modified, QString *reason = nullptr);

// The public key that signs updates: the file named by "UpdatePublicKey"
// in the machine-wide settings, which only an administrator can write.
// Empty when none is set.
QString UpdatePublicKeyPath();

// Checks a detached signature (SHA-256 with an RSA or EC key, or Ed25519)
// of the file's bytes against the public key in PEM form. False with the
// reason, in words for the person, when there is no key, no signature, or
// it does not verify.
bool VerifyUpdateSignature(const QByteArray &contents, const QByteArray &signature,
                           const QString &publicKeyPath, QString *reason);

// Starts the update script, detached, through /bin/sh. Replaceable, so that
// tests see what would be started and never start it.
using TStartScriptProc = std::function<bool(const QString &scriptPath)>;
bool StartUpdateScript(const QString &scriptPath);

// A download of one address into a file, with a login and a password; IDOK
// after a complete download, IDCANCEL otherwise. Without error the download
// tells the person of a failure itself; with it, it says nothing and gives
// the failure's words back to the caller, who tells what it means.
using TDownloadProc = std::function<int(const QString &url, const QString &login, const QString &target,
                                        const QString &password, QString *error)>;

} // namespace vorn
