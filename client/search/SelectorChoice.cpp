// The data of the selector's windows, the choice of records and the
// window events: binding the list to its rows, choosing one record or
// several, cancelling and closing, the window's size and place per table.
#include "Selector.h"

#include "ConditionPanels.h"
#include "CxControls.h"
#include "DBDescription.h"
#include "DescriptionDataSets.h"
#include "Grid.h"
#include "GridHelpers.h"
#include "IniFile.h"
#include "MemData.h"
#include "ModalForm.h"
#include "Packer.h"
#include "RecordPreview.h"
#include "ShowIds.h"
#include "TextUtils.h"
#include "TreeList.h"
#include "UiPort.h"
#include "WindowHelpers.h"
#include "frmMain.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QTableView>
#include <QScreen>

namespace vorn {
namespace {

// Measures the whole primary screen, task bars included, and assumes 1024 by 768 when there is no
// screen.
QSize DesktopSize()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(1024, 768);
}

// Finds the table a window was opened for through its hook component. A null result means no
// window, no hook or an unknown table; hookOut is set in each case and can be non-null although
// the result is null.
const TTableInfo *HookedTable(const TComponent *window, THookData **hookOut = nullptr)
{
    auto *hook = window ? window->FindComponent<THookData>(HookDataName) : nullptr;
    if (hookOut)
        *hookOut = hook;
    return hook ? GetTableInfo(hook->TableID) : nullptr;
}

// The display field of a copy in mode 1: the key's stem, key + "_text" or
// stem + "_Name", the first the target has.
TField *DisplayFieldOf(const TdxMemData &target, const QString &keyName)
{
    // Drops the last three characters, which suits keys ending in "_ID": "Client_ID" gives
    // "Client", and the names tried are "Client", "Client_ID_text" and "Client_Name", in this
    // order.
    const QString stem = keyName.left(keyName.size() - 3);
    for (const QString &name : {stem, keyName + QStringLiteral("_text"), stem + QStringLiteral("_Name")})
        if (TField *field = target.FindField(name))
            return field;
    return nullptr;
}

} // namespace

// Asks the FOnGetTableDataSet callback for rows and attaches them to the given source or to a new
// one. Null means there is no callback or it returned no rows; this method then leaves the
// source's data set as it was.
TDataSource *TSelector::GetDataSource(TDataSource *source, const QString &tableName, bool copy,
                                      TPacker *request, TComponent *owner, int mode)
{
    if (!source)
        source = new TDataSource(owner);
    if (!FOnGetTableDataSet)
        return nullptr;
    TdxMemData *present = source->DataSet();
    // A request with entries takes the place of the table name and the caller's mode: the callback
    // then gets an empty name and mode 1.
    TdxMemData *rows = request && request->Count() > 0
                           ? FOnGetTableDataSet(QString(), 1, present, false, copy, request)
                           : FOnGetTableDataSet(tableName, mode, present, false, copy, nullptr);
    if (!rows)
        return nullptr;
    source->SetDataSet(rows);
    // Rows read for this window live with it; a cached reference book or a
    // data set of the minder's environment stays with its owner.
    if (!rows->Owner() && owner)
        owner->InsertComponent(rows);
    return source;
}

// In a window of its own a double click accepts the dialog; in an embedded one it acts as a click
// on the edit button.
void TSelector::ResultDblClick(TComponent *)
{
    if (!FWindow)
        return;
    if (!FEmbedded) {
        if (auto *modal = qobject_cast<TModalForm *>(FWindow.data()))
            modal->SetModalResult(mrOk);
        return;
    }
    // The open button is there even when the toolbar hides it: a double
    // click opens only what the toolbar offers to open.
    auto *panel = FWindow->FindComponent<TControl>(QStringLiteral("pnlEdit"));
    auto *button = FWindow->FindComponent<TControl>(QStringLiteral("btnEdit"));
    if (!button || !panel || !panel->Visible())
        return;
    // Focus moves only to a button that can take it; the click is sent either way.
    if (button->Enabled() && button->Widget()->isVisible())
        button->SetFocus();
    button->Click();
}

