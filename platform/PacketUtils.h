// Whole in-memory tables and single records in parameter packets, and back.
// A table N travels as "TableFormat" and "Table" N ".Struct", ".Data" and
// ".FocusedRow"; a record as one parameter per field.
#pragma once

#include "MemData.h"
#include "Packer.h"

#include <QByteArray>
#include <QString>

namespace vorn {

// Writes "TableFormat" and table tableNo: in the binary form (the table
// stream of every row, also those the filter hides), or in the JSON form when
// tableFormat begins with "JSON". Without a packer, one is made on packet and
// the text written into it; with one, the parameters go into it only.
void MemoryDataToPacket(TdxMemData &dataSet, QByteArray *packet, TPacker *packer,
                        const QString &tableFormat = {}, bool closeAfter = false, int tableNo = 1);
// What MemoryDataToPacket(copy, nullptr, &packer, {}, true, tableNo) writes
// for a copy made as shape.LoadFromDataSet(source, constants) with the
// shape's own rows after the source's, written straight from the source's
// rows without the copy. The shape is closed afterwards, as the copy would be.
void AppendedRowsToPacket(const TdxMemData &source, TdxMemData &shape, const QVariantMap &constants,
                          TPacker &packer, int tableNo = 1);
// Replaces the data set's fields and rows by table tableNo of a packet;
// raises when the packet or its table cannot be read.
void PacketToTable(QByteArray *packet, TdxMemData &dataSet, int tableNo = 1, bool disableControls = true);
void PacketToMemoryData(TPacker &packer, TdxMemData &dataSet, int tableNo = 1, bool disableControls = true);

// The current record as parameters named prefix + "." + field name (the
// field name alone without a prefix); a null field as an empty String.
void RecordToPacket(TdxMemData &dataSet, QByteArray *packet, TPacker *packer, const QString &prefix = {});
// Edits the record whose keyField equals the packet's keyField parameter (or
// appends one), sets every field the packet has a parameter for, posts and
// goes back to the record that was current. A failure cancels the record,
// restores the data set and is raised.
void PacketToRecord(TdxMemData &dataSet, const QString &keyField, TPacker &packer,
                    const QString &prefix = {});

// The Struct text: seven items per field, each followed by "$" (by "|" when
// a name or label holds a "$"): name, label, type ordinal, size, precision,
// display width (at most 128), visible.
QString FieldsToStruct(const TdxMemData &dataSet);
// Closes the data set and replaces its fields by those of a Struct text.
void StructToFields(const QString &text, TdxMemData &dataSet);
// Applies a Struct text's names, labels, widths, visibility and precisions
// to the fields the data set has.
void ApplyStructToFields(const QString &text, TdxMemData &dataSet);

// The JSON form: the field list, and the rows (format "JSON2" writes each
// row as a list of values, any other as an object). Texts are written
// between apostrophes, with apostrophes and backslashes escaped.
QString FieldsToJsonStruct(const TdxMemData &dataSet);
QString TableDataToJson(TdxMemData &dataSet, const QString &format);
QString FieldValueToJson(const TField &field, TFieldType dataType);

} // namespace vorn
