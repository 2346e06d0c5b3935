/*
 * Opens the list of one table, as a tree or a grid, so that a person can work with its rows or
 * pick from them. ShowList leads: BeginRun stores the kind of run, then the window, its bars and
 * its list control are built from that state. A modal window blocks until it is answered and the
 * answer is copied to the caller's pointers; an embedded one stays open after the call and works
 * through handlers bound to the selector. The order matters, because the builders read
 * SelectionMode, MultiSelect, Buttons and ListFilter. Window, Grid and FListDataSet are shared
 * with the methods that run later.
 */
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
#include "LangResourceContainer.h"
#include "MemData.h"
#include "Minder.h"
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

// The window owns the button while `parent` only decides where it sits. With an empty handler
// OnClick stays unset, which the bottom bar relies on when a button is to work through its modal
// result alone.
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

// Only ever takes kinds away from the set asked for: a caller asking for create and open on a
// table without the update right gets create alone.
TSelectorButtonKinds AllowedButtons(const TTableInfo &table, TSelectorButtonKinds buttons)
{
    if (!table.User_Can_Insert_Bool)
        buttons.Exclude(sbkCreate);
    if (!table.User_Can_Update_Bool)
        buttons.Exclude(sbkOpen);
    if (!table.User_Can_Delete_Bool)
        buttons.Exclude(sbkDelete);
    // Merging needs more than the table's own right: the session must be a system administrator's.
    // Without a store or a session record the button is left out.
    const auto store = TClientStoreDynoforms::CurrentInstance();
    const TConnectionInformation *session = store ? store->GetSessionRecord() : nullptr;
    if (!table.User_Can_Union_Bool || !session || !session->SystemAdministrator)
        buttons.Exclude(sbkMerge);
    return buttons;
}

// Keeps what it is given and reads nothing yet. Null is allowed for the colors, the directories
// and the preview fields, which are tested before use or passed on to code that copes with null.
TSelector::TSelector(TdxMemData *fieldsDataSet, TGetTableDataSetEvent onGetTableDataSet,
                     TButtonEditLinks *buttonEditLinks, TImageList *buttonImages, TFormColors *colors,
                     TcxGridTableViewStyleSheet *gridStyleSheet, TcxEditStyleController *styleController,
                     TdxMemData *contextIndexes, TdxMemData *historyTables, TdxMemData *directories,
                     TdxMemData *previewFields, TdxMemData *references, TdxMemData *tables)
    : FFieldsDataSet(fieldsDataSet), FOnGetTableDataSet(std::move(onGetTableDataSet)),
      FButtonEditLinks(buttonEditLinks), FButtonImages(buttonImages), FColors(colors),
      FGridStyleSheet(gridStyleSheet), FStyleController(styleController), FContextIndexes(contextIndexes),
      FHistoryTables(historyTables), FDirectories(directories), FPreviewFields(previewFields),
      FReferences(references), FTables(tables)
{
}

TSelector::~TSelector() = default;

// Resets the state of a run before anything is built. For an unknown table it beeps and returns
// null before Buttons, Handlers and Embedded are set, so the caller must stop there.
const TTableInfo *TSelector::BeginRun(double tableId, const QString &displayFieldName, TControl *parent,
                                      TSelectorHandlers *handlers, bool showHeader,
                                      TSelectorButtonKinds buttons, TdxMemData *targetDataSet,
                                      const QString &targetKeyField, int targetCopyMode, double *linkKeyValue,
                                      TControl *linkEdit)
{
    LinkKeyValue = linkKeyValue;
    LinkEdit = linkEdit;
    DisplayFieldName = displayFieldName;
    // Any one of the three targets makes the run a choice. A record id pointer does not count: a
    // modal list opened with only that closes through the modal results of its buttons.
    SelectionMode = linkKeyValue || linkEdit || targetDataSet;
    TargetDataSet = targetDataSet;
    TargetKeyField = targetKeyField;
    TargetCopyMode = targetCopyMode;
    MultiSelect = targetDataSet != nullptr;
    ShowHeader = showHeader;

    const TTableInfo *table = GetTableInfo(tableId);
    if (!table) {
        UiPort().Beep();
        return nullptr;
    }
    Buttons = AllowedButtons(*table, buttons);
    Handlers = handlers;
    Embedded = parent != nullptr;
    return table;
}

