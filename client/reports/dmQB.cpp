/*
 * Loads, edits, saves, exports and imports one report template at a time, held in in-memory data
 * sets that the methods share. A template lives on the server either as a blob or, with version
 * "2", as rows of several tables; both forms are turned into the same data sets. Loading takes two
 * steps, LoadTemplate and then LoadTemplateSQLsAndParameters, and saving is refused until loading
 * is complete. Insert handlers number new queries and parameters from counters, which the loaders
 * and importers set beforehand to keep stored ids. Exports and imports run through the same
 * loading and saving steps.
 */
#include "dmQB.h"

#include "ClientStoreDynoforms.h"
#include "ClientStoreQubrix.h"
#include "DBDescription.h"
#include "DataSource.h"
#include "EditValues.h"
#include "MemData.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "StringUtils.h"
#include "TextUtils.h"
#include "UiPort.h"
#include "dmMain.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

namespace vorn {
namespace {

// The Template_Version text of a template kept in server rows. Loading, saving and importing
// branch on it; another version means that the queries, parameters and layouts are read from the
// blob.
const QString RowFormat = QStringLiteral("2");
// Shared by the export and the import of the exchange form, which both stop at a format without a
// layout.
const QString NoFormatText = QStringLiteral("Не указан формат отчета");

// Ids held as texts: "3" for 3.0.
QString IdText(double id)
{
    // Deleted and present ids are compared as texts in SendRows, so both lists must be filled
    // through this one conversion.
    return FormatFloatGeneral(id);
}

// Puts a data set of one row into editing: that row, or a new one when it
// has none yet.
void EditOnlyRow(TdxMemData &rows)
{
    // Leaves the row unposted: the caller sets its fields and calls Post, with a TCancelOnError in
    // scope to drop the row if that fails.
    if (rows.IsEmpty())
        rows.Append();
    else
        rows.Edit();
}

QString ErrorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// toStdString gives UTF-8 and ErrorText reads UTF-8 back, so a Russian message comes through the
// exception unchanged.
[[noreturn]] void Fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

QByteArray ReadWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("Не удается открыть файл \"%1\". %2").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    // readAll hands back what it got even when reading broke off, so the error state is looked at
    // before the bytes are used.
    if (file.error() != QFileDevice::NoError)
        Fail(QStringLiteral("Не удается прочитать файл \"%1\". %2").arg(path, file.errorString()));
    return bytes;
}

// Written aside and put in place whole, so that a failure never leaves a
// cut file in place of the previous one.
void WriteWholeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // A short write counts as a failure. Leaving before commit makes QSaveFile discard its
    // temporary file, so the old file stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        Fail(QStringLiteral("Не удается записать файл \"%1\". %2").arg(path, file.errorString()));
}

// Reads a layout built into the program's Qt resources. A missing one throws, since the template
// would otherwise get an empty layout without a word.
QByteArray DefaultLayout(const char *name)
{
    QFile file(QStringLiteral(":/reports/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("Нет макета по умолчанию %1").arg(QLatin1String(name)));
    return file.readAll();
}

// A packet over a text of its own, written only when it is sent.
struct TWorkPacket {
    // Declared before Packer, because members are built in this order and the packer is given this
    // text's address.
    QByteArray Text;
    TPacker Packer{&Text};
    TWorkPacket() { Packer.AutoUpdate = false; }
    QByteArray &Packet() { return *Packer.GetPacket(); }
    // Reads the reply that a store call left in the text.
    void TakeReply() { Packer.SetPacket(&Text); }
};

// The header search of a template's rows.
void AddHeaderSearch(TPacker &packer, double templateId)
{
    // This picks the rows that belong to the template but names no table; the caller adds
    // Search_In_Table_ID to say where to look.
    packer.AddInteger(QStringLiteral("QB_TEMPLATE_ID_Search_Type"), 0);
    packer.AddInteger(QStringLiteral("QB_TEMPLATE_ID_Search_Data_Type"), 6);
    packer.AddDouble(QStringLiteral("QB_TEMPLATE_ID_Search_Value"), templateId);
}

// Without a store the answer is false, the same as a refusal, so callers need one check. The
// packet goes by reference because the reply comes back in the same text, where SendRow reads the
// new key.
bool SetTableRecords(QByteArray &packet)
{
    TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
    return store && store->SetTableRecords(packet, false);
}

bool DelTableRecord(QByteArray &packet)
{
    TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
    return store && store->DelTableRecord(packet);
}

bool SetBlob(QByteArray &packet)
{
    TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
    return store && store->SetBlob(packet);
}

// The rows of a data set ordered by a number field, equal numbers keeping
// their order.
std::vector<TBookmark> RowsOrderedBy(TdxMemData &dataSet, const QString &fieldName)
{
    // Bookmarks are sorted instead of the rows, so the data set keeps its own order and is left
    // past its last row. With numbers 2, 1, 1 in rows A, B, C the result is B, C, A. The caller
    // visits the rows with GotoBookmark.
    std::vector<std::pair<double, TBookmark>> rows;
    TField &field = dataSet.FieldByName(fieldName);
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next())
        rows.emplace_back(field.AsFloat(), dataSet.GetBookmark());
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<TBookmark> ordered;
    for (const auto &row : rows)
        ordered.push_back(row.second);
    return ordered;
}

// Drops a half-made row when an error leaves the scope.
class TCancelOnError {
public:
    explicit TCancelOnError(TdxMemData &dataSet) : FDataSet(dataSet) {}
    // After Post the data set is no longer in an editing state and this does nothing. On a throw,
    // and equally on an early return, the unposted row is cancelled. An exception must not leave a
    // destructor, which would end the program, hence the catch.
    ~TCancelOnError()
    {
        if (FDataSet.State() == dsEdit || FDataSet.State() == dsInsert)
            try {
                FDataSet.Cancel();
            } catch (...) {
                // Cancelling only restores the row; nothing is lost.
            }
    }
    TCancelOnError(const TCancelOnError &) = delete;
    TCancelOnError &operator=(const TCancelOnError &) = delete;

private:
    TdxMemData &FDataSet;
};

TdxMemData *MakeDataSet(TComponent *owner, const char *name)
{
    // The owner gets the data set through the constructor; nothing in this module deletes it. The
    // name is later used in SetLookupValue's error text.
    auto *dataSet = new TdxMemData(owner);
    dataSet->SetName(QLatin1String(name));
    return dataSet;
}

TDataSource *MakeDataSource(TComponent *owner, const char *name, TdxMemData *dataSet)
{
    auto *source = new TDataSource(owner);
    source->SetName(QLatin1String(name));
    source->SetDataSet(dataSet);
    return source;
}

// The lookup texts and the sizes of the lists they come from.
// The lookup texts the handlers set, and the sizes of the lists they come from.
constexpr std::pair<const char16_t *, int> LookupFields[] = {
    {u"Master_Lookup", 20}, {u"Directory_Lookup", 35}, {u"SQL_Lookup", 20}};

} // namespace

// Decides for loading, saving, export and import alike which of the three layouts a format uses. 1
// and 3 give the workbook, 2 and 5 FastReport, 4 and 6 to 11 plain text; 0 or 12 gives None, which
// callers must handle before they write a layout.
TTemplateLayout LayoutOfExportFormat(int exportFormat)
{
    switch (exportFormat) {
    case 1:
    case 3:
        return TTemplateLayout::Workbook;
    case 2:
    case 5:
        return TTemplateLayout::FastReport;
    default:
        return exportFormat == 4 || (exportFormat >= 6 && exportFormat <= 11) ? TTemplateLayout::PlainText
                                                                              : TTemplateLayout::None;
    }
}

// The suffix goes after the whole template file name: "t.adtg" has its workbook in "t.adtg.xls".
// None gives an empty suffix and so names the template file itself.
QString LayoutSuffix(TTemplateLayout layout)
{
    switch (layout) {
    case TTemplateLayout::Workbook:
        return QStringLiteral(".xls");
    case TTemplateLayout::FastReport:
        return QStringLiteral(".fr3");
    case TTemplateLayout::PlainText:
        return QStringLiteral(".jrxml");
    case TTemplateLayout::None:
        break;
    }
    return {};
}

