/*
 * Holds the process-wide user interface port and the logic that does not depend on how a port
 * draws its dialogs. Message box flags are decoded into buttons, default, icon and the result of a
 * box closed or left unanswered. A target to be opened passes a refusal check first, and reaches
 * the port's own opener only when that check returns an empty text. The small helpers are built on
 * the port's virtual calls, so an implementation supplies just those.
 */
#include "UiPort.h"

#include "Log.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QUrl>

#include <atomic>
#include <stdexcept>

namespace vorn {
namespace {

// Atomic, so threads may look the port up while another installs one. That covers the pointer
// alone: whoever installs a port must keep it alive until it is replaced.
std::atomic<TUiPort *> ThePort{nullptr};

// Kinds of file that xdg-open would run rather than show: programs, scripts,
// installers, launchers (and Windows programs, which a Wine association runs).
const char *const RefusedMimeTypes[] = {
    "application/x-executable",
    "application/x-pie-executable",
    "application/x-sharedlib",
    "application/x-object",
    "application/x-shellscript",
    "application/x-desktop",
    "application/x-ms-dos-executable",
    "application/x-msdownload",
    "application/x-ms-ne-executable",
    "application/x-msdos-program",
    "application/x-msi",
    "application/x-ms-shortcut",
    "application/x-java-archive",
    "application/java-archive",
    "application/x-java-jnlp-file",
    "application/vnd.appimage",
    "application/x-iso9660-appimage",
    "application/x-deb",
    "application/vnd.debian.binary-package",
    "application/x-rpm",
    "application/x-perl",
    "application/x-ruby",
    "application/x-csh",
    "application/x-bat",
    "text/x-python",
    "text/x-python3",
    "text/x-tcl",
    "text/x-msdos-batch",
    "application/x-powershell",
    "text/vbscript",
};

// Suffixes refused whatever their content looks like: the MIME database does
// not know all of them, and a launcher need not say what it is.
const char *const RefusedSuffixes[] = {
    "exe", "com", "bat",      "cmd",     "pif", "scr", "msi", "msp",  "vbs", "vbe",  "js",  "jse",
    "wsf", "wsh", "ps1",      "lnk",     "cpl", "hta", "jar", "jnlp", "sh",  "bash", "csh", "ksh",
    "zsh", "run", "appimage", "desktop", "py",  "pyw", "pl",  "rb",   "deb", "rpm",  "reg", "inf",
};

// Compared with a lower-cased scheme, so entries must be in lower case.
const char *const AllowedSchemes[] = {"http", "https", "ftp", "mailto"};

// inherits() also matches aliases and derived types, so a type that descends from a listed one is
// refused without an entry of its own.
bool IsRefusedMime(const QMimeType &type)
{
    for (const char *name : RefusedMimeTypes)
        if (type.inherits(QLatin1String(name)))
            return true;
    return false;
}

// Returns the reason for refusing, or an empty text when the file may be opened. A dangling link
// counts as not found, since exists() follows links; folders pass without further tests.
QString FileRefusal(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("Файл не найден: %1").arg(path);
    // A link is judged by what it points at.
    const QFileInfo target(info.canonicalFilePath());
    if (target.isDir())
        return {};
    // suffix() is what follows the last point. A link "photo.png" to "tool.SH" gives "sh" here and
    // is refused.
    const QString suffix = target.suffix().toLower();
    for (const char *refused : RefusedSuffixes)
        if (suffix == QLatin1String(refused))
            return QStringLiteral("Открытие программ и сценариев запрещено: %1").arg(path);
    // Lower-case suffixes of "report.PDF.exe" were caught above; the name of
    // the original file may still hide what it is, so look at the content too.
    const QMimeDatabase mimes;
    // Either match is enough to refuse. A shell script named "notes.txt" looks like plain text by
    // extension, but its "#!/bin/sh" line gives it away by content.
    if (IsRefusedMime(mimes.mimeTypeForFile(target, QMimeDatabase::MatchExtension))
        || IsRefusedMime(mimes.mimeTypeForFile(target, QMimeDatabase::MatchContent)))
        return QStringLiteral("Открытие программ и сценариев запрещено: %1").arg(path);
    return {};
}

} // namespace

QList<int> MessageBoxButtons(int flags)
{
    // The low four bits hold one number, not separate flags: 292 is 0x124, which leaves 4, Yes and
    // No. An unlisted number falls back to a lone OK.
    switch (flags & 0xF) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    default:
        return {IDOK};
    }
}

int MessageBoxDefaultButton(int flags)
{
    const QList<int> buttons = MessageBoxButtons(flags);
    // The third hex digit is the button's index from zero: 292 gives 1, the second button, so No
    // is the default.
    const int index = (flags & 0xF00) >> 8;
    return index < buttons.size() ? buttons[index] : buttons.first();
}

