// What the description gives data sets and link edits at run time: the
// columns of a described table for data sets the client fills itself, the
// tables a trigger body marks with "T#", and the showing of a chosen record
// in a link edit ("bdt" + field name) with its history companion.
#pragma once

#include <QString>
#include <QStringList>

namespace vorn {

class TComponent;
class THookData;
class TdxMemData;

// Closes the data set and gives it, besides its own hidden "RecId" first,
// one column per described field of the table in description order (text,
// date and time, number, yes/no or blob by Data_Type_ID; other types none),
// labelled by the field's caption and visible as the field is; virtual
// fields left out on request; with the tracking columns the hidden "NewID"
// and "Sys_Is_Deleted_Row" (a new row starts at false). Raises
// EDatabaseError for a table that is not described, the data set untouched.
void CreateTableDataSetFields(TdxMemData &dataSet, bool leaveOutVirtual, bool addTrackingColumns,
                              double tableId);

// Adds to the list each table name the text marks with "T#" (at its start
// or after a delimiter; the name runs to the next delimiter), in capitals,
// that the list does not hold yet.
void CollectTableMarkers(const QString &text, QStringList &list);

// Whether the history check box of a link edit's field is ticked; false for
// a control that is no button edit, a field not described (also after the
// "_Simple" fallback) or a dynamic link. A form without hook data beeps.
bool IsLinkEditChecked(const TComponent *control);

// Shows the record on the current row of the record data set in a link
// edit: the key goes into the key cell (when given) and into the link of the
// form's minder; the edit shows the record's preview (else a display column
// of the key column, else the key) read-only, and with its history box
// ticked, the version's date before it and in its "bdt" + "H_" + field
// companion, whose key becomes the version's "H__ID". The edit's
// OnEditValueChanged runs once when the text changed. The hook data is the
// form's when none is given; without any the edit beeps and stays editable.
// The preview fields are dmMain's mdRECORD_PREVIEW_FIELDS when none are
// given.
void FillLinkButtonEdit(TComponent *control, double *keyCell, const TdxMemData &record, THookData *hookData,
                        const QString &keyColumn, double key, TdxMemData *previewFields = nullptr);

} // namespace vorn