// Creates the fields before anything is opened, fills the two fixed type lists, and attaches the
// handlers that number rows and keep the lookup texts in step.
TdmQB::TdmQB(TComponent *owner) : TComponent(owner)
{
    // A table of at most one row in use, the template itself. TemplateSQLs and TemplateParameters
    // hold whole saved tables as bytes, and each kind of layout has a blob of its own, so the row
    // can carry the complete template in one file.
    mdTemplate = MakeDataSet(this, "mdTemplate");
    {
        TdxMemData &t = *mdTemplate;
        t.CreateField("TemplateID", ftFloat);
        t.CreateField("TemplateName", ftString, 255);
        t.CreateField("LiveTime", ftInteger);
        t.CreateField("Portrait", ftBoolean);
        t.CreateField("TemplateElements", ftBlob);
        t.CreateField("TemplateRows", ftBlob);
        t.CreateField("TemplateColumns", ftBlob);
        t.CreateField("TemplateSQLs", ftBlob);
        t.CreateField("TemplateParameters", ftBlob);
        t.CreateField("SQLLastID", ftFloat);
        t.CreateField("ParameterLastID", ftFloat);
        t.CreateField("ElementLastID", ftFloat);
        t.CreateField("XLSTemplate", ftBlob);
        t.CreateField("TemplateRoles", ftBlob);
        t.CreateField("FRTemplate", ftBlob);
        t.CreateField("ExportFormat", ftInteger);
        t.CreateField("PlaintextTemplate", ftBlob);
        t.CreateField("RunOnceForGroup", ftInteger);
    }
    // SQL_ID counts within the template and is not the server's key. SQL_Type is a text that
    // starts from "0", while the server's SQL_TYPE_ID starts from 1; loading subtracts one and
    // saving adds it back. Master_ID names another SQL_ID of this table.
    mdTemplateSQLs = MakeDataSet(this, "mdTemplateSQLs");
    {
        TdxMemData &s = *mdTemplateSQLs;
        s.CreateField("SQL_ID", ftFloat);
        s.CreateField("SQL_Name", ftString, 255);
        s.CreateField("SQL_Type", ftString, 20);
        s.CreateField("SQL", ftMemo);
        s.CreateField("Master_ID", ftFloat);
        s.CreateField("Link_Field_Name", ftString, 40);
        s.CreateField("Master_Link_Field_Name", ftString, 40);
    }
    // Parameter_Type uses the codes of mdParametersTypes below, one less than the server's
    // PARAMETER_TYPE_ID. SQL_ID points to a row of mdTemplateSQLs, and Directory holds a table's
    // name where the server row holds its id.
    mdTemplateParameters = MakeDataSet(this, "mdTemplateParameters");
    {
        TdxMemData &p = *mdTemplateParameters;
        p.CreateField("Parameter_ID", ftFloat);
        p.CreateField("Parameter_Caption", ftString, 255);
        p.CreateField("Parameter_Name", ftString, 20);
        p.CreateField("Parameter_Type", ftInteger);
        p.CreateField("Directory_List_Fields", ftString, 1000);
        p.CreateField("Directory", ftString, 35);
        p.CreateField("SQL_ID", ftFloat);
        p.CreateField("SQL_Key_Field", ftString, 50);
        p.CreateField("SQL_Display_Fields", ftString, 255);
        p.CreateField("Default_Value", ftString, 500);
        p.CreateField("Field_Format", ftString, 15).SetDisplayLabel(QStringLiteral("Формат"));
        p.CreateField("Dont_Ask_From_Browser_Bool", ftInteger)
            .SetDisplayLabel(QStringLiteral("Не запрашивать из браузера"));
    }
    mdTemplateRoles = MakeDataSet(this, "mdTemplateRoles");
    mdTemplateRoles->CreateField("Template_Role_Id", ftCurrency);
    mdTemplateRoles->CreateField("QB_Template_Id", ftFloat);
    mdTemplateRoles->CreateField("Role_Id", ftFloat);

    // The codes are stored in templates, so they must keep their meaning; 9 to 11 are not in the
    // list. PrepareSqlForCheck picks its test literals by the same codes, so a new type needs a
    // case there as well.
    mdParametersTypes = MakeDataSet(this, "mdParametersTypes");
    mdParametersTypes->CreateField("Parameter_Type", ftInteger);
    mdParametersTypes->CreateField("Parameter_Type_Txt", ftString, 20);
    mdParametersTypes->Open();
    for (const auto &[type, caption] :
         std::initializer_list<std::pair<int, const char *>>{{0, "целое"},
                                                             {1, "дробное"},
                                                             {2, "дата"},
                                                             {3, "дата и время"},
                                                             {4, "период дат"},
                                                             {5, "период времени и дат"},
                                                             {6, "строка"},
                                                             {7, "признак"},
                                                             {8, "справочник"},
                                                             {12, "SQL запрос"},
                                                             {13, "выбор из таблицы"}})
        mdParametersTypes->AppendRecord({type, QString::fromUtf8(caption)});
    // The code is a number here but a text in mdTemplateSQLs, so LookupValue searches this list by
    // the text.
    mdSQLTypes = MakeDataSet(this, "mdSQLTypes");
    mdSQLTypes->CreateField("SQL_Type", ftInteger);
    mdSQLTypes->CreateField("SQL_Type_Txt", ftString, 10);
    mdSQLTypes->Open();
    mdSQLTypes->AppendRecord({0, QStringLiteral("запрос")});
    mdSQLTypes->AppendRecord({1, QStringLiteral("скрипт")});
    // The ids and names of the queries as a list of its own. The insert and edit handlers of
    // mdTemplateSQLs feed it, and LoadSQLNames fills it when a blob is loaded.
    mdSQLName = MakeDataSet(this, "mdSQLName");
    mdSQLName->CreateField("SQL_ID", ftFloat);
    mdSQLName->CreateField("SQL_Name", ftString, 20);
    mdSQLName->Open();
    mdDirectories = MakeDataSet(this, "mdDirectories");
    mdDirectories->CreateField("Directory", ftString, 35);
    mdDirectories->Open();
    mdDirectoryPotentionalKeyFields = MakeDataSet(this, "mdDirectoryPotentionalKeyFields");
    mdDirectoryPotentionalKeyFields->CreateField("FieldName", ftString, 35);
    mdDirectoryPotentionalKeyFields->Open();

    // The rows as the server keeps them, with their server keys. They stay beside the edited data
    // sets so that a save can tell an update from a new row. No fields are declared here, and
    // columns that may be absent are asked for with FindField.
    mdQB_TEMPLATES = MakeDataSet(this, "mdQB_TEMPLATES");
    mdQB_TEMPLATE_SQLS = MakeDataSet(this, "mdQB_TEMPLATE_SQLS");
    mdQB_TEMPLATE_PARAMETERS = MakeDataSet(this, "mdQB_TEMPLATE_PARAMETERS");

    dsTemplateSQLs = MakeDataSource(this, "dsTemplateSQLs", mdTemplateSQLs);
    dsTemplateParameters = MakeDataSource(this, "dsTemplateParameters", mdTemplateParameters);
    dsTemplateRoles = MakeDataSource(this, "dsTemplateRoles", mdTemplateRoles);
    // The roles list belongs to the main module; without that module the source is made with no
    // data set.
    dsRoles = MakeDataSource(
        this, "dsRoles", dmMain ? dmMain->FindComponent<TdxMemData>(QStringLiteral("mddirROLES")) : nullptr);

    // From here on each appended query or parameter takes its id from SQLLastID or ParameterLastID
    // plus one. Code that must keep a stored id sets the counter to one less and then calls
    // Append: for id 7 the counter is set to 6.
    mdTemplateSQLs->AfterInsert = [this](TdxMemData &d) { adTemplateSQLsAfterInsert(d); };
    mdTemplateSQLs->AfterEdit = [this](TdxMemData &d) { mdTemplateSQLsAfterEdit(d); };
    mdTemplateSQLs->AfterPost = [this](TdxMemData &d) { mdTemplateSQLsAfterPost(d); };
    mdTemplateSQLs->BeforeDelete = [this](TdxMemData &d) { mdTemplateSQLsBeforeDelete(d); };
    mdTemplateParameters->AfterInsert = [this](TdxMemData &d) { adTemplateParametersAfterInsert(d); };
    mdTemplateParameters->BeforeDelete = [this](TdxMemData &d) { mdTemplateParametersBeforeDelete(d); };
    // A closed data set numbers its rows anew.
    for (TdxMemData *dataSet : {mdTemplateSQLs, mdTemplateParameters})
        dataSet->AfterClose = [this](TdxMemData &d) {
            // Drops this data set's entries and leaves the other's. Entries are keyed by row
            // number, so a kept one would show an old text on a new row that got the same number.
            std::erase_if(FLookupValues, [&d](const auto &entry) { return std::get<0>(entry.first) == &d; });
        };
}

TdmQB::~TdmQB() = default;

// Gives the text shown for a field of the current row that the table itself does not store. Type
// captions are looked up on each call; the other texts are those SetLookupValue noted for this
// data set, field and row. A row without a note gives an empty text.
QString TdmQB::LookupValue(const TdxMemData &dataSet, const QString &fieldName) const
{
    // The captions of the types come from the fixed lists.
    if (fieldName == u"SQL_Type_txt" && dataSet.FindField(u"SQL_Type"))
        return mdSQLTypes
            ->Lookup(QStringLiteral("SQL_Type"), dataSet.FieldByName(u"SQL_Type").AsString(),
                     QStringLiteral("SQL_Type_Txt"))
            .toString();
    if (fieldName == u"Parameter_Type_Txt" && dataSet.FindField(u"Parameter_Type"))
        return mdParametersTypes
            ->Lookup(QStringLiteral("Parameter_Type"), dataSet.FieldByName(u"Parameter_Type").Value(),
                     QStringLiteral("Parameter_Type_Txt"))
            .toString();
    const auto it = FLookupValues.find({&dataSet, fieldName, dataSet.RowRecId(dataSet.CurrentRow())});
    return it == FLookupValues.end() ? QString() : it->second;
}

// Notes a text for the current row, so the caller must stand on the right row first. A name
// missing from LookupFields throws. Longer texts are cut: a query name of 30 characters is kept in
// Master_Lookup as its first 20.
void TdmQB::SetLookupValue(const TdxMemData &dataSet, const QString &fieldName, const QString &value)
{
    int size = 0;
    for (const auto &[name, length] : LookupFields)
        if (fieldName == QStringView(name))
            size = length;
    if (size == 0)
        Fail(QStringLiteral("%1: поле '%2' не найдено").arg(dataSet.Name(), fieldName));
    FLookupValues[{&dataSet, fieldName, dataSet.RowRecId(dataSet.CurrentRow())}] = value.left(size);
}

// ---- description and store look-ups ----

double TdmQB::GetTableID(const QString &tableName) const
{
    return GetTableIDByName(tableName);
}

QString TdmQB::GetTableName(double tableId) const
{
    return GetTableNameByID(tableId);
}

double TdmQB::GetTableFieldID(const QString &fieldName, double tableId) const
{
    return GetFieldIDByName(fieldName, tableId);
}

bool TdmQB::GetTableData(TPacker &request, TdxMemData &dataSet)
{
    TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
    return store && store->GetTableData(request, dataSet);
}

bool TdmQB::GetBlob(TPacker &request)
{
    TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
    return store && store->GetBlob(request);
}

// ---- handlers ----

void TdmQB::adTemplateSQLsAfterInsert(TdxMemData &dataSet)
{
    // The counter holds the last id given out, so it moves first: from 4 the new query gets id 5
    // and the name SQL5. The loaders replace that name afterwards, but they rely on the id set
    // here.
    SQLLastID += 1;
    const QString name = QStringLiteral("SQL") + IdText(SQLLastID);
    dataSet.FieldByName(u"SQL_ID").SetAsFloat(SQLLastID);
    dataSet.FieldByName(u"SQL_Name").SetAsString(name);
    dataSet.FieldByName(u"SQL_Type").SetAsString(QStringLiteral("0"));
    // The name list gets its entry at once, before the query itself is posted.
    mdSQLName->Append();
    mdSQLName->FieldByName(u"SQL_ID").SetAsFloat(SQLLastID);
    mdSQLName->FieldByName(u"SQL_Name").SetAsString(name);
    mdSQLName->Post();
}

void TdmQB::adTemplateParametersAfterInsert(TdxMemData &dataSet)
{
    // Works as the query handler does, but there is no separate list of names to extend.
    ParameterLastID += 1;
    dataSet.FieldByName(u"Parameter_ID").SetAsFloat(ParameterLastID);
    dataSet.FieldByName(u"Parameter_Caption")
        .SetAsString(QStringLiteral("Параметр") + IdText(ParameterLastID));
    dataSet.FieldByName(u"Parameter_Name").SetAsString(QStringLiteral("Parameter") + IdText(ParameterLastID));
    // Code 1 is the fractional number in mdParametersTypes.
    dataSet.FieldByName(u"Parameter_Type").SetAsInteger(1);
}

// Runs as a row goes into editing, so it copies the name posted last and not one being typed. The
// loaders use this: they post a query, call Edit again, and so replace the made-up name in
// mdSQLName with the real one.
void TdmQB::mdTemplateSQLsAfterEdit(TdxMemData &dataSet)
{
    if (dataSet.Tag() == BulkChangeTag)
        return;
    const double id = dataSet.FieldByName(u"SQL_ID").AsFloat();
    const QString name = dataSet.FieldByName(u"SQL_Name").AsString();
    if (mdSQLName->Locate(QStringLiteral("SQL_ID"), id)) {
        mdSQLName->Edit();
        mdSQLName->FieldByName(u"SQL_Name").SetAsString(name);
        mdSQLName->Post();
    }
    // While a template loads, the queries come first and the parameters are still closed; their
    // lookup texts are set later by LoadTemplateSQLsAndParameters.
    if (!mdTemplateParameters->Active())
        return;
    TdxMemData &parameters = *mdTemplateParameters;
    // The walk moves the current row, so the place is kept around it.
    TKeptPlace place(parameters);
    for (parameters.First(); !parameters.Eof(); parameters.Next())
        if (parameters.FieldByName(u"SQL_ID").AsFloat() == id)
            SetLookupValue(parameters, QStringLiteral("SQL_Lookup"), name);
}

// Passes a query's name on to the rows that have it as their master. It writes lookup texts and no
// fields, so the walk posts nothing and cannot set off this handler again.
void TdmQB::mdTemplateSQLsAfterPost(TdxMemData &dataSet)
{
    if (dataSet.Tag() == BulkChangeTag)
        return;
    const double id = dataSet.FieldByName(u"SQL_ID").AsFloat();
    const QString name = dataSet.FieldByName(u"SQL_Name").AsString();
    TKeptPlace place(dataSet);
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next())
        if (dataSet.FieldByName(u"Master_ID").AsFloat() == id)
            SetLookupValue(dataSet, QStringLiteral("Master_Lookup"), name);
}

// The id is taken before the row goes, while it can still be read. SendRows later turns these
// notes into deletions on the server, also for the rows an import clears away to make room for its
// own.
void TdmQB::mdTemplateSQLsBeforeDelete(TdxMemData &dataSet)
{
    FDeletedSQLIDs << IdText(dataSet.FieldByName(u"SQL_ID").AsFloat());
}

