/*
 * Offers, fills and runs the print layouts of a table, for an open record form or for the rows
 * selected in a list window. ShowTableReports reads the layouts and their conditions, drops those
 * that FilterTableReports rejects, and prints the single one left or shows a popup.
 * PrintTableReport then hands a layout to the template reports or writes its body to a file for
 * PrintFormReport, which fills data sets named as layouts expect and runs the engine for the
 * file's type. Throughout, a null form means the minder's own record, and a given form means the
 * list's selection. InstallFormPrinting connects these functions to the rest of the program.
 */
#include "FormPrinting.h"

#include "ChangesTracer.h"
#include "ClientStoreDynoforms.h"
#include "DBDescription.h"
#include "DataFolder.h"
#include "DataFormEngine.h"
#include "DateTime.h"
#include "DescriptionDataSets.h"
#include "FlexCelReport.h"
#include "LangResourceContainer.h"
#include "Log.h"
#include "MemData.h"
#include "Menus.h"
#include "Minder.h"
#include "OpenDocument.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "ReportFunctions.h"
#include "SowerReaper.h"
#include "StringUtils.h"
#include "UiPort.h"
#include "WallClock.h"
#include "WindowSelection.h"
#include "frxReport.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QWidget>

#include <optional>

namespace vorn {
namespace {

// Text that reads as a number in neither way gives nothing, which is not the same as zero. Where
// the comma is the decimal sign, "1,5" is read by the first try and "1.5" by the second.
std::optional<double> NumberOf(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString: {
        // A text compared with a number: as the person would write it, else
        // as a program would.
        const QString text = value.toString().trimmed();
        bool ok = false;
        double number = QLocale().toDouble(text, &ok);
        if (!ok)
            number = QLocale::c().toDouble(text, &ok);
        return ok ? std::optional<double>(number) : std::nullopt;
    }
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    default: {
        bool ok = false;
        const double number = value.toDouble(&ok);
        return ok ? std::optional<double>(number) : std::nullopt;
    }
    }
}

// Below zero, zero or above zero; nothing when the two cannot be compared.
std::optional<int> Compare(const QVariant &left, const QVariant &right)
{
    // Two texts are compared as texts even when both look like numbers, so "10" comes before "9".
    // One text against a number goes through NumberOf instead.
    if (left.typeId() == QMetaType::QString && right.typeId() == QMetaType::QString) {
        const int order = QString::compare(left.toString(), right.toString(), Qt::CaseSensitive);
        return order < 0 ? -1 : order > 0 ? 1 : 0;
    }
    const std::optional<double> a = NumberOf(left), b = NumberOf(right);
    if (!a || !b)
        return std::nullopt;
    return *a < *b ? -1 : *a > *b ? 1 : 0;
}

// The comparison's result from the order of the two values: none when they
// cannot be compared, or, with a null, when they are not both null (a null is
// neither greater nor less than anything).
bool Apply(int comparison, std::optional<int> order, bool withNull)
{
    // Operators 3, 4 and 6 are negations, so with a null on one side they hold while 1, 2 and 5
    // fail. With two nulls the order is 0, and 3, 4 and 5 hold.
    const bool equal = order && *order == 0;
    const bool less = !withNull && order && *order < 0;
    const bool greater = !withNull && order && *order > 0;
    // Without this early exit the negated operators would turn "cannot be compared" into true:
    // "abc" against 5 would pass as unequal.
    if (!order && !withNull)
        return false;
    switch (comparison) {
    case 1:
        return greater;
    case 2:
        return less;
    case 3:
        return !less;
    case 4:
        return !greater;
    case 5:
        return equal;
    case 6:
        return !equal;
    default:
        return false;
    }
}

// Needs nothing but "less than" from the type. Holds also uses it with 0 as the second value, to
// reduce the result of a text comparison to -1, 0 or 1.
template <class T> int Order(const T &a, const T &b)
{
    return a < b ? -1 : b < a ? 1 : 0;
}

QString ShortestText(double number)
{
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

// Changes a to z alone and leaves other letters as they are, so the result doesn't depend on the
// locale.
QString UpperLatin(QString text)
{
    for (QChar &c : text)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    return text;
}

// The value of a system setting, from the cached book when the central data
// module has it, else from the server; null when there is no such row.
QVariant SystemSetting(TComponent &dataModule, const QString &name)
{
    // A missing row gives a null variant, while a row with an empty value gives a variant holding
    // an empty string. ArchiveModeOf treats the two differently, so they must stay apart.
    const auto find = [&](const TdxMemData &settings) -> QVariant {
        const TField *key = settings.FindField(u"SYSTEM_SETTING");
        const TField *value = settings.FindField(u"SYSTEM_SETTING_VALUE");
        if (!key || !value)
            return {};
        for (int row = 0; row < settings.RecordCount(); ++row)
            if (QString::compare(settings.RowText(row, *key), name, Qt::CaseInsensitive) == 0)
                return settings.RowIsNull(row, *value) ? QString() : settings.RowText(row, *value);
        return {};
    };
    // A cached book has the last word: a name it lacks comes back as null without a request to the
    // server.
    if (auto *cached = dataModule.FindComponent<TdxMemData>(QStringLiteral("mddirSYSTEM_SETTINGS")))
        return find(*cached);
    TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
    if (!store)
        return {};
    QByteArray text;
    TPacker request(&text);
    request.AutoUpdate = false;
    // The request names just the table and no setting, so the match by name is made here, by the
    // same lookup as for the cached book.
    request.AddDouble(QStringLiteral("Search_In_Table_ID"),
                      GetTableIDByName(QStringLiteral("SYSTEM_SETTINGS")));
    TdxMemData settings;
    // A failed request has been logged by the store; the setting then counts
    // as missing.
    store->GetTableData(request, settings);
    return find(settings);
}

} // namespace

// Turns a condition's stored text into a value by the type of the field it is compared with. Apart
// from types 1 and 2, which keep the text, unreadable input becomes 0 rather than null, so the
// condition still takes part in the comparison.
QVariant ConvertConditionValue(const QString &text, int dataType)
{
    const QLocale locale;
    // Either separator is accepted: with a comma locale both "12.5" and "12,5" become "12,5"
    // before the locale reads them.
    const auto decimal = [&] {
        QString value = text;
        const QString point = locale.decimalPoint();
        value.replace(u'.', point);
        value.replace(u',', point);
        return value;
    };
    bool ok = false;
    switch (dataType) {
    case 1:
    case 2:
        return text;
    case 3:
    case 4: {
        // A layout offered for what is in force on the day of the print
        // compares with the program's own day, as every default does.
        if (text.trimmed().compare(u"SYSDATE", Qt::CaseInsensitive) == 0)
            return dataType == 3 ? QDateToDateTime(ProgramToday()) : NowDays();
        // The parts are cut by position, so "05.03.2024" gives day 5, month 3 and year 2024. A
        // text of this shape that is no real day, such as "31.02.2024", gives 0 and is not tried
        // as a number of days.
        if (text.size() == 10 && text.contains(u'.')) {
            bool dayOk = false, monthOk = false, yearOk = false;
            const int day = text.mid(0, 2).toInt(&dayOk);
            const int month = text.mid(3, 2).toInt(&monthOk);
            const int year = text.mid(6, 4).toInt(&yearOk);
            if (dayOk && monthOk && yearOk && QDate(year, month, day).isValid())
                return EncodeDateTime(year, month, day);
            return 0;
        }
        // Other text is read as a day number in the locale's notation, without the separator
        // replacement used for types 5 and 6.
        const double days = locale.toDouble(text, &ok);
        return ok ? QVariant(days) : QVariant(0);
    }
    case 5:
    case 6: {
        const double number = locale.toDouble(decimal(), &ok);
        return ok ? QVariant(number) : QVariant(0);
    }
    // Any nonzero whole number becomes true, which NumberOf later turns into 1: a condition
    // written as "2" compares as 1.
    case 7: {
        const int number = locale.toInt(decimal(), &ok);
        return ok ? QVariant(number != 0) : QVariant(0);
    }
    default:
        return 0;
    }
}

// Two nulls count as equal and are passed on with order 0. A single null is passed on without an
// order, which leaves the outcome to Apply's rules for nulls.
bool ConditionHolds(int comparison, const QVariant &left, const QVariant &right)
{
    if (left.isNull() || right.isNull())
        return Apply(comparison, left.isNull() && right.isNull() ? 0 : std::optional<int>(), true);
    return Apply(comparison, Compare(left, right), false);
}

namespace {

// A condition row made ready for the records: its field among theirs (null
// when they lack it), its comparison and its converted value.
struct TPreparedCondition {
    // The layout this condition belongs to; FilterTableReports matches it against the layout's own
    // id.
    double ReportId = 0;
    // Borrowed from the records, which must therefore outlive the condition and keep their fields
    // meanwhile.
    const TField *Field = nullptr;
    int Comparison = 0;
    // The value typed once for every record: a text, or a number when it
    // reads as one.
    bool RightIsText = false;
    // Filled for values of every type, but compared only when RightIsText is set.
    QString RightText;
    // Empty when a text value doesn't read as a number; a comparison with a number then fails for
    // every operator.
    std::optional<double> RightNumber;
};

// Returns nothing when the conditions lack a needed column or the row is out of range, and such a
// row puts no limit on its layout. A field the records don't have is another matter: the condition
// is returned with a null Field, and Holds rejects it for every record.
std::optional<TPreparedCondition> Prepare(const TdxMemData &conditions, int row, const TdxMemData &records)
{
    const TField *reportId = conditions.FindField(u"Table_Report_ID");
    const TField *fieldId = conditions.FindField(u"Table_Field_ID");
    const TField *comparison = conditions.FindField(u"Comparison_Operator_ID");
    const TField *value = conditions.FindField(u"Value");
    if (!reportId || !fieldId || !comparison || !value || row < 0 || row >= conditions.RecordCount())
        return std::nullopt;
    TPreparedCondition condition;
    condition.ReportId = conditions.RowFloat(row, *reportId);
    const double id = conditions.RowFloat(row, *fieldId);
    const QString name = GetFieldNameByID(id);
    condition.Field = name.isEmpty() ? nullptr : records.FindField(name);
    condition.Comparison = int(conditions.RowFloat(row, *comparison));
    // The type comes from the description of the field, not from the column of the records, so one
    // stored text converts the same way whichever data set is tested. A null value is converted as
    // an empty text: "" for types 1 and 2, otherwise 0.
    const QVariant right =
        ConvertConditionValue(conditions.RowIsNull(row, *value) ? QString() : conditions.RowText(row, *value),
                              GetFieldDataType(id));
    condition.RightIsText = right.typeId() == QMetaType::QString;
    condition.RightText = right.toString();
    condition.RightNumber = NumberOf(right);
    return condition;
}

// Tests one record against one prepared condition. The kind of the record's column decides how the
// left side is read, and the prepared value is used as text or as a number to match.
bool Holds(const TPreparedCondition &condition, const TdxMemData &records, int recordRow)
{
    // Fails for every operator, even "not equal", because there is no value to test.
    if (!condition.Field)
        return false;
    const TField &field = *condition.Field;
    // The prepared value is never null, so a null in the record is the one-sided case: operators
    // 3, 4 and 6 hold, the others don't.
    if (records.RowIsNull(recordRow, field))
        return Apply(condition.Comparison, std::nullopt, true);
    if (field.IsText() || field.IsBlob()) {
        const QString left = records.RowText(recordRow, field);
        if (condition.RightIsText)
            return Apply(condition.Comparison, Order(QString::compare(left, condition.RightText), 0), false);
        // A text column against a typed value is compared as numbers: "10" against 9 is greater
        // here, though as texts it would be less. A text that is no number fails the condition.
        const std::optional<double> number = NumberOf(left);
        return Apply(condition.Comparison,
                     number && condition.RightNumber
                         ? std::optional<int>(Order(*number, *condition.RightNumber))
                         : std::nullopt,
                     false);
    }
    // A column that yields no number for this row is treated as a null, not as a value that cannot
    // be compared, so 3, 4 and 6 hold for it.
    const std::optional<double> left = records.RowNumber(recordRow, field);
    if (!left)
        return Apply(condition.Comparison, std::nullopt, true);
    return Apply(condition.Comparison,
                 condition.RightNumber ? std::optional<int>(Order(*left, *condition.RightNumber))
                                       : std::nullopt,
                 false);
}

} // namespace

// The test for a single condition and a single record. It prepares the condition on each call,
// whereas FilterTableReports prepares each row once and reuses it for all the records.
bool CheckTableReportCondition(const TdxMemData &conditions, int conditionRow, const TdxMemData &records,
                               int recordRow)
{
    if (recordRow < 0 || recordRow >= records.RecordCount())
        return false;
    const std::optional<TPreparedCondition> condition = Prepare(conditions, conditionRow, records);
    return condition && Holds(*condition, records, recordRow);
}

// Keeps a layout when every one of its conditions holds for every record. One failing record
// removes it, while a layout without conditions stays, and with no records at all nothing is
// removed.
void FilterTableReports(TdxMemData &layouts, const TdxMemData &conditions, const TdxMemData &records)
{
    const TField *layoutId = layouts.FindField(u"Table_Report_ID");
    if (!layoutId)
        return;
    // Must be complete before the layouts take pointers into it below, since a later push_back
    // could move its elements.
    std::vector<TPreparedCondition> prepared;
    for (int row = 0; row < conditions.RecordCount(); ++row)
        if (std::optional<TPreparedCondition> condition = Prepare(conditions, row, records))
            prepared.push_back(std::move(*condition));
    // Each layout's conditions in the order of their rows.
    struct TLayout {
        std::vector<const TPreparedCondition *> Conditions;
        bool Holds = true;
    };
    // Indexed by the row number of the layout, which stays true because no row is deleted until
    // all the records have been tested.
    std::vector<TLayout> candidates(size_t(layouts.RecordCount()));
    for (int row = 0; row < layouts.RecordCount(); ++row) {
        const double id = layouts.RowFloat(row, *layoutId);
        for (const TPreparedCondition &condition : prepared)
            if (condition.ReportId == id)
                candidates[size_t(row)].Conditions.push_back(&condition);
    }
    for (int record = 0; record < records.RecordCount(); ++record)
        for (TLayout &layout : candidates) {
            // A layout that has failed once is out, so the remaining records need not be tested
            // against it.
            if (!layout.Holds)
                continue;
            for (const TPreparedCondition *condition : layout.Conditions)
                if (!Holds(*condition, records, record)) {
                    layout.Holds = false;
                    break;
                }
        }
    // Runs from the last row up so that a deletion shifts only rows already handled. Going down,
    // deleting row 1 would move row 2 into its place, and the row numbers would no longer match
    // the candidates.
    for (int row = layouts.RecordCount() - 1; row >= 0; --row)
        if (!candidates[size_t(row)].Holds) {
            layouts.SetCurrentRow(row);
            layouts.Delete();
        }
}

// Fills the keys of the records to print and the table they belong to. False means that the window
// has no hook data or no grid to take them from. True can still come with an empty list, so
// callers have to allow for no keys.
bool CollectReportKeys(TMinder &minder, TComponent *form, QStringList &keys, double &tableId)
{
    keys.clear();
    if (!form) {
        tableId = minder.TableID();
        // Without a window there is one record, the minder's own, and its key may differ from the
        // one in the database only by how it is written.
        keys << ShortestText(minder.RecordKey());
        return true;
    }
    auto *hook = form->FindComponent<THookData>(HookDataName);
    if (!hook) {
        UiPort().Beep();
        return false;
    }
    // A link search shows the window's own rows under another table's
    // search: the keys are of the window's table.
    tableId = hook->WindowTableID();
    // Asked for with the window's table rather than the minder's, so that the rows and the key
    // column looked up next belong together.
    const TWindowSelection list = WindowSelectionOf(*form, tableId);
    if (!list.Grid)
        return false;
    const QString keyField = GetPrimaryKeyField(tableId);
    // A tree list's record is its focused one, as for the window's other
    // commands.
    const TField *key = list.DataSet && !keyField.isEmpty() ? list.DataSet->FindField(keyField) : nullptr;
    // A list without a data set or key column counts as a selection of nothing: PrintFormReport's
    // loop then runs zero times, and ShowTableReports says that no records are chosen.
    if (!key)
        return true;
    // Marked rows take precedence; the current row stands in only when none is marked and the data
    // set has a valid current row.
    std::vector<int> rows = list.Selected;
    if (rows.empty() && !list.DataSet->IsEmpty() && list.DataSet->CurrentRow() >= 0)
        rows.push_back(list.DataSet->CurrentRow());
    for (int row : rows)
        keys << (list.DataSet->RowIsNull(row, *key) ? QString() : list.DataSet->RowText(row, *key));
    return true;
}

// A missing setting acts as ASK. The comparison ignores the case of Latin letters, so "Save" gives
// 1, and an empty or unknown text gives 0.
int ArchiveModeOf(const QVariant &setting)
{
    if (setting.isNull())
        return 2;
    const QString value = UpperLatin(setting.toString());
    if (value == QLatin1String("SAVE"))
        return 1;
    if (value == QLatin1String("ASK"))
        return 2;
    // As the templates list runs its templates: without archiving.
    return 0;
}

void RunTemplateReport(TMinder &minder, TComponent *form, double templateId)
{
    QStringList keys;
    double tableId = 0;
    // The keys are collected first, so a window without a usable grid ends the call before the
    // setting is looked up. The data module is checked here because the next statement
    // dereferences it.
    if (!CollectReportKeys(minder, form, keys, tableId) || !minder.ModuleParts().DataModule)
        return;
    const int archiveMode =
        ArchiveModeOf(SystemSetting(*minder.ModuleParts().DataModule, QStringLiteral("SAVE_REPORT_TO_ARCHIVE")));
    GenerateReport(&keys, archiveMode, QString(), QString(), tableId, templateId);
}

namespace {

const QString PrintSource = QStringLiteral("TMinder::PrintFormReport");
// ShowTableReports finds the popup of the previous press by this name, so a window keeps at most
// one.
const QString ReportsPopupName = QStringLiteral("TmpShowReportListPopup");

// A search for the rows whose field holds the number exactly.
void AddKeySearch(TPacker &packet, const QString &field, double value)
{
    // The parameters are named after the field, so a second call for the same field replaces its
    // search and a call for another field adds to it. For "Table_ID" the value goes into
    // "Table_ID_Search_Value".
    packet.AddInteger(field + QStringLiteral("_Search_Type"), 0);
    packet.AddInteger(field + QStringLiteral("_Search_Data_Type"), 6);
    packet.AddDouble(field + QStringLiteral("_Search_Value"), value);
}

// A failed search has been logged by the store and leaves the rows empty.
void ReadRows(TPacker &packet, TdxMemData &rows)
{
    if (TClientStoreDynoforms *store = TClientStoreDynoforms::Instance())
        store->GetTableData(packet, rows);
}

// An in-memory data set and the report's data set over it, both owned by
// the module: "md" + name and "ds" + name, as layouts refer to them.
TdxMemData &AddReportDataSet(TComponent &dataModule, const QString &name)
{
    // The rows are returned still without fields, for the caller to fill. The reference stays good
    // as long as the module, which frees both objects.
    auto *rows = new TdxMemData(&dataModule);
    rows->SetName(QStringLiteral("md") + name);
    auto *report = new TfrxDBDataset(&dataModule);
    report->SetName(QStringLiteral("ds") + name);
    report->SetDataSet(rows);
    return *rows;
}

// The form a minder's own components (sub-table data sets, panels) belong to.
TComponent *OwnForm(TMinder &minder)
{
    // The owner comes first and the form is the fallback; the result is null when the minder has
    // neither.
    return minder.Owner() ? minder.Owner() : minder.Form;
}

// One row: the values the minder's form shows now (saved or not), its manual
// parameters and its record key.
void FillFormRow(TMinder &minder, TdxMemData &rows)
{
    const double tableId = minder.TableID();
    // The fields have to exist before the data set is opened and the row appended, as the values
    // that follow are stored into that row by field.
    CreateTableDataSetFields(rows, false, false, tableId);
    rows.Open();
    rows.Append();
    // The data set is the target here and the packet is null; PrintWorkbook makes the same call
    // the other way round.
    minder.SowerReaper()->Reap(minder.Form, nullptr, QString(), false, &rows, tableId);
    minder.PutContextValues(nullptr, &rows, QString());
    // Set after the form's values and the parameters so that the record key is what remains in the
    // key column.
    if (TField *key = rows.FindField(GetPrimaryKeyField(tableId)))
        key->SetValue(minder.RecordKey());
    rows.Post();
}

bool HasRecordForm(const TMinder &minder)
{
    // FillFormRow and PrintWorkbook use the reaper without a check of their own, so their callers
    // must ask this first.
    return minder.SowerReaper() && minder.Form;
}

// The first of name, name1, name2 ... that the owner does not use yet.
QString FreeComponentName(const TComponent &owner, const QString &name)
{
    // The search ends because an owner has a finite number of components. Two sub-tables over a
    // table ORDERS get the names ORDERS and ORDERS1.
    if (!owner.FindComponent(name))
        return name;
    for (int n = 1;; ++n)
        if (!owner.FindComponent(name + QString::number(n)))
            return name + QString::number(n);
}

// The rows of the description's references whose sub-table the parent form
// of the table shows, as (reference id, foreign table, foreign field).
struct TShownSubTable {
    // Part of the name under which the open form keeps the sub-table's rows; PrintWorkbook looks
    // them up by it.
    double ReferenceId = 0;
    double ForeignTableId = 0;
    // The field of the sub-table that holds the parent's key; CreateTableReportDataSets searches
    // by it.
    double ForeignFieldId = 0;
};
std::vector<TShownSubTable> ShownSubTables(const TMinder &minder, double tableId)
{
    std::vector<TShownSubTable> list;
    // Missing references, or references without one of the needed columns, give an empty list, and
    // the report is then printed without sub-tables.
    const TdxMemData *references = minder.ModuleParts().ReferencesDataSet;
    if (!references)
        return list;
    const TField *master = references->FindField(u"Master_Table_ID");
    const TField *type = references->FindField(u"Reference_Type_ID");
    const TField *shown = references->FindField(u"Show_In_Parent_Form_Bool");
    const TField *id = references->FindField(u"Table_Reference_ID");
    const TField *foreign = references->FindField(u"Foreign_Table_ID");
    const TField *foreignField = references->FindField(u"Foreign_Field_ID");
    if (!master || !type || !shown || !id || !foreign || !foreignField)
        return list;
    // Three things must agree: the table is the master, the reference is of type 1, and it is
    // marked as shown in the parent form.
    for (int row = 0; row < references->RecordCount(); ++row)
        if (references->RowFloat(row, *master) == tableId && references->RowFloat(row, *type) == 1
            && references->RowFloat(row, *shown) != 0)
            list.push_back({references->RowFloat(row, *id), references->RowFloat(row, *foreign),
                            references->RowFloat(row, *foreignField)});
    return list;
}

// Runs a prepared layout: 0 print, 1 preview, 2 design; other modes nothing.
void RunReportMode(TfrxReport &report, int mode)
{
    switch (mode) {
    case 0:
        report.PrepareReport();
        report.Print();
        break;
    case 1:
        report.PrepareReport();
        report.ShowPreparedReport();
        break;
    // The designer gets the report unprepared, as there are no pages to show before the layout has
    // been edited.
    case 2:
        report.DesignReport();
        break;
    default:
        break;
    }
}

// A report over the module's data sets, its layout read from the file (a
// missing file leaves it empty) and the layout functions of data forms.
void LoadReport(TfrxReport &report, const QString &layoutFile)
{
    // Callers add the data sets to the module before this and run the report after it, so the
    // functions are in place by the time the layout is prepared.
    report.LoadFromFile(layoutFile);
    RegisterReportFunctions(report);
    report.OnUserFunction = ReportUserFunction;
}

// Fills a workbook template from the open form. It asks for the output name, gathers the form's
// row and the sub-tables' rows under one temporary owner, and lets the engine write the result.
// Errors other than a busy file go to the caller.
void PrintWorkbook(TMinder &minder, const QString &layoutFile)
{
    if (!HasRecordForm(minder)) {
        // A list window offers printer layouts only; a workbook is filled
        // from an open record form.
        WriteLog(PrintSource, QStringLiteral("a workbook layout without a record form: ") + layoutFile,
                 llWarning);
        return;
    }
    TFileDialog save;
    save.Kind = TFileDialogKind::Save;
    save.Caption = QStringLiteral("Укажите имя файла для выгрузки");
    save.Filter = QStringLiteral("Отчет (*.xlsx)");
    save.DefaultSuffix = QStringLiteral("xlsx");
    // A cancelled dialog gives an empty name. Otherwise the name is made to end in .xlsx:
    // "report.xls" becomes "report.xlsx" by one added letter, and "report" or "report.v2" gets the
    // whole suffix.
    QString output = UiPort().FileDialog(save).value(0);
    if (output.isEmpty())
        return;
    // The engine writes workbooks of the newer format.
    if (!output.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        output = QFileInfo(output).suffix().compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0
                     ? output + u'x'
                     : output + QStringLiteral(".xlsx");
    // Shared by the check before the work and the failure after it, since a file can become busy
    // while the engine is running.
    const auto busy = [&] {
        UiPort().MessageBox(GetLangTextFmt(QStringLiteral("file_is_busy_cant_upload"), 0, {output}),
                            GetLangText(QStringLiteral("attention"), 0), MB_OK | MB_ICONINFORMATION);
    };
    // The old workbook stays until the new one is complete: the engine
    // writes beside it and renames over it.
    const QFileInfo target(output);
    // A name not yet in use passes. A folder of that name or a file that can't be written stops
    // the work before any data is gathered.
    if (target.exists() && (!target.isFile() || !target.isWritable())) {
        busy();
        return;
    }

    // Owns every data set made below and is declared before the engine, which keeps a pointer to
    // it, so it is destroyed after the engine.
    TComponent holder;
    holder.SetName(QStringLiteral("frmReportFormForDynamicWork"));
    const double tableId = minder.TableID();
    const QString keyField = GetPrimaryKeyField(tableId);
    auto *form = new TdxMemData(&holder);
    form->SetName(QStringLiteral("FORM"));
    {
        QByteArray text;
        TPacker request(&text);
        request.AutoUpdate = false;
        request.AddDouble(QStringLiteral("Search_In_Table_ID"), tableId);
        // Key 0 serves to get the columns, not a record. If the request fails, the data set stays
        // without fields, and the field count check below then leaves it without a row.
        AddKeySearch(request, keyField, 0);
        ReadRows(request, *form);
        // The structure only: the one row is the form's.
        if (form->Active())
            form->EmptyTable();
    }
    {
        QByteArray text;
        TPacker values(&text);
        // Collects into the packet this time, with no data set given; PacketToRecord then carries
        // the values over into the columns received from the server.
        minder.SowerReaper()->Reap(minder.Form, &values, QString(), false, nullptr, tableId);
        // The row in the workbook has key 0 whatever the record's own key is, matching the key it
        // is stored under.
        values.AddDouble(keyField, 0);
        if (form->FieldCount() > 0) {
            form->Open();
            PacketToRecord(*form, keyField, values);
        }
    }
    TComponent *ownForm = OwnForm(minder);
    for (const TShownSubTable &sub : ShownSubTables(minder, tableId)) {
        // The sub-table rows are taken from the form's own data sets, not from the server:
        // reference 12 is looked for as DynamicMD12. A sub-table without such a data set is left
        // out.
        auto *rows = ownForm ? ownForm->FindComponent<TdxMemData>(QStringLiteral("DynamicMD")
                                                                  + FormatFloatGeneral(sub.ReferenceId))
                             : nullptr;
        const QString name = GetTableNameByID(sub.ForeignTableId).toUpper();
        if (!rows || name.isEmpty())
            continue;
        // A copy, so that the engine works on rows of its own and the form's data set keeps its
        // name and owner. The fields must be created before opening, and the set opened before
        // loading.
        auto *copy = new TdxMemData(&holder);
        copy->SetName(FreeComponentName(holder, name));
        copy->CreateFieldsFromDataSet(*rows);
        copy->Open();
        copy->LoadFromDataSet(*rows);
    }

    // Declared before the engine, which holds its address, so that it is destroyed later.
    TXLSAdapter adapter;
    TFlexCelReport engine;
    engine.Adapter = &adapter;
    engine.DataModule = &holder;
    engine.Template = layoutFile;
    engine.DeleteEmptyRows = false;
    engine.DateTimeFormat = QStringLiteral("mm/dd/yyyy hh:mm");
    try {
        engine.Run(output);
    } catch (const std::exception &) {
        // Whatever stopped the engine, the chosen workbook is as it was; one
        // another program holds is named to the person.
        if (QFileInfo(output).exists() && !QFileInfo(output).isWritable()) {
            busy();
            return;
        }
        // Goes on to PrintFormReport, which logs the error and shows it.
        throw;
    }
    OpenDocument(output);
}

// A fresh file for a printer layout in the private folder, named by the
// time (year, month, day, so that the names sort as the days do); never a
// file someone placed there.
QString WriteLayoutFile(const QByteArray &body)
{
    const QString folder = PrivateTempFolder();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    // The time is taken once and further tries add a number: 20240305140709123.fr3, then
    // 20240305140709123_1.fr3. NewOnly makes opening fail for an existing name, which leads to the
    // next try instead of overwriting.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = QDir(folder).filePath(
            stamp + (attempt ? QStringLiteral("_%1").arg(attempt) : QString()) + QStringLiteral(".fr3"));
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            continue;
        // A short write or a failed flush removes the partial file before throwing, so that no
        // truncated layout stays behind to be opened.
        if (file.write(body) != body.size() || !file.flush()) {
            file.remove();
            throw std::runtime_error("Не удается записать макет печати в " + name.toStdString());
        }
        return name;
    }
    throw std::runtime_error("Нет свободного имени для макета печати в " + folder.toStdString());
}

} // namespace

