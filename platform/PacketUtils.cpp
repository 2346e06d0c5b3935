/*
 * Turns in-memory tables and single records into named packet parameters and reads them back. For
 * a table, "TableFormat" picks the binary or the JSON path on writing and is looked at again on
 * reading. Writers take the focused row before they close the data set or walk its rows, since
 * both lose the position. The binary reader settles the fields first, loads the rows into them and
 * sets the focused row last. For a record, an absent parameter leaves its field alone, while an
 * empty one is still assigned.
 */
#include "PacketUtils.h"

#include "Log.h"
#include "StringUtils.h"
#include "TextUtils.h"

#include <memory>
#include <optional>

namespace vorn {
namespace {

// Writers and readers both build their names here, so the two sides agree: table 2 and "Data" give
// "Table2.Data".
QString TableParameter(int tableNo, const char *part)
{
    return QStringLiteral("Table%1.%2").arg(tableNo).arg(part);
}

// The suffix makes a numeric column a flag: StructFieldType gives such a field ftBoolean, and
// ApplyStructToFields sets no precision on it.
bool IsBoolName(const QString &name)
{
    return EndsWithText(name, u"_BOOL");
}

// One field of a Struct text.
struct TStructItem {
    QString Name;
    QString Label;
    // Kept as a plain number, because a Struct may carry a type that has no field class; the
    // callers of ParseStruct decide what to do with it.
    int DataType = 0;
    int Size = 0;
    int Precision = 0;
    int Width = 0;
    bool Visible = true;
};

// Spaces around the number are accepted, but an empty item is an error like any other text that is
// not a number, so a damaged Struct stops the parse.
int StructNumber(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        DatabaseError(QStringLiteral("'%1' — неверное целое число").arg(text));
    return value;
}

// Items end with "$", or with "|" when the text holds one anywhere (so that a
// "$" inside a label survives); what follows the last separator is ignored.
std::vector<TStructItem> ParseStruct(const QString &text)
{
    QStringList items = text.split(text.contains(u'|') ? u'|' : u'$');
    // Every item is followed by a separator, so the last piece is what stands after the final one.
    // An empty text splits into one empty piece; removing it leaves no items and so no fields.
    items.removeLast();
    std::vector<TStructItem> fields;
    // Only whole groups of seven make a field: 15 items give two fields and the fifteenth is
    // passed over.
    for (qsizetype i = 0; i + 7 <= items.size(); i += 7) {
        TStructItem f;
        f.Name = items[i];
        f.Label = items[i + 1];
        f.DataType = StructNumber(items[i + 2]);
        f.Size = StructNumber(items[i + 3]);
        f.Precision = StructNumber(items[i + 4]);
        f.Width = StructNumber(items[i + 5]);
        f.Visible = StructNumber(items[i + 6]) != 0;
        fields.push_back(std::move(f));
    }
    return fields;
}

// The field class a Struct data type gets; nullopt when it has none.
std::optional<TFieldType> StructFieldType(const TStructItem &item)
{
    // Matters for the whole, float, currency and large integer types below: an ftInteger named
    // "PAID_BOOL" becomes ftBoolean, one named "PAID" stays ftInteger. Strings, dates and blobs
    // keep their class whatever the name.
    const bool boolName = IsBoolName(item.Name);
    switch (item.DataType) {
    case ftUnknown:
    case ftString:
    case ftFixedChar:
        return ftString;
    case ftSmallint:
    case ftInteger:
    case ftWord:
        return boolName ? ftBoolean : ftInteger;
    case ftBoolean:
        return ftBoolean;
    case ftFloat:
    case ftCurrency:
        return boolName ? ftBoolean : ftFloat;
    case ftDate:
    case ftTime:
    case ftDateTime:
        return ftDateTime;
    case ftBlob:
    case ftOraBlob:
        return ftBlob;
    case ftWideString:
        return ftWideString;
    case ftLargeint:
        return boolName ? ftBoolean : ftLargeint;
    // StructToFields turns this into an error before it touches the data set.
    default:
        return std::nullopt;
    }
}

// Text in the JSON form: between apostrophes, so apostrophes and backslashes
// are escaped; CR is dropped and LF written as \n.
QString JsonText(QString text)
{
    // Backslashes go first. Were the apostrophe escaped before them, the backslash it had just
    // gained would be doubled, and the apostrophe would end the text early.
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'\'', QStringLiteral("\\'"));
    text.remove(u'\r');
    text.replace(u'\n', QStringLiteral("\\n"));
    return text;
}

// A numbering apart from the TFieldType ordinal, which FieldsToJsonStruct writes beside it. Types
// without a case of their own, ftBoolean and ftLargeint among them, share 1 with the strings.
int JsonDataTypeId(TFieldType type)
{
    switch (type) {
    case ftSmallint:
        return 7;
    case ftInteger:
        return 5;
    case ftFloat:
        return 6;
    case ftDateTime:
        return 4;
    case ftBlob:
        return 8;
    default:
        return 1;
    }
}

int FloatPrecision(const TField &field)
{
    return field.DataType() == ftFloat || field.DataType() == ftCurrency ? field.Precision() : 0;
}

// Only the field list is read from fieldsOf; the rows come ready in data. That lets the data set
// be closed already, or the rows come from another one, as in AppendedRowsToPacket.
void AddBinaryTable(TPacker &packer, const TdxMemData &fieldsOf, const QByteArray &data, int focusedRow,
                    int tableNo)
{
    packer.AddString(TableParameter(tableNo, "Struct"), FieldsToStruct(fieldsOf));
    packer.AddBlob(TableParameter(tableNo, "Data"), data);
    packer.AddInteger(TableParameter(tableNo, "FocusedRow"), focusedRow);
}

void TableToPacketBinary(TdxMemData &dataSet, TPacker &packer, bool closeAfter, int tableNo)
{
    // The row number and the row bytes must both be taken before Close. The field list has to
    // outlive it, since the Struct is written from the closed data set.
    const int focusedRow = dataSet.RecNo();
    const QByteArray data = dataSet.SaveToBytes();
    if (closeAfter)
        dataSet.Close();
    AddBinaryTable(packer, dataSet, data, focusedRow, tableNo);
}

void TableToPacketJson(TdxMemData &dataSet, TPacker &packer, const QString &format, int tableNo)
{
    // Read first, because TableDataToJson moves the cursor through all the rows and does not put
    // it back.
    const int focusedRow = dataSet.RecNo();
    packer.AddString(TableParameter(tableNo, "Struct"), FieldsToJsonStruct(dataSet));
    packer.AddString(TableParameter(tableNo, "Data"), TableDataToJson(dataSet, format));
    packer.AddInteger(TableParameter(tableNo, "FocusedRow"), focusedRow);
}

// A packet without the parameter, a row of 0 or less, or a closed data set leaves the cursor where
// loading put it.
void FocusRow(TPacker &packer, TdxMemData &dataSet, int tableNo)
{
    const QString name = TableParameter(tableNo, "FocusedRow");
    if (!packer.HasParameter(name))
        return;
    const int row = packer.GetInteger(name);
    if (row > 0 && dataSet.Active())
        dataSet.SetRecNo(row);
}

void PacketToTableBinary(TPacker &packer, TdxMemData &dataSet, int tableNo)
{
    // Both parameters are fetched before the data set is touched, so an error raised while
    // fetching them leaves its fields and rows as they were.
    const QByteArray data = packer.GetBlob(TableParameter(tableNo, "Data"));
    const QString structText = packer.GetString(TableParameter(tableNo, "Struct"));
    dataSet.Close();
    dataSet.DeleteFields();
    dataSet.CreateFieldsFromStream(data);
    // A stream without a field list leaves only "RecId".
    if (dataSet.FieldCount() < 2)
        StructToFields(structText, dataSet);
    else
        ApplyStructToFields(structText, dataSet);
    // The rows come after the fields are settled: StructToFields closes the data set, so rows
    // loaded earlier would be lost.
    dataSet.LoadFromStream(data);
    FocusRow(packer, dataSet, tableNo);
}

// The JSON form is read as the system always read it: the fields and rows
// stay as they are, only the focused row is taken.
void PacketToTableJson(TPacker &packer, TdxMemData &dataSet, int tableNo)
{
    packer.GetString(TableParameter(tableNo, "Struct"));
    packer.GetString(TableParameter(tableNo, "Data"));
    FocusRow(packer, dataSet, tableNo);
}

// Writes a packer made for the call into its buffer when the call succeeds.
class TCallPacker {
public:
    // A packer passed in wins, and packet is then not used at all. The packer made here has
    // AutoUpdate off, so the parameters gather in it until Finish.
    TCallPacker(QByteArray *packet, TPacker *packer)
    {
        if (!packer) {
            FOwn = std::make_unique<TPacker>(packet);
            FOwn->AutoUpdate = false;
        }
        FPacker = packer ? packer : FOwn.get();
    }
    TPacker &operator*() const { return *FPacker; }
    // Must be the last step of a successful write. An exception on the way skips it, so the buffer
    // does not receive half a table. With a caller's packer it does nothing: writing that one out
    // is the caller's part.
    void Finish()
    {
        if (FOwn)
            FOwn->GetPacket();
    }

private:
    std::unique_ptr<TPacker> FOwn;
    TPacker *FPacker;
};

// Pairs DisableControls with EnableControls on every way out, also when loading raises. A null
// pointer means that the caller asked for no disabling.
class TDisableControls {
public:
    TDisableControls(TdxMemData &dataSet, bool disable) : FDataSet(disable ? &dataSet : nullptr)
    {
        if (FDataSet)
            FDataSet->DisableControls();
    }
    ~TDisableControls()
    {
        if (FDataSet)
            FDataSet->EnableControls();
    }

private:
    TdxMemData *FDataSet;
};

} // namespace