// Keeps the parameter ids in a list of their own, since queries and parameters are numbered
// separately and may share an id.
void TdmQB::mdTemplateParametersBeforeDelete(TdxMemData &dataSet)
{
    FDeletedParameterIDs << IdText(dataSet.FieldByName(u"Parameter_ID").AsFloat());
}

// ---- layouts ----

void TdmQB::LoadDefaults()
{
    LoadDefaultLayouts();
}

void TdmQB::LoadDefaultLayouts()
{
    // The template's own layout is taken when mdTemplate is open, has a row and the field is not
    // null; else the built-in one. For a template kept in rows mdTemplate is still closed at this
    // point, so the built-in layouts come first and LoadParametersFromRows replaces the one in
    // use.
    const auto take = [this](QByteArray &stream, const char *field, const char *resource) {
        const TField &value = mdTemplate->FieldByName(QString::fromLatin1(field));
        stream = mdTemplate->Active() && !mdTemplate->IsEmpty() && !value.IsNull() ? value.AsBytes()
                                                                                   : DefaultLayout(resource);
    };
    take(FXLSTemplateStream, "XLSTemplate", "XLTEMPLATE");
    take(FFRTemplateStream, "FRTemplate", "FRTEMPLATE");
    take(FPlaintextTemplateStream, "PlaintextTemplate", "PLAINTEXTTEMPLATE");
    // Layout files left at this path by an earlier load are removed, because SaveTemplate reads
    // these files and would store them with this template.
    for (const char *suffix : {".jrxml", ".xls", ".fr3"})
        QFile::remove(TemplateFileName + QLatin1String(suffix));
}

// ---- loading ----

bool TdmQB::FailLoad(const QString &what)
{
    // Clearing the flag is what later makes CheckSavable refuse a save. The false result lets a
    // loader leave with a single return.
    FLoaded = false;
    UiPort().ShowMessage(QStringLiteral("Шаблон отчета не загружен: %1").arg(what));
    return false;
}

// The first of two loading steps: reads the roles, the template's server row and its child rows,
// and for a blob template the blob as well. A template in rows returns true here with FLoaded
// still false, so it cannot be saved until LoadTemplateSQLsAndParameters has run. An exception
// ends in a message and false.
bool TdmQB::LoadTemplate(const QString &filePath, double templateId)
{
    FLoaded = false;
    FHeaderLoaded = false;
    TemplateFileName = filePath;
    // Ids noted for an earlier template would otherwise be deleted under this one at the next
    // save.
    FDeletedSQLIDs.clear();
    FDeletedParameterIDs.clear();
    DeletedRoleIDs.clear();
    // The module shows one template: nothing of an earlier one stays.
    for (TdxMemData *dataSet : {mdTemplate, mdTemplateSQLs, mdTemplateParameters})
        dataSet->Close();
    try {
        TWorkPacket search;
        AddHeaderSearch(search.Packer, templateId);
        search.Packer.AddDouble(QStringLiteral("Search_In_Table_ID"),
                                GetTableID(QStringLiteral("TEMPLATES_ROLES")));
        if (!GetTableData(search.Packer, *mdTemplateRoles))
            return FailLoad(QStringLiteral("не прочитаны роли шаблона"));
        // The search by template id stays in the packet and is pointed at another table; this
        // counts on the new value taking the place of the one set under the same name above.
        search.Packer.AddDouble(QStringLiteral("Search_In_Table_ID"),
                                GetTableID(QStringLiteral("QB_TEMPLATES")));
        if (!GetTableData(search.Packer, *mdQB_TEMPLATES))
            return FailLoad(QStringLiteral("не прочитана строка шаблона"));

        if (const TField *field = mdQB_TEMPLATES->FindField(u"Template_Description"))
            TemplateDescription = field->AsString();
        if (const TField *field = mdQB_TEMPLATES->FindField(u"Template_Version")) {
            TemplateVersion = field->AsString();
            // The version as it was read is kept apart from TemplateVersion, which may change
            // before the save. Loading goes by the first and saving by the second, so a template
            // read from a blob can be saved as rows.
            FLoadedTemplateVersion = TemplateVersion;
        }
        FTemplateRevision = 0;
        if (const TField *field = mdQB_TEMPLATES->FindField(u"Template_revision"))
            FTemplateRevision = field->AsFloat();
        // A missing or zero revision counts as 1.
        if (FTemplateRevision == 0)
            FTemplateRevision = 1.0;

        if (!LoadTemplateTables(search.Packer))
            return FailLoad(QStringLiteral("не прочитаны запросы и параметры шаблона"));

        // Templates in rows need no blob. Their queries and parameters are already in the mdQB_
        // data sets, and the second step turns them into the edited form.
        if (TemplateVersion == RowFormat) {
            LoadDefaults();
            // Complete once the rows are turned into data sets.
            FHeaderLoaded = true;
            return true;
        }

        // The blob goes to a fresh file: whatever an earlier load left at
        // the path is never taken for this template.
        if (templateId > 0) {
            // A positive id means a stored template, whose body is fetched into the file. Id 0 is
            // a new one.
            QFile::remove(TemplateFileName);
            TClientStoreQubrix *qubrix = TClientStoreQubrix::Instance();
            if (!qubrix || !qubrix->GetTemplateBody(templateId, TemplateFileName))
                return FailLoad(QStringLiteral("не получено тело шаблона"));
        } else {
            // A new template has no body, so an empty file stands in for it, and the branch for an
            // empty table below sets the counters.
            WriteWholeFile(TemplateFileName, {});
        }
        mdTemplate->LoadFromBinaryFile(TemplateFileName);
        if (mdTemplate->IsEmpty()) {
            // With the counters at 0 the first query and the first parameter get id 1.
            SQLLastID = 0;
            ParameterLastID = 0;
            FElementLastID = 100;
        } else {
            SQLLastID = mdTemplate->FieldByName(u"SQLLastID").AsFloat();
            ParameterLastID = mdTemplate->FieldByName(u"ParameterLastID").AsFloat();
            FElementLastID = mdTemplate->FieldByName(u"ElementLastID").AsFloat();
        }
        // The element counter starts at 100 for a new template and for a stored 0 alike. This
        // module only carries it from load to save.
        if (FElementLastID == 0)
            FElementLastID = 100;
        // Left open and empty. The import of a new template skips the second step and appends to
        // these data sets straight away.
        for (TdxMemData *dataSet : {mdTemplateSQLs, mdTemplateParameters, mdSQLName}) {
            dataSet->Close();
            dataSet->Open();
        }
        mdTemplateRoles->Open();
        // Must follow the loading of mdTemplate, from which it takes the template's own layouts.
        LoadDefaultLayouts();
    } catch (const std::exception &error) {
        return FailLoad(ErrorText(error));
    }
    FHeaderLoaded = true;
    FLoaded = true;
    return true;
}

// Asks for the child tables on top of the header search that is already in the request. A table
// the description does not know is skipped and is no failure; the row loaders then treat a closed
// data set as one without rows.
bool TdmQB::LoadTemplateTables(TPacker &request)
{
    const std::pair<const char *, TdxMemData *> tables[] = {
        {"QB_TEMPLATE_PARAMETERS", mdQB_TEMPLATE_PARAMETERS}, {"QB_TEMPLATE_SQLS", mdQB_TEMPLATE_SQLS}};
    for (const auto &[name, dataSet] : tables) {
        const double tableId = GetTableID(QLatin1String(name));
        if (tableId <= 0)
            continue;
        request.AddDouble(QStringLiteral("Sub_Table_ID"), tableId);
        if (!GetTableData(request, *dataSet))
            return false;
    }
    return true;
}

// The second loading step, valid only after LoadTemplate succeeded. Queries are filled before
// parameters because the parameters' lookup texts are taken from the queries' names. The result is
// the same for both forms of template, and it alone marks a template in rows as loaded.
bool TdmQB::LoadTemplateSQLsAndParameters()
{
    FLoaded = false;
    // What a failed first step left must not pass for the template.
    if (!FHeaderLoaded)
        return FailLoad(QStringLiteral("не прочитана строка шаблона"));
    mdTemplateSQLs->Close();
    mdTemplateParameters->Close();
    // Emptied first, since loading appends an entry for each query.
    mdSQLName->Close();
    mdSQLName->Open();
    const bool rows = FLoadedTemplateVersion == RowFormat;
    if (rows) {
        if (!LoadSQLsFromRows())
            return false;
    } else {
        // A blob holds the table as a ready stream. The names are then listed by LoadSQLNames,
        // while the row loader gets them listed through the insert and edit handlers.
        mdTemplateSQLs->LoadFromStream(QByteArrayView(mdTemplate->FieldByName(u"TemplateSQLs").AsBytes()));
        LoadSQLNames();
    }
    // Waits until the queries are all in place, since a master may stand after the query that
    // refers to it.
    SetMasterNames();
    if (rows) {
        if (!LoadParametersFromRows())
            return false;
    } else {
        mdTemplateParameters->LoadFromStream(
            QByteArrayView(mdTemplate->FieldByName(u"TemplateParameters").AsBytes()));
    }

    TdxMemData &parameters = *mdTemplateParameters;
    for (parameters.First(); !parameters.Eof(); parameters.Next()) {
        SetLookupValue(parameters, QStringLiteral("Directory_Lookup"),
                       parameters.FieldByName(u"Directory").AsString());
        const double sqlId = parameters.FieldByName(u"SQL_ID").AsFloat();
        if (sqlId > 0) {
            const QVariant name =
                mdTemplateSQLs->Lookup(QStringLiteral("SQL_ID"), sqlId, QStringLiteral("SQL_Name"));
            // A parameter may name a query that is not there; it then has no lookup text and shows
            // an empty one.
            if (!name.isNull())
                SetLookupValue(parameters, QStringLiteral("SQL_Lookup"), name.toString());
        }
    }
    // Both data sets are left on their first row, not past the end where the walks stop.
    parameters.First();
    mdTemplateSQLs->First();
    FLoaded = true;
    return true;
}

// Turns the server's query rows into mdTemplateSQLs, one request per query for its text. If a text
// cannot be read the whole load fails, and the row begun for it is cancelled on the way out.
bool TdmQB::LoadSQLsFromRows()
{
    TdxMemData &sqls = *mdTemplateSQLs;
    TdxMemData &rows = *mdQB_TEMPLATE_SQLS;
    sqls.Open();
    // The table was not described, so the template simply has no queries.
    if (!rows.Active())
        return true;
    const double tableId = GetTableID(QStringLiteral("QB_TEMPLATE_SQLS"));
    // SQL_ORDER is the row's position at the last save, so the queries come back in the order they
    // were left in.
    for (const TBookmark &row : RowsOrderedBy(rows, QStringLiteral("SQL_ORDER"))) {
        rows.GotoBookmark(row);
        TCancelOnError cancel(sqls);
        // The insert handler adds one, so the query keeps its stored id: for SQL_ID 7 the counter
        // is 6 before Append and 7 after it.
        SQLLastID = rows.FieldByName(u"SQL_ID").AsFloat() - 1;
        sqls.Append();
        // The server counts types from 1: SQL_TYPE_ID 1 becomes "0", a query, and 2 becomes "1", a
        // script.
        sqls.FieldByName(u"SQL_Type").SetAsString(IdText(rows.FieldByName(u"SQL_TYPE_ID").AsFloat() - 1));
        sqls.FieldByName(u"Master_ID").SetValue(rows.FieldByName(u"MASTER_SQL_ID").Value());
        sqls.FieldByName(u"Link_Field_Name").SetAsString(rows.FieldByName(u"LINK_FIELD_NAME").AsString());
        sqls.FieldByName(u"SQL_Name").SetAsString(rows.FieldByName(u"SQL_NAME").AsString());
        sqls.FieldByName(u"Master_Link_Field_Name")
            .SetAsString(rows.FieldByName(u"MASTER_LINK_FIELD_NAME").AsString());

        TWorkPacket blob;
        blob.Packer.AddDouble(QStringLiteral("Table_ID"), tableId);
        // The text is found by the server's key of the row. SQL_ID would not do, as it is a number
        // within one template.
        blob.Packer.AddDouble(QStringLiteral("Key_Value"), rows.FieldByName(u"QB_TEMPLATE_SQL_ID").AsFloat());
        blob.Packer.AddDouble(QStringLiteral("Allow_String"), 1);
        blob.Packer.AddString(QStringLiteral("Blob_Field_Name"), QStringLiteral("BODY"));
        // Without its text the data set would be saved back empty.
        if (!GetBlob(blob.Packer))
            return FailLoad(
                QStringLiteral("не получен текст запроса %1").arg(rows.FieldByName(u"SQL_NAME").AsString()));
        // Stored as UTF-8 bytes, which SqlText turns back into text when the query is saved or
        // exported.
        sqls.FieldByName(u"SQL").SetAsBytes(
            Utf8EncodeToAnsiString(blob.Packer.GetString(QStringLiteral("BLOB"))));
        sqls.Post();
        // Going into editing again runs mdTemplateSQLsAfterEdit, which puts the name just posted
        // into mdSQLName in place of the "SQL7" the insert handler made up.
        sqls.Edit();
        sqls.FieldByName(u"SQL_Name").SetAsString(rows.FieldByName(u"SQL_NAME").AsString());
        sqls.Post();
    }
    return true;
}

