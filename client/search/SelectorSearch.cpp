// The search window of a table: the header with the search by link, the
// pages of conditions built from the description, the result list below
// them (empty until the first search), and its size on the screen.
#include "ConditionPanels.h"
#include "Selector.h"

#include "SearchLinks.h"

#include "CxControls.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "DataSetModel.h"
#include "DescriptionDataSets.h"
#include "EventsKeeper.h"
#include "Grid.h"
#include "GridHelpers.h"
#include "GridStyles.h"
#include "LangResourceContainer.h"
#include "MemData.h"
#include "ModalForm.h"
#include "Packer.h"
#include "RoleRights.h"
#include "StdControls.h"
#include "StringUtils.h"
#include "TreeList.h"
#include "UiPort.h"
#include "WindowHelpers.h"
#include "WindowsPanelManager.h"
#include "dmMain.h"
#include "frmMain.h"

#include <QApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QTime>

#include <memory>

namespace vorn {
namespace {

QColor EntryColor(const TFormColors *colors, int entry)
{
    return colors ? colors->Color(entry + 1) : QColor(Qt::lightGray);
}

// Set on a search window once its condition rows were fitted.
constexpr const char *ConditionsFittedMark = "vornConditionsFitted";

QRect Desktop(const QWidget *window)
{
    const QScreen *screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// What a chooser's result area takes for twenty rows: the rows, the grid's
// header, footer and frame, and the buttons under them.
int TwentyRowsHeight(TcxGrid *grid)
{
    if (!grid || grid->ViewCount() == 0)
        return ChoiceResultHeight;
    TcxGridDBTableView *view = grid->Views(0);
    QTableView *table = view->Table();
    QWidget *site = view->Site();
    const int around = std::max(0, site->sizeHint().height() - table->sizeHint().height());
    // Columns wider than the grid bring a scroll bar under the rows, which
    // would take the twentieth row's place.
    const int columns = table->horizontalHeader()->length();
    const int room = table->width() - 2 * table->frameWidth()
                     - (table->verticalHeader()->isVisible() ? table->verticalHeader()->width() : 0)
                     - table->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table);
    const int scrollBar = table->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && columns > room
                              ? table->horizontalScrollBar()->sizeHint().height()
                              : 0;
    return ChooserRows * table->verticalHeader()->defaultSectionSize()
           + table->horizontalHeader()->sizeHint().height() + 2 * table->frameWidth() + around + scrollBar
           + 40;
}

// What a title bar and the frame of a dialog add to its height.
int FrameHeight()
{
    const QStyle *style = QApplication::style();
    return style ? style->pixelMetric(QStyle::PM_TitleBarHeight)
                       + 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth) + 3
                 : 27;
}

TcxButton *AddButton(TForm &window, TControl *parent, const QString &name, const QString &caption)
{
    auto *button = new TcxButton(&window);
    button->SetName(name);
    button->SetParent(parent);
    button->SetCaption(caption);
    button->SetNativeStyle(true);
    return button;
}

// The links of the window's button edits leave the minder's list with it.
void RemoveWindowLinks(TButtonEditLinks *links, const TComponent &window)
{
    if (!links)
        return;
    std::erase_if(*links, [&](const std::unique_ptr<TCreatedButtonEditLink> &link) {
        return !link->Edit || link->Edit->Owner() == &window;
    });
}

} // namespace

bool TSelector::IsHistoryChecked() const
{
    return FLinkEdit && IsLinkEditChecked(FLinkEdit);
}

