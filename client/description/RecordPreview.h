// The record preview: the short text by which a record is shown in link edits
// and lists, built from the table's preview fields (mdRECORD_PREVIEW_FIELDS:
// Table_ID, Table_Field_ID, Prefix, SEE_BY_ORDER_NUMBER, one table's rows
// together, in preview order). The preview data set's current row is kept.
#pragma once

#include <QString>

namespace vorn {

class TdxMemData;

// The names of the table's preview fields joined by ";", "_ID" left off a link's name.
QString GetPreviewFieldNames(TdxMemData &previewFields, double tableId);
// Field_Format of the first preview field; "0" (no letters) when there is none.
QString GetPreviewFieldFormat(TdxMemData &previewFields, double tableId);
// The preview of the record's current row: each preview field's prefix (one
// blank when it has none) and value, a link shown through its display column.
QString GetRecordPreviewText(const TdxMemData &record, TdxMemData &previewFields, double tableId);

} // namespace vorn