// Used for blob templates. The values are given in the order in which the fields of mdSQLName were
// created.
void TdmQB::LoadSQLNames()
{
    TdxMemData &sqls = *mdTemplateSQLs;
    for (sqls.First(); !sqls.Eof(); sqls.Next())
        mdSQLName->AppendRecord(
            {sqls.FieldByName(u"SQL_ID").Value(), sqls.FieldByName(u"SQL_Name").AsString()});
}

void TdmQB::SetMasterNames()
{
    TdxMemData &sqls = *mdTemplateSQLs;
    for (sqls.First(); !sqls.Eof(); sqls.Next()) {
        const double master = sqls.FieldByName(u"Master_ID").AsFloat();
        // Zero or less, or an empty field, means a query without a master.
        if (master <= 0)
            continue;
        // The loop counts on Lookup leaving the current row where it is, as it searches the very
        // data set being walked.
        const QVariant name = sqls.Lookup(QStringLiteral("SQL_ID"), master, QStringLiteral("SQL_Name"));
        if (!name.isNull())
            SetLookupValue(sqls, QStringLiteral("Master_Lookup"), name.toString());
    }
}

// Fills the parameters, then the single row of mdTemplate from the header row, and last the
// layout. SaveTemplate and the export read mdTemplate, so a template in rows must have this row
// made up for it.
bool TdmQB::LoadParametersFromRows()
{
    TdxMemData &parameters = *mdTemplateParameters;
    parameters.Open();
    TdxMemData &rows = *mdQB_TEMPLATE_PARAMETERS;
    if (rows.Active()) {
        // In order of id, so that after the loop the counter stands at the highest id and the next
        // new parameter gets a free one.
        for (const TBookmark &row : RowsOrderedBy(rows, QStringLiteral("PARAMETER_ID"))) {
            rows.GotoBookmark(row);
            TCancelOnError cancel(parameters);
            // The same step back by one as for the queries, so that the insert handler arrives at
            // the stored id.
            ParameterLastID = rows.FieldByName(u"PARAMETER_ID").AsFloat() - 1;
            parameters.Append();
            const auto text = [&rows](const char16_t *name) { return rows.FieldByName(name).AsString(); };
            parameters.FieldByName(u"SQL_ID").SetValue(rows.FieldByName(u"SQL_ID").Value());
            // PARAMETER_TYPE_ID 3 becomes 2, a date in mdParametersTypes.
            parameters.FieldByName(u"Parameter_Type")
                .SetAsInteger(static_cast<int>(rows.FieldByName(u"PARAMETER_TYPE_ID").AsFloat()) - 1);
            parameters.FieldByName(u"Parameter_Caption").SetAsString(text(u"PARAMETER_CAPTION"));
            parameters.FieldByName(u"Parameter_Name").SetAsString(text(u"PARAMETER_NAME"));
            parameters.FieldByName(u"Field_Format").SetAsString(text(u"FIELD_FORMAT"));
            parameters.FieldByName(u"Default_Value").SetAsString(text(u"DEFAULT_VALUE"));
            // The server row refers to the directory by table id; the edited row keeps the table's
            // name, and saving turns it back.
            parameters.FieldByName(u"Directory")
                .SetAsString(GetTableName(rows.FieldByName(u"DIRECTORY_ID").AsFloat()));
            parameters.FieldByName(u"Directory_List_Fields").SetAsString(text(u"DIRECTORY_LIST_FIELDS"));
            parameters.FieldByName(u"SQL_Key_Field").SetAsString(text(u"SQL_KEY_FIELD"));
            parameters.FieldByName(u"SQL_Display_Fields").SetAsString(text(u"SQL_DISPLAY_FIELDS"));
            // A truth value on the server, 1 or 0 here.
            parameters.FieldByName(u"Dont_Ask_From_Browser_Bool")
                .SetAsInteger(rows.FieldByName(u"DONT_ASK_FROM_BROWSER_BOOL").AsBoolean() ? 1 : 0);
            parameters.Post();
        }
    }

    TdxMemData &header = *mdQB_TEMPLATES;
    mdTemplate->Open();
    TCancelOnError cancel(*mdTemplate);
    EditOnlyRow(*mdTemplate);
    TdxMemData &t = *mdTemplate;
    // The counters go into the row as well, since a template read from its blob takes them from
    // there.
    t.FieldByName(u"SQLLastID").SetAsFloat(SQLLastID);
    t.FieldByName(u"ParameterLastID").SetAsFloat(ParameterLastID);
    t.FieldByName(u"ElementLastID").SetAsFloat(FElementLastID);
    t.FieldByName(u"TemplateName").SetAsString(header.FieldByName(u"TEMPLATE_NAME").AsString());
    t.FieldByName(u"TemplateID").SetValue(header.FieldByName(u"QB_TEMPLATE_ID").Value());
    t.FieldByName(u"Portrait").SetAsBoolean(false);
    t.FieldByName(u"LiveTime").SetValue(header.FieldByName(u"LIVE_TIME").Value());
    // Unlike the query and parameter types, this number is carried over without a shift.
    const int exportFormat = static_cast<int>(header.FieldByName(u"TEMPLATE_TYPE_ID").AsFloat());
    t.FieldByName(u"ExportFormat").SetAsInteger(exportFormat);
    TemplateCategoryID = header.FieldByName(u"TEMPLATE_CATEGORY_ID").AsFloat();

    // A format without a layout of its own leaves the layouts as they are.
    const TTemplateLayout layout = LayoutOfExportFormat(exportFormat);
    if (layout != TTemplateLayout::None) {
        // The layout is read as bytes from the template's own row, by the template id, with
        // Allow_String 0 where the query texts use 1.
        TWorkPacket blob;
        blob.Packer.AddDouble(QStringLiteral("Table_ID"), GetTableID(QStringLiteral("QB_TEMPLATES")));
        blob.Packer.AddDouble(QStringLiteral("Key_Value"), header.FieldByName(u"QB_TEMPLATE_ID").AsFloat());
        blob.Packer.AddDouble(QStringLiteral("Allow_String"), 0);
        blob.Packer.AddString(QStringLiteral("Blob_Field_Name"), QStringLiteral("TEMPLATE_BODY"));
        // A default layout in its place would be saved over the real one.
        if (!GetBlob(blob.Packer))
            return FailLoad(QStringLiteral("не получен макет шаблона"));
        // Replaces the built-in layout for this format; the other two streams keep what
        // LoadDefaults put there.
        LayoutStream(layout) = blob.Packer.GetBlob(QStringLiteral("BLOB"));
    }
    t.Post();
    return true;
}

// ---- saving ----

bool TdmQB::SendRow(const QString &tableName, TPacker &packet, double *key)
{
    // The caller's parameters follow the table id.
    QByteArray text;
    // Builds a new packet with the target table in front and copies the caller's parameters behind
    // it; the caller's packet is not changed.
    TPacker request(&text);
    request.AutoUpdate = false;
    request.AddDouble(QStringLiteral("Set_In_Table_Id"), GetTableID(tableName));
    for (int i = 0; i < packet.Count(); ++i)
        request.AddParameter(*packet.ParameterAt(i));
    if (!SetTableRecords(*request.GetPacket()))
        return false;
    // The store has left its reply in the same text, so the packet is read anew to get the row's
    // key. Callers that know the key pass null.
    if (key) {
        request.SetPacket(&text);
        *key = request.GetDouble(QStringLiteral("ID"));
    }
    return true;
}

// Stops a half-loaded template from replacing the complete one on the server, and tells the user
// why.
bool TdmQB::CheckSavable() const
{
    if (FLoaded)
        return true;
    UiPort().ShowMessage(QStringLiteral("Шаблон отчета не загружен полностью и не может быть сохранен."));
    return false;
}

// Writes the template file, then the server rows, then the role changes, and goes on after a
// failure so that one part does not hold up the others. The three layout files must already stand
// beside TemplateFileName. The file is written but not uploaded; that is left to the caller, who
// must look at the result first.
bool TdmQB::SaveTemplate(double templateId)
{
    if (!CheckSavable())
        return false;
    bool saved = true;
    try {
        TdxMemData &t = *mdTemplate;
        t.Open();
        TCancelOnError cancel(t);
        EditOnlyRow(t);
        t.FieldByName(u"SQLLastID").SetAsFloat(SQLLastID);
        t.FieldByName(u"ParameterLastID").SetAsFloat(ParameterLastID);
        t.FieldByName(u"ElementLastID").SetAsFloat(FElementLastID);
        // The edited tables are packed into the template's row as bytes, which is the form
        // LoadTemplateSQLsAndParameters unpacks.
        t.FieldByName(u"TemplateSQLs").SetAsBytes(mdTemplateSQLs->SaveToBytes());
        t.FieldByName(u"TemplateParameters").SetAsBytes(mdTemplateParameters->SaveToBytes());
        // The layouts come from the files, not from the streams in memory. A missing file throws,
        // and the template file is then not rewritten.
        t.FieldByName(u"XLSTemplate").SetAsBytes(ReadWholeFile(TemplateFileName + QStringLiteral(".xls")));
        t.FieldByName(u"FRTemplate").SetAsBytes(ReadWholeFile(TemplateFileName + QStringLiteral(".fr3")));
        t.FieldByName(u"PlaintextTemplate")
            .SetAsBytes(ReadWholeFile(TemplateFileName + QStringLiteral(".jrxml")));
        // Posted before the data set is written out, so that the file holds the finished row.
        t.Post();
        t.SaveToBinaryFile(TemplateFileName);
    } catch (const std::exception &error) {
        // The rows and roles are saved all the same; the blob file is not
        // rewritten, which the result tells the owner before it uploads it.
        UiPort().ShowMessage(ErrorText(error));
        saved = false;
    }
    // The call stands first in the condition: the other way round, an earlier failure would skip
    // saving the rows.
    saved = SaveTemplateTables(templateId) && saved;

    const double rolesTable = GetTableID(QStringLiteral("TEMPLATES_ROLES"));
    QStringList refused;
    for (const QString &roleId : std::as_const(DeletedRoleIDs)) {
        TWorkPacket deletion;
        deletion.Packer.AddDouble(QStringLiteral("Del_In_Table_Id"), rolesTable);
        deletion.Packer.AddDouble(QStringLiteral("Template_Role_Id"), roleId.toDouble());
        // A refused deletion stays in the list for the next save.
        if (!DelTableRecord(deletion.Packet()))
            refused << roleId;
    }
    DeletedRoleIDs = refused;
    // SaveRoles comes first for the same reason and runs whatever failed before. The result is
    // true only when nothing was refused.
    return SaveRoles(templateId) && saved && refused.isEmpty();
}