bool TSelector::ShowSearch(const TSearchWindowArgs &args)
{
    const TSelectorRunArgs &run = args.Run;
    const double tableId = run.TableID;
    TControl *parent = run.Parent;
    TComponent *owner = run.Owner;
    const bool showLinkSearch = run.Options.testFlag(TSelectorOption::ShowLinkSearch);
    double *recordId = run.RecordId;
    QString *displayText = run.DisplayText;
    if (args.PresetConditions)
        FPresetConditions = *args.PresetConditions;
    FListedRows = args.ListedRows;
    const TTableInfo *table = BeginRun(run);
    if (!table)
        return false;
    // A listed table's chooser keeps the tool bar its list window has.
    const bool toolBar = FEmbedded || (FSelectionMode && FListedRows);

    const QString tableName = table->Table_Name;
    FKeyField = table->Primary_Key_Field;
    if (tableName.isEmpty()) {
        UiPort().Beep();
        return false;
    }
    const QString windowName = QStringLiteral("frm") + tableName;
    if (FEmbedded && !FSelectionMode && WindowsPanelManager
        && WindowsPanelManager->FindAndActivateForm(QStringLiteral("TForm"), windowName, 0, true))
        return false;

    TModalForm *modal = FEmbedded ? nullptr : new TModalForm(owner);
    TForm *window = modal ? modal : new TForm(owner);
    window->SetCaption(
        GetLangTextFmt(owner ? QStringLiteral("s_record_select") : QStringLiteral("s_record_search"), 0,
                       {table->Table_Caption}));
    window->OnKeyDown = [this](TComponent *sender, std::uint16_t &key, TShiftState shift) {
        if (CancelOnEscape(key, shift))
            return;
        if (FHandlers && FHandlers->OnSearchFormKeyDown)
            FHandlers->OnSearchFormKeyDown(sender, key, shift);
    };
    window->setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    if (frmMain && frmMain->pnlFrms)
        window->resize(frmMain->pnlFrms->Width(), frmMain->pnlFrms->Height());
    else
        window->resize(800, 600);
    window->setMinimumWidth(540);
    if (TEventsKeeper *keeper = EventsKeeper())
        AttachMouseWheelHandlers(window, keeper->MouseWheelUpHandler, keeper->MouseWheelDownHandler);
    auto *hook = new THookData(window);
    hook->SetName(HookDataName);
    hook->TableID = tableId;

    if (FEmbedded) {
        window->SetName(FSelectionMode
                            ? windowName + QTime::currentTime().toString(QStringLiteral("hhmmsszzz")).left(8)
                            : windowName);
        window->SetParent(parent);
        // Built out of sight: hundreds of controls shown one by one cost
        // far more than the window shown once whole.
        window->Widget()->hide();
        window->SetBorderStyle(bsNone);
        AlignClient(window);
    } else {
        window->SetName(windowName);
    }
    FWindow = window;
    window->SetColor(EntryColor(FColors, 0));

    // The commands are judged by this window's table: the list's own is not
    // known before its rows are.
    if (toolBar)
        BuildToolBar(*window, FButtons, tableId);
    if (!FEmbedded)
        window->setMinimumWidth(450);

    if (FShowHeader) {
        CreateHeader(window, true, GetLangTextFmt(QStringLiteral("s_record_search"), 0, {QString()}),
                     QString(), true, tableId);
        auto *header = window->FindComponent<TPanel>(QStringLiteral("pnlHeader"));
        auto *shape = window->FindComponent<TControl>(QStringLiteral("shpTitle"));
        if (showLinkSearch && header && shape) {
            auto *label = new TLabel(window);
            label->SetName(QStringLiteral("lblLinks"));
            label->SetParent(header);
            label->SetCaption(GetLangText(QStringLiteral("s_search_by_link"), 0));
            label->adjustSize();
            label->SetTop(16);
            label->SetLeft(shape->Left() + shape->Width() + 15);
            label->SetVisible(true);

            auto *links = new TcxButtonEdit(window);
            links->SetName(QStringLiteral("bdtLinkSearch"));
            links->SetParent(header);
            links->SetTop(12);
            links->SetHeight(21);
            links->Properties()->SetReadOnly(true);
            links->Properties()->SetHideCursor(true);
            links->SetLeft(label->Left() + label->Width() + 5);
            links->SetWidth(std::max(200, header->Width() - links->Left() - 250));
            links->SetVisible(true);
            links->StyleController = FStyleController;
            SetAnchors(links, akLeft | akTop | akRight);
            if (links->Properties()->ButtonCount() > 0)
                links->Properties()->Buttons(0)->SetKind(bkDown);
            links->SetEditValue(QString());
            links->Properties()->OnButtonClick = [this](TComponent *sender, int index) {
                LinkSearchButtonClick(sender, index);
            };
            links->Properties()->OnEditValueChanged = [this](TComponent *sender) {
                LinkSearchChanged(sender);
            };
            links->OnKeyDown = [this](TComponent *sender, std::uint16_t &key, TShiftState shift) {
                LinkSearchKeyDown(sender, key, shift);
            };

            auto *linkRows = new TdxMemData(window);
            linkRows->SetName(QStringLiteral("mdSearchLinks"));
            CreateSearchLinksFields(*linkRows);
            linkRows->Open();
            auto *linkSource = new TDataSource(window);
            linkSource->SetName(QStringLiteral("dsSearchLinks"));
            linkSource->SetDataSet(linkRows);
        }
    }

    auto *pages = new TcxPageControl(window);
    pages->SetName(QStringLiteral("SearchPageControl"));
    pages->SetParent(window);
    pages->setMinimumHeight(80);
    pages->OnChange = [this](TComponent *sender) { SearchPageChange(sender); };
    // The pages leave one by one when the window goes, which is no change of
    // page for a selector that may be gone by then.
    window->OnDestroy = [pages](TComponent *) { pages->OnChange = nullptr; };

    int pageHeight = 0;
    int simpleTop = 0;
    BuildSearchPage(0, pages, tableId, window, &simpleTop, &pageHeight);
    TdxMemData *roleActions = dmMain ? dmMain->mdUserRolesActions : nullptr;
    TdxMemData *actionFields =
        dmMain ? dmMain->FindComponent<TdxMemData>(QStringLiteral("mdUserRolesActionsFields")) : nullptr;
    if (roleActions && GetActionRights(5, *roleActions, actionFields, tableId, nullptr)) {
        int standardTop = 0;
        BuildSearchPage(1, pages, tableId, window, &standardTop, &pageHeight);
    }
    if (FEmbedded && parent)
        window->resize(parent->Width(), parent->Height());

    auto *bottom = new TPanel(window);
    bottom->SetName(QStringLiteral("pnlBottom"));
    bottom->SetParent(window);
    bottom->SetCaption(QString());
    bottom->SetWidth(window->Width());
    bottom->SetHeight(0);
    SetAlign(bottom, alBottom);

    FListNotDirectory = !FDirectories || !FDirectories->Locate(QStringLiteral("Table_ID"), tableId);
    if (FListNotDirectory)
        CreateChildGrids(bottom, *window, run.Handlers, tableId);

    auto *splitter = new TSplitter(window);
    splitter->SetName(QStringLiteral("splH"));
    splitter->SetMinSize(100);
    splitter->SetParent(window);
    splitter->SetColor(ColorFromTColor(15527920));
    splitter->SetHeight(4);
    splitter->setCursor(Qt::SplitVCursor);
    splitter->SetVisible(false);
    SetAlign(splitter, alBottom);
    SetAlign(pages, alClient);

    // A tree table's rows are shown as the list window shows them.
    TControl *tree = table->Tree_Bool ? BuildSearchTree(*window, *table, bottom, tableId) : nullptr;
    TcxGrid *grid = tree ? nullptr : BuildSearchResult(*window, bottom, tableId);

    if (!FEmbedded || FSelectionMode) {
        const QRect desktop = Desktop(window);
        const TSearchWindowSize size = SearchWindowSize(
            {pageHeight, toolBar, FShowHeader, FrameHeight(), window->Width(), desktop.width(),
             desktop.height(), modal ? TwentyRowsHeight(grid) : ChoiceResultHeight});
        window->setMinimumHeight(size.MinHeight);
        window->resize(size.Width, size.Height);
        if (modal)
            window->move(ChooserBounds(QSize(size.Width, size.Height),
                                       frmMain && frmMain->isVisible() ? frmMain->frameGeometry() : QRect(),
                                       desktop)
                             .topLeft());

        auto *buttonsBar = new TPanel(window);
        buttonsBar->SetName(QStringLiteral("pnlButtons"));
        buttonsBar->SetParent(bottom);
        buttonsBar->SetCaption(QString());
        buttonsBar->SetHeight(40);
        buttonsBar->SetWidth(bottom->Width());
        buttonsBar->SetColor(EntryColor(FColors, 0));
        SetAlign(buttonsBar, alBottom);
        bottom->setMinimumHeight(40);
        bottom->SetHeight(40);
        auto *rule = new TShape(window);
        rule->SetParent(buttonsBar);
        rule->SetPenColor(ColorFromTColor(5927034));
        rule->SetBounds(8, 3, buttonsBar->Width() - 16, 3);
        SetAnchors(rule, akLeft | akTop | akRight);

        TcxButton *ok = AddButton(*window, buttonsBar, QStringLiteral("btnOk"),
                                  GetLangText(QStringLiteral("s_select"), 0));
        ok->SetBounds(window->Width() - 170, 8, 75, 25);
        SetAnchors(ok, akTop | akRight);
        if (FSelectionMode)
            ok->OnClick = [this](TComponent *sender) { ChooseRecord(sender); };
        else
            ok->SetModalResult(mrOk);
        TcxButton *cancel = AddButton(*window, buttonsBar, QStringLiteral("btnCancel"),
                                      GetLangText(QStringLiteral("cancel"), 0));
        cancel->SetBounds(window->Width() - 90, 8, 75, 25);
        SetAnchors(cancel, akTop | akRight);
        cancel->SetModalResult(mrCancel);
    }

    if (FListDataSet && FListNotDirectory && FListDataSet->Owner() == window) {
        FListDataSet->SetName(QStringLiteral("SelectorDataSet"));
        FListDataSet->AfterScroll = [this](TdxMemData &rows) {
            if (FHandlers && FHandlers->OnLoadChildGrid)
                FHandlers->OnLoadChildGrid(rows);
        };
    }

    splitter->SetVisible(true);
    const int taken = SearchBarsHeight(*window);
    if (grid)
        grid->SetVisible(true);
    if (tree)
        tree->SetVisible(true);
    const int room = FEmbedded && parent ? parent->Height() : window->Height();
    bottom->SetHeight(ResultAreaHeight(room, taken));

    window->OnShow = [this](TComponent *sender) { SearchWindowShow(sender); };
    LoadConditions(window);
    if (FSelectionMode && FListedRows) {
        // A chooser of the rows its caller lists starts from none of them,
        // and from no link.
        SwitchOffRestoredConditions(*window);
    } else {
        // The window fits its conditions when it is first shown, also those
        // of a link chosen again here.
        const QVariant fitted = window->property(ConditionsFittedMark);
        RestoreSearchLink(*window);
        window->setProperty(ConditionsFittedMark, fitted);
    }
    if (grid)
        LoadLayout(grid, tableName);
    // A chooser opens on the record its link holds.
    if (FSelectionMode && FLinkEdit && FListDataSet && FListDataSet->Active())
        if (const double key = GetLinkKey(FLinkEdit); key > 0)
            FListDataSet->Locate(FKeyField, FormatFloatGeneral(key));

    bool chosen = false;
    if (modal) {
        FModalShowing = true;
        const int result = modal->ShowModal();
        FModalShowing = false;
        if (result == mrOk && FListDataSet && !FListDataSet->IsEmpty()) {
            if (!FMultiSelect) {
                const TField *key = FListDataSet->FindField(FKeyField);
                if (recordId && key)
                    *recordId = key->AsFloat();
                if (displayText)
                    *displayText = ChosenDisplayText();
            }
            chosen = true;
        }
        SaveConditions(modal);
        if (grid)
            SaveGridLayout(grid, LayoutSection(tableName));
        RemoveWindowLinks(FButtonEditLinks, *modal);
        delete modal;
        return chosen;
    }
    // The window may outlive its selector: the close keeps to what it holds.
    // Its columns are kept as a list's are, under its own table's name also
    // while a link makes it search another table.
    window->OnClose = [links = FButtonEditLinks, tableName](TComponent *sender, TCloseAction &action) {
        if (sender) {
            if (auto *result = sender->FindComponent<TcxGrid>(QStringLiteral("grdMain")))
                SaveGridLayout(result, tableName);
            RemoveWindowLinks(links, *sender);
        }
        action = caFree;
    };
    if (parent && parent->Name() == QLatin1String("pnlFrms") && WindowsPanelManager)
        // Closable: its tool bar's close and the cross on its tab close it.
        WindowsPanelManager->AddNewForm(window, true, {}, true, 0, {}, false, true);
    else
        window->Show();
    auto *header = window->FindComponent<TControl>(QStringLiteral("pnlHeader"));
    auto *links = window->FindComponent<TControl>(QStringLiteral("bdtLinkSearch"));
    if (header && links && window->FindComponent(QStringLiteral("shpTitle")))
        links->SetWidth(header->Width() - links->Left() - 250);
    window->OnResize = [this](TComponent *sender) { SearchWindowResize(sender); };
    return false;
}