TMessageBoxIcon MessageBoxIcon(int flags)
{
    // The icon bits must be compared as a whole: 0x30 (warning) contains the bits of both 0x10 and
    // 0x20, so testing single bits would mix them up.
    switch (flags & 0xF0) {
    case MB_ICONERROR:
        return TMessageBoxIcon::Error;
    case MB_ICONQUESTION:
        return TMessageBoxIcon::Question;
    case MB_ICONWARNING:
        return TMessageBoxIcon::Warning;
    case MB_ICONINFORMATION:
        return TMessageBoxIcon::Information;
    default:
        return TMessageBoxIcon::None;
    }
}

int MessageBoxCloseResult(int flags)
{
    const QList<int> buttons = MessageBoxButtons(flags);
    if (buttons.contains(IDCANCEL))
        return IDCANCEL;
    if (buttons == QList<int>{IDOK})
        return IDOK;
    // Result numbers start at 1, so 0 cannot be mistaken for a button, and the function below can
    // test it as false.
    return 0;
}

int MessageBoxUnansweredResult(int flags)
{
    if (const int close = MessageBoxCloseResult(flags))
        return close;
    const QList<int> buttons = MessageBoxButtons(flags);
    // The order matters when both are present. A Yes/No box ends as No, an Abort/Retry/Ignore box
    // as Abort.
    for (int refusal : {IDNO, IDABORT})
        if (buttons.contains(refusal))
            return refusal;
    return MessageBoxDefaultButton(flags);
}

QString ShellOpenRefusal(const QString &target)
{
    const QString text = target.trimmed();
    if (text.isEmpty())
        return QStringLiteral("Не указано, что открыть");
    // A scheme has at least two letters, so "C:\file" stays a path.
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]+):"));
    // A relative name with a colon, such as "notes:1.txt", matches as well and is treated as a
    // link of scheme "notes", which is refused.
    const QRegularExpressionMatch match = scheme.match(text);
    if (!match.hasMatch())
        return FileRefusal(text);
    const QString name = match.captured(1).toLower();
    if (name == QLatin1String("file")) {
        const QUrl url(text);
        if (!url.isLocalFile())
            return QStringLiteral("Ссылка не открывается: %1").arg(text);
        return FileRefusal(url.toLocalFile());
    }
    // Other schemes are refused by default, because the desktop may tie a scheme to a program of
    // its own.
    for (const char *allowed : AllowedSchemes)
        if (name == QLatin1String(allowed))
            return {};
    return QStringLiteral("Ссылка не открывается: %1").arg(text);
}

// Not virtual, so a port cannot skip the check by overriding it; ports implement DoShellOpen()
// instead. A refusal is logged, then shown to the person.
bool TUiPort::ShellOpen(const QString &target)
{
    const QString reason = ShellOpenRefusal(target);
    if (!reason.isEmpty()) {
        WriteLog(QStringLiteral("ShellOpen"), reason, llWarning);
        ShellOpenRefused(target, reason);
        return false;
    }
    // Trimmed as in ShellOpenRefusal(), so that the text opened is the text that was judged.
    return DoShellOpen(target.trimmed());
}

void TUiPort::ShowMessage(const QString &text)
{
    MessageBox(text, QString(), MB_OK);
}

bool TUiPort::Confirm(const QString &text, const QString &caption)
{
    // No is the default button, and closing a Yes/No box does not yield IDYES, so consent takes a
    // deliberate Yes.
    return MessageBox(text, caption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

QString TUiPort::InputBox(const QString &caption, const QString &prompt, const QString &defaultValue)
{
    QString value = defaultValue;
    // Cancelling and accepting the default look the same to the caller; InputQuery() tells them
    // apart.
    return InputQuery(caption, prompt, value) ? value : defaultValue;
}

QString TUiPort::GetOpenFileName(const QString &caption, const QString &fileName, const QString &filter)
{
    const QStringList files = FileDialog({TFileDialogKind::Open, caption, fileName, filter, {}});
    // An empty name means the dialog was cancelled.
    return files.isEmpty() ? QString() : files.first();
}

QString TUiPort::GetSaveFileName(const QString &caption, const QString &fileName, const QString &filter,
                                 const QString &defaultSuffix)
{
    const QStringList files = FileDialog({TFileDialogKind::Save, caption, fileName, filter, defaultSuffix});
    return files.isEmpty() ? QString() : files.first();
}

TUiPort &UiPort()
{
    // Loaded once, so the pointer tested is the one returned even if another thread swaps the port
    // in between.
    TUiPort *port = ThePort.load();
    if (!port)
        throw std::logic_error("No user interface port is installed");
    return *port;
}

bool HasUiPort()
{
    return ThePort.load() != nullptr;
}

TUiPort *SetUiPort(TUiPort *port)
{
    // Swapping in one step hands back exactly the port that was replaced. TUiPortScope relies on
    // this to restore it, so nested scopes must end in reverse order.
    return ThePort.exchange(port);
}

} // namespace vorn
