/*
 * Keeps named settings in a sectioned text file and serves them through a cache in memory. A
 * TSystemSettings object holds the file path, the section key and the cache; for each file access
 * it builds a TSettingsFile, which parses the text or rewrites it under a lock. Within the process
 * FLock guards cache and file together, while between processes a lock file puts writers in a
 * queue. ReadSettingOrDefault adds a table of defaults on top, and one shared object can be
 * published through SetSystemSettings.
 */
#include "SystemSettings.h"

#include "DataFolder.h"
#include "TextUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vorn {
namespace {

// Holds a plain pointer without ownership: replacing it deletes nothing, so the object must
// outlive its users.
std::atomic<TSystemSettings *> TheSystemSettings{nullptr};

// Keeps an entry on one line. "=" needs escaping only in names, since the first bare one ends the
// name and later ones belong to the value.
QString Escape(const QString &text, bool name)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (name && c == '=')
            out += "\\=";
        else
            out += c;
    }
    return out;
}

// Any character after a backslash other than n and r stands for itself, which covers "\\" and
// "\=". A lone backslash at the end is kept.
QString Unescape(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const QChar next = text[++i];
            out += next == 'n' ? QChar('\n') : next == 'r' ? QChar('\r') : next;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Position of the unescaped "=" that ends a name, or -1.
qsizetype NameEnd(QStringView line)
{
    for (qsizetype i = 0; i < line.size(); ++i) {
        // Skips the escaped character as well: in "a\=b=1" the result is 4, not 2.
        if (line[i] == '\\')
            ++i;
        else if (line[i] == '=')
            return i;
    }
    return -1;
}

// The settings file: "[key path]" sections of "name=value" lines in UTF-8,
// with "\\", "\n", "\r" (and "\=" in names) escaped.
class TSettingsFile {
public:
    TSettingsFile(const QString &path, const QString &key) : FPath(path), FKey(key) {}

    // A file that cannot be opened and a name that is not found both give nullopt.
    std::optional<QString> Read(const QString &name) const
    {
        QFile file(FPath);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return Find(QString::fromUtf8(file.readAll()), name);
    }

    void Write(const QString &name, const QString &value) const
    {
        // The folder must exist before the lock file can be created in it.
        QDir().mkpath(QFileInfo(FPath).absolutePath());
        // Writers of other processes wait on the lock file, so no change is lost.
        const QByteArray lockPath = QFile::encodeName(FPath + ".lock");
        // The lock has a file of its own because commit() puts a new file in place of the settings
        // file, and a lock on the old one would no longer keep others out. O_CLOEXEC stops started
        // programs from inheriting the descriptor and holding the lock.
        const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock < 0)
            throw ERegistryException(Failure("Не удается открыть файл блокировки настроек",
                                             SystemErrorReason(errno), FPath + ".lock"));
        flock(lock, LOCK_EX);
        // Closing the descriptor releases the lock on every way out, exceptions included. It is
        // declared before the QSaveFile and so destroyed after it, which keeps the lock through
        // the commit.
        struct Unlock {
            int fd;
            ~Unlock() { ::close(fd); }
        } unlock{lock};

        // The text must be read under the lock, or a change made by another process in between
        // would be overwritten. A missing file counts as empty.
        QString text;
        QFile current(FPath);
        if (current.open(QIODevice::ReadOnly))
            text = QString::fromUtf8(current.readAll());
        else if (current.exists())
            // Rewriting a file we cannot read would lose every other value.
            throw ERegistryException(Failure("Не удается прочитать файл настроек", current.errorString()));
        current.close();

        // Writes go to a temporary file that replaces the settings only in commit(), so a failure
        // leaves the old content in place.
        QSaveFile file(FPath);
        if (!file.open(QIODevice::WriteOnly))
            throw ERegistryException(Failure("Не удается записать файл настроек", file.errorString()));
        file.write(Replace(text, name, value).toUtf8());
        if (!file.commit())
            throw ERegistryException(Failure("Не удается записать файл настроек", file.errorString()));
    }

private:
    // The settings file named, with the system's reason.
    std::string Failure(const char *what, const QString &reason, const QString &path = {}) const
    {
        return (QString::fromUtf8(what) + QStringLiteral(" «")
                + QDir::toNativeSeparators(path.isEmpty() ? FPath : path) + QStringLiteral("»: ") + reason)
            .toStdString();
    }

    // The key is compared exactly, case included, and without unescaping.
    bool IsSection(QStringView line) const
    {
        return line.startsWith('[') && line.endsWith(']') && line.mid(1, line.size() - 2) == FKey;
    }

    // The first matching entry wins, and sections that repeat the key are searched as well.
    std::optional<QString> Find(const QString &text, const QString &name) const
    {
        bool inKey = false;
        for (QStringView line : QStringView(text).split('\n')) {
            if (line.endsWith('\r'))
                line.chop(1);
            if (line.startsWith('[')) {
                inKey = IsSection(line);
                continue;
            }
            // An end of 0 means an empty name, and -1 a line without "="; neither is an entry.
            const qsizetype end = NameEnd(line);
            if (inKey && end > 0 && MatchAt(Unescape(line.left(end)), name, 0, true, true))
                return Unescape(line.mid(end + 1));
        }
        return std::nullopt;
    }

    // Returns the whole new file text: the entry replaces its old line, joins the existing section
    // or opens a new section at the end. Other lines keep their order.
    QString Replace(const QString &text, const QString &name, const QString &value) const
    {
        const QString entry = Escape(name, true) + '=' + Escape(value, false);
        QStringList lines = text.split('\n');
        // The final line end leaves an empty last element after the split; without its removal
        // each write would add a blank line.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        bool inKey = false;
        qsizetype sectionEnd = -1;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString &line = lines[i];
            if (line.startsWith('[')) {
                inKey = IsSection(line);
                if (inKey)
                    sectionEnd = i + 1;
                continue;
            }
            if (!inKey)
                continue;
            // Moves on to just behind the section's latest line. With "[A]", "x=1", "[B]" and key
            // A it ends at 2, so a new entry lands before "[B]".
            sectionEnd = i + 1;
            const qsizetype end = NameEnd(line);
            if (end > 0 && MatchAt(Unescape(QStringView(line).left(end)), name, 0, true, true)) {
                lines[i] = entry;
                return lines.join('\n') + '\n';
            }
        }
        if (sectionEnd < 0) {
            lines << '[' + FKey + ']' << entry;
        } else {
            lines.insert(sectionEnd, entry);
        }
        return lines.join('\n') + '\n';
    }

    QString FPath;
    QString FKey;
};

} // namespace