TcxGrid *TSelector::BuildSearchResult(TForm &window, TControl *bottom, double tableId)
{
    auto *grid = new TcxGrid(&window);
    grid->SetName(QStringLiteral("grdMain"));
    grid->SetParent(bottom);
    SetAlign(grid, alClient);
    grid->SetVisible(false);
    auto *view = grid->CreateView<TcxGridDBTableView>();
    view->SetName(QStringLiteral("grdMainView"));
    grid->Levels()->Add()->SetGridView(view);
    // The rows found are chosen whole, never edited cell by cell, as a
    // list's: Tab leaves them for the conditions and the buttons, and Left
    // and Right choose the column that typing searches.
    view->OptionsData.Deleting = false;
    view->OptionsData.Inserting = false;
    view->OptionsData.Editing = false;
    view->OptionsSelection.CellSelect = false;
    view->OptionsSelection.HideSelection = false;
    // The rows' keys are the window's shortcuts, told from the rows: Enter
    // there chooses the row in a chooser, where the window's own Enter
    // would open it. A minder that took the handler over calls this one
    // back from its own: that call goes no further.
    view->OnKeyDown = [this, inside = std::make_shared<bool>(false)](TComponent *sender, std::uint16_t &key,
                                                                     TShiftState shift) {
        if (*inside || CancelOnEscape(key, shift) || !FHandlers || !FHandlers->OnSearchFormKeyDown)
            return;
        *inside = true;
        struct TLeave {
            bool &Inside;
            ~TLeave() { Inside = false; }
        } leave{*inside};
        FHandlers->OnSearchFormKeyDown(sender, key, shift);
        // Enter was the rows' shortcut: the window, which hears what the
        // rows leave, must not run it a second time.
        if (key == VK_RETURN)
            key = 0;
    };
    FGrid = grid;
    FListTableName = GetTableNameByID(tableId);
    FListTableID = tableId;

    // Nothing is searched yet: the first request asks for no record, and
    // the answer gives the columns.
    TdxMemData *rows = nullptr;
    if (FListedRows) {
        // A copy of the window's own: a search fills the list's data set
        // again, which must never be a cached reference book.
        QByteArray text = *FListedRows;
        TPacker filter(&text);
        filter.AutoUpdate = false;
        if (TDataSource *source = GetDataSource(nullptr, FListTableName, true, &filter, &window, 0))
            rows = source->DataSet();
    } else if (FOnGetTableDataSet) {
        QByteArray text;
        TPacker request(&text);
        request.AutoUpdate = false;
        AddEmptyResultRequest(request, tableId);
        rows = FOnGetTableDataSet(FListTableName, 1, nullptr, false, false, &request);
    }
    FListDataSet = rows;
    if (!rows)
        return grid; // the server read failed: the window opens with an empty list
    if (!rows->Owner())
        window.InsertComponent(rows);
    view->Table()->setSelectionMode(FMultiSelect ? QAbstractItemView::ExtendedSelection
                                                 : QAbstractItemView::SingleSelection);
    auto *source = new TDataSource(&window);
    source->SetDataSet(rows);
    view->DataController().SetDataSource(source);
    view->DataController().SetKeyFieldNames(FKeyField);
    if (view->ColumnCount() == 0) {
        AddFieldsToCXGridView(view, rows, true, tableId);
        AttachGridHeaderIncSearch(view);
    }
    view->OnDblClick = [this](TComponent *sender) {
        if (FSelectionMode)
            ChooseRecord(sender);
        else if (FHandlers && FHandlers->OnOpenRecord && FWindow)
            FHandlers->OnOpenRecord(FWindow->FindComponent(QStringLiteral("btnEdit")));
    };
    return grid;
}

