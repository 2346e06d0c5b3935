/*
 * Converts a trigger's state to packet text and back, so that it can be moved to a database where
 * its ids differ. Writing fills a packer, flushes it once and then fixes the line ends; reading
 * pulls the same entry names out of the text and gives a state with names only. A second step
 * turns those names into ids through lookups passed in by the caller, and the refusal check
 * compares the resulting table id with the table shown. Texts hold bare LFs in memory and CR LFs
 * in the file. Nothing is kept between calls.
 */
#include "SystemTriggerFile.h"

#include "Packer.h"

#include <cstring>

namespace vorn {

namespace {

// The file was a list of text lines: whatever line end a value brought,
// every line ends in CR LF on disk, the last one included. The packet's
// text holds CRs only before LFs (its Base64 line breaks): a value with a CR
// takes a form without one.
QByteArray WithCrLfLines(const QByteArray &text)
{
    // Each LF can grow by one CR, and a last line without an end by two bytes, so the buffer is
    // not reallocated on the way.
    QByteArray out;
    out.reserve(text.size() + text.count('\n') + 2);
    const char *data = text.constData();
    const qsizetype size = text.size();
    qsizetype from = 0;
    for (;;) {
        // After a final LF the search covers zero bytes and finds nothing; the empty rest is then
        // appended and the loop ends.
        const char *lf = static_cast<const char *>(std::memchr(data + from, '\n', std::size_t(size - from)));
        const qsizetype at = lf ? lf - data : size;
        qsizetype end = at;
        // A CR already before the LF is dropped because the pair is written whole below: "a\r\nb"
        // gives "a\r\nb\r\n", not a doubled CR. A lone CR at the very end of the text goes the
        // same way.
        if (end > from && data[end - 1] == '\r')
            --end;
        out.append(data + from, end - from);
        if (!lf)
            break;
        out.append("\r\n", 2);
        from = at + 1;
    }
    // Text that ended in LF already has its pair, so no blank line is added. Empty text becomes a
    // single CR LF.
    if (!out.endsWith("\r\n"))
        out.append("\r\n", 2);
    return out;
}

// The packet keeps a value with a CR out of its CDATA form, so the values
// go in with bare line feeds and get their CR at the end.
QString WithLfLines(QString text)
{
    if (!text.contains(QLatin1Char('\r')))
        return text;
    // Pairs must go before single CRs; in the other order "\r\n" would turn into two line feeds
    // and double every such line.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

// The entry names here are the file format: SystemTriggerFileFromBytes asks for the same strings,
// so a name changed on one side alone loses that value. Only the trigger body and the parameters'
// SQL pass through WithLfLines, as they are the multi-line values written as CDATA.
QByteArray SystemTriggerFileBytes(const TSystemTriggerFileState &state)
{
    QByteArray text;
    TPacker packer(&text);
    // With automatic updates off, the UpdatePacket call at the end must stay before the text is
    // used.
    packer.AutoUpdate = false;
    packer.AddString("Table_Name", state.TableName, pfRaw);
    packer.AddString("SYSTEM_TRIGGER_NAME", state.SystemTriggerName, pfRaw);
    packer.AddString("SYSTEM_TRIGGER", state.SystemTrigger, pfRaw);
    packer.AddDouble("System_Trigger_Type_ID", state.TypeId);
    packer.AddDouble("BUTTON_LOCATION", state.ButtonLocation);
    packer.AddString("System_Trigger_Body", WithLfLines(state.Body), pfCData);
    packer.AddString("BUTTON_FIELD", state.ButtonField, pfRaw);
    for (const TSystemTriggerFileField &field : state.InputCheckingFields) {
        // The number comes from the row, not from its place in the list, so rows 1 and 2 give
        // Input_Checking_Field1 and Input_Checking_Field2 even if listed the other way round.
        const QString n = QString::number(field.RecNo);
        packer.AddString("Input_Checking_Field" + n, field.FieldName, pfRaw);
        packer.AddString("Input_Checking_FieldTbl" + n, field.TableName, pfRaw);
    }
    int n = 0;
    for (const TSystemTriggerFileParameter &parameter : state.Parameters) {
        // Parameters are numbered by position from 1 without gaps, which lets the reader count up
        // until a number is absent.
        const QString suffix = QString::number(++n);
        packer.AddString("param" + suffix, parameter.Name, pfRaw);
        packer.AddString("param_caption" + suffix, parameter.Caption);
        packer.AddDouble("param_data_type_id" + suffix, parameter.DataTypeId);
        packer.AddString("param_table_name" + suffix, parameter.TableName, pfRaw);
        packer.AddString("param_sql" + suffix, WithLfLines(parameter.Sql), pfCData);
    }
    packer.UpdatePacket();
    return WithCrLfLines(text);
}

TSystemTriggerFileState SystemTriggerFileFromBytes(const QByteArray &bytes)
{
    // A file of nothing but white space counts as empty and is refused before the packer sees it.
    if (bytes.trimmed().isEmpty())
        throw EPackerError("Ошибка обработки пакета - пустой файл");
    // The packer takes a pointer to text it may change, so it works on a copy and the caller's
    // bytes stay as they were.
    QByteArray text = bytes;
    TPacker packer(&text);
    // A text that is no packet leaves its error for the first read.
    TSystemTriggerFileState state;
    state.TableName = packer.GetString("Table_Name");
    state.TypeId = packer.GetDouble("System_Trigger_Type_ID");
    state.ButtonLocation = packer.GetDouble("BUTTON_LOCATION");
    state.Body = WithLfLines(packer.GetString("System_Trigger_Body"));
    state.SystemTriggerName = packer.GetString("SYSTEM_TRIGGER_NAME");
    state.SystemTrigger = packer.GetString("SYSTEM_TRIGGER");
    state.ButtonField = packer.GetString("BUTTON_FIELD");
    for (int n = 1;; ++n) {
        const QString name = "Input_Checking_Field" + QString::number(n);
        if (!packer.HasParameter(name))
            break;
        // The entry's number becomes RecNo and the table name stays empty, so a state with field
        // tables does not compare equal after a round trip.
        state.InputCheckingFields.append({n, packer.GetString(name), {}});
    }
    for (int n = 1;; ++n) {
        const QString suffix = QString::number(n);
        // The name entry alone decides whether a parameter exists; its caption, type, table and
        // SQL are read only after that.
        if (!packer.HasParameter("param" + suffix))
            break;
        TSystemTriggerFileParameter parameter;
        parameter.Name = packer.GetString("param" + suffix);
        parameter.Caption = packer.GetString("param_caption" + suffix);
        parameter.DataTypeId = packer.GetDouble("param_data_type_id" + suffix);
        parameter.TableName = packer.GetString("param_table_name" + suffix);
        parameter.Sql = WithLfLines(packer.GetString("param_sql" + suffix));
        state.Parameters.append(parameter);
    }
    return state;
}

// The table is resolved first because the button field and the input-checking fields are looked up
// inside it. Both id lists keep the order and length of the state's lists, so an index means the
// same entry in both.
TSystemTriggerFileIds ResolveSystemTriggerFile(const TSystemTriggerFileState &state,
                                               const TSystemTriggerNameLookup &lookup)
{
    TSystemTriggerFileIds ids;
    ids.TableId = lookup.TableId(state.TableName);
    ids.ButtonFieldId = lookup.FieldId(state.ButtonField, ids.TableId);
    for (const TSystemTriggerFileField &field : state.InputCheckingFields)
        ids.InputCheckingFieldIds.append(lookup.FieldId(field.FieldName, ids.TableId));
    // A parameter without a table gets 0 without a lookup, which keeps its place in the list.
    for (const TSystemTriggerFileParameter &parameter : state.Parameters)
        ids.ParameterTableIds.append(parameter.TableName.isEmpty() ? 0 : lookup.TableId(parameter.TableName));
    return ids;
}

// Only a trigger with a key above 0 is bound to its table; a new one takes any file. A file whose
// table was resolved to 0 is refused too when a stored trigger shows a real table.
QString SystemTriggerFileRefusal(double triggerKey, double shownTableId, double fileTableId)
{
    if (triggerKey > 0 && fileTableId != shownTableId)
        return QStringLiteral("Файл содержит триггер другой таблицы. Таблицу сохранённого триггера "
                              "изменить нельзя: загрузите файл в новый триггер.");
    return {};
}

// Fifteen significant digits print a whole type id without a decimal part: 2 gives ".2.strg".
QString SystemTriggerDefaultFileName(const QString &tableName, const QString &systemTriggerName,
                                     double typeId)
{
    QString name = tableName;
    if (!systemTriggerName.isEmpty())
        name += '.' + systemTriggerName;
    return name + '.' + QString::number(typeId, 'g', 15) + ".strg";
}

QString SystemTriggerSaveFilter()
{
    return QStringLiteral("Системные триггеры (*.strg)");
}

QString SystemTriggerOpenFilter()
{
    return QStringLiteral("Системные триггеры (*.strg);;Все Файлы (*)");
}

} // namespace vorn