// Only checks that there is something to accept and then sets the modal result; it copies no
// record itself. A missing table or a hidden list beeps, while an empty list is ignored silently
// and the window stays open.
void TSelector::OkButtonClick(TComponent *sender)
{
    if (IsInCryptoCall())
        return;
    if (!HookedTable(FWindow)) {
        UiPort().Beep();
        return;
    }
    // The list may be a tree or a grid under the same name, so the type decides where the rows
    // come from. If it is neither, visible stays false and the click ends in a beep.
    TComponent *control = FWindow->FindComponent(QStringLiteral("grdMain"));
    bool visible = false;
    TdxMemData *rows = nullptr;
    if (auto *tree = dynamic_cast<TcxDBTreeList *>(control)) {
        visible = tree->Visible();
        rows = tree->DataSource() ? tree->DataSource()->DataSet() : nullptr;
    } else if (auto *grid = dynamic_cast<TcxGrid *>(control)) {
        visible = grid->Visible();
        rows = grid->ViewCount() > 0 ? grid->Views(0)->DataController().DataSet() : nullptr;
    }
    if (!visible) {
        UiPort().Beep();
        return;
    }
    if (!rows || !rows->Active() || rows->IsEmpty())
        return;
    // The form to close is the one that owns the clicked button; FWindow is used only when there
    // is no sender.
    TComponent *owner = sender ? sender->Owner() : FWindow.data();
    if (auto *modal = dynamic_cast<TModalForm *>(owner))
        modal->SetModalResult(mrOk);
}

// Hands the choice over and closes the window. With FMultiSelect the selected rows are added to
// FTargetDataSet; otherwise the current record's key goes to FLinkKeyValue and, if there is one,
// to the link edit.
void TSelector::ChooseRecord(TComponent *)
{
    if (IsInCryptoCall() || !FWindow)
        return;
    THookData *hook = nullptr;
    if (!HookedTable(FWindow, &hook)) {
        UiPort().Beep();
        return;
    }
    // During a search by link the rows are the window's own table's.
    const QString keyField = GetPrimaryKeyField(hook->BaseTableID != 0 ? hook->BaseTableID : hook->TableID);
    auto *tree = FWindow->FindComponent<TcxDBTreeList>(QStringLiteral("grdMain"));
    auto *grid = FWindow->FindComponent<TcxGrid>(QStringLiteral("grdMain"));
    TDataSource *source = tree                            ? tree->DataSource()
                          : grid && grid->ViewCount() > 0 ? grid->Views(0)->DataController().DataSource()
                                                          : nullptr;
    TdxMemData *rows = source ? source->DataSet() : nullptr;
    // An empty grid is turned away here with a beep, but an empty tree passes: a single choice
    // then stops at the IsEmpty test below, and a multiple choice adds nothing and still closes
    // the window.
    if (!rows || !rows->Active() || (grid && (!grid->Visible() || rows->IsEmpty()))) {
        UiPort().Beep();
        return;
    }
    if (FMultiSelect) {
        // Without a tree the source can only have come from the grid's first view, so Views(0)
        // exists in the other branch.
        if (tree)
            AddChosenTreeNodes(tree, FTargetDataSet, FTargetCopyMode, FTargetKeyField, keyField);
        else
            AddChosenGridRows(grid->Views(0), FTargetDataSet, FTargetCopyMode, FTargetKeyField, keyField);
    } else {
        TField *key = rows->FindField(keyField);
        if (!key || rows->IsEmpty())
            return;
        const double id = key->AsFloat();
        if (FLinkEdit) {
            // For the length of the call FKeyField and FListDataSet describe the rows of this
            // window, and afterwards they get their former values back. The guarded pointer turns
            // null if the former data set is deleted meanwhile.
            const QString savedKey = FKeyField;
            FKeyField = keyField;
            const QPointer<TdxMemData> savedRows = FListDataSet;
            FListDataSet = rows;
            ShowChosenInLinkEdit(*FLinkEdit, FLinkKeyValue, *hook, id);
            FListDataSet = savedRows;
            FKeyField = savedKey;
        }
        // Written after the link edit was updated, so during that call the old key could still be
        // read through the pointer.
        if (FLinkKeyValue)
            *FLinkKeyValue = id;
    }
    if (auto *modal = qobject_cast<TModalForm *>(FWindow.data()))
        modal->SetModalResult(mrOk);
    else
        FWindow->Close();
}