void TSelector::BuildSearchPage(int kind, TcxPageControl *pageControl, double tableId, TForm *owner, int *top,
                                int *height)
{
    const TTableInfo *table = GetTableInfo(tableId);
    if (!pageControl || !owner || !table)
        return;
    const bool standard = kind != 0;
    const QString pageName = standard ? QStringLiteral("Standart") : QStringLiteral("Simple");
    const QString suffix = standard ? QString() : SimplePageSuffix;

    auto *sheet = new TcxTabSheet(owner);
    sheet->SetName(pageName + QStringLiteral("TabSheet"));
    sheet->SetCaption(GetLangText(
        standard ? QStringLiteral("s_search_type_extended") : QStringLiteral("s_search_type_standard"), 0));
    sheet->SetColor(ColorFromTColor(standard ? 15780518 : 12639424));
    sheet->SetPageControl(pageControl);

    auto *sheetPanel = new TPanel(owner);
    sheetPanel->SetName(pageName + QStringLiteral("TabSheetPanel"));
    sheetPanel->SetParent(sheet);
    sheetPanel->SetCaption(QString());
    sheetPanel->SetColor(EntryColor(FColors, 0));
    AlignClient(sheetPanel);

    auto *scroll = new TScrollBox(owner);
    scroll->SetName(QStringLiteral("sb") + suffix);
    scroll->SetParent(sheetPanel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->verticalScrollBar()->setSingleStep(25);
    AlignClient(scroll);

    auto *conditions = new TPanel(owner);
    conditions->SetName(QStringLiteral("pnlAllSearchConditions") + suffix);
    conditions->SetParent(scroll);
    conditions->SetCaption(QString());
    conditions->SetBounds(0, 0, scroll->Width(), 41);
    conditions->SetColor(EntryColor(FColors, 0));
    conditions->SetTag(kind);
    SetAlign(conditions, alTop);
    int number = 1;

    FConditionDataTypes.clear();
    bool contextIndex = false;
    if (FContextIndexes && FContextIndexes->Active()) {
        const TField *tableField = FContextIndexes->FindField(QStringLiteral("Table_ID"));
        for (int row = 0; tableField && row < FContextIndexes->RowCount() && !contextIndex; ++row)
            contextIndex = FContextIndexes->RowText(row, *tableField) == FormatFloatGeneral(tableId);
    }
    for (const TFldInfo &field : table->Fields)
        FConditionDataTypes[field.Field_Name + suffix] = field.Data_Type_ID;
    for (const TFldInfo *field : ConditionFields(*table, standard, contextIndex)) {
        TPanel *panel = CreateLookupConditionPanel(conditions, owner, number, field->Table_Field_ID);
        if (!panel)
            panel = CreateConditionPanel(field->Field_Name, field->Field_Caption, table->Table_ID, number,
                                         owner, conditions, field->Field_Format, field->Data_Type_ID);
        if (!panel)
            continue;
        conditions->SetHeight(conditions->Height() + panel->Height() + 1);
        panel->SetTop(*top);
        *top += panel->Height() + 1;
        ++number;
    }
    UiPort().ProcessMessages();

    if (!owner->FindComponent(QStringLiteral("btnSearch"))) {
        auto *row = new TPanel(owner);
        row->SetName(QStringLiteral("pnlCondition") + QString::number(number) + suffix);
        row->SetParent(conditions);
        row->SetCaption(QString());
        row->SetColor(EntryColor(FColors, 0));
        row->SetBounds(0, conditions->Height(), ConditionPanelWidth, 30);
        conditions->SetHeight(conditions->Height() + 30);
        auto *shape = new TShape(owner);
        shape->SetParent(row);
        shape->SetShape(stRoundRect);
        shape->SetBrushColor(EntryColor(FColors, 4));
        shape->SetPenColor(EntryColor(FColors, 5));
        shape->SetBounds(5, 1, row->Width() - 10, 1);
        SetAnchors(shape, akLeft | akRight | akTop);
        TcxButton *search = AddButton(*owner, row, QStringLiteral("btnSearch") + suffix,
                                      GetLangText(QStringLiteral("s_find"), 0));
        search->SetBounds(row->Width() - 170, 4, 75, 25);
        search->SetTag(0);
        SetAnchors(search, akTop | akRight);
        search->OnClick = [this](TComponent *sender) { Search(sender); };
        TcxButton *clear = AddButton(*owner, row, QStringLiteral("btnClearSearchFields1") + suffix,
                                     GetLangText(QStringLiteral("s_clear"), 0));
        clear->SetBounds(search->Left() + search->Width(), 4, 75, 25);
        SetAnchors(clear, akTop | akRight);
        clear->OnClick = [this](TComponent *sender) { ClearConditions(sender); };
    }
    UiPort().ProcessMessages();
    if (height)
        *height = conditions->Height();
}

namespace {

// The bars around a search window's pages and result area.
int OuterBarsHeight(const TComponent &window)
{
    int taken = 0;
    for (const char *name : {"splH", "pnlToolBar", "pnlButtons", "pnlHeader"})
        if (auto *control = window.FindComponent<TControl>(QLatin1String(name));
            control && control->Visible())
            taken += control->Height();
    return taken;
}

} // namespace

int TSelector::SearchBarsHeight(const TComponent &window, bool shownPageOnly)
{
    const int taken = OuterBarsHeight(window);
    int conditions = 0;
    auto *pages = window.FindComponent<TcxPageControl>(QStringLiteral("SearchPageControl"));
    for (const QString &suffix : {QString(), QString(SimplePageSuffix)})
        if (auto *panel = window.FindComponent<TControl>(QStringLiteral("pnlAllSearchConditions") + suffix))
            if (!shownPageOnly || !pages
                || (pages->currentWidget() && pages->currentWidget()->isAncestorOf(panel->Widget())))
                conditions = std::max(conditions, panel->Height());
    if (pages) {
        // The tabs and the frame of the pages stand above and around the rows.
        const int frame = pages->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, pages);
        const int tabs = pages->tabBar()->isHidden() ? 0 : pages->tabBar()->sizeHint().height();
        conditions += tabs + 2 * frame + 2;
    }
    return taken + conditions;
}

