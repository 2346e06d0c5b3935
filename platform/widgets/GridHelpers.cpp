/*
 * Builds a grid view's columns and summaries from a data set's fields, and keeps column layouts in
 * the settings file. AddFieldsToCXGridView does the building: it sorts fields into ids, money,
 * quantities and the rest by type, name and position, and the helpers in the unnamed namespace
 * make those choices and add the summary items. Display formats come from one replaceable provider
 * shared by the whole program. The layout functions write and read per-column values keyed by
 * field name, so columns must exist before a layout is loaded. AddFoundValuesGrid puts the pieces
 * together into a read-only grid.
 */
#include "GridHelpers.h"

#include "DataSource.h"
#include "IniFile.h"
#include "Log.h"
#include "TextUtils.h"
#include "WindowHelpers.h"

#include <utility>

namespace vorn {
namespace {

// The one provider lives in a function-local static, so it is built on first use. It is handed out
// by reference, which is what lets SetColumnFormatProvider replace it in place.
TColumnFormatProvider &Provider()
{
    static TColumnFormatProvider provider;
    return provider;
}

// Money columns are told by their field names, which are upper case.
const char *const MoneyWords[] = {"AMOUNT",     "PREMIUM", "LIABILITY", "CHARGED_PAY",
                                  "COMMISSION", "RATE",    "TAX",       "COST"};
const char *const PlainMoneyWords[] = {"PRICE", "SUMMA"};

// A word anywhere in the name is enough, and case counts: "TAX_TOTAL" is money, "tax_total" is
// not. The plain words apply only outside banded views, so "PRICE" is money in a plain list and
// not in a banded one.
bool IsMoneyName(const QString &name, bool banded)
{
    for (const char *word : MoneyWords)
        if (name.contains(QLatin1String(word)))
            return true;
    if (!banded)
        for (const char *word : PlainMoneyWords)
            if (name.contains(QLatin1String(word)))
                return true;
    return false;
}

// The field of the rows' currency, told by its name as money is: amounts of
// several currencies are summed per currency, never into one figure.
QString CurrencyFieldName(const TdxMemData &dataSet)
{
    // CURRENCY wins over CURRENCY_NAME when both are text. A field of another type is passed over,
    // and with neither found the empty name gives AddSums the same value as its default, no split.
    for (const char16_t *name : {u"CURRENCY", u"CURRENCY_NAME"})
        if (const TField *field = dataSet.FindField(name); field && field->IsText())
            return field->FieldName();
    return {};
}

void AddSums(TcxGridDBTableView *view, TcxGridDBColumn *column, const QString &format,
             const QString &splitFieldName = {})
{
    // Each summed column gets two items with the same settings, one for the view's footer and one
    // for the groups, so both show the same figure in the same format.
    for (TcxDataSummaryItems *items :
         {&view->DataController().FooterSummaryItems(), &view->DataController().DefaultGroupSummaryItems()}) {
        TcxGridDBTableSummaryItem &item = items->Add();
        item.FieldName = column->FieldName();
        item.Column = column;
        item.Kind = skSum;
        item.Position = spFooter;
        item.Format = format;
        item.SplitFieldName = splitFieldName;
    }
}

// Looks only at the footer's items, because AddCountItems always adds its footer and group items
// as a pair.
bool HasCountItem(TcxGridDBTableView *view)
{
    TcxDataSummaryItems &items = view->DataController().FooterSummaryItems();
    for (int i = 0; i < items.Count(); ++i)
        if (items.Items(i).Kind == skCount)
            return true;
    return false;
}

void AddCountItems(TcxGridDBTableView *view, TcxGridDBColumn *column, bool banded)
{
    const QString format = QStringLiteral("кол-во :0");
    TcxGridDBTableSummaryItem &footer = view->DataController().FooterSummaryItems().Add();
    footer.Column = column;
    footer.Kind = skCount;
    footer.Position = spFooter;
    footer.Format = format;
    TcxGridDBTableSummaryItem &group = view->DataController().DefaultGroupSummaryItems().Add();
    group.Column = column;
    group.Kind = skCount;
    // A banded view's group count goes to the group's footer, where the sums go; a plain list's
    // uses spGroup instead.
    group.Position = banded ? spFooter : spGroup;
    group.Format = format;
}

bool IsNumberField(TFieldType type)
{
    return type == ftFloat || type == ftInteger || type == ftCurrency;
}

} // namespace

// Returns the provider that was in force, so a caller can put it back later.
TColumnFormatProvider SetColumnFormatProvider(TColumnFormatProvider provider)
{
    return std::exchange(Provider(), std::move(provider));
}

void AddFieldsToCXGridView(TcxGridDBTableView *view, TdxMemData *dataSet, bool visibleOnly, double tableId)
{
    TLogTimerScope timing(QStringLiteral("AddFieldsToCXGridView"));
    if (!view || !dataSet)
        return;
    // The level is read before the view is taken off it, and kept in a local: it is needed again
    // below to reattach the view and to tell a detail view.
    TcxGridLevel *level = view->Level();
    if (level)
        level->SetGridView(nullptr);
    const bool banded = dynamic_cast<TcxGridDBBandedTableView *>(view) != nullptr;
    TcxGridDBDataController &controller = view->DataController();
    // The source is remembered and detached while columns and summaries are built, then set again
    // before the update ends. A caller must therefore attach the source before this call, or none
    // is there to restore.
    TDataSource *source = controller.DataSource();
    controller.BeginUpdate();
    controller.SetDataSource(nullptr);

    const TColumnFormatProvider &provider = Provider();
    const QString tableName = provider.TableName ? provider.TableName(tableId) : QString();
    const bool showIds = provider.ShowIds && provider.ShowIds();
    // Starts from the items already there, so a count the caller added itself keeps a second one
    // from being added. After that the flag lets just one column carry the count.
    bool hasCount = HasCountItem(view);
    int visibleColumns = 0;
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        const TField &field = dataSet->Fields(i);
        const QString name = field.FieldName();
        // The field in position 1 (the key, after "RecId") is always kept.
        if (EndsWithText(name, u"_ID") && !showIds && i != 1
            && !(tableName == QLatin1String("POLICIES") && name == QLatin1String("GLOBAL_ID")))
            continue;
        // With visibleOnly false a hidden field still gets a column, created invisible, so it can
        // be used without being shown.
        if (visibleOnly && !field.Visible() && i != 1)
            continue;
        TcxGridDBColumn *column = view->CreateColumn();
        column->SetCaption(field.DisplayLabel());
        column->SetFieldName(name);
        column->SetVisible(field.Visible());
        // The counter moves only for visible fields, so the first visible column becomes the one
        // searched by typing, and the total decides the width mode after the loop.
        if (field.Visible() && ++visibleColumns == 1) {
            view->OptionsBehavior.IncSearch = true;
            view->OptionsBehavior.IncSearchItem = column;
        }
        const TFieldType type = field.DataType();
        if (type == ftBoolean)
            column->SetPropertiesClass<TcxCheckBoxProperties>();
        QString format;
        // The provider is asked only about number fields and only for a positive table id. An
        // empty answer leaves the default format of the branch taken below.
        if (tableId > 0 && IsNumberField(type) && provider.FieldFormat)
            format = provider.FieldFormat(name, tableId);

        // A sum of record ids means nothing: the key (position 1) and the
        // other id columns show whole numbers and may count the rows instead.
        if (IsNumberField(type) && (i == 1 || EndsWithText(name, u"_ID"))) {
            column->SetPropertiesClass<TcxCurrencyEditProperties>()->SetDisplayFormat(
                format.isEmpty() ? QStringLiteral("0") : format);
            // A row made here and not saved yet holds a temporary negative
            // key until the server gives it one: a number that names no
            // record, so its "№" stays empty while the key stays in the row
            // for the save.
            if (i == 1)
                column->OnGetDisplayText = [](const TcxGridDBColumn &, const QVariant &value, QString &text) {
                    if (value.toDouble() < 0)
                        text.clear();
                };
            // A hidden id column cannot show the count, so the flag stays unset and a later
            // visible column that is not summed takes it.
            if (!hasCount && column->Visible()) {
                AddCountItems(view, column, banded);
                hasCount = true;
            }
            continue;
        }
        if (type == ftFloat && IsMoneyName(name, banded)) {
            const QString display = format.isEmpty() ? QStringLiteral(",0.00##") : format;
            column->SetPropertiesClass<TcxCurrencyEditProperties>()->SetDisplayFormat(display);
            // The sum is split by the rows' currency field if there is one; quantities below are
            // summed without a split.
            AddSums(view, column, display, CurrencyFieldName(*dataSet));
            continue;
        }
        // A year ("MADE_YEAR") is a number that a sum turns into nonsense.
        const bool quantity = banded ? type == ftFloat
                                           && (name.contains(QLatin1String("QUANTITY"))
                                               || name.contains(QLatin1String("COUNT")))
                                     : IsNumberField(type) && !name.contains(QLatin1String("YEAR"));
        if (quantity) {
            // A plain list's fraction (an area of 345.75) shows with the
            // decimals it has, never rounded to a whole number the record
            // does not hold; a banded view's counts are whole.
            const QString display = !format.isEmpty()             ? format
                                    : banded || type == ftInteger ? QStringLiteral("0")
                                                                  : QStringLiteral("0.########");
            column->SetPropertiesClass<TcxCurrencyEditProperties>()->SetDisplayFormat(display);
            AddSums(view, column, display);
            continue;
        }
        // Reached by what is neither an id, money nor a quantity: text, dates, flags, or an
        // integer "MADE_YEAR" in a plain list. The first visible one carries the count if no id
        // column has taken it.
        if (!hasCount && column->Visible()) {
            AddCountItems(view, column, banded);
            hasCount = true;
        }
    }