// Stamps each role row with the template id, sends it and writes the server's key back. A refusal
// ends the walk, and the roles sent before it stay stored with their keys.
bool TdmQB::SaveRoles(double templateId)
{
    TdxMemData &roles = *mdTemplateRoles;
    if (!roles.Active())
        return true;
    // The owner's after-post handler stays out of the walk, and is back on
    // every way out.
    struct TAside {
        // The handler is taken out by std::exchange, which leaves an empty one in the data set.
        // The destructor puts it back after a throw too, as the walk below posts each row twice.
        TdxMemData &DataSet;
        TDataSetNotifyEvent Handler;
        ~TAside() { DataSet.AfterPost = std::move(Handler); }
    } aside{roles, std::exchange(roles.AfterPost, {})};
    for (roles.First(); !roles.Eof(); roles.Next()) {
        TCancelOnError cancel(roles);
        roles.Edit();
        roles.FieldByName(u"QB_Template_Id").SetAsFloat(templateId);
        // Posted first, so that the packet is made from a finished row with its template id.
        roles.Post();
        QByteArray text;
        TPacker row(&text);
        row.AutoUpdate = false;
        RecordToPacket(roles, nullptr, &row);
        double key = 0;
        if (!SendRow(QStringLiteral("TEMPLATES_ROLES"), row, &key))
            return false;
        // With its key in place the role is sent under that key at the next save.
        roles.Edit();
        roles.FieldByName(u"Template_Role_Id").SetAsFloat(key);
        roles.Post();
    }
    return true;
}

// Gives a newly created template its first role row. Both importers call it right after the server
// has returned the new id, and they carry on if it is refused, reporting that in their final
// result.
bool TdmQB::SaveTemplateRoles(double templateId)
{
    QByteArray text;
    TPacker row(&text);
    row.AutoUpdate = false;
    row.AddDouble(QStringLiteral("TEMPLATE_ROLE_ID"), -1);
    row.AddDouble(QStringLiteral("ROLE_ID"), 1);
    row.AddDouble(QStringLiteral("QB_TEMPLATE_ID"), templateId);
    return SendRow(QStringLiteral("TEMPLATES_ROLES"), row, nullptr);
}

// For a template in rows, merges the edited queries and parameters into the server rows and sends
// them, queries first, then the header and the layout. Other templates send the header alone. Each
// step must succeed before the next one starts; an exception is shown and gives false.
bool TdmQB::SaveTemplateTables(double templateId)
{
    try {
        if (TemplateVersion == RowFormat) {
            // The ids found in the edited data set. SendRows needs them to tell rows to store from
            // rows that are gone.
            QStringList present;
            TdxMemData &sqls = *mdTemplateSQLs;
            TdxMemData &sqlRows = *mdQB_TEMPLATE_SQLS;
            if (sqls.Active()) {
                TKeptPlace place(sqls);
                for (sqls.First(); !sqls.Eof(); sqls.Next()) {
                    const double sqlId = sqls.FieldByName(u"SQL_ID").AsFloat();
                    present << IdText(sqlId);
                    TCancelOnError cancel(sqlRows);
                    // A row found by its id keeps its server key and is updated; an appended one
                    // has no key yet and is stored as new.
                    if (sqlRows.Locate(QStringLiteral("SQL_ID"), sqlId))
                        sqlRows.Edit();
                    else
                        sqlRows.Append();
                    sqlRows.FieldByName(u"SQL_ID").SetAsFloat(sqlId);
                    // The position in the list, from 1, is what LoadSQLsFromRows sorts by.
                    sqlRows.FieldByName(u"SQL_ORDER").SetAsInteger(sqls.RecNo());
                    // Back to the server's count from 1: "0" is stored as 1 and "1" as 2.
                    sqlRows.FieldByName(u"SQL_TYPE_ID")
                        .SetAsInteger(sqls.FieldByName(u"SQL_Type").AsString().toInt() + 1);
                    sqlRows.FieldByName(u"MASTER_SQL_ID").SetValue(sqls.FieldByName(u"Master_ID").Value());
                    sqlRows.FieldByName(u"QB_TEMPLATE_ID").SetAsFloat(templateId);
                    sqlRows.FieldByName(u"LINK_FIELD_NAME")
                        .SetAsString(sqls.FieldByName(u"Link_Field_Name").AsString());
                    sqlRows.FieldByName(u"SQL_NAME").SetAsString(sqls.FieldByName(u"SQL_Name").AsString());
                    sqlRows.FieldByName(u"MASTER_LINK_FIELD_NAME")
                        .SetAsString(sqls.FieldByName(u"Master_Link_Field_Name").AsString());
                    sqlRows.Post();
                }
            }
            // Must come before the parameters are merged, because it fills in the server keys of
            // new queries, which the parameter rows refer to.
            if (!SendRows(sqlRows, QStringLiteral("QB_TEMPLATE_SQLS"), QStringLiteral("QB_TEMPLATE_SQL_ID"),
                          FDeletedSQLIDs, present))
                return false;

            // Starts again for the parameters, whose ids are counted apart from those of the
            // queries.
            present.clear();
            TdxMemData &parameters = *mdTemplateParameters;
            TdxMemData &parameterRows = *mdQB_TEMPLATE_PARAMETERS;
            if (parameters.Active()) {
                TKeptPlace place(parameters);
                for (parameters.First(); !parameters.Eof(); parameters.Next()) {
                    const auto text = [&parameters](const char16_t *name) {
                        return parameters.FieldByName(name).AsString();
                    };
                    const double parameterId = parameters.FieldByName(u"Parameter_ID").AsFloat();
                    present << IdText(parameterId);
                    TCancelOnError cancel(parameterRows);
                    if (parameterRows.Locate(QStringLiteral("PARAMETER_ID"), parameterId))
                        parameterRows.Edit();
                    else
                        parameterRows.Append();
                    TdxMemData &r = parameterRows;
                    r.FieldByName(u"PARAMETER_ID").SetAsFloat(parameterId);
                    // The reverse of the shift made on loading: a date, 2 here, goes out as 3.
                    r.FieldByName(u"PARAMETER_TYPE_ID")
                        .SetAsInteger(parameters.FieldByName(u"Parameter_Type").AsInteger() + 1);
                    const QVariant sqlId = parameters.FieldByName(u"SQL_ID").Value();
                    r.FieldByName(u"SQL_ID").SetValue(sqlId);
                    if (!sqlId.isNull()) {
                        // A parameter row carries both the query's number within the template and
                        // the server key of its row. The key is there by now even for a query
                        // stored a moment ago.
                        const QVariant key = sqlRows.Lookup(QStringLiteral("SQL_ID"), sqlId,
                                                            QStringLiteral("QB_TEMPLATE_SQL_ID"));
                        if (!key.isNull())
                            r.FieldByName(u"QB_TEMPLATE_SQL_ID").SetValue(key);
                    }
                    r.FieldByName(u"QB_TEMPLATE_ID").SetAsFloat(templateId);
                    r.FieldByName(u"PARAMETER_CAPTION").SetAsString(text(u"Parameter_Caption"));
                    r.FieldByName(u"PARAMETER_NAME").SetAsString(text(u"Parameter_Name"));
                    r.FieldByName(u"FIELD_FORMAT").SetAsString(text(u"Field_Format"));
                    r.FieldByName(u"DEFAULT_VALUE").SetAsString(text(u"Default_Value"));
                    // The table's name becomes the server's id again.
                    r.FieldByName(u"DIRECTORY_ID").SetAsFloat(GetTableID(text(u"Directory")));
                    r.FieldByName(u"DIRECTORY_LIST_FIELDS").SetAsString(text(u"Directory_List_Fields"));
                    r.FieldByName(u"SQL_KEY_FIELD").SetAsString(text(u"SQL_Key_Field"));
                    r.FieldByName(u"SQL_DISPLAY_FIELDS").SetAsString(text(u"SQL_Display_Fields"));
                    r.FieldByName(u"DONT_ASK_FROM_BROWSER_BOOL")
                        .SetAsBoolean(parameters.FieldByName(u"Dont_Ask_From_Browser_Bool").AsInteger() == 1);
                    r.Post();
                }
            }
            if (!SendRows(parameterRows, QStringLiteral("QB_TEMPLATE_PARAMETERS"),
                          QStringLiteral("QB_TEMPLATE_PARAMETER_ID"), FDeletedParameterIDs, present))
                return false;
        }
        // The header follows the child rows and takes its values from mdTemplate, so that row has
        // to be filled by now.
        if (!SaveHeaderRow(templateId))
            return false;
        // Runs after the header because SendLayout reads the export format from the header row. A
        // template that is not kept in rows is finished here.
        return TemplateVersion != RowFormat || SendLayout(templateId);
    } catch (const std::exception &error) {
        UiPort().ShowMessage(ErrorText(error));
        return false;
    }
}

// Sends the deletions and saves of a table's rows. A deletion that was
// accepted is done with: its id leaves the list and, unless the data set is
// there again, its row leaves the server rows, so that no later save asks
// for it again.
bool TdmQB::SendRows(TdxMemData &rows, const QString &tableName, const QString &keyField,
                     QStringList &deleted, const QStringList &present)
{
    // Serves two tables that differ in their id field, and in that a query has a text to be sent
    // after its row.
    const bool sqls = tableName == u"QB_TEMPLATE_SQLS";
    const QString idField = sqls ? QStringLiteral("SQL_ID") : QStringLiteral("PARAMETER_ID");
    // By row number: a deletion moves the current row.
    for (int row = 1; row <= rows.RecordCount();) {
        // With ids 1, 2, 3 of which 2 was deleted, row 1 is sent, row 2 is removed, and id 3 moves
        // up to row 2 and is sent. Then row is 3, the count is 2, and the loop ends.
        rows.SetRecNo(row);
        const QString id = IdText(rows.FieldByName(idField).AsFloat());
        // An id can be both deleted and present when an import cleared the data set and put a row
        // of the same id back.
        const bool again = present.contains(id);
        if (deleted.contains(id)) {
            const double key = rows.FieldByName(keyField).AsFloat();
            // A row without a key was not stored on the server, so there is nothing to ask for.
            if (key > 0) {
                TWorkPacket deletion;
                deletion.Packer.AddDouble(QStringLiteral("Del_In_Table_Id"), GetTableID(tableName));
                deletion.Packer.AddDouble(keyField, key);
                // On a refusal the id stays in the list and the row stays in place, so the next
                // save asks again.
                if (!DelTableRecord(deletion.Packet()))
                    return false;
            }
            deleted.removeAll(id);
            if (!again) {
                rows.Delete();
                // The row number is not raised, as the next row has moved up into this place.
                continue;
            }
            // Stored anew, in a request of its own.
            rows.Edit();
            // The old key went with the deleted record, so the row is sent with 0 and gets a new
            // key from the reply.
            rows.FieldByName(keyField).SetAsFloat(0);
            rows.Post();
        }
        // A row that is neither deleted nor present is passed over unchanged.
        if (again) {
            QByteArray text;
            TPacker values(&text);
            values.AutoUpdate = false;
            RecordToPacket(rows, nullptr, &values);
            double key = 0;
            if (!SendRow(tableName, values, &key))
                return false;
            // The key is kept before the text is sent. If sending the text fails, the next save
            // updates this row and does not add it a second time.
            rows.Edit();
            rows.FieldByName(keyField).SetAsFloat(key);
            rows.Post();
            if (sqls && !SendSQLBody(rows.FieldByName(idField).AsFloat(), key))
                return false;
        }
        // Reached by rows that stay in the data set, whether or not they were sent.
        ++row;
    }
    // Data sets deleted before they were ever stored have nothing to delete.
    deleted.clear();
    return true;
}