// Fills the data sets for one record of a list from the server: the record itself as CurrentForm,
// then each sub-table under its table's name. CreateReportDataSets does the same job for an open
// form from the values on screen.
void CreateTableReportDataSets(TMinder &minder, TComponent &dataModule, double recordKey, double tableId)
{
    QByteArray text;
    TPacker request(&text);
    request.AutoUpdate = false;
    request.AddDouble(QStringLiteral("Search_In_Table_ID"), tableId);
    AddKeySearch(request, GetPrimaryKeyField(tableId), recordKey);
    ReadRows(request, AddReportDataSet(dataModule, QStringLiteral("CurrentForm")));
    for (const TShownSubTable &sub : ShownSubTables(minder, tableId)) {
        const QString name = GetTableNameByID(sub.ForeignTableId);
        // A sub-table whose name is already taken is skipped, so of two references to one table
        // only the first supplies rows.
        if (name.isEmpty() || dataModule.FindComponent(QStringLiteral("md") + name))
            continue;
        // The earlier searches' parameters stay; those of the same names
        // are replaced.
        request.AddDouble(QStringLiteral("Search_In_Table_ID"), sub.ForeignTableId);
        // The value is the parent's key, searched for in the foreign field, so the rows found are
        // those that belong to this record.
        AddKeySearch(request, GetFieldNameByID(sub.ForeignFieldId), recordKey);
        ReadRows(request, AddReportDataSet(dataModule, name));
    }
}

