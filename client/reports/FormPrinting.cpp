#include "FormPrinting.h"

#include "ClientStoreDynoforms.h"
#include "DBDescription.h"
#include "DataFormEngine.h"
#include "DateTime.h"
#include "MemData.h"
#include "Minder.h"
#include "Packer.h"
#include "UiPort.h"
#include "WindowSelection.h"

#include <QDate>
#include <QLocale>

#include <optional>

namespace vorn {
namespace {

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
    const bool equal = order && *order == 0;
    const bool less = !withNull && order && *order < 0;
    const bool greater = !withNull && order && *order > 0;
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

template <class T> int Order(const T &a, const T &b)
{
    return a < b ? -1 : b < a ? 1 : 0;
}

QString ShortestText(double number)
{
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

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
    if (auto *cached = dataModule.FindComponent<TdxMemData>(QStringLiteral("mddirSYSTEM_SETTINGS")))
        return find(*cached);
    TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
    if (!store)
        return {};
    QByteArray text;
    TPacker request(&text);
    request.AutoUpdate = false;
    request.AddDouble(QStringLiteral("Search_In_Table_ID"), GetTableIDByName(QStringLiteral("SYSTEM_SETTINGS")));
    TdxMemData settings;
    // A failed request has been logged by the store; the setting then counts
    // as missing.
    store->GetTableData(request, settings);
    return find(settings);
}

} // namespace

QVariant ConvertConditionValue(const QString &text, int dataType)
{
    const QLocale locale;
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
        if (text.size() == 10 && text.contains(u'.')) {
            bool dayOk = false, monthOk = false, yearOk = false;
            const int day = text.mid(0, 2).toInt(&dayOk);
            const int month = text.mid(3, 2).toInt(&monthOk);
            const int year = text.mid(6, 4).toInt(&yearOk);
            if (dayOk && monthOk && yearOk && QDate(year, month, day).isValid())
                return EncodeDateTime(year, month, day);
            return 0;
        }
        const double days = locale.toDouble(text, &ok);
        return ok ? QVariant(days) : QVariant(0);
    }
    case 5:
    case 6: {
        const double number = locale.toDouble(decimal(), &ok);
        return ok ? QVariant(number) : QVariant(0);
    }
    case 7: {
        const int number = locale.toInt(decimal(), &ok);
        return ok ? QVariant(number != 0) : QVariant(0);
    }
    default:
        return 0;
    }
}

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
    double ReportId = 0;
    const TField *Field = nullptr;
    int Comparison = 0;
    // The value typed once for every record: a text, or a number when it
    // reads as one.
    bool RightIsText = false;
    QString RightText;
    std::optional<double> RightNumber;
};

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
    const QVariant right = ConvertConditionValue(
        conditions.RowIsNull(row, *value) ? QString() : conditions.RowText(row, *value), GetFieldDataType(id));
    condition.RightIsText = right.typeId() == QMetaType::QString;
    condition.RightText = right.toString();
    condition.RightNumber = NumberOf(right);
    return condition;
}

bool Holds(const TPreparedCondition &condition, const TdxMemData &records, int recordRow)
{
    if (!condition.Field)
        return false;
    const TField &field = *condition.Field;
    if (records.RowIsNull(recordRow, field))
        return Apply(condition.Comparison, std::nullopt, true);
    if (field.IsText() || field.IsBlob()) {
        const QString left = records.RowText(recordRow, field);
        if (condition.RightIsText)
            return Apply(condition.Comparison, Order(QString::compare(left, condition.RightText), 0), false);
        const std::optional<double> number = NumberOf(left);
        return Apply(condition.Comparison,
                     number && condition.RightNumber ? std::optional<int>(Order(*number, *condition.RightNumber))
                                                     : std::nullopt,
                     false);
    }
    const std::optional<double> left = records.RowNumber(recordRow, field);
    if (!left)
        return Apply(condition.Comparison, std::nullopt, true);
    return Apply(condition.Comparison,
                 condition.RightNumber ? std::optional<int>(Order(*left, *condition.RightNumber)) : std::nullopt,
                 false);
}

} // namespace

bool CheckTableReportCondition(const TdxMemData &conditions, int conditionRow, const TdxMemData &records,
                               int recordRow)
{
    if (recordRow < 0 || recordRow >= records.RecordCount())
        return false;
    const std::optional<TPreparedCondition> condition = Prepare(conditions, conditionRow, records);
    return condition && Holds(*condition, records, recordRow);
}

void FilterTableReports(TdxMemData &layouts, const TdxMemData &conditions, const TdxMemData &records)
{
    const TField *layoutId = layouts.FindField(u"Table_Report_ID");
    if (!layoutId)
        return;
    std::vector<TPreparedCondition> prepared;
    for (int row = 0; row < conditions.RecordCount(); ++row)
        if (std::optional<TPreparedCondition> condition = Prepare(conditions, row, records))
            prepared.push_back(std::move(*condition));
    // Each layout's conditions in the order of their rows.
    struct TLayout {
        std::vector<const TPreparedCondition *> Conditions;
        bool Holds = true;
    };
    std::vector<TLayout> candidates(size_t(layouts.RecordCount()));
    for (int row = 0; row < layouts.RecordCount(); ++row) {
        const double id = layouts.RowFloat(row, *layoutId);
        for (const TPreparedCondition &condition : prepared)
            if (condition.ReportId == id)
                candidates[size_t(row)].Conditions.push_back(&condition);
    }
    for (int record = 0; record < records.RecordCount(); ++record)
        for (TLayout &layout : candidates) {
            if (!layout.Holds)
                continue;
            for (const TPreparedCondition *condition : layout.Conditions)
                if (!Holds(*condition, records, record)) {
                    layout.Holds = false;
                    break;
                }
        }
    for (int row = layouts.RecordCount() - 1; row >= 0; --row)
        if (!candidates[size_t(row)].Holds) {
            layouts.SetCurrentRow(row);
            layouts.Delete();
        }
}

bool CollectReportKeys(TMinder &minder, TComponent *form, QStringList &keys, double &tableId)
{
    keys.clear();
    if (!form) {
        tableId = minder.Record.TableID;
        keys << ShortestText(minder.Record.RecordKey);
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
    const TWindowSelection list = WindowSelectionOf(*form, tableId);
    if (!list.Grid)
        return false;
    const QString keyField = GetPrimaryKeyField(tableId);
    const TField *key = list.DataSet && !list.IsTree && !keyField.isEmpty() ? list.DataSet->FindField(keyField)
                                                                             : nullptr;
    if (!key)
        return true;
    std::vector<int> rows = list.Selected;
    if (rows.empty() && !list.DataSet->IsEmpty() && list.DataSet->CurrentRow() >= 0)
        rows.push_back(list.DataSet->CurrentRow());
    for (int row : rows)
        keys << (list.DataSet->RowIsNull(row, *key) ? QString() : list.DataSet->RowText(row, *key));
    return true;
}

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
    if (!CollectReportKeys(minder, form, keys, tableId) || !minder.Module.DataModule)
        return;
    const int archiveMode =
        ArchiveModeOf(SystemSetting(*minder.Module.DataModule, QStringLiteral("SAVE_REPORT_TO_ARCHIVE")));
    GenerateReport(&keys, archiveMode, QString(), QString(), tableId, templateId);
}

void InstallFormPrinting()
{
    TFormPrinting printing;
    SetFormPrinting(std::move(printing));
}

} // namespace vorn