    view->OptionsView.Footer = true;
    view->OptionsView.GroupFooters = gfAlwaysVisible;
    // Eight visible columns or more keep their own widths. Up to seven leave ColumnAutoWidth as
    // the caller set it, and gain automatic cell height and column filtering.
    if (visibleColumns > 7) {
        view->OptionsView.ColumnAutoWidth = false;
    } else {
        view->OptionsView.CellAutoHeight = true;
        view->OptionsCustomize.ColumnFiltering = true;
    }

    if (level)
        level->SetGridView(view);
    // A detail view shows no footer of its own.
    const bool detail = level && level->Parent() && level->Parent()->Parent();
    view->OptionsView.Footer = !detail;

    controller.SetDataSource(source);
    controller.EndUpdate();
    // Widths are fitted last, when the source is back and the update is closed.
    view->ApplyBestFit();
}

// A null component or one that is not a table view casts to null, and the overload above then
// returns without touching anything.
void AddFieldsToCXGridView(TComponent *view, TdxMemData *dataSet, bool visibleOnly, double tableId)
{
    AddFieldsToCXGridView(dynamic_cast<TcxGridDBTableView *>(view), dataSet, visibleOnly, tableId);
}

// Only the grid's first view is saved; a grid without views is left alone.
void SaveGridLayout(TcxGrid *grid, const QString &section)
{
    if (grid && grid->ViewCount() > 0)
        SaveGridViewLayout(grid->Views(0), section);
}

