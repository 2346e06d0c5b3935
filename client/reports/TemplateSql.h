// Turning a template's SQL text into one the server can test-run without
// rows or changes, and the caption measure of the report-parameter form.
#pragma once

#include "DateTime.h"

#include <QString>

class QFont;

namespace vorn {

class TdxMemData;

// Every bind name of a parameter (":" + Parameter_Name, with "_BEG" and
// "_END" for ranges) becomes a fixed literal of its type; a script returns
// at its first statement, a query is wrapped to yield no rows. Only fixed
// literals ever enter the text. The parameters data set is walked whole and
// left after its last row.
QString PrepareSqlForCheck(const QString &sql, TdxMemData &parameters);
// "NULL" for no date (0 or less), else an Oracle TO_DATE literal of the
// moment's digits.
QString ParameterValueToSqlLiteral(TDateTime value);
// The word SYSDATE of the text, outside its quotes and comments, as the
// literal of the moment given (the program's now): a default-value query
// then proposes the program's day, not the database server's.
QString SysdateAsMoment(const QString &sql, TDateTime moment);
// The text's width in pixels in the font; the character count without one.
int TextWidthInPixels(const QFont *font, const QString &text);

} // namespace vorn
