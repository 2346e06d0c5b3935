// The system-trigger file (".strg"): a trigger carried between databases by
// names, not ids. Plain functions between the editor's state and the bytes.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace vorn {

struct TSystemTriggerFileParameter {
    QString Name;
    QString Caption;
    double DataTypeId = 0;
    QString TableName; // empty when the parameter has no table
    QString Sql;

    bool operator==(const TSystemTriggerFileParameter &) const = default;
};

struct TSystemTriggerFileField {
    int RecNo = 0;     // the row's record number, which numbers the entry in the file
    QString FieldName; // Field_Name of the chosen field
    QString TableName; // the field's table; written, never read back

    bool operator==(const TSystemTriggerFileField &) const = default;
};

// What the file holds of a trigger. Ids do not travel: the reader finds
// the table, the fields and the parameters' tables again by these names.
struct TSystemTriggerFileState {
    QString TableName;
    QString SystemTriggerName;
    QString SystemTrigger;
    double TypeId = 0;
    double ButtonLocation = 0;
    QString Body; // lines end in "\n"
    QString ButtonField;
    QList<TSystemTriggerFileField> InputCheckingFields;
    QList<TSystemTriggerFileParameter> Parameters;

    bool operator==(const TSystemTriggerFileState &) const = default;
};

// The file's bytes: the packet text with CR LF line ends and a CR LF at the end.
QByteArray SystemTriggerFileBytes(const TSystemTriggerFileState &state);

// Reads the bytes back. Input-checking fields come numbered 1, 2, ... up to
// the first missing number (their table names are not read); parameters
// likewise. Raises EPackerError when the bytes are not a packet.
TSystemTriggerFileState SystemTriggerFileFromBytes(const QByteArray &bytes);

// "CLIENTS.Check.2.strg", or "CLIENTS.2.strg" without a trigger name.
QString SystemTriggerDefaultFileName(const QString &tableName, const QString &systemTriggerName,
                                     double typeId);

// The ids a loaded file names in the database it is loaded into; 0 where
// the name is not described there.
struct TSystemTriggerFileIds {
    double TableId = 0;
    double ButtonFieldId = 0;
    QList<double> InputCheckingFieldIds; // in the file's order; sought in the loaded table
    QList<double> ParameterTableIds;
};

// The description's lookups by name (GetTableIDByName, GetFieldIDByName).
struct TSystemTriggerNameLookup {
    std::function<double(const QString &tableName)> TableId;
    std::function<double(const QString &fieldName, double tableId)> FieldId;
};

TSystemTriggerFileIds ResolveSystemTriggerFile(const TSystemTriggerFileState &state,
                                               const TSystemTriggerNameLookup &lookup);

// Why a file cannot go into the editor, or an empty text. A stored trigger
// keeps its table: loading another table's trigger into it would move the
// trigger with the next save.
QString SystemTriggerFileRefusal(double triggerKey, double shownTableId, double fileTableId);

// The dialogs' filters, in the Qt form.
QString SystemTriggerSaveFilter();
QString SystemTriggerOpenFilter();

} // namespace vorn