// ---- tables ----

void MemoryDataToPacket(TdxMemData &dataSet, QByteArray *packet, TPacker *packer, const QString &tableFormat,
                        bool closeAfter, int tableNo)
{
    TCallPacker to(packet, packer);
    (*to).AddString(QStringLiteral("TableFormat"), tableFormat);
    // Only the beginning is compared, so "JSON", "json" and "JSON2" all come here; the full text
    // goes on to TableDataToJson, which picks the row form from it.
    if (tableFormat.startsWith(u"JSON", Qt::CaseInsensitive)) {
        TableToPacketJson(dataSet, *to, tableFormat, tableNo);
        to.Finish();
        // The JSON text is made from the live rows, so closing has to wait until the packet is
        // written. If writing raises, the data set stays open.
        if (closeAfter)
            dataSet.Close();
        return;
    }
    TableToPacketBinary(dataSet, *to, closeAfter, tableNo);
    to.Finish();
}

void AppendedRowsToPacket(const TdxMemData &source, TdxMemData &shape, const QVariantMap &constants,
                          TPacker &packer, int tableNo)
{
    // The copy would stand on its last appended row, else on its first.
    const int sourceRows = source.RecordCount();
    // With 5 source rows and the shape on its row 2 this gives 7. An empty shape gives 1, and no
    // rows on either side give 0. It has to be worked out before the shape is closed.
    const int focusedRow = shape.RecordCount() > 0 ? sourceRows + shape.RecNo() : (sourceRows > 0 ? 1 : 0);
    const QByteArray data = shape.SaveToBytesFrom(source, constants);
    shape.Close();
    packer.AddString(QStringLiteral("TableFormat"), QString());
    AddBinaryTable(packer, shape, data, focusedRow, tableNo);
}