void TSelector::CancelButtonClick(TComponent *)
{
    if (FWindow)
        FWindow->Close();
}

void TSelector::CloseButtonClick(TComponent *)
{
    if (!FWindow)
        return;
    // FWindow is tested again after Close because closing may delete the window, which clears the
    // guarded pointer.
    FWindow->SetVisible(false);
    // A window that refused to close is shown again, never left hidden
    // behind its tab.
    if (!FWindow->Close() && FWindow)
        FWindow->SetVisible(true);
}

// Stores the bounds in the settings under the table's name, so windows of the same table share one
// place. RestoreWindowBounds reads the same four keys. A window without a hooked table saves
// nothing.
void TSelector::SaveWindowBounds(TComponent *window, TCloseAction &)
{
    const TTableInfo *table = HookedTable(window);
    auto *form = dynamic_cast<TControl *>(window);
    if (!table || !form)
        return;
    TMemIniFile &ini = GetSettingsIniFile();
    ini.WriteInteger(table->Table_Name, QStringLiteral("Width"), form->Width());
    ini.WriteInteger(table->Table_Name, QStringLiteral("Height"), form->Height());
    ini.WriteInteger(table->Table_Name, QStringLiteral("Top"), form->Top());
    ini.WriteInteger(table->Table_Name, QStringLiteral("Left"), form->Left());
    ini.UpdateFile();
}

void TSelector::FitChooser(TForm &window)
{
    // The window's bars (its tool bar, header, child grids and buttons)
    // keep their heights; the list gets twenty rows below its header.
    int height = 0;
    // Used when no grid is found among the children: 20 pixels per row, with nothing added for a
    // header.
    int rows = ChooserRows * 20;
    for (QWidget *child : window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // isHidden is true only for children hidden explicitly, so the sum also works before the
        // window is shown, when isVisible would be false for all of them.
        if (child->isHidden() || child->isWindow())
            continue;
        auto *control = dynamic_cast<TControl *>(child);
        if (FGrid && child == static_cast<QWidget *>(FGrid) && FGrid->ViewCount() > 0) {
            TcxGridDBTableView *view = FGrid->Views(0);
            QTableView *table = view->Table();
            QWidget *site = view->Site();
            // What the grid shows besides its rows: the grouping box, the
            // footer; and the rows' own header and frame.
            const int around = site && table ? std::max(0, site->sizeHint().height() - table->sizeHint().height()) : 0;
            rows = ChooserRows * table->verticalHeader()->defaultSectionSize()
                   + table->horizontalHeader()->sizeHint().height() + 2 * table->frameWidth() + around;
        } else if (control && (GetAlign(control) == alTop || GetAlign(control) == alBottom)) {
            height += child->height();
        }
    }
    const QRect desktop = window.screen() ? window.screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    const QRect main = frmMain && frmMain->isVisible() ? frmMain->frameGeometry() : QRect();
    // The width is at least 600. An empty main rectangle tells ChooserBounds that there is no
    // visible main window to go by.
    window.setGeometry(ChooserBounds(QSize(std::max(window.Width(), 600), height + rows), main, desktop));
}