// The loaders put UTF-8 bytes into this field, so saving and export read it through here and not
// as a plain string.
QString TdmQB::SqlText(const TdxMemData &sqls)
{
    return DecodeUtf8IfValid(sqls.FieldByName(u"SQL").AsBytes());
}

// Sends a query's text to the row stored just before, addressed by its server key, while sqlId
// finds the text in the edited data set. The request mirrors the one in LoadSQLsFromRows, so its
// field name and flags must stay the same in both places.
bool TdmQB::SendSQLBody(double sqlId, double key)
{
    TdxMemData &sqls = *mdTemplateSQLs;
    TKeptPlace place(sqls);
    // No such query in the edited data set means no text to send, which is no failure.
    if (!sqls.Locate(QStringLiteral("SQL_ID"), sqlId))
        return true;
    TWorkPacket blob;
    blob.Packer.AddDouble(QStringLiteral("Table_ID"), GetTableID(QStringLiteral("QB_TEMPLATE_SQLS")));
    blob.Packer.AddDouble(QStringLiteral("Key_Value"), key);
    blob.Packer.AddDouble(QStringLiteral("Allow_String"), 1);
    blob.Packer.AddString(QStringLiteral("Blob_Field_Name"), QStringLiteral("BODY"));
    blob.Packer.AddString(QStringLiteral("BLOB"), SqlText(sqls));
    return SetBlob(blob.Packet());
}

// Copies the template's name, life time, version, description, format and category into the header
// row and sends it whole.
bool TdmQB::SaveHeaderRow(double templateId)
{
    TdxMemData &header = *mdQB_TEMPLATES;
    // A header not read yet is fetched first, so that columns this method does not set go back
    // with their stored values.
    if (!header.Active()) {
        TWorkPacket search;
        AddHeaderSearch(search.Packer, templateId);
        search.Packer.AddDouble(QStringLiteral("Search_In_Table_ID"),
                                GetTableID(QStringLiteral("QB_TEMPLATES")));
        if (!GetTableData(search.Packer, header))
            return false;
    }
    TCancelOnError cancel(header);
    EditOnlyRow(header);
    header.FieldByName(u"TEMPLATE_NAME").SetAsString(mdTemplate->FieldByName(u"TemplateName").AsString());
    header.FieldByName(u"QB_TEMPLATE_ID").SetAsLargeInt(static_cast<qint64>(templateId));
    // The columns asked for with FindField are optional; where the server's table lacks one, its
    // value is left out.
    if (TField *field = header.FindField(u"LIVE_TIME"))
        field->SetValue(mdTemplate->FieldByName(u"LiveTime").Value());
    // Two versions are written: "2" for a template in rows and "1" for whatever else
    // TemplateVersion holds.
    if (TField *field = header.FindField(u"Template_Version"))
        field->SetAsString(TemplateVersion == RowFormat ? RowFormat : QStringLiteral("1"));
    if (TField *field = header.FindField(u"Template_Description"))
        field->SetAsString(TemplateDescription);
    if (TField *field = header.FindField(u"TEMPLATE_TYPE_ID"))
        field->SetValue(mdTemplate->FieldByName(u"ExportFormat").Value());
    header.FieldByName(u"TEMPLATE_CATEGORY_ID").SetAsLargeInt(static_cast<qint64>(TemplateCategoryID));
    header.Post();

    QByteArray text;
    TPacker row(&text);
    row.AutoUpdate = false;
    RecordToPacket(header, nullptr, &row);
    // The revision is the server's to count.
    row.DeleteParameter(QStringLiteral("Template_revision"));
    return SendRow(QStringLiteral("QB_TEMPLATES"), row, nullptr);
}

// Stores the layout file of the template's format in its server row, so the file must be on disk
// and the header row filled. Format 1 takes the file ending in ".xls".
bool TdmQB::SendLayout(double templateId)
{
    const int exportFormat = static_cast<int>(mdQB_TEMPLATES->FieldByName(u"TEMPLATE_TYPE_ID").AsFloat());
    // A format without a layout sends the template blob file itself.
    const QByteArray layout =
        ReadWholeFile(TemplateFileName + LayoutSuffix(LayoutOfExportFormat(exportFormat)));
    TWorkPacket blob;
    blob.Packer.AddDouble(QStringLiteral("Table_ID"), GetTableID(QStringLiteral("QB_TEMPLATES")));
    blob.Packer.AddDouble(QStringLiteral("Key_Value"), templateId);
    blob.Packer.AddDouble(QStringLiteral("Allow_String"), 0);
    blob.Packer.AddString(QStringLiteral("Blob_Field_Name"), QStringLiteral("TEMPLATE_BODY"));
    blob.Packer.AddBlob(QStringLiteral("BLOB"), layout);
    return SetBlob(blob.Packet());
}

// ---- export and import ----

QByteArray &TdmQB::LayoutStream(TTemplateLayout layout)
{
    // None falls through to the plain text stream, so a caller whose format may have no layout
    // checks for that before writing here.
    return layout == TTemplateLayout::Workbook     ? FXLSTemplateStream
           : layout == TTemplateLayout::FastReport ? FFRTemplateStream
                                                   : FPlaintextTemplateStream;
}

// Loads the template into this module, replacing what it held, and builds the exchange packet from
// the data sets. ImportTemplateV2 reads the same names back, so a name changed here must be
// changed there. Failures throw, and nothing is stored on the server.
QByteArray TdmQB::BuildExportPacket(double templateId)
{
    const QString base = CreateTempFileName(QStringLiteral(".adtg"));
    if (!LoadTemplate(base, templateId) || !LoadTemplateSQLsAndParameters())
        Fail(QStringLiteral("Шаблон отчета не загружен и не может быть выгружен."));

    QByteArray text;
    TPacker out(&text);
    out.AutoUpdate = false;
    const double templatesTable = GetTableID(QStringLiteral("QB_TEMPLATES"));
    // Some columns exist only in some databases; a field goes into the file when the table's
    // description knows it.
    const auto described = [&](const char *field) {
        return GetTableFieldID(QLatin1String(field), templatesTable) > 0;
    };
    TdxMemData &t = *mdTemplate;
    const int exportFormat = t.FieldByName(u"ExportFormat").AsInteger();
    out.AddString(QStringLiteral("TEMPLATE_NAME"), t.FieldByName(u"TemplateName").AsString(), pfRaw);
    out.AddDouble(QStringLiteral("QB_TEMPLATE_ID"), templateId);
    if (described("LIVE_TIME"))
        out.AddInteger(QStringLiteral("LIVE_TIME"), t.FieldByName(u"LiveTime").AsInteger());
    if (described("TEMPLATE_VERSION"))
        out.AddString(QStringLiteral("TEMPLATE_VERSION"),
                      TemplateVersion == RowFormat ? RowFormat : QStringLiteral("1"), pfRaw);
    if (described("TEMPLATE_DESCRIPTION"))
        out.AddString(QStringLiteral("TEMPLATE_DESCRIPTION"), TemplateDescription, pfRaw);
    // The format is written under a name of its own as well, which is the one the import reads,
    // whether or not the column is described.
    out.AddInteger(QStringLiteral("EXPORT_FORMAT"), exportFormat);
    if (described("TEMPLATE_TYPE_ID"))
        out.AddInteger(QStringLiteral("TEMPLATE_TYPE_ID"), exportFormat);
    out.AddInteger(QStringLiteral("TEMPLATE_CATEGORY_ID"), static_cast<int>(TemplateCategoryID));
    const TField *category = mdQB_TEMPLATES->FindField(u"TEMPLATE_CATEGORY");
    out.AddString(QStringLiteral("TEMPLATE_CATEGORY"), category ? category->AsString() : QString(), pfRaw);
    // The mark of the exchange form: ImportTemplate checks for this 2 to choose the reader.
    out.AddDouble(QStringLiteral("REPORT_EXPORT"), 2);

    TdxMemData &sqls = *mdTemplateSQLs;
    int n = 0;
    // The first query is QUERY0 with its id, and its other values add a suffix, as in QUERY0NAME.
    // Numbers must run without a gap, because the import stops at the first one missing.
    for (sqls.First(); !sqls.Eof(); sqls.Next(), ++n) {
        const QString q = QStringLiteral("QUERY") + QString::number(n);
        out.AddDouble(q, sqls.FieldByName(u"SQL_ID").AsFloat());
        out.AddDouble(q + QStringLiteral("ORDER"), n + 1);
        // Types go out counted from 1, as in the server rows, and the import takes the one off
        // again.
        out.AddDouble(q + QStringLiteral("TYPE"), sqls.FieldByName(u"SQL_Type").AsString().toInt() + 1);
        out.AddDouble(q + QStringLiteral("MASTER"), sqls.FieldByName(u"Master_ID").AsFloat());
        out.AddString(q + QStringLiteral("LINK_FIELD"), sqls.FieldByName(u"Link_Field_Name").AsString(),
                      pfRaw);
        out.AddString(q + QStringLiteral("NAME"), sqls.FieldByName(u"SQL_Name").AsString(), pfRaw);
        out.AddString(q + QStringLiteral("MASTER_FIELD"),
                      sqls.FieldByName(u"Master_Link_Field_Name").AsString(), pfRaw);
        out.AddString(q + QStringLiteral("SQL"), SqlText(sqls), pfCData);
    }
    TdxMemData &parameters = *mdTemplateParameters;
    // The parameters are numbered from 0 again under a prefix of their own.
    n = 0;
    for (parameters.First(); !parameters.Eof(); parameters.Next(), ++n) {
        const QString p = QStringLiteral("PARAM") + QString::number(n);
        const auto text = [&parameters](const char16_t *name) {
            return parameters.FieldByName(name).AsString();
        };
        out.AddDouble(p, parameters.FieldByName(u"Parameter_ID").AsFloat());
        out.AddDouble(p + QStringLiteral("TYPE"), parameters.FieldByName(u"Parameter_Type").AsInteger() + 1);
        out.AddDouble(p + QStringLiteral("SQL_ID"), parameters.FieldByName(u"SQL_ID").AsFloat());
        out.AddString(p + QStringLiteral("CAPTION"), text(u"Parameter_Caption"), pfRaw);
        out.AddString(p + QStringLiteral("NAME"), text(u"Parameter_Name"), pfRaw);
        out.AddString(p + QStringLiteral("FORMAT"), text(u"Field_Format"), pfRaw);
        out.AddString(p + QStringLiteral("DEFAULT"), text(u"Default_Value"), pfRaw);
        // The table goes out by name and by id. The import prefers the name and falls back on the
        // id.
        out.AddString(p + QStringLiteral("TABLE"), text(u"Directory"));
        out.AddDouble(p + QStringLiteral("TABLE_ID"), GetTableID(text(u"Directory")));
        out.AddString(p + QStringLiteral("TABLE_LIST_FIELDS"), text(u"Directory_List_Fields"), pfRaw);
        out.AddString(p + QStringLiteral("SQL_KEY"), text(u"SQL_Key_Field"), pfRaw);
        out.AddString(p + QStringLiteral("SQL_DISPLAY"), text(u"SQL_Display_Fields"), pfRaw);
        out.AddInteger(p + QStringLiteral("DONT_ASK_FROM_BROWSER_BOOL"),
                       parameters.FieldByName(u"Dont_Ask_From_Browser_Bool").AsInteger());
    }

    const TTemplateLayout layout = LayoutOfExportFormat(exportFormat);
    // Ends the export before a file is written, since BuildExportPacket finishes before
    // ExportTemplate touches the disk.
    if (layout == TTemplateLayout::None)
        Fail(NoFormatText);
    QBuffer body;
    body.setData(LayoutStream(layout));
    body.open(QIODevice::ReadOnly);
    // A workbook is binary, while the other two layouts are text and go out as CDATA.
    out.AddBlobStream(QStringLiteral("TEMPLATE_BODY"), body,
                      layout == TTemplateLayout::Workbook ? 0 : pfCData);
    return *out.GetPacket();
}

