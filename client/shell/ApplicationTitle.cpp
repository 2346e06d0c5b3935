#include "ApplicationTitle.h"

#include "SystemQueries.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaObject>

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
    // Boxes without a caption of their own show the display name; it is
    // the main thread's, so it is set there.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QMetaObject::invokeMethod(application,
                                  [title] { QGuiApplication::setApplicationDisplayName(title); });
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