// Applies what SaveWindowBounds stored for the table. The focus goes to the OK button first, even
// if no bounds were ever saved.
void TSelector::RestoreWindowBounds(TComponent *window)
{
    if (!window)
        return;
    if (auto *ok = window->FindComponent<TControl>(QStringLiteral("btnOk")))
        ok->SetFocus();
    const TTableInfo *table = HookedTable(window);
    auto *form = dynamic_cast<TControl *>(window);
    if (!table || !form)
        return;
    const TMemIniFile &ini = GetSettingsIniFile();
    const int width = ini.ReadInteger(table->Table_Name, QStringLiteral("Width"), -1);
    const int height = ini.ReadInteger(table->Table_Name, QStringLiteral("Height"), -1);
    int top = ini.ReadInteger(table->Table_Name, QStringLiteral("Top"), -1);
    int left = ini.ReadInteger(table->Table_Name, QStringLiteral("Left"), -1);
    // -1 stands for a missing entry. With all four missing the window keeps the bounds it has.
    if (width == -1 && height == -1 && top == -1 && left == -1)
        return;
    // A place saved on a larger desktop stays reachable.
    const QSize desktop = DesktopSize();
    // On a desktop of 1920 by 1080 the top is kept within 1 to 1060 and the left within 1 to 1900,
    // so a saved left of 2500 becomes 1900 and 20 pixels remain on screen. Width and height are
    // not limited.
    top = std::min(std::max(top, 1), desktop.height() - 20);
    left = std::min(std::max(left, 1), desktop.width() - 20);
    form->SetWidth(width);
    form->SetHeight(height);
    form->SetTop(top);
    form->SetLeft(left);
}

// Saves the column layout under the table's name and has the window freed. The lookup asks for a
// grid, so a window whose list is a tree saves no layout.
void TSelector::ListWindowClose(TComponent *window, TCloseAction &action)
{
    if (const TTableInfo *table = HookedTable(window))
        if (auto *grid = window->FindComponent<TcxGrid>(QStringLiteral("grdMain")))
            SaveGridLayout(grid, table->Table_Name);
    action = caFree;
}

// Does the same as ListWindowClose and also drops the links of the window's button edits, which
// would otherwise stay in FButtonEditLinks after their edits are freed.
void TSelector::SearchWindowClose(TComponent *window, TCloseAction &action)
{
    if (const TTableInfo *table = HookedTable(window))
        if (auto *grid = window->FindComponent<TcxGrid>(QStringLiteral("grdMain")))
            SaveGridLayout(grid, table->Table_Name);
    if (window)
        for (TComponent *component : std::vector<TComponent *>(window->Components()))
            if (dynamic_cast<TcxButtonEdit *>(component))
                RemoveButtonEditLink(component);
    action = caFree;
}

void TSelector::RemoveButtonEditLink(const TComponent *control)
{
    if (!FButtonEditLinks || !control)
        return;
    // Compares addresses only, both as TComponent, since the same object may have another address
    // as its derived type. Erasing destroys the link, so no pointer to it may be kept.
    std::erase_if(*FButtonEditLinks, [control](const std::unique_ptr<TCreatedButtonEditLink> &link) {
        return static_cast<const TComponent *>(link->Edit.data()) == control;
    });
}

// Marks the window with its table. HookedTable finds the hook by this name, so the handlers that
// save, restore or choose do nothing useful in a window that lacks it. The window owns the hook.
THookData *TSelector::CreateHookData(TForm &window, double tableId)
{
    auto *hook = new THookData(&window);
    hook->SetName(HookDataName);
    hook->TableID = tableId;
    return hook;
}

void TSelector::SetupTreeListColumns(TcxDBTreeList *treeList)
{
    TdxMemData *rows = treeList && treeList->DataSource() ? treeList->DataSource()->DataSet() : nullptr;
    if (!rows)
        return;
    // For a key "Group_ID" this is "Parent_Group_ID"; the field "Parent_Group" is then the display
    // field, as 12 + 3 characters make 15 and the start matches.
    const QString parentField = QStringLiteral("Parent_") + GetPrimaryKeyField(FListTableID);
    const bool showIds = IsShowIdsEnabled();
    for (int i = 0; i < rows->FieldCount(); ++i) {
        const TField &field = rows->Fields(i);
        if (&field == rows->RecIdField())
            continue;
        TcxDBTreeListColumn *column = treeList->CreateColumn();
        column->SetCaption(field.DisplayLabel());
        column->SetFieldName(field.FieldName());
        const QString name = field.FieldName();
        // The display field of the parent link: the parent field less "_ID".
        const bool parentDisplay =
            name.size() + 3 == parentField.size() && parentField.startsWith(name, Qt::CaseInsensitive);
        column->SetVisible(!parentDisplay && field.Visible());
        // Hidden columns are still created, which matters because AddChosenRows copies by the
        // columns that exist. Names ending in "ID" are hidden unless IDs are to be shown; other
        // fields are hidden if their caption is just the field name, which also applies to ID
        // fields when IDs are shown.
        if (!showIds && name.endsWith(QLatin1String("ID"), Qt::CaseInsensitive))
            column->SetVisible(false);
        else if (column->Caption() == name)
            column->SetVisible(false);
    }
    // The columns fit their captions and the rows there are, as a grid's do.
    treeList->ApplyBestFit();
}