void TSelector::SearchWindowShow(TComponent *sender)
{
    auto *window = dynamic_cast<TForm *>(sender);
    if (!window)
        return;
    auto *standard = window->FindComponent<TControl>(QStringLiteral("pnlAllSearchConditions"));
    auto *simple =
        window->FindComponent<TControl>(QStringLiteral("pnlAllSearchConditions") + SimplePageSuffix);
    const int standardBefore = standard ? standard->Height() : 0;
    const int simpleBefore = simple ? simple->Height() : 0;

    // The rows are fitted to their captions and the window to its rows on
    // the first showing only: shown again (back from a record it opened) it
    // keeps its panels' sizes and the place the person gave them.
    if (window->property(ConditionsFittedMark).toBool()) {
        ArrangeNumberedControls(standard, QStringLiteral("pnlCondition"), ConditionColumnWidth());
        ArrangeNumberedControls(simple, QStringLiteral("pnlCondition%_Simple"), ConditionColumnWidth());
        FitEmbeddedResultArea(*window);
        return;
    }
    window->setProperty(ConditionsFittedMark, true);

    // A switch whose caption does not fit on one line takes the lines it needs.
    for (const bool simplePage : {false, true}) {
        std::vector<TControl *> panels;
        std::vector<TConditionRow> rows;
        for (TComponent *component : window->Components()) {
            // The name first: most of a window's components are no panel.
            if (!component->Name().startsWith(QLatin1String("pnlCondition"))
                || component->Name().endsWith(SimplePageSuffix) != simplePage)
                continue;
            auto *panel = dynamic_cast<TPanel *>(component);
            if (!panel)
                continue;
            TConditionRow row{panel->Hint(), panel->Top(), panel->Height(), std::nullopt};
            if (!row.Hint.isEmpty())
                if (auto *check =
                        window->FindComponent<TcxCheckBox>(QStringLiteral("Enabled_") + row.Hint
                                                           + (simplePage ? SimplePageSuffix : QString()))) {
                    if (check->Caption().contains(u'\n'))
                        check->SetHeight(std::max(ConditionSwitchHeight, FittedSwitchHeight(*check)));
                    row.SwitchHeight = check->Height();
                }
            panels.push_back(panel);
            rows.push_back(row);
        }
        const TRowsAfterCaptions fitted = FitRowsToCaptions(rows);
        for (size_t i = 0; i < panels.size(); ++i)
            panels[i]->SetBounds(panels[i]->Left(), fitted.TopAndHeight[i].first, panels[i]->Width(),
                                 fitted.TopAndHeight[i].second);
        if (TControl *container = simplePage ? simple : standard)
            container->SetHeight(container->Height() + fitted.ContainerGrowth);
    }

    ArrangeNumberedControls(standard, QStringLiteral("pnlCondition"), ConditionColumnWidth());
    ArrangeNumberedControls(simple, QStringLiteral("pnlCondition%_Simple"), ConditionColumnWidth());

    const std::optional<int> standardGrowth =
        standard ? std::optional<int>(standard->Height() - standardBefore) : std::nullopt;
    const std::optional<int> simpleGrowth =
        simple ? std::optional<int>(simple->Height() - simpleBefore) : std::nullopt;
    // A window of its own grows with its rows; one in the work panel has
    // the panel's height, and its result area gives them the room.
    if (!window->Parent()) {
        const int height =
            ArrangedWindowHeight(window->Height(), standardGrowth, simpleGrowth, Desktop(window).height());
        if (height != window->Height())
            window->SetHeight(height);
        if (FSelectionMode)
            FitChooserRows(*window);
    }
    FitEmbeddedResultArea(*window);
    // A modal window puts back its saved size and position here
    // (RestoreWindowBounds) once it exists.
    if (FSelectionMode && !window->Parent())
        FocusChooserRows(*window);
}

