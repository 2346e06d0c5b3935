#include "Selector.h"

#include "BarManager.h"
#include "ClientStoreDynoforms.h"
#include "CxControls.h"
#include "DBDescription.h"
#include "DescriptionDataSets.h"
#include "EventsKeeper.h"
#include "Grid.h"
#include "GridHelpers.h"
#include "GridStyles.h"
#include "IniFile.h"
#include "LangResourceContainer.h"
#include "MemData.h"
#include "ModalForm.h"
#include "Packer.h"
#include "RecordPreview.h"
#include "StdControls.h"
#include "StringUtils.h"
#include "TreeList.h"
#include "UiPort.h"
#include "WindowHelpers.h"
#include "WindowsPanelManager.h"

#include <QTableView>
#include <QTime>

namespace vorn {
namespace {

// The list takes the client area of the window, or of the parent given,
// docked beside the toolbar, the bottom bar and the child grids, not over
// them.
void Place(TControl *control, TForm &window, TControl *parent)
{
    control->SetParent(parent ? parent : &window);
    SetAlign(control, alClient);
}

// The pen of the separator lines of the bottom bar and the close panel.
constexpr int SeparatorPenColor = 5927034;

TcxButton *AddButton(TForm &window, TControl *parent, const QString &name, const QString &caption,
                     const TNotifyEvent &handler)
{
    auto *button = new TcxButton(&window);
    button->SetName(name);
    button->SetParent(parent);
    button->SetCaption(caption);
    if (handler)
        button->OnClick = [handler](TComponent *sender) { handler(sender); };
    return button;
}

} // namespace

TSelectorButtonKinds AllowedButtons(const TTableInfo &table, TSelectorButtonKinds buttons)
{
    if (!table.User_Can_Insert_Bool)
        buttons.Exclude(sbkCreate);
    if (!table.User_Can_Update_Bool)
        buttons.Exclude(sbkOpen);
    if (!table.User_Can_Delete_Bool)
        buttons.Exclude(sbkDelete);
    const auto store = TClientStoreDynoforms::CurrentInstance();
    const TConnectionInformation *session = store ? store->GetSessionRecord() : nullptr;
    if (!table.User_Can_Union_Bool || !session || !session->SystemAdministrator)
        buttons.Exclude(sbkMerge);
    return buttons;
}

TSelector::TSelector(TSelectorSources sources)
    : FFieldsDataSet(sources.FieldsDataSet), FOnGetTableDataSet(std::move(sources.OnGetTableDataSet)),
      FButtonEditLinks(sources.ButtonEditLinks), FButtonImages(sources.ButtonImages), FColors(sources.Colors),
      FGridStyleSheet(sources.GridStyleSheet), FStyleController(sources.StyleController),
      FContextIndexes(sources.ContextIndexes), FHistoryTables(sources.HistoryTables),
      FDirectories(sources.Directories), FPreviewFields(sources.PreviewFields),
      FReferences(sources.References), FTables(sources.Tables)
{
}

TSelector::~TSelector() = default;

const TTableInfo *TSelector::BeginRun(const TSelectorRunArgs &run)
{
    FLinkKeyValue = run.LinkKeyValue;
    FLinkEdit = run.LinkEdit;
    FDisplayFieldName = run.DisplayFieldName;
    FSelectionMode = run.LinkKeyValue || run.LinkEdit || run.TargetDataSet;
    FTargetDataSet = run.TargetDataSet;
    FTargetKeyField = run.TargetKeyField;
    FTargetCopyMode = run.TargetCopyMode;
    FMultiSelect = run.TargetDataSet != nullptr;
    FShowHeader = run.Options.testFlag(TSelectorOption::ShowHeader);

    const TTableInfo *table = GetTableInfo(run.TableID);
    if (!table) {
        UiPort().Beep();
        return nullptr;
    }
    FButtons = AllowedButtons(*table, run.Buttons);
    FHandlers = run.Handlers;
    FEmbedded = run.Parent != nullptr;
    if (!FEmbedded)
        OfferNoRecordForms();
    return table;
}

QString TSelector::LayoutSection(const QString &tableName) const
{
    // A chooser shows the rows to pick one, the list to work in them: each
    // keeps its own columns and grouping. A point cannot be in a table's name.
    return FSelectionMode && !FEmbedded ? tableName + QStringLiteral(".Choice") : tableName;
}

void TSelector::LoadLayout(TcxGrid *grid, const QString &tableName)
{
    // The table's layout first: a chooser that saved none of its own yet
    // opens as the layout saved before it kept its own.
    LoadGridLayout(grid, tableName);
    const QString own = LayoutSection(tableName);
    if (own != tableName && GetSettingsIniFile().SectionExists(own))
        LoadGridLayout(grid, own);
}

void TSelector::OfferNoRecordForms()
{
    // A record form opens in the work area, which this modal window keeps
    // out of reach until it closes: its new and open buttons would open a
    // form nobody can see or type into.
    FButtons.Exclude(sbkCreate);
    FButtons.Exclude(sbkOpen);
}

bool TSelector::ShowList(const TListWindowArgs &args)
{
    const TSelectorRunArgs &run = args.Run;
    const double tableId = run.TableID;
    TControl *parent = run.Parent;
    TComponent *owner = run.Owner;
    double *recordId = run.RecordId;
    QString *displayText = run.DisplayText;
    const TTableInfo *table = BeginRun(run);
    if (!table)
        return false;

    // A list opened inside another selector's modal window cannot live in
    // the work area behind it: it runs modally itself.
    if (FEmbedded && run.Handlers && run.Handlers->OpenSelectors) {
        const auto &selectors = run.Handlers->OpenSelectors();
        for (auto it = selectors.rbegin(); it != selectors.rend(); ++it) {
            TSelector *other = it->get();
            if (other == this || !other->FWindow || static_cast<TComponent *>(other->FWindow.data()) != owner)
                continue;
            if (other->FModalShowing) {
                parent = nullptr;
                FEmbedded = false;
                OfferNoRecordForms();
            }
            break;
        }
    }

    const QString tableName = table->Table_Name;
    FKeyField = table->Primary_Key_Field;
    if (tableName.isEmpty() || FKeyField.isEmpty()) {
        UiPort().Beep();
        return false;
    }
    // The work panel of the main window is "pnlFrms": a second working list
    // of a table brings the open one forward instead.
    const QString windowName = QStringLiteral("frm") + tableName;
    if (FEmbedded && !FSelectionMode && parent->Name() == QLatin1String("pnlFrms") && WindowsPanelManager
        && WindowsPanelManager->FindAndActivateForm(QStringLiteral("TForm"), windowName, 0, true))
        return false;

    TModalForm *modal = FEmbedded ? nullptr : new TModalForm(owner);
    TForm *window = modal ? modal : new TForm(owner);
    window->SetHeight(400);
    window->SetWidth(450);
    window->SetCaption(table->Table_Caption);
    if (FColors)
        window->SetColor(FColors->Color(1));
    if (TEventsKeeper *keeper = EventsKeeper())
        AttachMouseWheelHandlers(window, keeper->MouseWheelUpHandler, keeper->MouseWheelDownHandler);
    CreateHookData(*window, tableId);
    if (FEmbedded) {
        // A list for a choice carries the time in its name, so that two of
        // one table can be open.
        window->SetName(FSelectionMode
                            ? windowName + QTime::currentTime().toString(QStringLiteral("hhmmsszzz")).left(8)
                            : windowName);
        window->SetParent(parent);
        window->SetBounds(0, 0, parent->Width(), parent->Height());
        window->SetBorderStyle(bsNone);
        AlignClient(window);
    } else {
        window->SetName(windowName);
    }
    FWindow = window;
    if (!FEmbedded || FSelectionMode)
        BuildBottomBar(*window);
    if (FEmbedded || FSelectionMode)
        BuildToolBar(*window, FButtons, tableId);
    if (FShowHeader)
        CreateHeader(window, false, QString(), QString(), false, tableId);

    FListTableName = tableName;
    FListTableID = tableId;
    FListNotDirectory = !FDirectories || !FDirectories->Locate(QStringLiteral("Table_ID"), tableId);
    FListFilter = args.Filter;
    BuildGrid(*window, tableId);
    if (FListNotDirectory) {
        CreateChildGrids(window, *window, run.Handlers, tableId);
        // Only rows the window owns are renamed and followed: a data set of
        // the minder's environment keeps its name and events.
        if (FListDataSet && FListDataSet->Owner() == window) {
            FListDataSet->SetName(QStringLiteral("SelectorDataSet"));
            FListDataSet->AfterScroll = [this](TdxMemData &rows) {
                if (FHandlers && FHandlers->OnLoadChildGrid)
                    FHandlers->OnLoadChildGrid(rows);
            };
        }
    }
    // A key of 0 names no row (keys are numbered from 1, unsaved rows count
    // down from -1): the list stays on its first row without looking.
    if (FListDataSet && FListDataSet->Active() && recordId && *recordId != 0)
        FListDataSet->Locate(FKeyField, FormatFloatGeneral(*recordId));
    if (FGrid)
        LoadLayout(FGrid, tableName);

    bool chosen = false;
    if (modal) {
        modal->OnShow = [this](TComponent *sender) { RestoreWindowBounds(sender); };
        modal->OnClose = [this](TComponent *sender, TCloseAction &action) {
            SaveWindowBounds(sender, action);
        };
        FitChooser(*modal);
        FModalShowing = true;
        const int result = modal->ShowModal();
        FModalShowing = false;
        if (result == mrOk) {
            if (FMultiSelect) {
                if (auto *tree = window->FindComponent<TcxDBTreeList>(QStringLiteral("grdMain")))
                    AddChosenTreeNodes(tree, FTargetDataSet, FTargetCopyMode, FTargetKeyField, FKeyField);
                else if (FGrid && FGrid->ViewCount() > 0)
                    AddChosenGridRows(FGrid->Views(0), FTargetDataSet, FTargetCopyMode, FTargetKeyField,
                                      FKeyField);
            } else if (FListDataSet && FListDataSet->Active() && !FListDataSet->IsEmpty()) {
                if (TField *key = FListDataSet->FindField(FKeyField); key && recordId)
                    *recordId = key->AsFloat();
                if (displayText)
                    *displayText = ChosenDisplayText();
            }
            if (FGrid)
                SaveGridLayout(FGrid, LayoutSection(tableName));
            chosen = true;
        }
        delete modal;
        return chosen;
    }
    window->OnClose = [this](TComponent *sender, TCloseAction &action) { ListWindowClose(sender, action); };
    if (parent->Name() == QLatin1String("pnlFrms") && WindowsPanelManager)
        // Closable: its tool bar's close and the cross on its tab close it.
        WindowsPanelManager->AddNewForm(window, true, {}, true, 0, {}, false, true);
    window->Show();
    // A list opened from the menu takes the keys in its rows, as a chooser
    // does: Down, Enter and Insert work without a click first.
    FocusChooserRows(*window);
    if (!FSelectionMode && table->BROWSER_REFRESH_TIMEOUT > 0) {
        auto *timer = new TTimer(window);
        timer->SetName(QStringLiteral("tmrRefresh"));
        timer->OnTimer = [this](TComponent *sender) { RefreshTimer(sender); };
        timer->SetInterval(int(table->BROWSER_REFRESH_TIMEOUT * 1000));
        timer->SetEnabled(true);
    }
    return false;
}

void TSelector::BuildBottomBar(TForm &window)
{
    auto *bar = new TPanel(&window);
    bar->SetName(QStringLiteral("pnlBottom"));
    bar->SetParent(&window);
    SetAlign(bar, alBottom);
    bar->SetHeight(40);
    bar->SetWidth(window.Width());
    if (FColors)
        bar->SetColor(FColors->Color(1));
    auto *line = new TShape(&window);
    line->SetParent(bar);
    line->SetPenColor(ColorFromTColor(SeparatorPenColor));
    line->SetBounds(8, 3, bar->Width() - 16, 3);
    SetAnchors(line, akLeft | akTop | akRight);
    TcxButton *ok = AddButton(
        window, bar, QStringLiteral("btnOk"), GetLangText(QStringLiteral("s_select"), 0),
        FSelectionMode ? TNotifyEvent([this](TComponent *sender) { ChooseRecord(sender); }) : TNotifyEvent());
    ok->SetBounds(280, 9, 75, 25);
    SetAnchors(ok, akTop | akRight);
    ok->SetNativeStyle(true);
    if (!FSelectionMode)
        ok->SetModalResult(mrOk);
    TcxButton *cancel =
        AddButton(window, bar, QStringLiteral("btnCancel"), GetLangText(QStringLiteral("cancel"), 0),
                  FSelectionMode ? TNotifyEvent([this](TComponent *sender) { CancelButtonClick(sender); })
                                 : TNotifyEvent());
    cancel->SetBounds(360, 9, 75, 25);
    SetAnchors(cancel, akTop | akRight);
    cancel->SetNativeStyle(true);
    if (!FSelectionMode)
        cancel->SetModalResult(mrCancel);
}

void TSelector::BuildGrid(TForm &window, double tableId)
{
    if (const TTableInfo *table = GetTableInfo(tableId))
        BuildListControl(window, *table, tableId);
}

TControl *TSelector::BuildListControl(TForm &window, const TTableInfo &table, double tableId,
                                      TControl *parent, TPacker *request)
{
    const QString keyField = table.Primary_Key_Field;
    const auto dblClick = [this](TComponent *sender) {
        if (FSelectionMode)
            ChooseRecord(sender);
        else
            ResultDblClick(sender);
    };
    // The handler is read when a key comes: the minder fills its table
    // after it made the window. A minder that took the list's key handler
    // over calls this one back from its own: that call goes no further.
    const auto keyDown = [this, inside = std::make_shared<bool>(false)](
                             TComponent *sender, std::uint16_t &key, TShiftState shift) {
        if (*inside || !FHandlers || !FHandlers->OnSearchFormKeyDown)
            return;
        *inside = true;
        struct TLeave {
            bool &Inside;
            ~TLeave() { Inside = false; }
        } leave{*inside};
        FHandlers->OnSearchFormKeyDown(sender, key, shift);
    };
    auto *popup = window.FindComponent<TdxBarPopupMenu>(QStringLiteral("SelectorBarPopupMenu"));

    TControl *control = nullptr;
    TcxDBTreeList *tree = nullptr;
    TcxGridDBTableView *view = nullptr;
    if (table.Tree_Bool) {
        tree = new TcxDBTreeList(&window);
        tree->SetName(QStringLiteral("grdMain"));
        Place(tree, window, parent);
        tree->SetKeyField(keyField, QStringLiteral("Parent_") + keyField);
        if (FMultiSelect || window.FindComponent(QStringLiteral("pnlUserToolbar"))
            || window.FindComponent(QStringLiteral("btnUnion")))
            tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
        tree->setExpandsOnDoubleClick(false);
        tree->OnDblClick = dblClick;
        tree->OnKeyDown = keyDown;
        if (popup)
            popup->AttachTo(tree);
        control = tree;
    } else {
        auto *grid = new TcxGrid(&window);
        grid->SetName(QStringLiteral("grdMain"));
        Place(grid, window, parent);
        view = grid->CreateView<TcxGridDBTableView>();
        view->SetName(QStringLiteral("grdMainView"));
        grid->Levels()->Add()->SetGridView(view);
        view->OnKeyUp = &TSelector::GridKeyUp;
        view->OnKeyDown = keyDown;
        view->OnDblClick = dblClick;
        view->OptionsView.ColumnAutoWidth = true;
        view->OptionsData.Deleting = false;
        view->OptionsData.Inserting = false;
        view->OptionsData.Editing = false;
        view->OptionsSelection.CellSelect = false;
        view->OptionsSelection.HideSelection = false;
        view->OptionsSelection.HideFocusRectOnExit = false;
        view->Table()->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->DataController().SetKeyFieldNames(keyField);
        if (popup)
            popup->AttachTo(grid);
        FGrid = grid;
        control = grid;
    }

    FListTableName = table.Table_Name;
    FListTableID = tableId;
    FListNotDirectory = !FDirectories || !FDirectories->Locate(QStringLiteral("Table_ID"), tableId);
    QByteArray text = FListFilter;
    TPacker filter(&text);
    filter.AutoUpdate = false;
    TDataSource *source =
        GetDataSource(nullptr, FListTableName, FListNotDirectory, request ? request : &filter, &window, 0);
    FListDataSet = source ? source->DataSet() : nullptr;
    if (!source)
        return control; // the server read failed: an empty list

    if (tree) {
        tree->SetDataSource(source);
        SetupTreeListColumns(tree);
        AttachTreeListHeaderIncSearch(tree);
        for (int i = 0; i < tree->ColumnCount(); ++i)
            if (TcxDBTreeListColumn *column = tree->Columns(i);
                column->Visible()
                && column->FieldName().compare(QLatin1String("LVL"), Qt::CaseInsensitive) != 0) {
                TreeListHeaderIncSearch(tree, column);
                break;
            }
    } else {
        view->DataController().SetDataSource(source);
        AddFieldsToCXGridView(view, FListDataSet, true, tableId);
        int visible = 0;
        for (int i = 0; i < view->ColumnCount(); ++i)
            visible += view->Columns(i)->Visible() ? 1 : 0;
        view->OptionsView.GroupByBox = visible >= 2;
        view->Styles.StyleSheet = FGridStyleSheet;
        view->OptionsBehavior.IncSearch = true;
        AttachGridHeaderIncSearch(view);
    }
    return control;
}

void TSelector::GridKeyUp(TComponent *, std::uint16_t &key, TShiftState shift)
{
    if ((shift & ssCtrl) && (key == 67 || key == 99 || key == VK_INSERT)) {
        key = 0;
        UiPort().SetClipboardText(QStringLiteral("Empty"));
    }
}

TComponent *TSelector::ListControl() const
{
    if (!FWindow)
        return nullptr;
    if (TComponent *own = FWindow->FindComponent(QStringLiteral("grd") + FListTableName))
        return own;
    return FWindow->FindComponent(QStringLiteral("grdMain"));
}

TDataSource *TSelector::ListDataSource() const
{
    TComponent *control = ListControl();
    if (auto *tree = dynamic_cast<TcxDBTreeList *>(control))
        return tree->DataSource();
    auto *grid = dynamic_cast<TcxGrid *>(control);
    if (!grid || grid->Levels()->Count() == 0)
        return nullptr;
    TcxGridDBTableView *view = grid->Levels()->Items(grid->Levels()->Count() - 1)->GridView();
    return view ? view->DataController().DataSource() : nullptr;
}

void TSelector::ShowChosenInLinkEdit(TControl &edit, double *keyCell, THookData &listHook, double key)
{
    // A static link shows the record through its own field (and history
    // companion); a dynamic link's field names no table, so the list's hook
    // data tells which table the record is of.
    const THookData *formHook = edit.Owner() ? edit.Owner()->FindComponent<THookData>(HookDataName) : nullptr;
    const double formTable = formHook ? formHook->TableID : 0;
    QString fieldName = edit.Name().mid(3);
    if (fieldName.endsWith(QLatin1String("_Simple")))
        fieldName.chop(7);
    const double fieldId = GetFieldIDByName(fieldName, formTable);
    const bool staticLink = fieldId != 0 && GetLinkedTableID(fieldId) > 0;
    FillLinkButtonEdit(&edit, keyCell, *FListDataSet, staticLink ? nullptr : &listHook, FKeyField, key,
                       FPreviewFields);
}

QString TSelector::ChosenDisplayText() const
{
    TdxMemData *rows = FListDataSet;
    if (!rows || !rows->Active() || rows->IsEmpty())
        return {};
    const QString stem = FKeyField.left(FKeyField.size() - 3);
    for (const QString &name : {FDisplayFieldName.isEmpty() ? stem : FDisplayFieldName,
                                FKeyField + QStringLiteral("_text"), stem + QStringLiteral("_Name")})
        if (TField *field = rows->FindField(name))
            return field->AsString();
    return FPreviewFields ? GetRecordPreviewText(*rows, *FPreviewFields, FListTableID) : QString();
}

} // namespace vorn
