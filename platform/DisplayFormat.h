// Numbers shown through the display formats the database description and
// the grids keep ("#,##0.00", ",0.00##", "кол-во :0"): the FormatFloat
// language of the original program, with the locale's separators.
#pragma once

#include "DateTime.h"

#include <QLocale>
#include <QString>

namespace vorn {

// The program speaks its own language whatever the machine's locale: numbers,
// dates, month and day names (in the calendar, the grids and the reports)
// follow it. Russian, the language of the office's data, unless told.
QLocale ProgramLocale();
void InstallProgramLocale(const QLocale &locale = QLocale(QLocale::Russian, QLocale::Russia));

// Sections "positive;negative;zero". In a section "0" is a digit always
// shown, "#" a digit shown when significant, the first "." the decimal
// point, a "," before it turns on thousands grouping, text in quotes and any
// other character is copied. An empty format gives the general form.
QString FormatFloat(const QString &format, double value, const QLocale &locale = QLocale());

// Dates and times through FormatDateTime's format: "d", "dd" the day, "m",
// "mm" the month ("mmm", "mmmm" its name), "yy", "yyyy" the year, "h", "hh"
// the hour, "n", "nn" (or "m", "mm" right after an hour) the minute, "s",
// "ss" the second, "z", "zzz" the millisecond, "/" and ":" the locale's
// separators as the original program's Russian settings give them ("." and
// ":"); text in quotes and any other character is copied.
QString FormatDateTime(const QString &format, TDateTime value, const QLocale &locale = QLocale());

} // namespace vorn
