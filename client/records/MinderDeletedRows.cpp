// Rows deleted meanwhile: after the server refused a save, the stored rows
// the form's changes rest on are read again, and those another person
// deleted since the form read them are named; the person may take them out
// of the form and save everything else she typed.
#include "Minder.h"

#include "ChangesTracer.h"
#include "ClientStoreDynoforms.h"
#include "DBDescription.h"
#include "Grid.h"
#include "LangResourceContainer.h"
#include "Log.h"
#include "MemData.h"
#include "Packer.h"
#include "StringUtils.h"
#include "UiPort.h"

#include <algorithm>

namespace vorn {
namespace {

// How many of a row's values name it in a message.
constexpr int NamingValues = 3;

// The grid view of the form that shows the rows; null when none does.
TcxGridDBTableView *ViewOf(const TComponent &owner, const TdxMemData &rows)
{
    for (TComponent *component : owner.Components()) {
        if (auto *view = dynamic_cast<TcxGridDBTableView *>(component);
            view && view->DataController().DataSet() == &rows)
            return view;
        if (TcxGridDBTableView *view = ViewOf(*component, rows))
            return view;
    }
    return nullptr;
}

// A row as the person knows it from the grid: the first texts of its shown
// columns, as the grid shows them (a link by its name, an amount in the
// column's format). Without a grid, the first values of its shown fields.
QString RowWords(const TComponent *form, const TdxMemData &rows, int row, double tableId,
                 const QString &keyField)
{
    if (TcxGridDBTableView *view = form && row >= 0 ? ViewOf(*form, rows) : nullptr) {
        std::vector<TcxGridDBColumn *> shown;
        for (int i = 0; i < view->ColumnCount(); ++i)
            if (view->Columns(i)->Visible()
                && view->Columns(i)->FieldName().compare(keyField, Qt::CaseInsensitive) != 0)
                shown.push_back(view->Columns(i));
        std::sort(shown.begin(), shown.end(), [](auto *a, auto *b) { return a->Index() < b->Index(); });
        QStringList words;
        for (TcxGridDBColumn *column : shown) {
            const TField *field = rows.FindField(column->FieldName());
            if (!field || words.size() >= NamingValues)
                continue;
            const QVariant value = rows.RowValue(row, *field);
            QString text = column->Properties() ? column->DisplayText(value, field, row)
                                                : rows.RowDisplayText(row, *field);
            if (column->OnGetDisplayText)
                column->OnGetDisplayText(*column, value, text);
            if (!text.trimmed().isEmpty())
                words << text.trimmed();
        }
        if (!words.isEmpty())
            return words.join(QStringLiteral(", "));
    }
    const TTableInfo *table = GetTableInfo(tableId);
    QStringList words;
    for (const TFldInfo &field : table ? table->Fields : std::vector<TFldInfo>()) {
        if (!field.Visible_Bool || field.Primary_Key_Bool || words.size() >= NamingValues)
            continue;
        const TField *column = nullptr;
        for (const QString &name :
             {field.Field_Name.endsWith(QLatin1String("_ID")) ? field.Field_Name.chopped(3) : QString(),
              field.Field_Name + QStringLiteral("_Text"), field.Field_Name})
            if (!name.isEmpty() && (column = rows.FindField(name)))
                break;
        if (column && !rows.RowIsNull(row, *column))
            if (const QString text = rows.RowDisplayText(row, *column).trimmed(); !text.isEmpty())
                words << text;
    }
    return words.join(QStringLiteral(", "));
}

// The keys of the rows the server holds among those asked; empty and false
// when it could not be asked.
bool ReadHeldKeys(const TTracingDataSet &traced, const std::vector<double> &keys, std::vector<double> &held)
{
    TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
    if (!store)
        return false;
    QStringList texts;
    for (double key : keys)
        texts << FormatFloatGeneral(key);
    QByteArray text;
    TPacker request(&text);
    request.AutoUpdate = false;
    AddSearchByKeys(request, traced, texts);
    TdxMemData rows;
    if (!store->GetTableData(request, rows))
        return false;
    const TField *key = rows.FindField(traced.KeyField);
    for (int row = 0; key && row < rows.RowCount(); ++row)
        held.push_back(rows.RowFloat(row, *key));
    return true;
}

} // namespace

bool TMinder::OfferToDropDeletedRows()
{
    TChangesTracer *tracer = Helpers.Tracer;
    if (!tracer)
        return false;
    struct TGone {
        TTracingDataSet *Traced;
        double Key;
    };
    std::vector<TGone> gone;
    QStringList named;
    for (const TRestingRows &resting : tracer->RowsChangesRestOn()) {
        std::vector<double> held;
        if (!ReadHeldKeys(*resting.Traced, resting.Keys, held)) {
            WriteLog(
                QStringLiteral("Сохранение"),
                QStringLiteral("Строки таблицы %1 не перечитаны после отказа").arg(resting.Traced->TableID),
                llError);
            return false;
        }
        const TTableInfo *table = GetTableInfo(resting.Traced->TableID);
        const QString caption = table && !table->Table_Caption.isEmpty()
                                    ? table->Table_Caption
                                    : QString::number(resting.Traced->TableID);
        const TdxMemData &rows = *resting.Traced->DataSet;
        const TField &keyColumn = rows.FieldByName(resting.Traced->KeyField);
        for (double key : resting.Keys) {
            if (std::find(held.begin(), held.end(), key) != held.end())
                continue;
            gone.push_back({resting.Traced, key});
            const QString words = RowWords(Form, rows, rows.FindRowByKey(keyColumn, key),
                                           resting.Traced->TableID, resting.Traced->KeyField);
            named << QStringLiteral("«%1»: %2")
                         .arg(caption, words.isEmpty() ? QStringLiteral("строка без значений") : words);
        }
    }
    if (gone.empty())
        return false;
    WriteLog(QStringLiteral("Сохранение"),
             QStringLiteral("Удалены, пока запись была открыта: ") + named.join(u"; "), llInfo);
    const int answer = UiPort().MessageBox(
        QStringLiteral("Пока запись была открыта, удалены строки, которые вы изменили или к которым "
                       "добавили строки:\n%1\n\nС ними запись не сохранится. Убрать их из формы вместе с "
                       "вашими изменениями в них? Всё остальное, что вы ввели, останется в форме, и запись "
                       "можно будет сохранить.")
            .arg(named.join(u'\n')),
        GetLangText(QStringLiteral("attention"), 0), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    for (const TGone &each : gone) {
        if (answer == IDYES)
            tracer->DropRow(*each.Traced, each.Key);
        else
            each.Traced->GoneKeys.insert(each.Key);
    }
    return true;
}

} // namespace vorn