void TSelector::FocusChooserRows(TForm &window)
{
    // The keys walk the rows from the opening: the focus is in the rows of a
    // chooser that lists some, on the current one.
    if (!FListDataSet || !FListDataSet->Active() || FListDataSet->IsEmpty())
        return;
    if (auto *grid = window.FindComponent<TcxGrid>(QStringLiteral("grdMain"));
        grid && grid->Visible() && grid->ActiveView()) {
        TcxGridDBTableView *view = grid->ActiveView();
        view->Table()->setFocus(Qt::OtherFocusReason);
        if (TDataSetModel *rows = view->RowsModel())
            if (const QModelIndex current = rows->IndexOfRow(FListDataSet->CurrentRow(), 0);
                current.isValid())
                view->Table()->scrollTo(current);
    } else if (auto *tree = window.FindComponent<TcxDBTreeList>(QStringLiteral("grdMain"));
               tree && tree->Visible()) {
        tree->setFocus(Qt::OtherFocusReason);
    }
}

bool TSelector::CancelOnEscape(std::uint16_t &key, TShiftState shift)
{
    // Esc, wherever it stands in a window of its own that nothing else
    // took it for, leaves it as its cancel button does.
    auto *modal = dynamic_cast<TModalForm *>(FWindow.data());
    if (key != VK_ESCAPE || shift != 0 || !modal || !FModalShowing || modal->Parent())
        return false;
    key = 0;
    modal->SetModalResult(mrCancel);
    return true;
}

