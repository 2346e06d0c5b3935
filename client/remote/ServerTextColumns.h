// How the server keeps the text columns of the tables it has sent rows of:
// as 8-bit Windows-1251 text or as Unicode. The description of the database
// says neither; the field types of the rows the server sends do, so the
// store notes them as the rows arrive and the record forms ask.
#pragma once

#include <QString>

namespace vorn {

class TdxMemData;

enum class TTextKeeping { Unknown, Ansi, Unicode };

// Notes the text columns of rows of the table as the server sent them;
// columns noted before and not among them stay as they were.
void RememberTextColumns(double tableId, const TdxMemData &rows);
// How the server keeps the column (a field name, any case); Unknown when it
// has sent no rows of the table with that column yet.
TTextKeeping ServerTextKeeping(double tableId, const QString &fieldName);
// Forgets every table, as a new session with another server starts.
void ForgetTextColumns();

} // namespace vorn
