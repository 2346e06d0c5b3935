// The faces the program's windows were drawn with, installed for this run.
#pragma once

#include <QStringList>
#include <QtGlobal>

namespace vorn {

// The forms' pixel geometry was drawn for "Microsoft Sans Serif" 8 and
// "Tahoma", which Linux does not have; whatever fontconfig chose instead is
// much wider and differs between machines. Wine's free copies of these faces
// (Debian's fonts-wine) keep their metrics, so the program loads them itself,
// answers "Microsoft Sans Serif" with Wine's "MS Sans Serif" and makes that,
// at 8 points, the application's font. Call once after the application
// object exists; returns the font files that were not found (empty when all
// were loaded), in which case the faces fall back as fontconfig decides.
QStringList InstallProgramFonts();
// The same for screens of that device pixel ratio: a scaled screen (a ratio
// other than 1) gets outline faces only, so that every letter grows with it.
// Called again with another ratio, it switches the faces.
QStringList InstallProgramFonts(qreal devicePixelRatio);

// Where the faces are looked for.
QString ProgramFontsFolder();

} // namespace vorn