// Adds the selected nodes' records to the target. AddChosenRows moves the current row of the
// tree's data set, so the position is kept in a bookmark and restored if it is still valid.
void TSelector::AddChosenTreeNodes(TcxDBTreeList *treeList, TdxMemData *target, int copyMode,
                                   const QString &targetKeyName, const QString &sourceKeyName)
{
    if (!treeList || !target || targetKeyName.isEmpty() || !treeList->DataSource())
        return;
    TdxMemData *rows = treeList->DataSource()->DataSet();
    const std::vector<int> chosen = treeList->SelectedRows();
    if (!rows || chosen.empty())
        return;
    const TBookmark back = rows->GetBookmark();
    const auto columnOf = [treeList](const QString &fieldName) -> const TcxDBTreeListColumn * {
        return FindTreeListColumnByFieldName(treeList, fieldName);
    };
    AddChosenRows(*rows, chosen, target, copyMode, targetKeyName, sourceKeyName,
                  [&](const QString &name) { return columnOf(name) != nullptr; });
    if (rows->BookmarkValid(back))
        rows->GotoBookmark(back);
}

// The grid's counterpart of AddChosenTreeNodes; it differs in how columns are looked up and in
// leaving the current row where AddChosenRows put it.
void TSelector::AddChosenGridRows(TcxGridDBTableView *view, TdxMemData *target, int copyMode,
                                  const QString &targetKeyName, const QString &sourceKeyName)
{
    if (!view || !target || targetKeyName.isEmpty())
        return;
    TdxMemData *rows = view->DataController().DataSet();
    const std::vector<int> chosen = view->SelectedRows();
    if (!rows || chosen.empty())
        return;
    AddChosenRows(*rows, chosen, target, copyMode, targetKeyName, sourceKeyName,
                  [view](const QString &name) { return view->GetColumnByFieldName(name) != nullptr; });
}