void PacketToTable(QByteArray *packet, TdxMemData &dataSet, int tableNo, bool disableControls)
{
    TPacker packer(packet);
    packer.AutoUpdate = false;
    PacketToMemoryData(packer, dataSet, tableNo, disableControls);
}

void PacketToMemoryData(TPacker &packer, TdxMemData &dataSet, int tableNo, bool disableControls)
{
    TDisableControls guard(dataSet, disableControls);
    // A packet without the parameter is read as binary. Upper-casing lets "json" match as well.
    const QString format = packer.HasParameter(QStringLiteral("TableFormat"))
                               ? UpperCaseAscii(packer.GetString(QStringLiteral("TableFormat")))
                               : QString();
    if (format == u"JSON")
        PacketToTableJson(packer, dataSet, tableNo);
    else
        PacketToTableBinary(packer, dataSet, tableNo);
}

// ---- Struct ----

QString FieldsToStruct(const TdxMemData &dataSet)
{
    // Items end with "$"; a name or label that holds a "$" itself would shift
    // every item after it, so such a text is written in the "|" form, which
    // every reader takes.
    bool dollar = false, bar = false;
    // ParseStruct splits the whole text by one separator, so every name and label is looked at
    // before the first item is written. Both loops must skip the same fields.
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const TField &f = dataSet.Fields(i);
        if (f.IsComputed())
            continue;
        dollar = dollar || f.FieldName().contains(u'$') || f.DisplayLabel().contains(u'$');
        bar = bar || f.FieldName().contains(u'|') || f.DisplayLabel().contains(u'|');
    }
    const QChar separator = dollar && !bar ? u'|' : u'$';
    QString text;
    text.reserve(dataSet.FieldCount() * 70);
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const TField &f = dataSet.Fields(i);
        if (f.IsComputed())
            continue;
        // The separator also follows the last item, which is why ParseStruct drops the piece after
        // it. A display width of 200 is written as 128.
        text += f.FieldName() + separator + f.DisplayLabel() + separator + QString::number(f.DataType())
                + separator + QString::number(f.Size()) + separator + QString::number(FloatPrecision(f))
                + separator + QString::number(qMin(f.DisplayWidth(), 128)) + separator
                + (f.Visible() ? u'1' : u'0') + separator;
    }
    return text;
}