// Builds the data sets for an open form from three sources: the form and its parents, the shared
// data sets of the environment, and the forms linked in panels. The module should start empty, as
// names such as mdCurrentForm are given without a check.
void CreateReportDataSets(TMinder &minder, TComponent &dataModule)
{
    // A minder without a record form still counts as a level.
    int level = 0;
    // The level grows on skipped minders too, because the increment belongs to the loop. If the
    // direct parent has no form, the next one up is still ParentForm2 followed by its table's
    // name.
    for (TMinder *each = &minder; each; each = each->Parent(), ++level) {
        if (!HasRecordForm(*each))
            continue;
        const QString name =
            level == 0 ? QStringLiteral("CurrentForm")
                       : QStringLiteral("ParentForm%1").arg(level) + GetTableNameByID(each->TableID());
        FillFormRow(*each, AddReportDataSet(dataModule, name));
    }

    for (const TEnvironmentElement &element : minder.Environment()) {
        // An element without a table or a data set has nothing that could be named or copied.
        if (element.TableID <= 0 || !element.DataSet)
            continue;
        TdxMemData &source = *element.DataSet;
        const QString tableName = GetTableNameByID(element.TableID);
        // The first data set of a table is copied whole; a later one of the same table finds this
        // copy and is merged into it.
        auto *target = dataModule.FindComponent<TdxMemData>(QStringLiteral("md") + tableName);
        if (!target) {
            target = &AddReportDataSet(dataModule, tableName);
            target->CreateFieldsFromDataSet(source);
            target->Open();
            target->LoadFromDataSet(source);
        } else {
            // Two shared data sets of one table: one set of rows, by key.
            const QString keyField = GetPrimaryKeyField(element.TableID);
            const TField *sourceKey = source.FindField(keyField);
            const TField *targetKey = target->FindField(keyField);
            for (int row = 0; row < source.RecordCount(); ++row) {
                const QString key =
                    sourceKey ? FormatFloatGeneral(source.RowFloat(row, *sourceKey)) : QString();
                // Rows appended during this loop are searched as well, so a key repeated within
                // the source is also taken once. Where the target has no key column nothing is
                // ever found, and every source row is appended.
                bool found = false;
                for (int have = 0; targetKey && !found && have < target->RecordCount(); ++have)
                    found = FormatFloatGeneral(target->RowFloat(have, *targetKey)) == key;
                if (found)
                    continue;
                target->Append();
                for (int i = 0; i < source.FieldCount(); ++i) {
                    const TField &field = source.Fields(i);
                    // The record id numbers the rows of its own data set, so it isn't carried over
                    // to another one.
                    if (&field == source.RecIdField())
                        continue;
                    // Columns are matched by name, and those the target lacks are dropped, so two
                    // data sets of one table may differ in their columns.
                    if (TField *into = target->FindField(field.FieldName()))
                        into->SetValue(source.RowValue(row, field));
                }
                target->Post();
            }
        }
        // Applies to a new copy and to a merged one alike, so that no data column stays hidden
        // whatever the fields were set to before.
        for (int i = 0; i < target->FieldCount(); ++i)
            if (&target->Fields(i) != target->RecIdField())
                target->Fields(i).SetVisible(true);
    }

    const QString panelPrefix = QStringLiteral("pnlDynamicLink");
    if (TComponent *form = OwnForm(minder))
        for (TComponent *panel : std::vector<TComponent *>(form->Components())) {
            // The part after the prefix, at most 50 characters, goes into the data set's name:
            // pnlDynamicLink7 gives mdDynamicLink7_To_ followed by the linked table's name.
            const QString name = panel->Name();
            if (!name.startsWith(panelPrefix, Qt::CaseInsensitive))
                continue;
            // A panel counts only when it holds a minder with a record form of its own; an empty
            // panel adds no data set.
            auto *linked = panel->FindComponent<TMinder>(MinderName);
            if (!linked || !HasRecordForm(*linked))
                continue;
            FillFormRow(*linked,
                        AddReportDataSet(dataModule, QStringLiteral("DynamicLink")
                                                         + name.mid(panelPrefix.size(), 50)
                                                         + QStringLiteral("_To_")
                                                         + GetTableNameByID(linked->TableID())));
        }
}