// True only when a modal list was closed with OK. An embedded list returns false even though it
// opened, because its choice comes later through handlers, so false must not be read as a failure.
bool TSelector::ShowList(double *recordId, QString *displayText, double tableId,
                         const QString &displayFieldName, const QString &, TControl *parent,
                         TSelectorHandlers *handlers, bool showHeader, TSelectorButtonKinds buttons,
                         const QByteArray &filter, TdxMemData *targetDataSet, const QString &targetKeyField,
                         int targetCopyMode, TComponent *owner, double *linkKeyValue, TControl *linkEdit)
{
    const TTableInfo *table = BeginRun(tableId, displayFieldName, parent, handlers, showHeader, buttons,
                                       targetDataSet, targetKeyField, targetCopyMode, linkKeyValue, linkEdit);
    if (!table)
        return false;

    // A list opened inside another selector's modal window cannot live in
    // the work area behind it: it runs modally itself.
    if (Embedded && handlers && handlers->Owner) {
        // Walks from the newest selector back to find the one whose window is the owner of this
        // list; the first match settles the matter, modal or not.
        const auto &selectors = handlers->Owner->Selectors();
        for (auto it = selectors.rbegin(); it != selectors.rend(); ++it) {
            TSelector *other = it->get();
            if (other == this || !other->Window || static_cast<TComponent *>(other->Window.data()) != owner)
                continue;
            // Both must change together: the code below uses `parent` without a test whenever
            // Embedded is true.
            if (other->ModalShowing) {
                parent = nullptr;
                Embedded = false;
            }
            break;
        }
    }

    const QString tableName = table->Table_Name;
    KeyField = table->Primary_Key_Field;
    if (tableName.isEmpty() || KeyField.isEmpty()) {
        UiPort().Beep();
        return false;
    }
    // The work panel of the main window is "pnlFrms": a second working list
    // of a table brings the open one forward instead.
    const QString windowName = QStringLiteral("frm") + tableName;
    // Embedded is tested first because only then is `parent` known to be non-null. Lists opened
    // for a choice skip this check, and nothing has been created yet when it returns.
    if (Embedded && !SelectionMode && parent->Name() == QLatin1String("pnlFrms") && WindowsPanelManager
        && WindowsPanelManager->FindAndActivateForm(QStringLiteral("TForm"), windowName, 0, true))
        return false;

    // `modal` and `window` are the same object in a modal run, which this method deletes itself.
    // An embedded window is left to its owner and outlives the call.
    TModalForm *modal = Embedded ? nullptr : new TModalForm(owner);
    TForm *window = modal ? modal : new TForm(owner);
    window->SetHeight(400);
    window->SetWidth(450);
    window->SetCaption(table->Table_Caption);
    if (FColors)
        window->SetColor(FColors->Color(1));
    if (TEventsKeeper *keeper = EventsKeeper())
        AttachMouseWheelHandlers(window, keeper->MouseWheelUpHandler, keeper->MouseWheelDownHandler);
    CreateHookData(*window, tableId);
    // Eight of the nine time digits are kept, so 14:05:09.123 gives the suffix 14050912, which
    // tells names apart down to a hundredth of a second.
    if (Embedded) {
        // A list for a choice carries the time in its name, so that two of
        // one table can be open.
        window->SetName(SelectionMode
                            ? windowName + QTime::currentTime().toString(QStringLiteral("hhmmsszzz")).left(8)
                            : windowName);
        window->SetParent(parent);
        window->SetBounds(0, 0, parent->Width(), parent->Height());
        window->SetBorderStyle(bsNone);
        AlignClient(window);
    } else {
        window->SetName(windowName);
    }
    Window = window;
    // A modal list that is no choice gets only the bottom bar, an embedded working list only the
    // toolbar, and an embedded choice both. The bars come before the grid because BuildListControl
    // looks up the popup menu, the toolbar panel and the union button in the window by name.
    if (!Embedded || SelectionMode)
        BuildBottomBar(*window);
    if (Embedded || SelectionMode)
        BuildToolBar(*window, Buttons, tableId);
    if (ShowHeader)
        CreateHeader(window, false, QString(), QString(), false, tableId);

    // ListFilter has to be stored before BuildGrid, which sends it with the read of the rows. The
    // other three are set again in BuildListControl from the same table.
    ListTableName = tableName;
    ListTableID = tableId;
    ListNotDirectory = !FDirectories || !FDirectories->Locate(QStringLiteral("Table_ID"), tableId);
    ListFilter = filter;
    BuildGrid(*window, tableId);
    if (ListNotDirectory) {
        CreateChildGrids(window, *window, handlers, tableId);
        // Only rows the window owns are renamed and followed: a data set of
        // the minder's environment keeps its name and events.
        if (FListDataSet && FListDataSet->Owner() == window) {
            FListDataSet->SetName(QStringLiteral("SelectorDataSet"));
            FListDataSet->AfterScroll = [this](TdxMemData &rows) {
                if (Handlers && Handlers->OnLoadChildGrid)
                    Handlers->OnLoadChildGrid(rows);
            };
        }
    }
    // Starts on the record the caller already holds. The data set is null when the read failed,
    // hence the tests.
    if (FListDataSet && FListDataSet->Active() && recordId)
        FListDataSet->Locate(KeyField, FormatFloatGeneral(*recordId));
    // Grid belongs to the flat list; a tree has no layout to load. The layout goes by table name,
    // the same name it is saved under below.
    if (Grid)
        LoadGridLayout(Grid, tableName);

    bool chosen = false;
    if (modal) {
        modal->OnShow = [this](TComponent *sender) { RestoreWindowBounds(sender); };
        modal->OnClose = [this](TComponent *sender, TCloseAction &action) {
            SaveWindowBounds(sender, action);
        };
        // Stays true while ShowModal runs, so that a list opened from inside this window finds it
        // in the search above and runs modally too.
        ModalShowing = true;
        const int result = modal->ShowModal();
        ModalShowing = false;
        if (result == mrOk) {
            // A multiple choice goes into the target data set and leaves `recordId` and
            // `displayText` alone. Tree and grid share the name grdMain, so the type asked for
            // tells which one was built.
            if (MultiSelect) {
                if (auto *tree = window->FindComponent<TcxDBTreeList>(QStringLiteral("grdMain")))
                    AddChosenTreeNodes(tree, TargetDataSet, TargetCopyMode, TargetKeyField, KeyField);
                else if (Grid && Grid->ViewCount() > 0)
                    AddChosenGridRows(Grid->Views(0), TargetDataSet, TargetCopyMode, TargetKeyField,
                                      KeyField);
            } else if (FListDataSet && FListDataSet->Active() && !FListDataSet->IsEmpty()) {
                // The single choice is the current row of the data set. The caller's values are
                // written only when there is such a row, and either pointer may be null.
                if (TField *key = FListDataSet->FindField(KeyField); key && recordId)
                    *recordId = key->AsFloat();
                if (displayText)
                    *displayText = ChosenDisplayText();
            }
            if (Grid)
                SaveGridLayout(Grid, tableName);
            chosen = true;
        }
        // The chosen rows, the text and the layout are all read before this point, since the
        // controls they come from belong to the window being deleted.
        delete modal;
        return chosen;
    }
    // Only embedded runs get here, so `parent` is not null.
    window->OnClose = [this](TComponent *sender, TCloseAction &action) { ListWindowClose(sender, action); };
    if (parent->Name() == QLatin1String("pnlFrms") && WindowsPanelManager)
        WindowsPanelManager->AddNewForm(window, true, {}, true, 0, {}, false, false);
    window->Show();
    // The timeout is in seconds and the interval in milliseconds: 2.5 becomes 2500. Zero or less
    // means no timer, and a list open for a choice is not refreshed under the person's hands. The
    // window owns the timer, so it goes with the window.
    if (!SelectionMode && table->BROWSER_REFRESH_TIMEOUT > 0) {
        auto *timer = new TTimer(window);
        timer->SetName(QStringLiteral("tmrRefresh"));
        timer->OnTimer = [this](TComponent *sender) { RefreshTimer(sender); };
        timer->SetInterval(int(table->BROWSER_REFRESH_TIMEOUT * 1000));
        timer->SetEnabled(true);
    }
    return false;
}