void TSelector::SwitchOffRestoredConditions(TForm &window)
{
    // A chooser that lists the table's rows as it opens shows no condition
    // switched on that the rows were not searched by: the conditions
    // restored from the last search are switched off. One a caller preset
    // (read-only) stays as the caller set it.
    for (TComponent *component : std::vector<TComponent *>(window.Components()))
        if (auto *box = dynamic_cast<TcxCheckBox *>(component);
            box && box->Name().startsWith(QLatin1String("Enabled_")) && box->Checked()
            && !box->Properties()->ReadOnly())
            box->SetChecked(false);
}

void TSelector::FitChooserRows(TForm &window)
{
    // The rows' height is known once the grid is shown in its style: the
    // result area grows to twenty of them, as far as the desktop allows,
    // and the window stays centred on the main window.
    auto *grid = window.FindComponent<TcxGrid>(QStringLiteral("grdMain"));
    auto *bottom = window.FindComponent<TControl>(QStringLiteral("pnlBottom"));
    if (!grid || !bottom)
        return;
    const int missing = TwentyRowsHeight(grid) - 40 - grid->Height();
    const QRect desktop = Desktop(&window);
    const int height = std::min(window.Height() + std::max(missing, 0), desktop.height() - 50);
    const int grown = height - window.Height();
    if (grown <= 0)
        return;
    bottom->SetHeight(bottom->Height() + grown);
    window.setGeometry(ChooserBounds(QSize(window.Width(), height),
                                     frmMain && frmMain->isVisible() ? frmMain->frameGeometry() : QRect(),
                                     desktop));
}

