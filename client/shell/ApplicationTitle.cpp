#include "ApplicationTitle.h"

#include "QtUiPort.h"
#include "SystemQueries.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

#include <mutex>

namespace vorn {
namespace {

std::mutex TitleLock;
QString Title = QString::fromUtf8(ProductFullName) + ' ';

QString ProgramFile()
{
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                        : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

} // namespace

QString ApplicationTitle()
{
    std::lock_guard guard(TitleLock);
    return Title;
}

void SetApplicationTitle(const QString &title)
{
    {
        std::lock_guard guard(TitleLock);
        Title = title;
    }
    // Boxes without a caption of their own show the title. Qt's display
    // name is left alone: a desktop appends it to every window's caption,
    // the main window's (which names the server already) and each dialog's.
    SetDefaultCaption(title.trimmed());
}

QString VersionCaptionPart()
{
    const QString file = ProgramFile();
    return "(Версия " + GetFileVersion(file) + " от "
           + QFileInfo(file).lastModified().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) + ")";
}

QString MainWindowCaption()
{
    return ApplicationTitle() + VersionCaptionPart();
}

QString MainWindowCaptionForServer(const QString &serverName)
{
    return QString::fromUtf8(ProductFullName) + " (Сервер - \"" + serverName + "\")" + VersionCaptionPart();
}

} // namespace vorn