// The two buttons work in one of two ways. In a choice they call ChooseRecord and
// CancelButtonClick; otherwise they have no handler, and their modal result ends ShowModal with
// mrOk or mrCancel.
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
        SelectionMode ? TNotifyEvent([this](TComponent *sender) { ChooseRecord(sender); }) : TNotifyEvent());
    ok->SetBounds(280, 9, 75, 25);
    SetAnchors(ok, akTop | akRight);
    ok->SetNativeStyle(true);
    if (!SelectionMode)
        ok->SetModalResult(mrOk);
    TcxButton *cancel =
        AddButton(window, bar, QStringLiteral("btnCancel"), GetLangText(QStringLiteral("cancel"), 0),
                  SelectionMode ? TNotifyEvent([this](TComponent *sender) { CancelButtonClick(sender); })
                                : TNotifyEvent());
    cancel->SetBounds(360, 9, 75, 25);
    SetAnchors(cancel, akTop | akRight);
    cancel->SetNativeStyle(true);
    if (!SelectionMode)
        cancel->SetModalResult(mrCancel);
}

// Builds the bar from the stored state, so BeginRun must have set Buttons and ListTableID must
// already name the table.
void TSelector::BuildToolBar(TForm &window)
{
    BuildToolBar(window, Buttons, ListTableID);
}

