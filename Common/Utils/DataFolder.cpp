#include "DataFolder.h"

#include <QDir>
#include <QStandardPaths>

#include <sys/stat.h>

namespace vorn {

QString DataFolder()
{
    QString folder = qEnvironmentVariable("VORN_HOME");
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/vorn";
    QDir().mkpath(folder);
    return QDir::cleanPath(folder);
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