void LoadGridLayout(TcxGrid *grid, const QString &section)
{
    if (grid && grid->ViewCount() > 0)
        LoadGridViewLayout(grid->Views(0), section);
}

void SaveGridViewLayout(TcxGridDBTableView *view, const QString &section)
{
    if (!view)
        return;
    TMemIniFile &ini = GetSettingsIniFile();
    try {
        auto *form = dynamic_cast<TControl *>(view->Owner());
        auto *bottom = form ? form->FindComponent<TControl>(QStringLiteral("pnlBottom")) : nullptr;
        // A form not laid out yet has no height to take a share of.
        if (bottom && form->Height() > 0)
            ini.WriteInteger(section, QStringLiteral("pnlBottomPercentHeight"),
                             bottom->Height() * 100 / form->Height());
        for (int i = 0; i < view->ColumnCount(); ++i) {
            const TcxGridDBColumn *column = view->Columns(i);
            const QString name = column->FieldName();
            ini.WriteInteger(section, name + ".GroupIndex", column->GroupIndex());
            ini.WriteInteger(section, name + ".SortIndex", column->SortIndex());
            ini.WriteInteger(section, name + ".SortOrder", column->SortOrder());
            ini.WriteInteger(section, name + ".Width", column->Width());
            ini.WriteInteger(section, name + ".Index", column->Index());
        }
    } catch (...) {
        // What was written so far still reaches the file.
        ini.UpdateFile();
        throw;
    }
    ini.UpdateFile();
}

namespace {
// The view's property that names the columns of restored widths.
constexpr const char *RestoredWidthsProperty = "vornRestoredWidths";
} // namespace

// Names the columns whose widths the last completed load took from the file. The list is empty for
// a null view or one never loaded.
QStringList RestoredWidthColumns(const TcxGridDBTableView *view)
{
    return view ? view->property(RestoredWidthsProperty).toStringList() : QStringList();
}