// Runs a layout file, or one the person picks when no name is given. With a form it makes one
// report for each selected record; without one it makes a single report of the open record. The
// mode applies to printer layouts and has no effect on workbooks.
void PrintFormReport(TMinder &minder, const QString &layoutFile, int mode, TComponent *form)
{
    if (!HasRecordForm(minder) && !form)
        return;
    QString layout = layoutFile;
    if (layout.isEmpty()) {
        TFileDialog open;
        open.Caption = QStringLiteral("Выберите шаблон");
        // A list window is offered printer layouts alone, since a workbook is filled from one open
        // record form.
        open.Filter =
            form ? QStringLiteral("Шаблон отчета на принтер(FR3) (*.fr3)")
                 : QStringLiteral("Шаблоны отчетов(XLS,FR3) (*.xls *.fr3);;Шаблон отчета в Excel(XLS) "
                                  "(*.xls);;Шаблон отчета на принтер(FR3) (*.fr3)");
        layout = UiPort().FileDialog(open).value(0);
        if (layout.isEmpty())
            return;
    }
    // Taken in upper case so that the comparisons ignore how the suffix is written. Files with
    // neither suffix are left alone without a message.
    const QString extension = QFileInfo(layout).suffix().toUpper();
    try {
        if (extension == QLatin1String("XLS")) {
            PrintWorkbook(minder, layout);
        } else if (extension == QLatin1String("FR3")) {
            if (form) {
                QStringList keys;
                double tableId = 0;
                if (!CollectReportKeys(minder, form, keys, tableId))
                    return;
                // One report per record, each finished before the next.
                for (const QString &key : keys) {
                    // Made anew for each record, so the fixed data set names are free again and no
                    // rows of the previous record remain.
                    TComponent environment;
                    environment.SetName(QStringLiteral("ReportEnvironment"));
                    CreateTableReportDataSets(minder, environment, key.toDouble(), tableId);
                    // The environment is passed as the owner because the layout designer takes the
                    // owner as the report's data module. Being declared later, the report is
                    // destroyed first and leaves its owner before that goes.
                    TfrxReport report(&environment);
                    LoadReport(report, layout);
                    RunReportMode(report, mode);
                }
            } else {
                TComponent environment;
                environment.SetName(QStringLiteral("ReportEnvironment"));
                CreateReportDataSets(minder, environment);
                TfrxReport report(&environment);
                LoadReport(report, layout);
                RunReportMode(report, mode);
            }
        }
    } catch (const std::exception &error) {
        // Reached from any step, workbook or printer layout. For a list it also ends the loop, so
        // the records after the failed one aren't printed.
        WriteLog(PrintSource, QString::fromUtf8(error.what()), llError);
        UiPort().MessageBox(QString::fromUtf8(error.what()), GetLangText(QStringLiteral("limitation"), 0),
                            MB_OK | MB_ICONERROR);
    }
}

