// What the program takes from the desktop: the icon theme's pictures and
// Qt's own texts in Russian.
#pragma once

#include <QPixmap>
#include <QString>
#include <QStringList>

namespace vorn {

// The icon theme Debian's adwaita-icon-theme installs: it answers for every
// picture the desktop's own theme lacks, and stands in for a theme where
// there is none (the offscreen platform of the tests, a bare X session), so
// the same pictures show everywhere.
inline constexpr const char *FallbackIconTheme = "Adwaita";

// Sets the fallback icon theme, and makes it the theme when the desktop
// names none. Call once after the application object exists.
void InstallIconTheme();

// The first of the freedesktop icon names the theme has, drawn at size by
// size pixels; a null pixmap when it has none of them.
QPixmap ThemePicture(const QStringList &names, int size);

// Loads Qt's Russian texts (Debian's qt6-translations-l10n) for its dialogs,
// standard buttons and editor menus; false when they are not installed.
bool InstallQtTranslations();

} // namespace vorn
