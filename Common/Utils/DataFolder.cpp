#include "DataFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn {
namespace {

// An absolute folder from the environment; empty when the variable is unset,
// empty or relative (the XDG rule: a relative path is ignored).
QString AbsoluteFromEnvironment(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QString();
}

// The folder, or empty where none can be named. Qt's own rule takes the root
// of the file system for a home that is not set; the program would then
// scatter its files at the root, so it names no folder instead.
QString NamedDataFolder()
{
    const QString own = qEnvironmentVariable("VORN_HOME");
    if (!own.isEmpty())
        return QDir::cleanPath(own);
    QString dataHome = AbsoluteFromEnvironment("XDG_DATA_HOME");
    if (dataHome.isEmpty()) {
        const QString home = AbsoluteFromEnvironment("HOME");
        if (home.isEmpty() || home == QLatin1String("/"))
            return {};
        dataHome = home + QStringLiteral("/.local/share");
    }
    if (dataHome == QLatin1String("/"))
        return {};
    return dataHome + QStringLiteral("/vorn");
}

const QString UnnamedText = QString::fromUtf8(
    "Не задана папка данных программы: не задана переменная окружения HOME (домашняя папка "
    "пользователя), а VORN_HOME и XDG_DATA_HOME не заданы. Программе негде хранить настройки и журнал; "
    "задайте HOME или VORN_HOME.");

} // namespace

QString SystemErrorReason(int error)
{
    switch (error) {
    case EROFS:
        return QString::fromUtf8("файловая система доступна только для чтения");
    case EACCES:
    case EPERM:
        return QString::fromUtf8("нет прав на запись");
    case ENOTDIR:
        return QString::fromUtf8("часть пути — файл, а не папка");
    case ENOENT:
        return QString::fromUtf8("такой папки нет, и создать её нельзя");
    case ENOSPC:
    case EDQUOT:
        return QString::fromUtf8("нет места на диске");
    case EFBIG:
        return QString::fromUtf8("файл больше допустимого размера");
    case ENAMETOOLONG:
        return QString::fromUtf8("слишком длинный путь");
    case EISDIR:
        return QString::fromUtf8("на месте файла — папка");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

namespace {

QString Reason(int error)
{
    return SystemErrorReason(error);
}

// Creates the folder with its missing parents; answers errno of the first
// step that failed, 0 when it is there.
int CreateFolder(const QString &folder)
{
    struct stat info {};
    if (::stat(QFile::encodeName(folder).constData(), &info) == 0)
        return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    QString path;
    for (const QString &part : folder.split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + part;
        const QByteArray name = QFile::encodeName(path);
        if (::mkdir(name.constData(), 0700) == 0)
            continue;
        const int error = errno;
        if (error == EEXIST && ::stat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        return error == EEXIST ? ENOTDIR : error;
    }
    return 0;
}

// Writes and removes a file of its own in the folder; answers errno, 0 when
// the folder takes files. Root passes any mode, so only a real write tells.
int TryWriting(const QString &folder)
{
    const QByteArray probe = QFile::encodeName(folder + QStringLiteral("/.write-check-%1").arg(::getpid()));
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    const int written = ::write(fd, "\n", 1) == 1 ? 0 : errno;
    ::close(fd);
    ::unlink(probe.constData());
    return written;
}

} // namespace

QString DataFolder()
{
    const QString folder = NamedDataFolder();
    if (folder.isEmpty())
        throw std::runtime_error(UnnamedText.toStdString());
    QDir().mkpath(folder);
    return folder;
}

QString DataFolderProblem()
{
    const QString folder = NamedDataFolder();
    if (folder.isEmpty())
        return UnnamedText;
    const QString shown = QDir::toNativeSeparators(folder);
    if (const int error = CreateFolder(folder))
        return QString::fromUtf8("Не удается создать папку данных программы «%1»: %2.")
            .arg(shown, Reason(error));
    if (const int error = TryWriting(folder))
        return QString::fromUtf8("Не удается записать в папку данных программы «%1»: %2.")
            .arg(shown, Reason(error));
    // Every change of a setting waits on the lock file beside the settings:
    // one that cannot be opened (a folder in its place) would fail the first
    // setting written, the logon's, with a word that tells nothing.
    const QString lock = folder + QStringLiteral("/settings.ini.lock");
    const int fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return QString::fromUtf8("Не удается открыть файл блокировки настроек «%1»: %2.")
            .arg(QDir::toNativeSeparators(lock), Reason(errno));
    ::close(fd);
    return {};
}

QString DataSubFolder(const QString &name)
{
    const QString folder = DataFolder() + '/' + name;
    QDir().mkpath(folder);
    return folder;
}

QString PrivateTempFolder()
{
    const QString folder = DataFolder() + "/tmp";
    const QByteArray path = QFile::encodeName(folder);
    mkdir(path.constData(), 0700);
    // Whatever created it, it is ours and private from now on.
    chmod(path.constData(), 0700);
    return folder;
}

void SweepPrivateTempFolder(const QDateTime &writtenBefore)
{
    const QDir folder(PrivateTempFolder());
    const qint64 before = writtenBefore.toSecsSinceEpoch();
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        struct stat status {};
        // The file itself, never what a link points to.
        if (lstat(path.constData(), &status) == 0 && S_ISREG(status.st_mode) && status.st_mtime < before)
            unlink(path.constData());
    }
}

QString UserSettingsPath()
{
    return DataFolder() + "/settings.ini";
}

QString SystemSettingsPath()
{
    const QString path = qEnvironmentVariable("VORN_SYSTEM_SETTINGS");
    return path.isEmpty() ? QStringLiteral("/etc/vorn/settings.ini") : path;
}

} // namespace vorn