void StructToFields(const QString &text, TdxMemData &dataSet)
{
    // Read the whole text first, so that a bad one leaves the fields as they were.
    const std::vector<TStructItem> items = ParseStruct(text);
    // Every type is checked while the old fields still stand. This check is also what allows
    // StructFieldType to be dereferenced further down without a test.
    for (const TStructItem &item : items)
        if (!StructFieldType(item))
            DatabaseError(QStringLiteral("Поле '%1': для типа данных %2 нет класса поля")
                              .arg(item.Name)
                              .arg(item.DataType));
    dataSet.Close();
    dataSet.DeleteFields();
    for (const TStructItem &item : items) {
        // The data set's own field is fetched again for each item, after DeleteFields. When the
        // item names it, only width, visibility and label are applied and nothing is created.
        TField *field = dataSet.RecIdField();
        // The data set's own "RecId" travels in the Struct too; it keeps its class.
        if (item.Name.compare(field->FieldName(), Qt::CaseInsensitive) != 0) {
            const TFieldType type = *StructFieldType(item);
            // Strings are created with size 1 and get their real size on the next step; for other
            // types the Struct's size is not used. Currency has become ftFloat by now, so it gets
            // its precision too.
            field = &dataSet.CreateField(item.Name, type, type == ftString || type == ftWideString ? 1 : 0);
            if (type == ftString || type == ftWideString)
                field->SetSize(item.Size);
            if (type == ftFloat)
                field->SetPrecision(item.Precision);
        }
        field->SetDisplayWidth(item.Width);
        field->SetVisible(item.Visible);
        field->SetDisplayLabel(item.Label);
    }
}

void ApplyStructToFields(const QString &text, TdxMemData &dataSet)
{
    // The whole text is parsed before the first field is changed, so a number that cannot be read
    // raises with the fields untouched.
    for (const TStructItem &item : ParseStruct(text)) {
        const int t = item.DataType;
        // An entry with a type outside this list is passed over, where StructToFields would raise
        // for a type it cannot place: 24 goes on, 8 does not.
        if (!((t >= 0 && t <= 7) || (t >= 9 && t <= 11) || t == 15 || t == 23 || t == 24 || t == 25 || t == 30
              || t == 39))
            continue;
        // Entries without a matching field are ignored, and no field is created, removed or given
        // another type.
        TField *field = dataSet.FindField(item.Name);
        if (!field)
            continue;
        field->SetFieldName(item.Name);
        field->SetDisplayWidth(qMin(item.Width, 128));
        field->SetVisible(item.Visible);
        field->SetDisplayLabel(item.Label);
        if ((field->DataType() == ftFloat || field->DataType() == ftCurrency)
            && !IsBoolName(field->FieldName()))
            field->SetPrecision(item.Precision);
    }
    // Done after the loop, so that a visible flag in the Struct cannot bring the field back into
    // view.
    if (TField *recId = dataSet.FindField(u"RECID"))
        recId->SetVisible(false);
}

// ---- JSON ----

QString FieldsToJsonStruct(const TdxMemData &dataSet)
{
    QStringList objects;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const TField &f = dataSet.Fields(i);
        if (f.IsComputed())
            continue;
        // All values are written as texts, the numbers too. The display width goes in whole here,
        // while FieldsToStruct cuts it at 128.
        objects << QStringLiteral(
                       "{'name': '%1', 'label': '%2', 'datatype': '%3', 'datatypeid': '%4', 'size': '%5', "
                       "'precision': '%6', 'width': '%7', 'visible': '%8'}")
                       .arg(JsonText(f.FieldName()), JsonText(f.DisplayLabel()))
                       .arg(f.DataType())
                       .arg(JsonDataTypeId(f.DataType()))
                       .arg(f.Size())
                       .arg(FloatPrecision(f))
                       .arg(f.DisplayWidth())
                       .arg(f.Visible() ? 1 : 0);
    }
    return u'[' + objects.join(QStringLiteral(", ")) + u']';
}

