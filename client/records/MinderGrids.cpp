// The grids of the minder's windows: their focus handlers, the export of a
// main grid to a spreadsheet, a form's first focus and a reference book's reload.
#include "Minder.h"

#include "ClientStoreDirectories.h"
#include "ClientStoreDynoforms.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "DataSetModel.h"
#include "Grid.h"
#include "GridStyles.h"
#include "LangResourceContainer.h"
#include "Log.h"
#include "LookupComboBox.h"
#include "MemData.h"
#include "SpreadsheetExport.h"
#include "StringUtils.h"
#include "TreeList.h"
#include "UiPort.h"

#include <QDir>
#include <QFileInfo>
#include <QPalette>
#include <QRegularExpression>
#include <QStyle>
#include <QTableView>
#include <QWidget>

#include <algorithm>
#include <functional>

namespace vorn {
namespace {

std::vector<TcxGridDBTableView *> TableViews(TcxGrid *grid)
{
    std::vector<TcxGridDBTableView *> views;
    for (int i = 0; grid && i < grid->ViewCount(); ++i)
        views.push_back(grid->Views(i));
    return views;
}

void SetBackground(TcxGridDBTableView *view, const TcxStyle *style)
{
    QTableView *table = view ? view->Table() : nullptr;
    if (!table)
        return;
    QPalette palette = table->palette();
    palette.setColor(QPalette::Base, style && style->Color.isValid()
                                         ? style->Color
                                         : table->style()->standardPalette().color(QPalette::Base));
    table->setPalette(palette);
}

// The export's columns: the view's visible ones in the order shown, each
// number in the format the list shows it in (thousands grouped as there).
std::vector<TSpreadsheetColumn> ExportColumns(TcxGridDBTableView &view, TdxMemData &dataSet,
                                              std::vector<TcxGridDBColumn *> &shown)
{
    for (int i = 0; i < view.ColumnCount(); ++i)
        if (view.Columns(i)->Visible())
            shown.push_back(view.Columns(i));
    std::sort(shown.begin(), shown.end(), [](auto *a, auto *b) { return a->Index() < b->Index(); });
    WriteLog(QStringLiteral("col count "), QString::number(shown.size()), llInfo);
    std::vector<TSpreadsheetColumn> columns;
    for (TcxGridDBColumn *column : shown) {
        TSpreadsheetColumn out;
        out.Caption = column->Caption();
        out.Field = dataSet.FindField(column->FieldName());
        out.Width = column->Width();
        if (auto *currency = qobject_cast<TcxCurrencyEditProperties *>(column->Properties())) {
            const QString screen = currency->DisplayFormat();
            if (screen != u"0")
                WriteLog(QStringLiteral("Display '") + screen + QStringLiteral("' format  ")
                             + column->Caption(),
                         QString(), llInfo);
            out.NumberFormat = SpreadsheetNumberFormat(screen);
        } else if (qobject_cast<TcxLookupComboBoxProperties *>(column->Properties())) {
            const TField *field = out.Field;
            out.DisplayText = [column, field, &dataSet](int row) {
                return field ? column->DisplayText(dataSet.RowValue(row, *field), field, row) : QString();
            };
        }
        columns.push_back(std::move(out));
    }
    return columns;
}

// The lines a grouped list shows between its rows, for its export: each
// group's heading before its rows and its sums after them, innermost
// first; and the footer's sums under the last row. The rows are the view's
// shown ones, in their order.
std::vector<TSpreadsheetLine> ExportLines(TcxGridDBTableView &view,
                                          const std::vector<TcxGridDBColumn *> &shown, int rows)
{
    std::vector<TSpreadsheetLine> lines;
    const auto sums = [&](int before, const std::function<QVariant(const TcxGridDBColumn *)> &cell) {
        TSpreadsheetLine line{before, {}};
        bool any = false;
        for (const TcxGridDBColumn *column : shown) {
            line.Cells.push_back(cell(column));
            any = any || line.Cells.back().isValid();
        }
        if (any)
            lines.push_back(std::move(line));
    };
    TDataSetModel *model = view.RowsModel();
    if (model && model->IsGrouped()) {
        const TDataController &controller = model->Controller();
        std::function<void(const TDataGroup *)> walk = [&](const TDataGroup *group) {
            const int start = controller.GroupStart(group);
            lines.push_back({start, {model->GroupText(group)}});
            for (int child = 0; child < group->ChildCount(); ++child)
                walk(group->Child(child));
            sums(start + group->RowCount(),
                 [&](const TcxGridDBColumn *column) { return view.GroupFooterCell(group, column); });
        };
        for (int group = 0; group < controller.GroupCount(); ++group)
            walk(controller.Group(group));
    }
    if (view.FooterVisible())
        sums(rows, [&](const TcxGridDBColumn *column) { return view.FooterCell(column); });
    return lines;
}

std::vector<TSpreadsheetColumn> ExportColumns(TcxDBTreeList &tree, TdxMemData &dataSet)
{
    std::vector<TcxDBTreeListColumn *> shown;
    for (int i = 0; i < tree.ColumnCount(); ++i)
        if (tree.Columns(i)->Visible())
            shown.push_back(tree.Columns(i));
    std::sort(shown.begin(), shown.end(), [](auto *a, auto *b) { return a->Index() < b->Index(); });
    std::vector<TSpreadsheetColumn> columns;
    for (TcxDBTreeListColumn *column : shown)
        columns.push_back(
            {column->Caption(), dataSet.FindField(column->FieldName()), {}, {}, column->Width()});
    return columns;
}

} // namespace

TControl *FindFramesPanel(TControl *control)
{
    for (TControl *each = control; each; each = each->Parent())
        if (each->Name() == QLatin1String("pnlFrms"))
            return each;
    return control;
}

void TMinder::GridEnter(TComponent *component)
{
    auto *grid = dynamic_cast<TcxGrid *>(component);
    TcxGridDBTableView *view = grid ? grid->ActiveView() : nullptr;
    if (!view)
        return;
    TdxMemData *dataSet = view->DataController().DataSet();
    const bool filled = dataSet && (dataSet->RecordCount() > 0 || dataSet->State() == dsInsert);
    SetBackground(view, filled || !Module.StyleSheet ? nullptr : Module.StyleSheet->Styles.GroupByBox);
}

void TMinder::GridExit(TComponent *component)
{
    for (TcxGridDBTableView *view : TableViews(dynamic_cast<TcxGrid *>(component))) {
        SetBackground(view, nullptr);
        // A half-typed row is kept as soon as the focus leaves its grid, so
        // that the change tracer sees it.
        if (TdxMemData *dataSet = view->DataController().DataSet())
            if (dataSet->State() == dsEdit || dataSet->State() == dsInsert)
                dataSet->Post();
    }
}

void TMinder::ExportGridToExcel(TComponent *sender)
{
    TComponent *form = sender ? sender->Owner() : nullptr;
    auto *hook = form ? form->FindComponent<THookData>(HookDataName) : nullptr;
    if (!hook) {
        UiPort().Beep();
        return;
    }
    TComponent *component = form->FindComponent(QStringLiteral("grd") + GetTableNameByID(hook->TableID));
    if (!dynamic_cast<TcxGrid *>(component) && !dynamic_cast<TcxDBTreeList *>(component))
        component = form->FindComponent(QStringLiteral("grdMain"));
    auto *grid = dynamic_cast<TcxGrid *>(component);
    auto *tree = dynamic_cast<TcxDBTreeList *>(component);
    TcxGridDBTableView *view = grid ? grid->ActiveView() : nullptr;
    TdxMemData *dataSet = view                         ? view->DataController().DataSet()
                          : tree && tree->DataSource() ? tree->DataSource()->DataSet()
                                                       : nullptr;
    if (!dataSet)
        return;
    // Detail levels are never exported: only the active view's rows are.
    std::vector<TcxGridDBColumn *> shown;
    const std::vector<TSpreadsheetColumn> columns =
        view ? ExportColumns(*view, *dataSet, shown) : ExportColumns(*tree, *dataSet);

    TFileDialog dialog;
    dialog.Kind = TFileDialogKind::Save;
    dialog.Caption = QStringLiteral("Выберите путь и название файла для экспорта");
    dialog.Filter = QStringLiteral("Файлы MS Excel (*.xlsx)");
    dialog.DefaultSuffix = QStringLiteral("xlsx");
    // The list's caption names the file, less what no file name may hold.
    if (auto *window = dynamic_cast<TForm *>(form)) {
        static const QRegularExpression unfit(QStringLiteral(R"([\\/:*?"<>|\x00-\x1f]+)"));
        const QString name = window->Caption().replace(unfit, QStringLiteral(" ")).simplified();
        if (!name.isEmpty())
            dialog.FileName = name + QStringLiteral(".xlsx");
    }
    QString fileName = UiPort().FileDialog(dialog).value(0);
    if (fileName.isEmpty())
        return;
    if (!fileName.endsWith(QLatin1String(".XLSX"), Qt::CaseInsensitive))
        fileName += QStringLiteral(".xlsx");
    std::vector<int> rows;
    // A tree's nodes go out as they show when all are open, each under its
    // parent, so that the file keeps which belongs where.
    std::vector<int> depths;
    // A list's groups go out as it shows them: headings, rows, sums.
    std::vector<TSpreadsheetLine> lines;
    if (view) {
        rows = view->ShownRows();
        lines = ExportLines(*view, shown, int(rows.size()));
    } else {
        for (const auto &[row, depth] : tree->RowsInTreeOrder()) {
            rows.push_back(row);
            depths.push_back(depth);
        }
    }
    try {
        ExportToXlsx(fileName, *dataSet, columns, rows, depths, lines);
    } catch (const std::exception &error) {
        WriteLog(QStringLiteral("btnExportToExcelClick"), QString::fromUtf8(error.what()), llError);
        UiPort().MessageBox(QString::fromUtf8(error.what()), GetLangText(QStringLiteral("limitation"), 0),
                            MB_OK | MB_ICONERROR);
        return;
    }
    try {
        if (TClientStoreDynoforms *store = TClientStoreDynoforms::Instance())
            store->HandleCustomAuditEvent(QStringLiteral("excel_export"), FormatFloatGeneral(hook->TableID),
                                          hook->AuditID);
    } catch (const std::exception &) {
        // The audit of an export never stands in the person's way.
    }
    // The person learns where the file is, and that it stays unopened when
    // the desktop has no program for it.
    const QString where = QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
    if (UiPort().ShellOpen(fileName)) {
        UiPort().MessageBox(QStringLiteral("Данные выгружены в файл\n") + where,
                            GetLangText(QStringLiteral("message"), 0), MB_OK | MB_ICONINFORMATION);
    } else {
        WriteLog(QStringLiteral("btnExportToExcelClick"), QStringLiteral("Файл не открыт: ") + where,
                 llWarning);
        UiPort().MessageBox(QStringLiteral("Данные выгружены в файл\n") + where
                                + QStringLiteral("\nОткрыть его не удалось: не найдена программа, "
                                                 "которая открывает такие файлы."),
                            GetLangText(QStringLiteral("message"), 0), MB_OK | MB_ICONWARNING);
    }
}

TControl *TMinder::FocusFirstControl(TControl *control)
{
    QWidget *root = control ? control->Widget() : nullptr;
    if (!root)
        return nullptr;
    // The tab chain starts with the tool bar's buttons: letters typed at
    // once into a new record belong to its first field.
    QWidget *first = nullptr;
    QWidget *each = root;
    do {
        each = each->nextInFocusChain();
        if (each == root || !root->isAncestorOf(each) || !each->isEnabled() || !each->isVisibleTo(root)
            || !(each->focusPolicy() & Qt::TabFocus))
            continue;
        if (!first)
            first = each;
        auto *edit = dynamic_cast<TcxCustomEdit *>(ControlOfWidget(each));
        if (edit && !edit->Properties()->ReadOnly()) {
            first = each;
            break;
        }
    } while (each && each != root);
    if (!first)
        return nullptr;
    first->setFocus(Qt::TabFocusReason);
    return ControlOfWidget(first);
}

void TMinder::ReloadDirectory()
{
    auto *hook = Form ? Form->FindComponent<THookData>(HookDataName) : nullptr;
    if (!hook || hook->TableID <= 0)
        return;
    const TTableInfo *table = GetTableInfo(hook->TableID);
    TdxMemData *directories =
        Module.DataModule ? Module.DataModule->FindComponent<TdxMemData>(QStringLiteral("mddirDIRECTORIES"))
                          : nullptr;
    // Every cached book is read again, not a tree's alone: a renamed role
    // or branch is otherwise shown by its old name until the next start.
    if (!table || !directories)
        return;
    const QVariant directoryId =
        directories->Lookup(QStringLiteral("Table_ID"), hook->TableID, QStringLiteral("Directory_ID"));
    auto *book =
        Module.DataModule->FindComponent<TdxMemData>(QStringLiteral("mddir") + table->Table_Name.toUpper());
    TClientStoreDirectories *store = TClientStoreDirectories::Instance();
    if (directoryId.isNull() || !book || !store)
        return;
    if (book->Active())
        book->Close();
    store->GetDirectory(*book, false, directoryId.toDouble());
}

} // namespace vorn