void DesignFormReport(TMinder &minder)
{
    if (!HasRecordForm(minder))
        return;
    // The person designs a copy of the program's empty layout: it is theirs
    // to keep, and "Открыть из файла" prints it afterwards.
    QString layoutFile;
    try {
        // The empty layout is built into the program as a resource, which can't be edited in
        // place, so its bytes are written to a file first.
        QFile layout(QStringLiteral(":/reports/FRTEMPLATE"));
        if (!layout.open(QIODevice::ReadOnly))
            throw std::runtime_error("Нет макета по умолчанию");
        layoutFile = WriteLayoutFile(layout.readAll());
    } catch (const std::exception &error) {
        WriteLog(PrintSource, QString::fromUtf8(error.what()), llError);
        UiPort().MessageBox(QStringLiteral("Макет для редактора не создан: ") + QString::fromUtf8(error.what()),
                            GetLangText(QStringLiteral("limitation"), 0), MB_OK | MB_ICONERROR);
        return;
    }
    // Declared outside the try block and before the report, so it outlives the report during
    // unwinding as well.
    TComponent environment;
    environment.SetName(QStringLiteral("ReportEnvironment"));
    try {
        CreateReportDataSets(minder, environment);
        TfrxReport report(&environment);
        LoadReport(report, layoutFile);
        // Opens the designer without preparing the report; the open form's data sets are already
        // in the environment for it to list.
        report.DesignReport();
    } catch (const std::exception &error) {
        WriteLog(PrintSource, QString::fromUtf8(error.what()), llError);
        UiPort().MessageBox(QString::fromUtf8(error.what()), GetLangText(QStringLiteral("limitation"), 0),
                            MB_OK | MB_ICONERROR);
    }
}

