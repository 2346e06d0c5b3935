#include "DesktopLook.h"

#include <QCoreApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTranslator>

namespace vorn {

void InstallIconTheme()
{
    // Without a desktop platform (offscreen) Qt looks for themes in its
    // resources only: the XDG data folders hold the installed ones.
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString &folder : QStandardPaths::locateAll(
             QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory))
        if (!paths.contains(folder))
            paths << folder;
    QIcon::setThemeSearchPaths(paths);
    QIcon::setFallbackThemeName(QLatin1String(FallbackIconTheme));
    // "hicolor" is the theme every theme inherits, not a theme of pictures.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == u"hicolor")
        QIcon::setThemeName(QLatin1String(FallbackIconTheme));
}

QPixmap ThemePicture(const QStringList &names, int size)
{
    for (const QString &name : names)
        if (QIcon::hasThemeIcon(name))
            if (const QPixmap picture = QIcon::fromTheme(name).pixmap(size, size); !picture.isNull())
                return picture.width() == size && picture.height() == size
                           ? picture
                           : picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return {};
}

bool InstallQtTranslations()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return false;
    // Lives as long as the program: the application only points at it.
    static QTranslator translator;
    if (!translator.isEmpty())
        return true;
    if (!translator.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    return application->installTranslator(&translator);
}

} // namespace vorn