TSystemSettings::TSystemSettings(TRegistryRoot root, const QString &keyPath)
    : TSystemSettings(root == TRegistryRoot::CurrentUser ? UserSettingsPath() : SystemSettingsPath(), keyPath)
{
}

TSystemSettings::TSystemSettings(const QString &filePath, const QString &keyPath)
    : FFilePath(filePath), FKeyPath(keyPath)
{
}

// Without useCache the file is read afresh and the cache is neither consulted nor updated.
QString TSystemSettings::ReadValue(const QString &name, bool useCache)
{
    std::lock_guard guard(FLock);
    const TSettingsFile file(FFilePath, FKeyPath);
    if (!useCache)
        return file.Read(name).value_or(QString());
    for (const TRegistryItem &item : FCache)
        if (MatchAt(item.Name, name, 0, true, true))
            return item.Value;
    // A missing value is cached as an empty text, so cached reads keep returning it until SetValue
    // changes the name.
    const QString value = file.Read(name).value_or(QString());
    FCache.push_back({name, value});
    return value;
}

// Updates the cache along with the file, so later cached reads see the new value. A failed write
// throws ERegistryException from TSettingsFile.
void TSystemSettings::SetValue(const QString &name, const QString &value)
{
    std::lock_guard guard(FLock);
    bool cached = false;
    for (TRegistryItem &item : FCache) {
        if (MatchAt(item.Name, name, 0, true, true)) {
            item.Value = value;
            cached = true;
        }
    }
    if (!cached)
        FCache.push_back({UpperCaseAscii(name), value});
    TSettingsFile(FFilePath, FKeyPath).Write(name, value);
}

namespace {

// WrittenBack stores the default in the file on first use; WhenNotANumber makes the default
// replace anything but a positive integer.
struct TSettingDefault {
    const char *Name;
    const char *Value;
    bool WrittenBack;
    bool WhenNotANumber;
};

const TSettingDefault Defaults[] = {
    {"LogLevel", "0", true, false},
    {"ConnectTimeout", "600000", true, false},
    {"ServerType", "RIVID4", true, false},
    {"ENABLE_ALERTING", "0", true, false},
    {"ALERTING_INTERVAL", "10000", true, false},
    {"AutomaticGetNewVersion", "1", true, false},
    {"VANTEL_PORT", "62222", false, true},
    {"CERT_STORE_NAME", "MY", false, false},
    {"KEY_EXCHAGE_ALGID", "1.3.6.1.4.1.6801.1.8.8", false, false},
    {"DNPrefix", "C=KZ;O=QRN;CN=", false, false},
    {"MaxInflatedSizeMB", "512", false, true},
};

} // namespace

// Names outside the table come back just as read, empty when missing.
QString ReadSettingOrDefault(TSystemSettings &settings, const QString &name, bool useCache)
{
    const QString value = settings.ReadValue(name, useCache);
    for (const TSettingDefault &d : Defaults) {
        if (!MatchAt(QString::fromLatin1(d.Name), name, 0, true, true))
            continue;
        if (d.WhenNotANumber) {
            bool ok = false;
            // Zero and negative numbers count as unusable too: "0" or "abc" for VANTEL_PORT gives
            // "62222". The conversion must stand left of ok, because it sets it.
            return value.trimmed().toLongLong(&ok) > 0 && ok ? value : QString::fromLatin1(d.Value);
        }
        if (!value.isEmpty())
            return value;
        // This makes a read able to write the file, and so to throw when that fails.
        if (d.WrittenBack)
            settings.SetValue(name, QString::fromLatin1(d.Value));
        return QString::fromLatin1(d.Value);
    }
    return value;
}

// Null until SetSystemSettings has been called.
TSystemSettings *SystemSettings()
{
    return TheSystemSettings;
}

void SetSystemSettings(TSystemSettings *settings)
{
    TheSystemSettings = settings;
}

} // namespace vorn
