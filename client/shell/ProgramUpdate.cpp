/*
 * Carries an update from signed bytes to a restarted program. The caller runs the steps in order:
 * VerifyUpdateSignature judges the bytes, WriteNewProgramFile stores them, WriteUpdateScript puts
 * a script beside the program, and StartUpdateScript launches it. No step checks that an earlier
 * one ran, so the caller must stop at the first false. The script waits for this process, so the
 * program file is not replaced until the program ends.
 */
#include "ProgramUpdate.h"

#include "DataFolder.h"
#include "SystemQueries.h"
#include "SystemSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace vorn {
namespace {

// One deleter serves three OpenSSL types: the pointer's type picks the matching free function, so
// the early returns in VerifyUpdateSignature release what they hold.
struct TOpenSslFree {
    void operator()(BIO *bio) const { BIO_free(bio); }
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};
template <class T> using TOwned = std::unique_ptr<T, TOpenSslFree>;

// Returns false in every case, so a failed check can fill the reason and leave in one statement; a
// null reason drops the text.
bool Fail(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
    return false;
}

} // namespace

TProgramFile CurrentProgramFile()
{
    TProgramFile program;
    program.Path = QCoreApplication::applicationFilePath();
    program.Version = GetFileVersion(program.Path);
    program.Arguments = QCoreApplication::arguments().mid(1);
    program.ProcessId = QCoreApplication::applicationPid();
    return program;
}

TDateTime FileDateTime(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? DaysFromDateTime(info.lastModified()) : 0;
}

bool SetFileDateTime(const QString &path, TDateTime value)
{
    // A file's time is a moment: the day count is read on the local clock.
    const QDateTime wall = DateTimeFromDays(value);
    QFile file(path);
    return file.open(QIODevice::ReadWrite)
           && file.setFileTime(QDateTime(wall.date(), wall.time()), QFileDevice::FileModificationTime);
}