// Appends one target row per chosen record. Mode 0 copies fields of the same name; mode 1 fills
// just the key and one display field. The shown callback tells whether the list has a column for a
// field, visible or not.
void TSelector::AddChosenRows(TdxMemData &rows, const std::vector<int> &chosen, TdxMemData *target,
                              int copyMode, const QString &targetKeyName, const QString &sourceKeyName,
                              const std::function<bool(const QString &)> &shown)
{
    TField *sourceKey = rows.FindField(sourceKeyName);
    TField *targetKey = target->FindField(targetKeyName);
    if (!sourceKey || !targetKey)
        return;
    // Without a display field mode 1 cannot work and becomes mode 0, as does any other value; from
    // here on the mode is 0 or 1.
    TField *display = copyMode == 1 ? DisplayFieldOf(*target, targetKeyName) : nullptr;
    if (!display)
        copyMode = 0;
    THookData *hook = FWindow ? FWindow->FindComponent<THookData>(HookDataName) : nullptr;
    const double tableId = hook ? hook->TableID : FListTableID;
    for (int row : chosen) {
        // Indexes that no longer match a row are skipped.
        if (row < 0 || row >= rows.RecordCount())
            continue;
        const QVariant key = rows.RowValue(row, *sourceKey);
        // Each new row is posted before the next lookup, so a key that occurs twice within the
        // selection is also added once. Records without a key are left out.
        if (key.isNull() || target->Locate(targetKeyName, key))
            continue; // a record is never added twice
        // The preview call is given no row number, so the chosen row has to be the current one
        // first; RowValue takes the row explicitly.
        rows.SetCurrentRow(row);
        const QString preview =
            FPreviewFields ? GetRecordPreviewText(rows, *FPreviewFields, tableId) : QString();
        target->Append();
        if (copyMode == 0) {
            for (int i = 0; i < target->FieldCount(); ++i) {
                TField &field = target->Fields(i);
                if (&field == target->RecIdField())
                    continue;
                TField *source = rows.FindField(field.FieldName());
                if (source && shown(field.FieldName())) {
                    // A value the chosen record lacks never clears what the
                    // new row was given: a row chosen for a sub-grid has no
                    // master yet and keeps the key of the form's record.
                    const QVariant value = rows.RowValue(row, *source);
                    // Values are copied only between fields of equal data type; otherwise the
                    // target keeps what Append gave it.
                    if (source->DataType() == field.DataType() && (!value.isNull() || field.IsNull()))
                        field.SetValue(value);
                } else if ((field.FieldName() + QStringLiteral("_ID"))
                               .compare(targetKeyName, Qt::CaseInsensitive)
                           == 0) {
                    field.SetValue(preview);
                }
            }
        } else {
            targetKey->SetValue(key.toDouble());
            TField *source = rows.FindField(display->FieldName());
            if (source && shown(display->FieldName()))
                display->SetValue(rows.RowValue(row, *source));
            else
                display->SetValue(preview);
        }
        target->Post();
    }
}

// Reads the offered buttons back from the window by component name. Existence is enough: a hidden
// panel still counts, unlike in ResultDblClick, which also asks for visibility.
TSelectorButtonKinds TSelector::GetToolbarButtons(const TComponent *window)
{
    TSelectorButtonKinds kinds;
    if (!window)
        return kinds;
    const std::pair<const char *, TSelectorButtonKind> panels[] = {{"pnlNew", sbkCreate},
                                                                   {"pnlEdit", sbkOpen},
                                                                   {"pnlDel", sbkDelete},
                                                                   {"btnUnion", sbkMerge},
                                                                   {"pnlExportToExcel", sbkExportToExcel},
                                                                   {"pnlRefresh", sbkRefresh}};
    for (const auto &[name, kind] : panels)
        if (window->FindComponent(QLatin1String(name)))
            kinds.Include(kind);
    return kinds;
}

// Turns a pending key into the link's key once. With 42 pending, the first change sets Key to 42
// and resets the pending value to 0; later changes find nothing pending and leave Key alone.
void TSelector::LinkEditChange(TComponent *edit)
{
    const double pending = GetPendingLinkKey(edit);
    // A positive value also proves that FButtonEditLinks is set and holds this edit, as
    // GetPendingLinkKey returns -1 otherwise; the loop below relies on that.
    if (pending <= 0)
        return;
    for (const auto &link : *FButtonEditLinks)
        if (static_cast<const TComponent *>(link->Edit.data()) == edit) {
            link->Key = pending; // the link's table stays
            break;
        }
    SetPendingLinkKey(edit, 0);
}

// Returns -1 when there is no list, no edit or no link for it, which callers can tell from the 0
// of a link with nothing pending.
double TSelector::GetPendingLinkKey(const TComponent *edit) const
{
    if (FButtonEditLinks && edit)
        for (const auto &link : *FButtonEditLinks)
            if (static_cast<const TComponent *>(link->Edit.data()) == edit)
                return link->PendingKey;
    return -1;
}

// An edit without a link is ignored silently, so the link must be registered before a pending key
// is set.
void TSelector::SetPendingLinkKey(const TComponent *edit, double value)
{
    if (FButtonEditLinks && edit)
        for (const auto &link : *FButtonEditLinks)
            if (static_cast<const TComponent *>(link->Edit.data()) == edit) {
                link->PendingKey = value;
                return;
            }
}

} // namespace vorn
