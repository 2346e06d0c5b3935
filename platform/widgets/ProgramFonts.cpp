#include "ProgramFonts.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>

namespace vorn {

QString ProgramFontsFolder()
{
    return QStringLiteral("/usr/share/wine/fonts");
}

QStringList InstallProgramFonts()
{
    static const char *const files[] = {"ms_sans_serif.ttf", "tahoma.ttf", "tahomabd.ttf"};
    const QDir folder(ProgramFontsFolder());
    QStringList missing;
    for (const char *file : files) {
        const QString path = folder.filePath(QLatin1String(file));
        if (QFontDatabase::addApplicationFont(path) < 0)
            missing << path;
    }
    QFont::insertSubstitution(QStringLiteral("Microsoft Sans Serif"), QStringLiteral("MS Sans Serif"));
    QApplication::setFont(QFont(QStringLiteral("Microsoft Sans Serif"), 8));
    return missing;
}

} // namespace vorn
