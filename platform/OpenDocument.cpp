/*
 * Hands a file to the UI port's shell-open and, when that fails without a recorded refusal, logs
 * the full path, tells the person and offers the folder instead.
 */
#include "OpenDocument.h"

#include "Log.h"
#include "UiPort.h"

#include <QDir>
#include <QFileInfo>

namespace vorn {

bool OpenDocument(const QString &file)
{
    TUiPort &port = UiPort();
    if (port.ShellOpen(file))
        return true;
    // A file the shell refused was named to the person with the reason.
    if (!ShellOpenRefusal(file).isEmpty())
        return false;
    // A relative name is made absolute here, so the log and the box show where the file really
    // lies.
    const QFileInfo info(file);
    const QString path = QDir::toNativeSeparators(info.absoluteFilePath());
    const QString folder = QDir::toNativeSeparators(info.absolutePath());
    WriteLog(QStringLiteral("OpenDocument"), QStringLiteral("Файл не открыт: ") + path, llWarning);
    const int answer =
        port.MessageBox(QStringLiteral("Файл не удалось открыть: на этом компьютере не найдена программа, "
                                       "которая открывает такие файлы.\n\nФайл сохранён:\n%1\n\n"
                                       "Открыть папку с файлом?")
                            .arg(path),
                        QStringLiteral("Внимание"), MB_YESNO | MB_ICONWARNING);
    if (answer == IDYES && !port.ShellOpen(folder))
        port.MessageBox(QStringLiteral("Папку не удалось открыть:\n%1").arg(folder),
                        QStringLiteral("Внимание"), MB_OK | MB_ICONWARNING);
    // Still false when the folder did open: the result speaks of the file alone.
    return false;
}

} // namespace vorn