// Runs one stored layout. A layout linked to a template goes to the template reports; any other
// has its body fetched, written to a file and previewed.
void PrintTableReport(TMinder &minder, TComponent *form, double layoutId)
{
    // An id of zero or less means that the description has no such table, so no request is sent.
    const double layoutsTable = GetTableIDByName(QStringLiteral("Tables_Reports"));
    if (layoutsTable <= 0) {
        UiPort().ShowMessage(QStringLiteral("Нет отчетов для данной таблицы."));
        return;
    }
    double templateId = 0;
    {
        QByteArray text;
        TPacker request(&text);
        request.AutoUpdate = false;
        request.AddDouble(QStringLiteral("Search_In_Table_ID"), layoutsTable);
        AddKeySearch(request, QStringLiteral("Table_Report_ID"), layoutId);
        TdxMemData layout;
        ReadRows(request, layout);
        // Stays 0 when the search failed, the layout wasn't found or the column doesn't exist, and
        // the stored body is used then.
        if (const TField *linked = layout.FindField(u"QB_Template_ID"); linked && layout.RecordCount() > 0)
            templateId = layout.RowFloat(0, *linked);
    }
    if (templateId > 0) {
        RunTemplateReport(minder, form, templateId);
        return;
    }
    TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
    if (!store)
        return;
    QByteArray text;
    TPacker request(&text);
    // The blob has a request form of its own, with table, key and field name instead of search
    // parameters. The answer comes back in the same packet, from which the body is read below.
    request.AddDouble(QStringLiteral("Table_ID"), layoutsTable);
    request.AddDouble(QStringLiteral("Key_Value"), layoutId);
    request.AddString(QStringLiteral("Blob_Field_Name"), QStringLiteral("Table_Report_Body"));
    if (!store->GetBlob(request))
        return;
    QString layoutFile;
    try {
        layoutFile = WriteLayoutFile(request.GetBlob(QStringLiteral("BLOB")));
    } catch (const std::exception &error) {
        WriteLog(PrintSource, QString::fromUtf8(error.what()), llError);
        UiPort().MessageBox(GetLangTextFmt(QStringLiteral("file_is_busy"), 0, {PrivateTempFolder()}),
                            GetLangText(QStringLiteral("limitation"), 0), MB_OK | MB_ICONERROR);
        return;
    }
    // Mode 1 is the preview. The form is passed on unchanged, so a list still gives one report per
    // selected record.
    PrintFormReport(minder, layoutFile, 1, form);
}