void TSelector::BuildGrid(TForm &window, double tableId)
{
    if (const TTableInfo *table = GetTableInfo(tableId))
        BuildListControl(window, *table, tableId);
}

// Makes the control, then reads the rows and binds them. `parent` and `request` are optional:
// without them the list fills the window and is read with ListFilter. The control is returned even
// when the read fails, so callers must look at FListDataSet to know whether there are rows.
TControl *TSelector::BuildListControl(TForm &window, const TTableInfo &table, double tableId,
                                      TControl *parent, TPacker *request)
{
    const QString keyField = table.Primary_Key_Field;
    const auto dblClick = [this](TComponent *sender) {
        if (SelectionMode)
            ChooseRecord(sender);
        else
            ResultDblClick(sender);
    };
    // The handler is read when a key comes: the minder fills its table
    // after it made the window. A minder that took the list's key handler
    // over calls this one back from its own: that call goes no further.
    const auto keyDown = [this, inside = std::make_shared<bool>(false)](
                             TComponent *sender, std::uint16_t &key, TShiftState shift) {
        if (*inside || !Handlers || !Handlers->OnSearchFormKeyDown)
            return;
        *inside = true;
        // The flag is held by a shared pointer because the handler is copied into the control, and
        // every copy must see the same value. Clearing it in a destructor also covers a handler
        // that throws; otherwise the list would ignore all later keys.
        struct TLeave {
            bool &Inside;
            ~TLeave() { Inside = false; }
        } leave{*inside};
        Handlers->OnSearchFormKeyDown(sender, key, shift);
    };
    auto *popup = window.FindComponent<TdxBarPopupMenu>(QStringLiteral("SelectorBarPopupMenu"));

    TControl *control = nullptr;
    TcxDBTreeList *tree = nullptr;
    TcxGridDBTableView *view = nullptr;
    if (table.Tree_Bool) {
        tree = new TcxDBTreeList(&window);
        tree->SetName(QStringLiteral("grdMain"));
        Place(tree, window, parent);
        // The parent link is found by naming convention: a key field Client_ID needs a column
        // Parent_Client_ID holding the key of the row above.
        tree->SetKeyField(keyField, QStringLiteral("Parent_") + keyField);
        // A tree takes several rows only when something can use them: a multiple choice, the user
        // toolbar or the union button. The grid below always allows it.
        if (MultiSelect || window.FindComponent(QStringLiteral("pnlUserToolbar"))
            || window.FindComponent(QStringLiteral("btnUnion")))
            tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // A double click already chooses or opens the record, so it must not also fold or unfold
        // the branch.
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
        Grid = grid;
        control = grid;
    }

    // Set here as well as in ShowList, so that a direct call for a table leaves ListControl and
    // ChosenDisplayText working with that table.
    ListTableName = table.Table_Name;
    ListTableID = tableId;
    ListNotDirectory = !FDirectories || !FDirectories->Locate(QStringLiteral("Table_ID"), tableId);
    // The packer works on a local copy, which leaves ListFilter as it was for another build. The
    // copy is declared first because the packer holds its address.
    QByteArray text = ListFilter;
    TPacker filter(&text);
    filter.AutoUpdate = false;
    TDataSource *source =
        GetDataSource(nullptr, ListTableName, ListNotDirectory, request ? request : &filter, &window, 0);
    FListDataSet = source ? source->DataSet() : nullptr;
    if (!source)
        return control; // the server read failed: an empty list

    if (tree) {
        tree->SetDataSource(source);
        SetupTreeListColumns(tree);
        AttachTreeListHeaderIncSearch(tree);
        // Search by typing starts on the first visible column other than LVL, whatever the case of
        // that name, and the loop ends there.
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
        // Counted after the fields have been added, since that is what creates the columns. The
        // grouping box needs at least two visible columns: grouping by the only one would leave
        // none to list.
        for (int i = 0; i < view->ColumnCount(); ++i)
            visible += view->Columns(i)->Visible() ? 1 : 0;
        view->OptionsView.GroupByBox = visible >= 2;
        view->Styles.StyleSheet = FGridStyleSheet;
        view->OptionsBehavior.IncSearch = true;
        AttachGridHeaderIncSearch(view);
    }
    return control;
}

