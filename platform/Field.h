// A field of an in-memory data set: its type, presentation and the typed
// reading and writing of its value in the data set's active record.
#pragma once

#include "DateTime.h"

#include <QByteArray>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace vorn {

class TdxMemData;
struct TRecordData;

// The platform's field types; the ordinals travel in the Struct text of
// table packets, so their numbers are fixed.
enum TFieldType : int {
    ftUnknown = 0,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
    ftFixedWideChar,
    ftWideMemo,
    ftOraTimeStamp,
    ftOraInterval,
    ftLongWord,
    ftShortint,
    ftByte,
    ftExtended,
};

// Data fields are stored in the rows and travel in streams and packets;
// calculated fields take their values from the data set's OnCalcFields, and
// lookup fields from a record of another data set. Neither is stored.
enum TFieldKind { fkData, fkCalculated, fkLookup };

// How a value is laid out in a record and in the table stream.
enum class TValueKind { Ordinal, String, Blob };

// What the data set knows of a field type it can hold.
struct TFieldTypeInfo {
    TFieldType Type;
    qint16 StreamCode; // type code of the table stream
    TValueKind Kind;
    int DataSize;  // bytes of an ordinal value
    int CharBytes; // bytes per character of a string value (0 for others)
};

// Null for a type the data set cannot hold.
const TFieldTypeInfo *FieldTypeInfo(TFieldType type);
const TFieldTypeInfo *FieldTypeByStreamCode(int code);
QString FieldTypeName(TFieldType type);

// The packed decimal of BCD fields, as the table stream carries it: the
// digits are Precision nibbles, high nibble first, the last (SignSpecialPlaces
// & 0x3F) of them after the decimal point; bit 7 of SignSpecialPlaces is the
// sign.
struct TBcd {
    quint8 Precision = 0;
    quint8 SignSpecialPlaces = 0;
    std::array<quint8, 32> Fraction{};
};
QString BcdToString(const TBcd &bcd);
// Throws EDatabaseError for text that is not a decimal number or does not fit.
TBcd StringToBcd(const QString &text, int precision = 32, int scale = 4);

// The 80-bit extended float of the table stream, little-endian.
double ExtendedToDouble(const char *bytes);
void DoubleToExtended(double value, char *bytes);

// The table stream's date encodings: days with 1 January of year 1 as day 1,
// and milliseconds of the day.
struct TTimeStamp {
    qint32 Time = 0;
    qint32 Date = 0;
};
TTimeStamp DateTimeToTimeStamp(TDateTime value);
TDateTime TimeStampToDateTime(const TTimeStamp &stamp);
QDateTime DateTimeToQDateTime(TDateTime value);
TDateTime QDateTimeToDateTime(const QDateTime &value);
TDateTime QDateToDateTime(QDate date);
TDateTime QTimeToDateTime(QTime time);

// Number and date texts of fields: numbers as FormatFloatGeneral writes them
// ("." whatever the locale), dates as "dd.mm.yyyy hh:nn:ss"; reading takes
// "," as well as "." for the decimal separator.
std::optional<double> TextToFloat(QStringView text);
std::optional<TDateTime> TextToDateTime(QStringView text);
// The text a string field gets from a value of any type.
QString VariantToText(const QVariant &value);
// Whether the value is held as a number: whole or fractional, of any width,
// the one-byte types (char, qint8, quint8) included. Texts, booleans, dates
// and nulls are not numbers, whatever they hold.
bool IsNumberVariant(const QVariant &value);

class TField {
public:
    TField(const TField &) = delete;
    TField &operator=(const TField &) = delete;

    TdxMemData *DataSet() const { return FDataSet; }
    int Index() const { return FIndex; }