void TableReportItemClick(TMinder &minder, TComponent *item)
{
    if (!item)
        return;
    bool ok = false;
    // The id travels in the item's name behind the two letters "mi": "mi42" gives layout 42. A
    // name without a number there is ignored.
    const double layoutId = item->Name().mid(2).toDouble(&ok);
    if (!ok)
        return;
    TComponent *form = item->Owner();
    auto *print = form ? form->FindComponent(QStringLiteral("btnPrint")) : nullptr;
    // A Tag of 1 on the print button marks a list window. For a record form null is passed
    // instead, which selects the minder's own record.
    PrintTableReport(minder, print && print->Tag() == 1 ? form : nullptr, layoutId);
}

// Answers a press of the print button. It gathers the records to print, reads the table's layouts
// and conditions, filters them, and then prints or shows the choice. The sender must belong to the
// window, and its Tag tells a list window from a record form.
void ShowTableReports(TMinder &minder, TComponent *sender)
{
    TComponent *form = sender ? sender->Owner() : nullptr;
    if (!form)
        return;
    const bool listWindow = sender->Tag() == 1;
    auto *hook = form->FindComponent<THookData>(HookDataName);
    // The window's own table wins over the minder's, because a window may show another table than
    // the one its minder works with.
    double tableId = hook ? hook->WindowTableID() : minder.TableID();
    QString keyField = GetPrimaryKeyField(minder.TableID());
    TdxMemData records;
    if (listWindow) {
        QStringList keys;
        if (!CollectReportKeys(minder, form, keys, tableId))
            return;
        keyField = GetPrimaryKeyField(tableId);
        const TWindowSelection list = WindowSelectionOf(*form, tableId);
        if (list.DataSet) {
            TdxMemData &rows = *list.DataSet;
            // The chosen rows are copied so that the conditions are tested against them alone and
            // the window's data set keeps its current row.
            records.CreateFieldsFromDataSet(rows);
            records.Open();
            const TField *key = rows.FindField(keyField);
            for (int row = 0; key && row < rows.RecordCount(); ++row) {
                // Keys are compared as the same texts that CollectReportKeys produced, which is
                // why a null key is again written as an empty text.
                if (!keys.contains(rows.RowIsNull(row, *key) ? QString() : rows.RowText(row, *key)))
                    continue;
                records.Append();
                for (int i = 0; i < rows.FieldCount(); ++i)
                    if (&rows.Fields(i) != rows.RecIdField())
                        if (TField *into = records.FindField(rows.Fields(i).FieldName()))
                            into->SetValue(rows.RowValue(row, rows.Fields(i)));
                records.Post();
            }
        }
        if (records.RecordCount() == 0) {
            UiPort().ShowMessage(QStringLiteral("Не выбраны записи."));
            return;
        }
    }

    // A world whose description has no print layouts (or a form without a
    // table) has none to offer: the server is not asked about table 0.
    const double layoutsTable = GetTableIDByName(QStringLiteral("Tables_Reports"));
    if (layoutsTable <= 0 || tableId <= 0) {
        UiPort().ShowMessage(QStringLiteral("Нет отчетов для данной таблицы."));
        return;
    }
    QByteArray text;
    TPacker request(&text);
    request.AutoUpdate = false;
    TdxMemData layouts, conditions;
    request.AddDouble(QStringLiteral("Search_In_Table_ID"), layoutsTable);
    AddKeySearch(request, QStringLiteral("Table_ID"), tableId);
    ReadRows(request, layouts);
    // Without a described conditions table every layout applies.
    if (const double conditionsTable = GetTableIDByName(QStringLiteral("Tables_Reports_Conditions"));
        conditionsTable > 0 && layouts.RecordCount() > 0) {
        // Added to the layouts' request, whose search by table stays in place, so the conditions
        // that come back are those of the same layouts.
        request.AddDouble(QStringLiteral("Sub_Table_ID"), conditionsTable);
        ReadRows(request, conditions);
    }
    if (layouts.RecordCount() == 0) {
        UiPort().ShowMessage(QStringLiteral("Нет отчетов для данной таблицы."));
        return;
    }

    if (!listWindow) {
        QByteArray recordText;
        TPacker record(&recordText);
        record.AutoUpdate = false;
        record.AddDouble(QStringLiteral("Search_In_Table_ID"), minder.TableID());
        // As in PrintWorkbook, the search by key 0 is for the columns, and the row itself is built
        // from the form's values below.
        AddKeySearch(record, keyField, 0);
        ReadRows(record, records);
        // The search gives the structure; the one record is the form's.
        if (records.Active())
            records.EmptyTable();
        QByteArray valuesText;
        TPacker values(&valuesText);
        // An empty required field has been flashed and focused.
        if (!minder.Tracer()
            || !minder.Tracer()->PutChangesToPacket(values, minder.SowerReaper(), true,
                                                          cpmAll))
            return;
        // Here the row keeps the record's real key, so that a condition on the key field tests the
        // right value.
        values.AddDouble(keyField, minder.RecordKey());
        // Without columns there is no record to build. The records then stay empty, and
        // FilterTableReports keeps every layout.
        if (records.FieldCount() > 0) {
            if (!records.Active())
                records.Open();
            PacketToRecord(records, keyField, values);
        }
    }

    FilterTableReports(layouts, conditions, records);
    // These pointers lead into the minder's own list, so they are used within this call and not
    // kept by the menu items.
    std::vector<const TSystemTriggerForExecute *> triggers;
    for (const TSystemTriggerForExecute &trigger : minder.TriggersForExecute)
        if (trigger.Visible && trigger.Name.startsWith(QLatin1String("print_"), Qt::CaseInsensitive))
            triggers.push_back(&trigger);
    const TField *layoutId = layouts.FindField(u"Table_Report_ID");
    const TField *caption = layouts.FindField(u"Table_Report");
    if (layouts.RecordCount() == 0 && triggers.empty()) {
        // The "c" is the Latin letter, as the server's texts have it.
        UiPort().ShowMessage(QStringLiteral("Нет отчетов для данной таблицы c удовлетворяющими условиями."));
        return;
    }
    // A choice of one needs no menu. A visible print trigger is a second choice, so the popup is
    // shown when there is one.
    if (layouts.RecordCount() == 1 && triggers.empty() && layoutId) {
        PrintTableReport(minder, listWindow ? form : nullptr, layouts.RowFloat(0, *layoutId));
        return;
    }

    // The previous press's popup goes with its items, whose names the new
    // ones take.
    if (auto *previous = form->FindComponent<TPopupMenu>(ReportsPopupName)) {
        // The items are owned by the form, not by the popup, so they are deleted one by one before
        // it. Each deletion shortens the list, which makes item 0 the next one.
        while (previous->Items().Count() > 0)
            delete previous->Items().Items(0);
        delete previous;
    }
    auto *popup = new TPopupMenu(form);
    popup->SetName(ReportsPopupName);
    // The click handlers keep this pointer after the function has returned, so the minder must
    // live as long as the popup's items.
    TMinder *owner = &minder;
    for (int row = 0; layoutId && row < layouts.RecordCount(); ++row) {
        auto *item = new TMenuItem(form);
        // The name carries the layout's id to TableReportItemClick, and the form as owner tells it
        // which window was meant; both are needed for the click to work.
        item->SetName(QStringLiteral("mi") + FormatFloatGeneral(layouts.RowFloat(row, *layoutId)));
        item->SetCaption(caption ? layouts.RowText(row, *caption) : QString());
        item->OnClick = [owner](TComponent *clicked) { TableReportItemClick(*owner, clicked); };
        popup->Items().Add(item);
    }
    for (const TSystemTriggerForExecute *trigger : triggers) {
        auto *item = new TMenuItem(form);
        // A trigger goes through the minder's general button handler instead of the layout
        // printing, and its id is again carried in the name.
        item->SetName(QStringLiteral("btnUserButton") + trigger->IDText);
        item->SetCaption(trigger->Text);
        item->OnClick = [owner](TComponent *clicked) { owner->ButtonClick(clicked); };
        popup->Items().Add(item);
    }
    // The menu opens at the lower left corner of the focused control. Without a focused control
    // the point stays at 0, 0.
    QPoint at;
    if (QWidget *focus = QApplication::focusWidget())
        at = focus->mapToGlobal(QPoint(0, focus->height()));
    popup->Popup(at);
}

void InstallFormPrinting()
{
    // Has to run before the first print command, as the rest of the program reaches these
    // functions through the registered callbacks.
    TFormPrinting printing;
    printing.ShowTableReports = ShowTableReports;
    printing.PrintFormReport = PrintFormReport;
    printing.Designer = DesignFormReport;
    SetFormPrinting(std::move(printing));
}

} // namespace vorn