// Acts when the key is released, after the press has done its work: on Ctrl+C or Ctrl+Insert the
// clipboard text is replaced by the word Empty, and the key is zeroed to mark it as handled.
void TSelector::GridKeyUp(TComponent *, std::uint16_t &key, TShiftState shift)
{
    if ((shift & ssCtrl) && (key == 67 || key == 99 || key == VK_INSERT)) {
        key = 0;
        UiPort().SetClipboardText(QStringLiteral("Empty"));
    }
}

// A control named after the table wins over the general one: for a table Clients, grdClients is
// tried before grdMain. Null when there is no window or neither name is found.
TComponent *TSelector::ListControl() const
{
    if (!Window)
        return nullptr;
    if (TComponent *own = Window->FindComponent(QStringLiteral("grd") + ListTableName))
        return own;
    return Window->FindComponent(QStringLiteral("grdMain"));
}

// Asks the control on screen rather than FListDataSet, so it also works for a control this class
// did not build. A grid with several levels answers with its last one; a missing control, level or
// view gives null.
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

// FListDataSet is used without a test, so the list must have been read before this is called.
void TSelector::ShowChosenInLinkEdit(TControl &edit, double *keyCell, THookData &listHook, double key)
{
    // A static link shows the record through its own field (and history
    // companion); a dynamic link's field names no table, so the list's hook
    // data tells which table the record is of.
    const THookData *formHook = edit.Owner() ? edit.Owner()->FindComponent<THookData>(HookDataName) : nullptr;
    const double formTable = formHook ? formHook->TableID : 0;
    // The field name is the edit's name without its three-letter prefix and the search suffix:
    // bdtCLIENT_ID_Simple becomes CLIENT_ID.
    QString fieldName = edit.Name().mid(3);
    if (fieldName.endsWith(QLatin1String("_Simple")))
        fieldName.chop(7);
    // A field id of 0 means the form's table has no such field. For a static link null is passed,
    // and FillLinkButtonEdit then finds the hook data of the edit's own form; with the list's hook
    // data it falls back on that window's table.
    const double fieldId = GetFieldIDByName(fieldName, formTable);
    const bool staticLink = fieldId != 0 && GetLinkedTableID(fieldId) > 0;
    FillLinkButtonEdit(&edit, keyCell, *FListDataSet, staticLink ? nullptr : &listHook, KeyField, key,
                       FPreviewFields);
}

QString TSelector::ChosenDisplayText() const
{
    TdxMemData *rows = FListDataSet;
    if (!rows || !rows->Active() || rows->IsEmpty())
        return {};
    // Takes the last three characters off the key name, so it counts on an ending such as _ID:
    // Client_ID gives Client, and the fields tried are Client, Client_ID_text and Client_Name.
    const QString stem = KeyField.left(KeyField.size() - 3);
    // The first field that exists decides, even if its text is empty. The record preview comes
    // last here, while FillLinkButtonEdit tries it first, so the two can show different texts for
    // one record.
    for (const QString &name : {DisplayFieldName.isEmpty() ? stem : DisplayFieldName,
                                KeyField + QStringLiteral("_text"), stem + QStringLiteral("_Name")})
        if (TField *field = rows->FindField(name))
            return field->AsString();
    return FPreviewFields ? GetRecordPreviewText(*rows, *FPreviewFields, ListTableID) : QString();
}

} // namespace vorn