QString NewProgramFilePath(const QString &programPath)
{
    // Dropping three characters keeps the dot, so "/opt/a.exe" becomes "/opt/a.new". Staying in
    // the program's folder lets the script's mv be a plain rename.
    if (programPath.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        return programPath.chopped(3) + QLatin1String("new");
    return programPath + QLatin1String(".new");
}

QString UpdateScriptPath(const QString &programPath)
{
    return QFileInfo(programPath).absolutePath() + QLatin1String("/UpdateVersion.sh");
}

QString ShellQuote(const QString &text)
{
    QString quoted = text;
    // Nothing can be escaped inside single quotes, so each quote ends the quoted part, adds an
    // escaped quote and opens a new part: it's becomes 'it'\''s'. Empty text becomes '', still one
    // argument.
    quoted.replace('\'', QLatin1String("'\\''"));
    return '\'' + quoted + '\'';
}

// One arg() call fills all placeholders in a single pass; chained calls would also replace a "%2"
// that stands in a path. kill -0 sends no signal and just tests that the process exists. The
// program is started in the background so that the shell goes on to delete the script.
QString UpdateScriptText(const TProgramFile &program, const QString &newProgramPath,
                         const QString &scriptPath)
{
    QStringList command{ShellQuote(program.Path)};
    for (const QString &argument : program.Arguments)
        command << ShellQuote(argument);
    // The program can be replaced only once it has ended; the rename takes
    // the new file's place in one step, so the program file is never
    // missing. When the rename fails the old version starts again.
    return QStringLiteral("#!/bin/sh\n"
                          "# Puts the new version of the program in place once the program has ended.\n"
                          "while kill -0 %1 2>/dev/null; do sleep 1; done\n"
                          "mv -f -- %2 %3\n"
                          "%4 &\n"
                          "rm -f -- %5\n")
        .arg(ShellQuote(QString::number(program.ProcessId)), ShellQuote(newProgramPath),
             ShellQuote(program.Path), command.join(' '), ShellQuote(scriptPath));
}

bool WriteUpdateScript(const TProgramFile &program, const QString &newProgramPath, QString *scriptPath)
{
    const QString path = UpdateScriptPath(program.Path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A failed write needs no test here: QSaveFile remembers it, and commit() then returns false.
    file.write(UpdateScriptText(program, newProgramPath, path).toUtf8());
    if (!file.commit()
        || !QFile::setPermissions(path,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return false;
    if (scriptPath)
        *scriptPath = path;
    return true;
}

bool WriteNewProgramFile(const QString &path, const QByteArray &contents, const QString &programPath,
                         TDateTime modified, QString *reason)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() || !file.commit())
        return Fail(reason, QString::fromUtf8("файл «%1» не записывается: %2").arg(path, file.errorString()));
    // A newly created file has no execute right, and the script's mv keeps the mode, so the
    // program's permissions are copied. They read as empty when programPath does not exist, and
    // the step is skipped.
    const QFileDevice::Permissions permissions = QFileInfo(programPath).permissions();
    if (permissions && !QFile::setPermissions(path, permissions))
        return Fail(reason, QString::fromUtf8("права файла «%1» не устанавливаются").arg(path));
    if (!SetFileDateTime(path, modified))
        return Fail(reason, QString::fromUtf8("время файла «%1» не устанавливается").arg(path));
    return true;
}

QString UpdatePublicKeyPath()
{
    return TSystemSettings(TRegistryRoot::LocalMachine, ClientKeyPath)
        .ReadValue("UpdatePublicKey", false)
        .trimmed();
}

bool VerifyUpdateSignature(const QByteArray &contents, const QByteArray &signature,
                           const QString &publicKeyPath, QString *reason)
{
    if (publicKeyPath.isEmpty())
        return Fail(reason, QString::fromUtf8("не задан ключ проверки подписи обновлений: значение "
                                              "«UpdatePublicKey» раздела [%1] в файле «%2»")
                                .arg(QString::fromLatin1(ClientKeyPath), SystemSettingsPath()));
    if (signature.isEmpty())
        return Fail(reason, QString::fromUtf8("у обновления нет подписи"));
    QFile keyFile(publicKeyPath);
    if (!keyFile.open(QIODevice::ReadOnly))
        return Fail(reason, QString::fromUtf8("ключ проверки подписи «%1» не читается: %2")
                                .arg(publicKeyPath, keyFile.errorString()));
    const QByteArray pem = keyFile.readAll();
    // The BIO reads pem's bytes in place without copying them, so pem must outlive it; being
    // declared earlier, it is destroyed later.
    TOwned<BIO> bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
    TOwned<EVP_PKEY> key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key)
        return Fail(reason, QString::fromUtf8("в файле ключа проверки подписи «%1» нет открытого ключа PEM")
                                .arg(publicKeyPath));
    // Ed25519 and Ed448 hash by themselves; the other keys sign a SHA-256 digest.
    const int type = EVP_PKEY_get_base_id(key.get());
    const EVP_MD *digest = type == EVP_PKEY_ED25519 || type == EVP_PKEY_ED448 ? nullptr : EVP_sha256();
    TOwned<EVP_MD_CTX> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, digest, nullptr, key.get()) != 1)
        return Fail(reason, QString::fromUtf8("ключом «%1» нельзя проверить подпись").arg(publicKeyPath));
    const int verified = EVP_DigestVerify(
        context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
        static_cast<size_t>(signature.size()), reinterpret_cast<const unsigned char *>(contents.constData()),
        static_cast<size_t>(contents.size()));
    // The result is 1 for a match, 0 for a mismatch and possibly negative for other errors, so a
    // plain truth test would accept an error.
    if (verified != 1)
        return Fail(reason, QString::fromUtf8("подпись не подтверждается ключом «%1»: файл изменен после "
                                              "подписи или подписан другим ключом")
                                .arg(publicKeyPath));
    return true;
}

bool StartUpdateScript(const QString &scriptPath)
{
    // True means that the shell started, not that the file was replaced. The path is an argument
    // of its own and needs no quoting here.
    return QProcess::startDetached(QStringLiteral("/bin/sh"), {scriptPath},
                                   QFileInfo(scriptPath).absolutePath());
}

} // namespace vorn