// The packet is complete before the file is opened, so a failed export leaves an existing file as
// it was.
void TdmQB::ExportTemplate(const QString &fileName, double templateId)
{
    WriteWholeFile(fileName, BuildExportPacket(templateId));
}

namespace {

// Before anything is stored: a text of the file that the template's row
// cannot keep whole is told in words, and nothing is imported, rather than
// stored with "?" in place of letters or cut short. A file of queries and
// parameters becomes a template file, whose name is 8-bit text whatever the
// server's row keeps.
void RefuseTextsTheRowCannotKeep(TPacker &packet, bool nameInTemplateFile)
{
    // The template file's "TemplateName".
    constexpr int FileNameLength = 255;
    // The limits come from the server table's description, so they follow the database in use.
    const double templates = GetTableIDByName(QStringLiteral("QB_TEMPLATES"));
    const struct {
        const char *Field;
        const char *Said;
    } texts[] = {{"TEMPLATE_NAME", "Название шаблона"},
                 {"TEMPLATE_DESCRIPTION", "Описание шаблона"},
                 {"TEMPLATE_VERSION", "Версия шаблона"}};
    for (const auto &[field, said] : texts) {
        const QString name = QLatin1String(field);
        // Empty when the description says nothing about the column; the text then goes unchecked,
        // apart from the name of an exchange file.
        std::optional<TDescribedText> keeping = DescribedTextKeeping(templates, name);
        if (nameInTemplateFile && name == u"TEMPLATE_NAME") {
            if (!keeping)
                keeping = TDescribedText{};
            // The stricter of the two limits holds. A column of 100 characters stays at 100, one
            // of 400 is brought down to 255, and 0, which means no limit, becomes 255 too.
            keeping->Ansi = true;
            keeping->MaxLength =
                keeping->MaxLength > 0 ? std::min(keeping->MaxLength, FileNameLength) : FileNameLength;
        }
        if (!keeping || !packet.HasParameter(name))
            continue;
        const QString text = packet.GetString(name);
        const QString what = QString::fromUtf8(said);
        // Characters are checked before the length, and only where the text is kept as 8-bit.
        if (const QStringList unkept = keeping->Ansi ? UnkeptCharacters(text) : QStringList();
            !unkept.isEmpty())
            Fail(QStringLiteral("%1 в файле содержит знаки, которых нет в кодировке Windows-1251: %2. "
                                "Шаблон не импортирован.")
                     .arg(what, unkept.join(QStringLiteral(", "))));
        if (keeping->MaxLength > 0 && text.size() > keeping->MaxLength)
            Fail(QStringLiteral("%1 в файле длиннее %2 знаков (в нём %3). Шаблон не импортирован.")
                     .arg(what)
                     .arg(keeping->MaxLength)
                     .arg(text.size()));
    }
}

} // namespace

// Reads either form of template file and stores it. templateId is the template to replace, or 0
// for a new one; it is a copy, so the new id an importer writes into it does not reach the caller.
// Unreadable files and refused texts throw, while server refusals give false.
bool TdmQB::ImportTemplate(const QString &fileName, const QString &categoryText, double templateId)
{
    QByteArray text = ReadWholeFile(fileName);
    TPacker packet(&text);
    packet.AutoUpdate = false;
    // The packer holds back an error in the text until it is asked, so this comes before any value
    // is read.
    if (!packet.DeferredError().isEmpty())
        Fail(packet.DeferredError());
    const bool exchangeForm = packet.GetDouble(QStringLiteral("REPORT_EXPORT")) == 2;
    // Stands before both importers, as each of them begins to store rows partway through.
    RefuseTextsTheRowCannotKeep(packet, exchangeForm);
    if (exchangeForm)
        return ImportTemplateV2(packet, templateId, categoryText);
    return ImportTemplateV1(packet, templateId, categoryText);
}