    const QString &FieldName() const { return FFieldName; }
    void SetFieldName(const QString &name);
    // The component name, unique among the data set's fields.
    const QString &Name() const { return FName; }
    void SetName(const QString &name) { FName = name; }
    TFieldType DataType() const { return FDataType; }
    TFieldKind FieldKind() const { return FFieldKind; }
    const TFieldTypeInfo &TypeInfo() const { return *FTypeInfo; }
    // Characters of a string field; 0 for most others.
    int Size() const { return FSize; }
    void SetSize(int size);
    int Precision() const { return FPrecision; }
    void SetPrecision(int precision) { FPrecision = precision; }
    QString DisplayLabel() const { return FDisplayLabel.isEmpty() ? FFieldName : FDisplayLabel; }
    void SetDisplayLabel(const QString &label);
    int DisplayWidth() const;
    void SetDisplayWidth(int width);
    bool Visible() const { return FVisible; }
    void SetVisible(bool visible);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool readOnly) { FReadOnly = readOnly; }
    bool Required() const { return FRequired; }
    void SetRequired(bool required) { FRequired = required; }
    // The text a new record's value starts from (as SetAsString takes it),
    // before OnNewRecord runs; empty: the value starts null.
    const QString &DefaultExpression() const { return FDefaultExpression; }
    void SetDefaultExpression(const QString &expression) { FDefaultExpression = expression; }
    qintptr Tag = 0;

    // Formats of the value's text: FormatFloat's form for numbers ("#,##0.00"),
    // FormatDateTime's for dates ("dd.mm.yyyy"); empty shows the plain text.
    // An empty edit format edits in the display format.
    const QString &DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const QString &format);
    const QString &EditFormat() const { return FEditFormat; }
    void SetEditFormat(const QString &format);

    // A lookup field shows LookupResultField of the record of LookupDataSet
    // whose LookupKeyFields hold this record's KeyFields (one field each).
    void SetLookupDefinition(const QString &keyFields, TdxMemData *lookupDataSet,
                             const QString &lookupKeyFields, const QString &lookupResultField);
    const QString &KeyFields() const { return FKeyFields; }
    TdxMemData *LookupDataSet() const;
    const QString &LookupKeyFields() const { return FLookupKeyFields; }
    const QString &LookupResultField() const { return FLookupResultField; }
    // Neither stored nor sent: calculated and lookup fields.
    bool IsComputed() const;

    bool IsBlob() const { return FTypeInfo->Kind == TValueKind::Blob; }
    bool IsNumeric() const;
    bool IsDateTime() const;
    bool IsText() const;

    // The value in the data set's active record (the edit buffer while
    // editing); a data set without a current record reads as null.
    bool IsNull() const;
    QString AsString() const;
    int AsInteger() const;
    qint64 AsLargeInt() const;
    double AsFloat() const;
    bool AsBoolean() const;
    TDateTime AsDateTime() const;
    QByteArray AsBytes() const;
    QVariant Value() const;
    // The value as it was when the current edit began: the stored row's while
    // editing, null while inserting, the value itself otherwise.
    QVariant OldValue() const;
    // The value's text for showing and for editing: OnGetText's when the
    // field has one, else through the display or edit format.
    QString DisplayText() const { return GetText(true); }
    QString Text() const { return GetText(false); }
    // Takes a typed text: through OnSetText when the field has one, else as
    // SetAsString. Raises when the text or the value is refused; the field
    // keeps its former value then.
    void SetText(const QString &text);

    // Writing needs the data set in edit or insert mode. Text is cut to the
    // field's Size; empty text clears a field that is not a string.
    void SetAsString(const QString &value);
    void SetAsInteger(int value) { SetValue(QVariant(value)); }
    void SetAsLargeInt(qint64 value) { SetValue(QVariant(value)); }
    void SetAsFloat(double value) { SetValue(QVariant(value)); }
    void SetAsBoolean(bool value) { SetValue(QVariant(value)); }
    void SetAsDateTime(TDateTime value);
    void SetAsBytes(const QByteArray &value) { SetValue(QVariant(value)); }
    void SetValue(const QVariant &value);
    void Clear() { SetValue(QVariant()); }

    // Runs with the new value in place, before it is kept: raising refuses
    // the value and the field keeps its former one.
    std::function<void(TField &)> OnValidate;
    // Runs after the value of the active record changed and the data set's
    // controls were told.
    std::function<void(TField &)> OnChange;
    std::function<void(TField &, QString &text, bool displayText)> OnGetText;
    std::function<void(TField &, const QString &text)> OnSetText;

private:
    friend class TdxMemData;
    friend class TdxMemDataStreamReader;
    friend class TKeyIndex;
    TField(TdxMemData *dataSet, const QString &fieldName, const TFieldTypeInfo &info, int size,
           TFieldKind kind);

    const TRecordData *ActiveRecord() const;
    QString GetText(bool display) const;
    QString FormattedText(const TRecordData *record, bool display) const;
    // The row with the computed fields filled in, for a computed field.
    const TRecordData *Source(const TRecordData *record) const;
    bool IsNullIn(const TRecordData *record) const;
    QVariant ValueIn(const TRecordData *record) const;
    QString TextIn(const TRecordData *record) const;
    qint64 IntegerIn(const TRecordData *record) const;
    double FloatIn(const TRecordData *record) const;
    TDateTime DateTimeIn(const TRecordData *record) const;
    bool BooleanIn(const TRecordData *record) const;
    // The stored bytes of the value: DataSize bytes of an ordinal, the
    // characters of a string, the bytes of a blob; nullopt for null.
    std::optional<QByteArray> Encode(const QVariant &value) const;

    TdxMemData *FDataSet;
    const TFieldTypeInfo *FTypeInfo;
    TFieldType FDataType;
    TFieldKind FFieldKind;
    int FIndex = -1;
    QString FFieldName;
    QString FName;
    int FSize = 0;
    int FPrecision = 0;
    QString FDisplayLabel;
    QString FDisplayFormat;
    QString FEditFormat;
    QString FDefaultExpression;
    QString FKeyFields;
    QPointer<TdxMemData> FLookupDataSet;
    QString FLookupKeyFields;
    QString FLookupResultField;
    int FDisplayWidth = -1;
    bool FVisible = true;
    bool FReadOnly = false;
    bool FRequired = false;
    // Place in the record, set while the data set is open.
    int FSlot = -1;
    int FOffset = 0;
    // Highest AutoInc value the data set has seen.
    qint64 FAutoIncValue = 0;
};

} // namespace vorn