void TSelector::FitEmbeddedResultArea(TForm &window)
{
    // The rows of the conditions fitted to their captions and arranged in
    // columns take another height than when the result area was first
    // measured: the area under them takes what the page shown leaves now,
    // so that none of its rows is cut above it and the count under the
    // rows stays in the window. The other page's rows scroll, as a long
    // page's always did.
    auto *bottom = window.FindComponent<TControl>(QStringLiteral("pnlBottom"));
    if (!window.Parent() || !bottom)
        return;
    bottom->SetHeight(ResultAreaHeight(window.Height(), SearchBarsHeight(window, true)));
}

void TSelector::ArrangeFrontPageConditions(TForm &window, int columnWidth)
{
    auto *pages = window.FindComponent<TcxPageControl>(QStringLiteral("SearchPageControl"));
    if (!pages || !pages->currentWidget())
        return;
    for (const QString &suffix : {QString(), QString(SimplePageSuffix)}) {
        auto *conditions = window.FindComponent<TControl>(QStringLiteral("pnlAllSearchConditions") + suffix);
        if (!conditions || !pages->currentWidget()->isAncestorOf(conditions->Widget()))
            continue;
        // The scroll box fits its inner area to the width it shows and to
        // its children: the conditions are first given the width shown, so
        // that ones laid out wider than that do not hold the area wide.
        if (auto *scroll = window.FindComponent<TScrollBox>(QStringLiteral("sb") + suffix))
            if (const int shown = scroll->viewport()->width(); shown > 0 && conditions->Width() != shown) {
                conditions->SetWidth(shown);
                scroll->UpdateScrollRange();
            }
        ArrangeNumberedControls(conditions,
                                suffix.isEmpty() ? QStringLiteral("pnlCondition")
                                                 : QStringLiteral("pnlCondition%") + suffix,
                                columnWidth);
    }
}

void TSelector::SearchWindowResize(TComponent *sender)
{
    auto *window = dynamic_cast<TForm *>(sender);
    if (window) {
        ArrangeNumberedControls(window->FindComponent<TControl>(QStringLiteral("pnlAllSearchConditions")),
                                QStringLiteral("pnlCondition"), ConditionColumnWidth());
        ArrangeNumberedControls(
            window->FindComponent<TControl>(QStringLiteral("pnlAllSearchConditions") + SimplePageSuffix),
            QStringLiteral("pnlCondition%_Simple"), ConditionColumnWidth());
    }
    // A window made smaller while open keeps its conditions in reach: the
    // result area gives up the room it took, as far as it can.
    if (window)
        if (auto *bottom = window->FindComponent<TControl>(QStringLiteral("pnlBottom"));
            bottom && window->Parent() && bottom->Visible()) {
            auto *pages = window->FindComponent<TcxPageControl>(QStringLiteral("SearchPageControl"));
            const int least = OuterBarsHeight(*window) + (pages ? pages->minimumHeight() : 0);
            const int height = ResizedResultAreaHeight(bottom->Height(), window->Height(),
                                                       SearchBarsHeight(*window, true), least);
            if (height != bottom->Height())
                bottom->SetHeight(height);
        }
    const auto *hook = FWindow ? FWindow->FindComponent<THookData>(HookDataName) : nullptr;
    if (!hook || !GetTableInfo(hook->TableID)) {
        UiPort().Beep();
        return;
    }
    // A result area grown far beyond the space around it comes back to 150.
    if (auto *grid = FWindow->FindComponent<TControl>(QStringLiteral("grdMain")))
        if (TControl *area = grid->Parent();
            area && area->Parent() && area->Parent()->Height() <= area->Height() - 120)
            area->SetHeight(150);
}

} // namespace vorn
