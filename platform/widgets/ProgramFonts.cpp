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
    return InstallProgramFonts(qApp ? qApp->devicePixelRatio() : 1.0);
}

QStringList InstallProgramFonts(qreal devicePixelRatio)
{
    // Wine's "MS Sans Serif" holds bitmaps of three sizes and no outlines:
    // on a scaled screen its letters would stay at their drawn size while
    // the text around them grows. There the outlines of "Tahoma", whose
    // metrics are the nearest, stand in for it.
    const bool scaled = !qFuzzyCompare(devicePixelRatio, 1.0);
    static int bitmapFace = -2; // -2: not loaded yet
    static bool outlinesLoaded = false;
    const QDir folder(ProgramFontsFolder());
    QStringList missing;
    if (!outlinesLoaded) {
        outlinesLoaded = true;
        for (const char *file : {"tahoma.ttf", "tahomabd.ttf"}) {
            const QString path = folder.filePath(QLatin1String(file));
            if (QFontDatabase::addApplicationFont(path) < 0)
                missing << path;
        }
    }
    const QString bitmapPath = folder.filePath(QStringLiteral("ms_sans_serif.ttf"));
    if (scaled && bitmapFace >= 0) {
        QFontDatabase::removeApplicationFont(bitmapFace);
        bitmapFace = -2;
    } else if (!scaled && bitmapFace == -2) {
        bitmapFace = QFontDatabase::addApplicationFont(bitmapPath);
        if (bitmapFace < 0)
            missing << bitmapPath;
    }
    for (const QString &family : {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("MS Sans Serif")})
        QFont::removeSubstitutions(family);
    if (scaled)
        QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Tahoma"));
    QFont::insertSubstitution(QStringLiteral("Microsoft Sans Serif"),
                              scaled ? QStringLiteral("Tahoma") : QStringLiteral("MS Sans Serif"));
    QApplication::setFont(QFont(QStringLiteral("Microsoft Sans Serif"), 8));
    return missing;
}

} // namespace vorn
