// The text by which an administration form shows the record a link field
// points to, as the record forms show it: the record's own display column
// when the table has one, else its preview fields.
#pragma once

#include <QString>

namespace vorn {

// The text of the record of that table whose key field (named keyFieldName,
// "…_ID") holds keyValue, read from the server; empty when there is no such
// record or it cannot be read.
QString LinkedRecordText(double tableId, const QString &keyFieldName, double keyValue);

} // namespace vorn
