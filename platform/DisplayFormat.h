// Numbers shown through the display formats the database description and
// the grids keep ("#,##0.00", ",0.00##", "кол-во :0"): the FormatFloat
// language of the original program, with the locale's separators.
#pragma once

#include <QLocale>
#include <QString>

namespace vorn {

// Sections "positive;negative;zero". In a section "0" is a digit always
// shown, "#" a digit shown when significant, the first "." the decimal
// point, a "," before it turns on thousands grouping, text in quotes and any
// other character is copied. An empty format gives the general form.
QString FormatFloat(const QString &format, double value, const QLocale &locale = QLocale());

} // namespace vorn
