// The conditions of a search window kept from one use to the next: per table
// (its name is the section) in the settings ini file, control by control as
// the condition panels name them. A preset handed over by the window's caller
// fills and locks the editors it names.
#pragma once

#include "MinderBase.h"

#include <QByteArray>
#include <QString>

namespace vorn {

class TComponent;
class TMemIniFile;

// Writes the state of every condition control of the window into the
// section of the window's table and then the file. A window without its
// hook data, described table or page control is left alone. Errors reach
// the caller and the file is then not written.
void SaveSearchConditions(TComponent &window, TButtonEditLinks &links, TMemIniFile &ini);

// The path of the search link kept for the window's own table; empty when
// none was chosen. SaveSearchConditions keeps it for a window with a link
// edit, under its own table whatever table the link searches.
QString StoredSearchLinkPath(const TComponent &window, const TMemIniFile &ini);

// Restores the stored state, applies the preset packet and restores the
// bottom panel's height. A failure ends the restoring quietly (it is
// logged): what was restored stays, the rest stays as built.
void LoadSearchConditions(TComponent &window, const QByteArray &presetConditions, TButtonEditLinks &links,
                          const TMemIniFile &ini);

// The height of the bottom panel for the window's height and the stored
// percentage: at least a fifth of the window, at most 70 per cent and at
// most the window less 250 pixels, in that order.
int SearchBottomPanelHeight(int windowHeight, int percent);

} // namespace vorn