// The form follows dataType, not the field's own type. Nulls are not looked at here;
// TableDataToJson writes them itself.
QString FieldValueToJson(const TField &field, TFieldType dataType)
{
    switch (dataType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
        return QString::number(field.AsLargeInt());
    case ftBoolean:
        return field.AsBoolean() ? QStringLiteral("true") : QStringLiteral("false");
    case ftFloat:
    case ftCurrency:
        return FormatFloatGeneral(field.AsFloat());
    case ftDate:
    case ftTime:
    case ftDateTime:
        return u'\'' + DateTimeToQDateTime(field.AsDateTime()).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))
               + u'\'';
    // Large integers and blobs end up here as well, so they are written as escaped text between
    // apostrophes and not as bare numbers.
    default:
        return u'\'' + JsonText(field.AsString()) + u'\'';
    }
}

QString TableDataToJson(TdxMemData &dataSet, const QString &format)
{
    const bool lists = format == u"JSON2";
    QStringList rows;
    const int count = dataSet.RecordCount();
    // The cursor is moved for good: afterwards it stands wherever the last Next left it, so a
    // caller who needs the position must note it first.
    dataSet.First();
    for (int r = 0; r < count; ++r) {
        QStringList values;
        for (int i = 0; i < dataSet.FieldCount(); ++i) {
            const TField &f = dataSet.Fields(i);
            if (f.IsComputed())
                continue;
            // A null is written as an empty text whatever the type and is not left out, so in a
            // list row each value keeps its place. ID 7 with a null NAME gives {'ID': 7, 'NAME':
            // ''} or [7, ''].
            const QString value = f.IsNull() ? QStringLiteral("''") : FieldValueToJson(f, f.DataType());
            values << (lists ? value : u'\'' + JsonText(f.FieldName()) + QStringLiteral("': ") + value);
        }
        rows << (lists ? u'[' + values.join(QStringLiteral(", ")) + u']'
                       : u'{' + values.join(QStringLiteral(", ")) + u'}');
        dataSet.Next();
    }
    return QStringLiteral("{'TableData': [") + rows.join(QStringLiteral(", ")) + QStringLiteral("]}");
}

// ---- records ----

void RecordToPacket(TdxMemData &dataSet, QByteArray *packet, TPacker *packer, const QString &prefix)
{
    TCallPacker to(packet, packer);
    const bool noRecord = dataSet.Bof() && dataSet.Eof();
    // A row being inserted has values to write even while RecordCount is 0, hence the test of the
    // state.
    const bool hasValues = dataSet.RecordCount() > 0 || dataSet.State() == dsInsert;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const TField &f = dataSet.Fields(i);
        if (f.IsComputed())
            continue;
        const QString name = prefix.isEmpty() ? f.FieldName() : prefix + u'.' + f.FieldName();
        // The parameter is written empty, not left out: PacketToRecord skips a field without a
        // parameter, so the old value would survive there.
        if (noRecord || f.IsNull()) {
            (*to).AddString(name, QString());
            continue;
        }
        switch (f.DataType()) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
        case ftWideMemo:
        case ftUnknown:
        case ftOraBlob:
            (*to).AddString(name, hasValues ? f.AsString() : QString());
            break;
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftLargeint: {
            // The value whole: a 64-bit key must not lose its high half.
            TPackerParameter parameter;
            // Built by hand from the decimal text of the 64-bit value: 4294967303 cut to 32 bits
            // would arrive as 7.
            parameter.Type = ptInteger;
            parameter.Name = name;
            parameter.Value = QString::number(hasValues ? f.AsLargeInt() : 0);
            (*to).AddParameter(std::move(parameter));
            break;
        }
        case ftBoolean:
            (*to).AddInteger(name, hasValues && f.AsBoolean() ? 1 : 0);
            break;
        case ftFloat:
        case ftCurrency:
            (*to).AddDouble(name, hasValues ? f.AsFloat() : 0);
            break;
        case ftDate:
        case ftTime:
        case ftDateTime:
            // A date that raises EDatabaseError costs only its own field, which goes out empty;
            // the rest of the record is still written. Other exceptions end the call.
            try {
                (*to).AddDateTime(name, hasValues ? f.AsDateTime() : 0);
            } catch (const EDatabaseError &) {
                (*to).AddString(name, QString());
            }
            break;
        // Other types, ftBlob for one, get no parameter when they hold a value; only their nulls
        // were written above.
        default:
            break;
        }
    }
    to.Finish();
}