void LoadGridViewLayout(TcxGridDBTableView *view, const QString &section)
{
    if (!view)
        return;
    TMemIniFile &ini = GetSettingsIniFile();
    const bool sorting = view->OptionsCustomize.ColumnSorting;
    view->BeginUpdate();
    view->OptionsCustomize.ColumnSorting = false;
    try {
        std::vector<std::pair<QString, int>> positions;
        QStringList restored;
        for (int i = 0; i < view->ColumnCount(); ++i) {
            TcxGridDBColumn *column = view->Columns(i);
            const QString name = column->FieldName();
            // The column's present value is the default for each key, so a column missing from the
            // file keeps its grouping, sorting and place.
            column->SetGroupIndex(ini.ReadInteger(section, name + ".GroupIndex", column->GroupIndex()));
            column->SetSortIndex(ini.ReadInteger(section, name + ".SortIndex", column->SortIndex()));
            // A hand-edited file may hold anything: an order that is no order
            // leaves the column unsorted.
            const int order = ini.ReadInteger(section, name + ".SortOrder", column->SortOrder());
            column->SetSortOrder(order >= soNone && order <= soDescending ? TcxDataSortOrder(order) : soNone);
            // The default of -1 tells a missing width from a saved one: only a width of 0 or more
            // is applied and listed as restored.
            const int width = ini.ReadInteger(section, name + ".Width", -1);
            if (width >= 0) {
                column->SetWidth(width);
                restored << name;
            }
            positions.emplace_back(name, ini.ReadInteger(section, name + ".Index", column->Index()));
            if (column->GroupIndex() >= 0)
                column->SetVisible(false);
        }
        const bool footer = view->OptionsView.Footer;
        const bool groupByBox = view->OptionsView.GroupByBox;
        const TcxGridGroupFootersMode groupFooters = view->OptionsView.GroupFooters;
        view->OptionsView.Footer = false;
        view->OptionsView.GroupByBox = false;
        view->OptionsView.GroupFooters = gfInvisible;
        // Places are applied in a second pass, by field name, because moving a column changes
        // which one Columns(i) returns. A saved place outside the view is skipped: 9 means nothing
        // in a view of 6 columns.
        for (const auto &[name, wanted] : positions) {
            TcxGridDBColumn *column = view->GetColumnByFieldName(name);
            if (!column || wanted < 0 || wanted >= view->ColumnCount() || column->Index() == wanted)
                continue;
            view->Columns(wanted)->SetIndex(column->Index());
            column->SetIndex(wanted);
        }
        view->OptionsView.Footer = footer;
        view->OptionsView.GroupByBox = groupByBox;
        view->OptionsView.GroupFooters = groupFooters;
        view->setProperty(RestoredWidthsProperty, restored);
    } catch (...) {
        view->OptionsCustomize.ColumnSorting = sorting;
        view->EndUpdate();
        throw;
    }
    view->OptionsCustomize.ColumnSorting = sorting;
    view->EndUpdate();
}

// Finds the first of the grid's views with the same key fields as the focused one, which may be
// another view than the focused one itself. Without a focus or a match it is the first view, and
// null only for no grid or no views.
TcxGridDBTableView *FindGridViewLikeActive(TcxGrid *grid)
{
    if (!grid || grid->ViewCount() == 0)
        return nullptr;
    TcxGridDBTableView *focused = grid->FocusedView();
    if (focused)
        for (int i = 0; i < grid->ViewCount(); ++i)
            if (grid->Views(i)->DataController().KeyFieldNames() == focused->DataController().KeyFieldNames())
                return grid->Views(i);
    return grid->Views(0);
}

TcxGridDBTableView *AddFoundValuesGrid(TControl *window, TdxMemData *rows, double tableId)
{
    // The grid and the data source are both created with the window as owner, and nothing here
    // deletes them.
    auto *grid = new TcxGrid(window);
    grid->SetName(QStringLiteral("grdFindedValues"));
    grid->SetParent(window);
    SetAlign(grid, alClient);
    auto *view = grid->CreateView<TcxGridDBTableView>();
    view->SetName(QStringLiteral("viwFindedValues"));
    // The level and the source are attached before the fields are added, since
    // AddFieldsToCXGridView takes both off, puts them back and judges the footer by the level.
    grid->Levels()->Add()->SetGridView(view);
    view->OptionsView.ColumnAutoWidth = true;
    view->OptionsView.Header = false;
    view->OptionsView.GroupByBox = false;
    view->OptionsData.Deleting = false;
    view->OptionsData.Inserting = false;
    view->OptionsData.Editing = false;
    view->OptionsSelection.CellSelect = false;
    auto *source = new TDataSource(window);
    source->SetDataSet(rows);
    view->DataController().SetDataSource(source);
    // Only visible fields and the key get columns. With more than seven visible, this call turns
    // off the ColumnAutoWidth set above.
    AddFieldsToCXGridView(view, rows, true, tableId);
    return view;
}

} // namespace vorn