namespace {

// Whether the bytes are a template blob that holds the template's queries:
// the table stream of the template row with its "TemplateSQLs".
bool HoldsTemplateRows(const QByteArray &blob)
{
    // Builds the fields from the stream itself and tries to read it. Bytes that are no such table
    // throw, which here just means no. A table without a row, or with an empty TemplateSQLs,
    // counts as no too.
    try {
        TdxMemData kept;
        kept.CreateFieldsFromStream(QByteArrayView(blob));
        kept.LoadFromStream(QByteArrayView(blob));
        const TField *sqls = kept.FindField(u"TemplateSQLs");
        return sqls && !kept.IsEmpty() && !sqls->AsBytes().isEmpty();
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

// Imports a file that carries the whole template as one blob. The row is stored first, as the
// upload needs its key; then the blob is uploaded, and for a version "2" template its content is
// also spread into the server rows.
bool TdmQB::ImportTemplateV1(TPacker &packet, double &templateId, const QString &categoryText)
{
    // Noted now, because templateId is overwritten with the new key further down.
    const bool exists = templateId > 0;
    const QByteArray blob = packet.GetBlob(QStringLiteral("Template_Blob"));
    // An empty body would replace the template's with nothing.
    if (blob.isEmpty())
        Fail(QStringLiteral("Файл не содержит шаблона отчета."));

    // Only the fields of the template row go on: a file naming the keys of
    // requests ("Del_In_Table_Id", "Key_Value", searches) must not turn the
    // save into another request.
    const double templatesTable = GetTableID(QStringLiteral("QB_TEMPLATES"));
    QByteArray text;
    TPacker row(&text);
    row.AutoUpdate = false;
    for (int i = 0; i < packet.Count(); ++i) {
        const TPackerParameter parameter = *packet.ParameterAt(i);
        // The blob is left out of the row, as it is uploaded by a request of its own below.
        if (parameter.Name != u"TEMPLATE_BLOB" && GetTableFieldID(parameter.Name, templatesTable) > 0)
            row.AddParameter(parameter);
    }
    // The id and the category are the caller's, set after the file's own fields.
    row.AddDouble(QStringLiteral("QB_Template_Id"), templateId);
    row.AddString(QStringLiteral("Template_Category_ID"), categoryText);
    double key = 0;
    if (!SendRow(QStringLiteral("QB_TEMPLATES"), row, &key))
        return false;
    bool granted = true;
    // Only a template that did not exist takes its id from the reply and gets a role row.
    if (!exists) {
        templateId = key;
        granted = SaveTemplateRoles(templateId);
    }

    TWorkPacket upload;
    upload.Packer.AddDouble(QStringLiteral("Table_ID"), templatesTable);
    upload.Packer.AddDouble(QStringLiteral("Key_Value"), templateId);
    upload.Packer.AddString(QStringLiteral("Blob_Field_Name"), QStringLiteral("TEMPLATE"));
    upload.Packer.AddBlob(QStringLiteral("BLOB"), blob);
    if (!SetBlob(upload.Packet()))
        return false;
    // A template kept in rows runs from its rows, not from the blob: the
    // blob's queries, parameters and layout become the rows, or the
    // imported template has nothing to run.
    const std::optional<TPackerParameter> version = packet.FindParameter(QStringLiteral("Template_Version"));
    // Both tests are needed: the file must say that it is kept in rows, and its blob must really
    // hold queries to make them from.
    if (version && version->Value == RowFormat && HoldsTemplateRows(blob)
        && !StoreBlobAsRows(blob, templateId))
        return false;
    // The template is stored by now; false here means that its role row was refused.
    return granted;
}

// Gives a template of either form as the bytes of one blob, without storing anything. Unlike
// SaveTemplate it takes the layouts from the streams in memory, so no layout files are needed.
QByteArray TdmQB::BuildTemplateBlob(double templateId)
{
    const QString base = CreateTempFileName(QStringLiteral(".adtg"));
    if (!LoadTemplate(base, templateId) || !LoadTemplateSQLsAndParameters())
        Fail(QStringLiteral("Шаблон не прочитан."));
    TdxMemData &t = *mdTemplate;
    t.Open();
    TCancelOnError cancel(t);
    EditOnlyRow(t);
    // Name, life time and format are taken from the server row, so the blob follows the header
    // even where the loaded blob said otherwise.
    TdxMemData &header = *mdQB_TEMPLATES;
    t.FieldByName(u"TemplateID").SetAsFloat(templateId);
    t.FieldByName(u"TemplateName").SetAsString(header.FieldByName(u"TEMPLATE_NAME").AsString());
    if (const TField *field = header.FindField(u"LIVE_TIME"))
        t.FieldByName(u"LiveTime").SetValue(field->Value());
    t.FieldByName(u"Portrait").SetAsBoolean(false);
    if (const TField *field = header.FindField(u"TEMPLATE_TYPE_ID"))
        t.FieldByName(u"ExportFormat").SetAsInteger(static_cast<int>(field->AsFloat()));
    t.FieldByName(u"SQLLastID").SetAsFloat(SQLLastID);
    t.FieldByName(u"ParameterLastID").SetAsFloat(ParameterLastID);
    t.FieldByName(u"ElementLastID").SetAsFloat(FElementLastID);
    t.FieldByName(u"TemplateSQLs").SetAsBytes(mdTemplateSQLs->SaveToBytes());
    t.FieldByName(u"TemplateParameters").SetAsBytes(mdTemplateParameters->SaveToBytes());
    t.FieldByName(u"XLSTemplate").SetAsBytes(LayoutStream(TTemplateLayout::Workbook));
    t.FieldByName(u"FRTemplate").SetAsBytes(LayoutStream(TTemplateLayout::FastReport));
    t.FieldByName(u"PlaintextTemplate").SetAsBytes(LayoutStream(TTemplateLayout::PlainText));
    t.Post();
    return t.SaveToBytes();
}

// Replaces a template's queries, parameters and layouts with those of a blob and saves them as
// server rows. The template is loaded as it stands first: that brings in the server keys and lets
// the deletions below be noted, so that old rows are removed on saving.
bool TdmQB::StoreBlobAsRows(const QByteArray &blob, double templateId)
{
    const QString base = CreateTempFileName(QStringLiteral(".adtg"));
    if (!LoadTemplate(base, templateId) || !LoadTemplateSQLsAndParameters())
        return false;
    // A table of its own, apart from mdTemplate, which holds the template just loaded.
    TdxMemData kept;
    kept.CreateFieldsFromStream(QByteArrayView(blob));
    kept.LoadFromStream(QByteArrayView(blob));
    if (kept.IsEmpty())
        Fail(QStringLiteral("Файл не содержит шаблона отчета."));
    kept.First();

    // The blob's rows in place of the template's, each under its own id.
    for (TdxMemData *rows : {mdTemplateParameters, mdTemplateSQLs})
        for (rows->First(); !rows->IsEmpty();)
            rows->Delete();
    // Unpacks a table nested in the blob and appends its rows. lastId refers to SQLLastID or
    // ParameterLastID itself, the counter the insert handler raises, so after Append it equals the
    // row's id. For ids 5 and 2 it goes 4, 5, then 1, 2; the highest, 5, is put back at the end,
    // and the next new row gets 6.
    const auto fill = [&kept](TdxMemData &rows, const char16_t *blobField, const char16_t *idField,
                              double &lastId) {
        TdxMemData from;
        const QByteArray bytes = kept.FieldByName(blobField).AsBytes();
        from.CreateFieldsFromStream(QByteArrayView(bytes));
        from.LoadFromStream(QByteArrayView(bytes));
        const QString idName = QString::fromUtf16(idField);
        double last = 0;
        for (from.First(); !from.Eof(); from.Next()) {
            TCancelOnError cancel(rows);
            lastId = from.FieldByName(idName).AsFloat() - 1;
            rows.Append();
            for (int i = 0; i < from.FieldCount(); ++i) {
                const TField &field = from.Fields(i);
                TField *target = rows.FindField(field.FieldName());
                // The id was set by the insert handler already. Record numbers and computed fields
                // belong to each data set, and a field the target does not have is passed over.
                if (target && &field != from.RecIdField() && target != rows.RecIdField()
                    && !target->IsComputed() && field.FieldName().compare(idName, Qt::CaseInsensitive) != 0)
                    target->SetValue(field.IsNull() ? QVariant() : field.Value());
            }
            rows.Post();
            last = qMax(last, lastId);
        }
        lastId = last;
    };
    // Fills the queries and the parameters each with their own id field and counter, as the two
    // are numbered apart.
    fill(*mdTemplateSQLs, u"TemplateSQLs", u"SQL_ID", SQLLastID);
    fill(*mdTemplateParameters, u"TemplateParameters", u"Parameter_ID", ParameterLastID);

    // An empty layout in the blob leaves the one that loading has put into the stream.
    const std::pair<TTemplateLayout, const char16_t *> layouts[] = {
        {TTemplateLayout::Workbook, u"XLSTemplate"},
        {TTemplateLayout::FastReport, u"FRTemplate"},
        {TTemplateLayout::PlainText, u"PlaintextTemplate"}};
    for (const auto &[layout, field] : layouts)
        if (const QByteArray bytes = kept.FieldByName(field).AsBytes(); !bytes.isEmpty())
            LayoutStream(layout) = bytes;
    TdxMemData &t = *mdTemplate;
    t.Open();
    {
        TCancelOnError cancel(t);
        EditOnlyRow(t);
        // The id is that of the template being written, not the one the blob was made under.
        t.FieldByName(u"TemplateID").SetAsFloat(templateId);
        t.FieldByName(u"TemplateName").SetAsString(kept.FieldByName(u"TemplateName").AsString());
        t.FieldByName(u"LiveTime").SetValue(kept.FieldByName(u"LiveTime").Value());
        t.FieldByName(u"Portrait").SetAsBoolean(false);
        t.FieldByName(u"ExportFormat").SetValue(kept.FieldByName(u"ExportFormat").Value());
        t.FieldByName(u"RunOnceForGroup").SetValue(kept.FieldByName(u"RunOnceForGroup").Value());
        t.Post();
    }
    // Makes SaveTemplate write the queries and parameters as rows, whatever version was loaded.
    TemplateVersion = RowFormat;
    TemplateFileName = base;
    // SaveTemplate reads the layouts from disk and stops its template file without them. Loading
    // has removed the files at this path, so all three are written out here.
    const std::pair<const char *, const QByteArray *> files[] = {
        {".fr3", &FFRTemplateStream}, {".xls", &FXLSTemplateStream}, {".jrxml", &FPlaintextTemplateStream}};
    for (const auto &[suffix, stream] : files)
        WriteWholeFile(base + QLatin1String(suffix), *stream);
    const bool saved = SaveTemplate(templateId);
    TClientStoreQubrix *qubrix = TClientStoreQubrix::Instance();
    // The template file is uploaded only after a full save, since a failed one may not have
    // rewritten it.
    return saved && qubrix && qubrix->SetTemplateBody(templateId, base);
}

// Imports the exchange form that BuildExportPacket writes. The queries and parameters are rebuilt
// in the data sets, a row is stored to get the template's id, and then the usual save and an
// upload do the rest.
bool TdmQB::ImportTemplateV2(TPacker &packet, double &templateId, const QString &categoryText)
{
    const bool exists = templateId > 0;
    const int exportFormat = packet.GetInteger(QStringLiteral("EXPORT_FORMAT"));
    const TTemplateLayout layout = LayoutOfExportFormat(exportFormat);
    // Refused before anything is stored: a template row without a layout
    // would be left behind.
    if (layout == TTemplateLayout::None)
        Fail(NoFormatText);

    const QString base = CreateTempFileName(QStringLiteral(".adtg"));
    if (!LoadTemplate(base, exists ? templateId : 0))
        return false;
    // An existing template is loaded in full, so that its server rows and keys are known. A new
    // one goes on with the empty data sets LoadTemplate has opened.
    if (exists && !LoadTemplateSQLsAndParameters())
        return false;

    TdxMemData &parameters = *mdTemplateParameters;
    TdxMemData &sqls = *mdTemplateSQLs;
    // Each deletion is noted by the handlers. An id the file brings back is later deleted and
    // stored anew by SendRows, and the others are deleted for good.
    for (parameters.First(); !parameters.IsEmpty();)
        parameters.Delete();
    for (sqls.First(); !sqls.IsEmpty();)
        sqls.Delete();

    double last = 0;
    for (int n = 0; packet.HasParameter(QStringLiteral("QUERY") + QString::number(n)); ++n) {
        const QString q = QStringLiteral("QUERY") + QString::number(n);
        TCancelOnError cancel(sqls);
        // One less than the id in the file, for the insert handler to add back.
        SQLLastID = packet.GetDouble(q) - 1;
        sqls.Append();
        sqls.FieldByName(u"SQL_Name").SetAsString(packet.GetString(q + QStringLiteral("NAME")));
        sqls.Post();
        last = qMax(last, SQLLastID);
        // Post followed by Edit passes the real name on to mdSQLName, as in LoadSQLsFromRows. By
        // then the counter equals this query's id, which is why it can be compared for the
        // highest.
        sqls.Edit();
        sqls.FieldByName(u"SQL_Type").SetAsString(IdText(packet.GetDouble(q + QStringLiteral("TYPE")) - 1));
        sqls.FieldByName(u"Master_ID").SetAsFloat(packet.GetDouble(q + QStringLiteral("MASTER")));
        sqls.FieldByName(u"Link_Field_Name").SetAsString(packet.GetString(q + QStringLiteral("LINK_FIELD")));
        sqls.FieldByName(u"SQL_Name").SetAsString(packet.GetString(q + QStringLiteral("NAME")));
        sqls.FieldByName(u"SQL").SetAsBytes(
            Utf8EncodeToAnsiString(packet.GetString(q + QStringLiteral("SQL"))));
        sqls.FieldByName(u"Master_Link_Field_Name")
            .SetAsString(packet.GetString(q + QStringLiteral("MASTER_FIELD")));
        sqls.Post();
    }
    // The counter followed the last query read; set to the highest id instead, it keeps new
    // queries from reusing one. For ids 5 and 2 it ends at 5.
    SQLLastID = last;

    last = 0;
    for (int n = 0; packet.HasParameter(QStringLiteral("PARAM") + QString::number(n)); ++n) {
        const QString p = QStringLiteral("PARAM") + QString::number(n);
        const auto text = [&packet, &p](const char *name) {
            return packet.GetString(p + QLatin1String(name));
        };
        TCancelOnError cancel(parameters);
        // The parameters are numbered by the same step back.
        ParameterLastID = packet.GetDouble(p) - 1;
        parameters.Append();
        parameters.FieldByName(u"Parameter_Name").SetAsString(text("NAME"));
        parameters.Post();
        last = qMax(last, ParameterLastID);
        parameters.Edit();
        parameters.FieldByName(u"Parameter_Type")
            .SetAsInteger(static_cast<int>(packet.GetDouble(p + QStringLiteral("TYPE"))) - 1);
        parameters.FieldByName(u"SQL_ID").SetAsFloat(packet.GetDouble(p + QStringLiteral("SQL_ID")));
        parameters.FieldByName(u"Parameter_Caption").SetAsString(text("CAPTION"));
        parameters.FieldByName(u"Parameter_Name").SetAsString(text("NAME"));
        parameters.FieldByName(u"Field_Format").SetAsString(text("FORMAT"));
        parameters.FieldByName(u"Default_Value").SetAsString(text("DEFAULT"));
        // The name goes first, since ids are assigned by each database. A file with no name in it
        // has its table found by id.
        parameters.FieldByName(u"Directory")
            .SetAsString(packet.HasParameter(p + QStringLiteral("TABLE"))
                             ? text("TABLE")
                             : GetTableName(packet.GetDouble(p + QStringLiteral("TABLE_ID"))));
        parameters.FieldByName(u"Directory_List_Fields").SetAsString(text("TABLE_LIST_FIELDS"));
        parameters.FieldByName(u"SQL_Key_Field").SetAsString(text("SQL_KEY"));
        parameters.FieldByName(u"SQL_Display_Fields").SetAsString(text("SQL_DISPLAY"));
        parameters.FieldByName(u"Dont_Ask_From_Browser_Bool")
            .SetAsInteger(packet.GetInteger(p + QStringLiteral("DONT_ASK_FROM_BROWSER_BOOL")));
        parameters.Post();
    }
    ParameterLastID = last;

    const QByteArray body = packet.GetBlob(QStringLiteral("TEMPLATE_BODY"));

    QByteArray text;
    TPacker row(&text);
    row.AutoUpdate = false;
    // This first request carries the id and category alone, to get a key for a new template. The
    // name and the other columns follow with SaveHeaderRow.
    row.AddDouble(QStringLiteral("QB_Template_Id"), templateId);
    row.AddString(QStringLiteral("Template_Category_ID"), categoryText);
    double key = 0;
    if (!SendRow(QStringLiteral("QB_TEMPLATES"), row, &key))
        return false;
    bool granted = true;
    if (!exists) {
        templateId = key;
        granted = SaveTemplateRoles(templateId);
    }

    TdxMemData &t = *mdTemplate;
    t.Open();
    {
        TCancelOnError cancel(t);
        EditOnlyRow(t);
        t.FieldByName(u"TemplateID").SetAsFloat(templateId);
        t.FieldByName(u"TemplateName").SetAsString(packet.GetString(QStringLiteral("TEMPLATE_NAME")));
        t.FieldByName(u"LiveTime").SetAsInteger(packet.GetInteger(QStringLiteral("LIVE_TIME")));
        t.FieldByName(u"Portrait").SetAsBoolean(false);
        t.FieldByName(u"ExportFormat").SetAsInteger(exportFormat);
        t.FieldByName(u"RunOnceForGroup").SetAsInteger(0);
        t.Post();
    }
    // The file's version decides the form of the save: "2" stores the queries and parameters as
    // rows, another one keeps them in the template file.
    TemplateVersion = packet.GetString(QStringLiteral("TEMPLATE_VERSION"));
    TemplateDescription = packet.GetString(QStringLiteral("TEMPLATE_DESCRIPTION"));
    TemplateCategoryID = packet.GetInteger(QStringLiteral("TEMPLATE_CATEGORY_ID"));
    // The file's category is used when it has one; a zero gives way to the caller's.
    if (TemplateCategoryID == 0 && !categoryText.isEmpty())
        TemplateCategoryID = categoryText.toInt();
    // Replaces the one layout the file carries. The other two streams keep what loading gave them.
    LayoutStream(layout) = body;

    TemplateFileName = base;
    // SaveTemplate needs all three layout files, not just the one in use, so the missing ones are
    // written from the streams.
    const std::pair<const char *, const QByteArray *> files[] = {
        {".fr3", &FFRTemplateStream}, {".xls", &FXLSTemplateStream}, {".jrxml", &FPlaintextTemplateStream}};
    for (const auto &[suffix, stream] : files)
        if (!QFile::exists(base + QLatin1String(suffix)))
            WriteWholeFile(base + QLatin1String(suffix), *stream);

    const bool saved = SaveTemplate(templateId);
    TClientStoreQubrix *qubrix = TClientStoreQubrix::Instance();
    const bool uploaded = qubrix && qubrix->SetTemplateBody(templateId, base);
    // True only when the save, the upload and the role of a new template all succeeded. On false,
    // parts of the template may already be stored.
    return saved && uploaded && granted;
}

} // namespace vorn