namespace {

// The key as the packet has it: whole numbers exactly, others as a double.
QVariant PacketKey(TPacker &packer, const QString &keyField)
{
    // A double is exact for whole numbers only up to 2^53, so the key 9007199254740993 would turn
    // into 9007199254740992 and could find the wrong record. Text such as "1.5" falls through to
    // GetDouble.
    if (const auto parameter = packer.FindParameter(keyField)) {
        bool whole = false;
        const qint64 value = parameter->Value.trimmed().toLongLong(&whole);
        if (whole)
            return value;
    }
    return packer.GetDouble(keyField);
}

// The parameter must exist, as PacketToRecord checks: the whole-number case dereferences what
// FindParameter returns without a test.
void AssignFromPacket(TField &f, TPacker &packer, const QString &name)
{
    const bool empty = packer.IsParameterEmpty(name);
    switch (f.DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint: {
        if (empty) {
            f.Clear();
            break;
        }
        bool whole = false;
        const qint64 value = packer.FindParameter(name)->Value.trimmed().toLongLong(&whole);
        if (whole)
            f.SetAsLargeInt(value);
        else
            f.SetAsInteger(packer.GetInteger(name));
        break;
    }
    case ftBoolean:
        // Only 1 means true. There is no Clear here, so an empty parameter still sets a value and
        // does not make the field null.
        f.SetAsBoolean(packer.GetInteger(name) == 1);
        break;
    case ftFloat:
    case ftCurrency:
        if (empty)
            f.Clear();
        else
            f.SetAsFloat(packer.GetDouble(name));
        break;
    case ftDate:
    case ftTime:
    case ftDateTime:
        if (empty)
            f.Clear();
        else
            f.SetAsDateTime(packer.GetDateTime(name));
        break;
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftOraBlob:
    case ftUnknown:
        f.SetAsString(packer.GetString(name));
        break;
    default:
        if (!f.IsBlob())
            break;
        // This field receives the bytes of the entire packet, not the value of its own parameter.
        // The parameter must still be present, or the caller does not get this far.
        if (f.FieldName().compare(u"SYS_ROW_PACKET", Qt::CaseInsensitive) == 0)
            f.SetAsBytes(*packer.GetPacket());
        else
            f.SetAsString(packer.GetString(name));
    }
}

} // namespace

void PacketToRecord(TdxMemData &dataSet, const QString &keyField, TPacker &packer, const QString &prefix)
{
    const TBookmark position = dataSet.GetBookmark();
    // The handler is taken off so that locating, appending and going back do not run it for rows
    // passed on the way. Both ways out must put it back.
    const TDataSetNotifyEvent afterScroll = dataSet.AfterScroll;
    dataSet.AfterScroll = nullptr;
    try {
        // The key is looked up under keyField itself, without the prefix that the names of the
        // fields get below.
        if (dataSet.Locate(keyField, PacketKey(packer, keyField)))
            dataSet.Edit();
        else
            dataSet.Append();
        for (int i = 0; i < dataSet.FieldCount(); ++i) {
            TField &f = dataSet.Fields(i);
            if (&f == dataSet.RecIdField() || f.IsComputed())
                continue;
            const QString name = prefix.isEmpty() ? f.FieldName() : prefix + u'.' + f.FieldName();
            if (packer.HasParameter(name))
                AssignFromPacket(f, packer, name);
        }
        dataSet.Post();
        // When the earlier position is no longer valid, the data set stays on the record just
        // posted.
        if (dataSet.BookmarkValid(position))
            dataSet.GotoBookmark(position);
    } catch (...) {
        // Nothing half-assigned stays behind; the caller learns why.
        try {
            // Cancel has a try of its own: an error from it is only logged, so the throw below
            // still passes on the failure that came first.
            if (dataSet.Active())
                dataSet.Cancel();
        } catch (const std::exception &error) {
            WriteLog(QStringLiteral("PacketToRecord"), QString::fromUtf8(error.what()), llError);
        }
        dataSet.AfterScroll = afterScroll;
        throw;
    }
    dataSet.AfterScroll = afterScroll;
}

} // namespace vorn
