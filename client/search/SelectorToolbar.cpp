// The toolbar of the selector's windows: the standard buttons by the kinds
// asked for, the table's place among the reference books and the user's
// role actions; the user buttons of the table's triggers; and the refresh
// of a list by its button and its timer.
#include "Selector.h"

#include "BarManager.h"
#include "ClientStoreDirectories.h"
#include "ClientStoreDynoforms.h"
#include "CxControls.h"
#include "DBDescription.h"
#include "Grid.h"
#include "GridStyles.h"
#include "LangResourceContainer.h"
#include "Log.h"
#include "MemData.h"
#include "Packer.h"
#include "RoleRights.h"
#include "StdControls.h"
#include "StringUtils.h"
#include "TreeList.h"
#include "UiPort.h"
#include "WindowHelpers.h"
#include "dmMain.h"

#include <QFile>
#include <QIcon>
#include <QImage>

namespace vorn {
namespace {

constexpr int SeparatorPenColor = 5927034;

// Yields a null pixmap when there is no image list or the index gives no bitmap; the button is
// then made without a picture instead of failing.
QPixmap Glyph(const TImageList *images, int index)
{
    QImage bitmap;
    if (!images || !GetImageListBitmap(*images, index, bitmap))
        return {};
    return GlyphFromBitmap(bitmap);
}

// Passes a null module through as a null table, so callers test one pointer for both a missing
// module and a missing table.
TdxMemData *ModuleTable(const TComponent *module, const QString &name)
{
    return module ? module->FindComponent<TdxMemData>(name) : nullptr;
}

} // namespace

// Fills the bar from the left with the standard buttons, then the user buttons, and docks refresh,
// search and close on the right. Two sums steer the layout: `before` gives the left edge of the
// next standard panel, `width` the place where the user panel starts. The window owns the panels
// and buttons, and their names matter: RefreshTimer and BarButtonClick find the controls again by
// name.
void TSelector::BuildToolBar(TForm &window, TSelectorButtonKinds kinds, double tableId)
{
    // Without a colour table the colour stays invalid, and the isValid() checks below then leave
    // the controls in their default colours.
    const QColor color = FColors ? FColors->Color(7) : QColor();
    auto *bar = new TPanel(&window);
    bar->SetName(QStringLiteral("pnlToolBar"));
    bar->SetParent(&window);
    SetAlign(bar, alTop);
    bar->SetHeight(27);
    bar->SetWidth(window.Width());
    bar->SetCaption(QString());
    if (color.isValid())
        bar->SetColor(color);
    int width = 0;

    bool directory = false;
    bool noCreateDelete = false;
    // Locate also puts the cursor on the book's row, and the type below is read from that row, so
    // nothing may move the cursor in between.
    if (FDirectories && FDirectories->Active() && FDirectories->Locate(QStringLiteral("Table_ID"), tableId)) {
        directory = true;
        // An empty type counts as 0: such books are kept by the administrators.
        const TField *type = FDirectories->FindField(u"Directory_Type_ID");
        // Type 2 takes away the create and delete buttons, type 3 keeps them; a missing type field
        // takes them away as well.
        noCreateDelete = !type || type->IsNull() || type->AsFloat() < 3;
    }

    // The handlers are read when clicked: the minder fills its table after
    // it made the window.
    const auto slot = [this](TNotifyEvent TSelectorHandlers::*member) {
        // The member pointer is captured by value because the closure runs long after this call
        // has ended. With no handlers, or with this one unset, a click does nothing.
        return TNotifyEvent([this, member](TComponent *sender) {
            if (FHandlers && FHandlers->*member)
                (FHandlers->*member)(sender);
        });
    };
    int before = 0; // the widths of the shown panels of the row so far
    // Makes a panel with one button in it, 2 narrower than the panel so that a margin of 1 stays
    // on both sides. The panel is left at position 0: the caller has to place or align it
    // afterwards.
    const auto add = [&](const char *panelName, const char *buttonName, const char *hintKey, int glyph,
                         TNotifyEvent click, int panelWidth, bool inRow) {
        auto *panel = new TPanel(&window);
        panel->SetName(QLatin1String(panelName));
        panel->SetParent(bar);
        panel->SetCaption(QString());
        panel->SetBounds(0, 1, panelWidth, 26);
        if (color.isValid())
            panel->SetColor(color);
        auto *button = new TcxButton(&window);
        button->SetName(QLatin1String(buttonName));
        button->SetParent(panel);
        button->SetBounds(1, 1, panelWidth - 2, 24);
        button->SetHint(GetLangText(QLatin1String(hintKey), 0));
        button->SetGlyph(Glyph(FButtonImages, glyph));
        button->SetLayout(blGlyphRight);
        if (color.isValid())
            button->SetDefaultColor(color);
        button->SetNativeStyle(true);
        button->OnClick = std::move(click);
        (void)inRow;
        return std::pair{panel, button};
    };
    // Adds shown panels alone to the two sums, so a hidden one leaves no gap. With create and open
    // both shown, `before` is 27 + 27 = 54 and delete starts at 5 + 54 = 59, just after open,
    // which covers 30 to 57.
    const auto place = [&](TPanel *panel, int left, bool visible) {
        panel->SetLeft(left);
        panel->SetVisible(visible);
        if (visible) {
            before += panel->Width();
            width += panel->Width();
        }
    };

    // The person's rights are judged on the window's own table: a search
    // window is built before the list's table is set.
    const THookData *hook = window.FindComponent<THookData>(HookDataName);
    // Uses the table passed in, else the one in the window's hook data, and 0 when neither is
    // there.
    const double rightsTable = tableId > 0 ? tableId : hook ? hook->TableID : 0;
    bool newMade = false;
    if (kinds.Contains(sbkCreate) && !noCreateDelete) {
        auto [panel, button] =
            add("pnlNew", "btnNew", "create", 2, slot(&TSelectorHandlers::OnNewRecord), 27, true);
        place(panel, 1, true);
        newMade = true;
        // Offered only to a person whose roles allow it; to others it says why.
        if (!RolesAllow(atInsert, dmMain ? dmMain->mdUserRolesActions : nullptr, rightsTable)) {
            // The button stays visible but disabled, and the hint set by add is replaced by the
            // reason.
            button->SetEnabled(false);
            button->SetHint(NoRightsText);
        }
    }
    {
        auto [panel, button] =
            add("pnlEdit", "btnEdit", "open", 3, slot(&TSelectorHandlers::OnOpenRecord), 27, true);
        // This panel is made even when opening was not asked for, and is then hidden. It stands at
        // 30 beside the create button (1 + 27 and a gap of 2), or takes its place at 1 when there
        // is none.
        place(panel, newMade ? 30 : 1, kinds.Contains(sbkOpen));
    }
    if (kinds.Contains(sbkDelete) && !noCreateDelete) {
        auto [panel, button] =
            add("pnlDel", "btnDel", "delete", 4, slot(&TSelectorHandlers::OnDeleteRecords), 27, true);
        // `before` must be read before place adds this panel's own width to it. With open as the
        // sole panel so far it is 27, so delete goes to 32.
        place(panel, 5 + before, true);
        if (!RolesAllow(atDelete, dmMain ? dmMain->mdUserRolesActions : nullptr, rightsTable)) {
            button->SetEnabled(false);
            button->SetHint(NoRightsText);
        }
    }
    if (kinds.Contains(sbkMerge)) {
        auto [panel, button] =
            add("pnlUnion", "btnUnion", "merge", 13, slot(&TSelectorHandlers::OnPrint), 27, true);
        place(panel, 5 + before, true);
    }
    TdxMemData *roleActions = dmMain ? dmMain->mdUserRolesActions : nullptr;
    // Unlike create and delete, a forbidden export is left out instead of disabled; it is also
    // left out when the table of role actions is missing.
    if (kinds.Contains(sbkExportToExcel) && roleActions && IsActionAllowed(6, *roleActions, tableId)) {
        auto [panel, button] = add("pnlExportToExcel", "btnExportToExcel", "export_to_excel", 8,
                                   slot(&TSelectorHandlers::OnExportToExcel), 27, true);
        place(panel, 5 + before, true);
    }
    // A reference book gets the button even when the caller did not ask for it. The panel's name
    // tells the two cases apart, while the button is btnRefresh in both, the name RefreshTimer
    // looks for.
    if (kinds.Contains(sbkRefresh) || directory) {
        auto [panel, button] = add(
            kinds.Contains(sbkRefresh) ? "pnlRefresh" : "pnlRefreshDir", "btnRefresh", "refresh", 14,
            [this](TComponent *sender) { RefreshTimer(sender); }, 27, false);
        // Docked on the right, the panel takes no place in the left row, so `before` stays as it
        // is; `width` still grows and moves the user panel further right.
        SetAlign(panel, alRight);
        width += panel->Width();
    }
    {
        auto [panel, button] =
            add("pnlPrint", "btnPrint", "print", 10, slot(&TSelectorHandlers::OnPrint), 40, true);
        // Print closes the left row and is built whatever kinds were asked for. Nothing is placed
        // by `before` after it, so only `width` is raised here. The panel is 40 wide instead of 27
        // because the button also has a drop-down part.
        panel->SetLeft(5 + before);
        width += panel->Width();
        auto *menu = new TPopupMenu(&window);
        menu->SetName(QStringLiteral("ppPrintDesigner"));
        auto *item = new TMenuItem(&window);
        item->SetName(QStringLiteral("miPrintFromFile"));
        item->SetCaption(GetLangText(QStringLiteral("open_from_file"), 0));
        // The menu item runs the same handler as the button, which can tell the two apart by the
        // sender.
        item->OnClick = slot(&TSelectorHandlers::OnPrint);
        menu->Items().Add(item);
        button->SetKind(cxbkDropDownButton);
        button->SetDropDownMenu(menu);
        button->SetTag(1);
    }

    // A window without a table of its own, or whose table has no description, gets no user
    // buttons.
    if (tableId > 0)
        if (const TTableInfo *table = GetTableInfo(tableId)) {
            // Both are looked up first, so a manager or menu the window already has is reused;
            // missing ones are made further down, when the first user button needs them.
            auto *manager = window.FindComponent<TdxBarManager>(QStringLiteral("SelectorBarManager"));
            auto *popup = window.FindComponent<TdxBarPopupMenu>(QStringLiteral("SelectorBarPopupMenu"));
            TPanel *userBar = nullptr;
            int x = 5;
            for (const TSystemTrigger &trigger : table->SystemTriggers) {
                // Only triggers of type 10 go on, and of these the ones with button location 2 are
                // passed over.
                if (trigger.System_Trigger_Type_ID != 10 || trigger.Button_Location == 2)
                    continue;
                // A button the user's roles do not allow is neither shown nor
                // registered with the minder, so that no key reaches it.
                if (!IsUserButtonAllowed(trigger))
                    continue;
                // This must come before the test for the print_ prefix: such triggers get no
                // button on the bar but are still handed to the minder.
                if (FHandlers && FHandlers->OnUserButtonClick)
                    FHandlers->OnUserButtonClick(trigger);
                if (trigger.SYSTEM_TRIGGER_NAME.startsWith(QLatin1String("print_"), Qt::CaseInsensitive))
                    continue;
                // Made with the first button that passes the tests, so a table without such
                // buttons leaves no empty panel on the bar.
                if (!userBar) {
                    userBar = new TPanel(&window);
                    userBar->SetName(QStringLiteral("pnlUserToolBar"));
                    userBar->SetParent(bar);
                    // Starts 8 to the right of the summed widths: with create, open and print
                    // shown that is 27 + 27 + 40 = 94, so the panel begins at 102.
                    userBar->SetBounds(width + 8, 2, 20, 27);
                    if (color.isValid())
                        userBar->SetColor(color);
                }
                if (!popup) {
                    if (!manager) {
                        manager = new TdxBarManager(&window);
                        manager->SetName(QStringLiteral("SelectorBarManager"));
                    }
                    popup = new TdxBarPopupMenu(&window);
                    popup->SetName(QStringLiteral("SelectorBarPopupMenu"));
                    popup->SetBarManager(manager);
                }
                // The bar button and the menu item carry the same id in their names;
                // BarButtonClick relies on this to get from the item to its button.
                const QString id = FormatFloatGeneral(trigger.System_Trigger_ID);
                auto *button = new TcxButton(&window);
                button->SetName(QStringLiteral("btnUserButton") + id);
                button->SetParent(userBar);
                button->SetBounds(x, 0, 25, 24);
                button->SetHint(trigger.System_Trigger);
                button->SetLayout(blGlyphRight);
                if (color.isValid())
                    button->SetDefaultColor(color);
                button->SetNativeStyle(true);
                button->OnClick = slot(&TSelectorHandlers::OnPrint);
                // Each button is 25 wide with a gap of 1, so they stand at 5, 31, 57 and so on.
                x += 26;
                auto *item = new TdxBarButton(&window);
                item->SetName(QStringLiteral("BarButton") + id);
                item->SetCaption(GetLangText(trigger.System_Trigger, 0));
                item->OnClick = [this](TComponent *sender) { BarButtonClick(sender); };
                popup->ItemLinks().Add()->SetItem(item);
                // Stays empty when there is no store or no main module, and is emptied again when
                // the store fails. The button then has no picture but keeps its hint and its
                // click.
                QString file;
                if (auto *store = TClientStoreDynoforms::Instance(); store && dmMain)
                    try {
                        store->GetSystemPicture(*dmMain, file, trigger.System_Picture_ID);
                    } catch (const std::exception &error) {
                        WriteLog(QStringLiteral("TSelector::BuildToolBar"), QString::fromUtf8(error.what()),
                                 llError);
                        file.clear();
                    }
                if (!file.isEmpty()) {
                    // A picture that cannot be read costs just the picture: the user is told, and
                    // the loop goes on with the next trigger.
                    try {
                        QPixmap picture;
                        LoadBitmapFromFile(file, picture);
                        button->SetGlyph(picture);
                        item->Action()->setIcon(ScreenIcon(picture));
                    } catch (const std::exception &) {
                        UiPort().MessageBox(GetLangTextFmt(QStringLiteral("image_not_loaded"), 0, {file}),
                                            QString(), MB_OK | MB_ICONWARNING);
                    }
                }
                // Grows the panel to hold the new button. It starts at 20; after the first button
                // x is 31 and the width becomes 31, after the second 57, one more than that
                // button's right edge at 56.
                userBar->SetWidth(std::max(userBar->Width() + 1, x));
            }
        }

    TPanel *search = nullptr;
    // The search buttons appear just in windows that were not asked for a refresh button; this
    // choice also decides below where the close button goes.
    if (!kinds.Contains(sbkRefresh)) {
        search = new TPanel(&window);
        search->SetName(QStringLiteral("pnlSearch"));
        search->SetParent(bar);
        search->SetCaption(QString());
        if (color.isValid())
            search->SetColor(color);
        // The width is 0 for now and is set from the buttons below: find covers 1 to 76, clear 76
        // to 151, so the panel becomes 151 wide.
        search->SetBounds(0, 1, 0, 26);
        auto *find = new TcxButton(&window);
        find->SetName(QStringLiteral("btnSearch"));
        find->SetParent(search);
        find->SetCaption(GetLangText(QStringLiteral("s_find"), 0));
        find->SetBounds(1, 1, 75, 24);
        find->SetNativeStyle(true);
        auto *clear = new TcxButton(&window);
        clear->SetName(QStringLiteral("btnClearSearchFields"));
        clear->SetParent(search);
        clear->SetCaption(GetLangText(QStringLiteral("s_clear"), 0));
        clear->SetBounds(find->Left() + find->Width(), 1, 75, 24);
        clear->SetNativeStyle(true);
        find->OnClick = [this](TComponent *sender) { Search(sender); };
        clear->OnClick = [this](TComponent *sender) { ClearConditions(sender); };
        search->SetWidth(clear->Left() + clear->Width());
        // The 38 leaves room for the close panel, which widens this one by the same amount below.
        search->SetLeft(bar->Width() - search->Width() - 38);
        SetAlign(search, alRight);
    }
    auto *close = new TPanel(&window);
    close->SetName(QStringLiteral("pnlClose"));
    close->SetCaption(QString());
    if (color.isValid())
        close->SetColor(color);
    // With a search panel the close panel becomes its right end, else it docks on the bar itself.
    // The left edge has to be taken before the search panel is widened: close goes to 151, then
    // the width grows to 189.
    if (search) {
        close->SetParent(search);
        close->SetBounds(search->Width(), 0, 38, 26);
        search->SetWidth(search->Width() + 38);
    } else {
        close->SetParent(bar);
        close->SetBounds(0, 0, 38, 26);
        SetAlign(close, alRight);
    }
    // A line of width 1 that sets the close button apart from what stands to its left.
    auto *line = new TShape(&window);
    line->SetParent(close);
    line->SetBounds(5, 2, 1, 21);
    line->SetPenColor(ColorFromTColor(SeparatorPenColor));
    auto *closeButton = new TcxButton(&window);
    closeButton->SetName(QStringLiteral("btnClose"));
    closeButton->SetParent(close);
    closeButton->SetBounds(10, 1, 25, 24);
    closeButton->SetHint(GetLangText(QStringLiteral("close"), 0));
    closeButton->SetGlyph(Glyph(FButtonImages, 1));
    closeButton->SetLayout(blGlyphRight);
    if (color.isValid())
        closeButton->SetDefaultColor(color);
    closeButton->SetNativeStyle(true);
    closeButton->OnClick = [this](TComponent *sender) { CloseButtonClick(sender); };
}

// Makes a menu item act as its bar button by clicking that button, so the action is wired in one
// place. A sender without an owner is ignored, since the button is searched among the owner's
// components.
void TSelector::BarButtonClick(TComponent *sender)
{
    if (!sender || !sender->Owner())
        return;
    // Cuts off the 9 letters of "BarButton": "BarButton42" gives "42", and the button sought is
    // "btnUserButton42".
    const QString id = sender->Name().mid(9);
    if (auto *button = sender->Owner()->FindComponent<TControl>(QStringLiteral("btnUserButton") + id))
        button->Click();
}

// A trigger with no row in the roles table is open to everyone; one with rows needs a row for at
// least one of the user's roles. Say trigger 12 is listed for roles 3 and 5: a user with roles 1
// and 5 fails on 1, matches on 5 and gets the button.
bool TSelector::IsUserButtonAllowed(const TSystemTrigger &trigger) const
{
    // The module that owns the reference books is asked first, the main module when there is none
    // or when it lacks the table.
    const TComponent *module = FDirectories && FDirectories->Owner() ? FDirectories->Owner() : dmMain;
    TdxMemData *triggerRoles = ModuleTable(module, QStringLiteral("mddirSYSTEM_TRIGGERS_ROLES"));
    if (!triggerRoles && dmMain)
        triggerRoles = ModuleTable(dmMain, QStringLiteral("mddirSYSTEM_TRIGGERS_ROLES"));
    // A missing or closed table counts like a trigger without rows: no restriction is known, so
    // the button is allowed.
    if (!triggerRoles || !triggerRoles->Active()
        || !triggerRoles->Locate(QStringLiteral("System_Trigger_ID"), trigger.System_Trigger_ID))
        return true;
    TdxMemData *roles = dmMain ? dmMain->mdUserRoles : nullptr;
    // The trigger is known to be restricted by now, so without a readable list of the user's roles
    // the answer turns to no.
    if (!roles || !roles->Active() || !roles->FindField(u"Role_ID"))
        return false;
    const TField &role = roles->FieldByName(u"Role_ID");
    // The user's roles are read by row number, while Locate searches the other table for the pair
    // of trigger and role. Empty role ids are skipped.
    for (int row = 0; row < roles->RecordCount(); ++row)
        if (!roles->RowIsNull(row, role)
            && triggerRoles->Locate(QStringLiteral("System_Trigger_ID;Role_ID"),
                                    QVariantList{trigger.System_Trigger_ID, roles->RowFloat(row, role)}))
            return true;
    return false;
}

// Takes the rows off the screen control, loads new ones and puts them back. A reference book is
// read into a separate table and copied into the old one; other lists are reloaded through
// GetDataSource, which may bring a different table. The sender is not used, so any caller will do.
void TSelector::RefreshTimer(TComponent *)
{
    if (!FWindow)
        return;
    TComponent *control = FWindow->FindComponent(QStringLiteral("grdMain"));
    auto *button = FWindow->FindComponent<TControl>(QStringLiteral("btnRefresh"));
    // Tag 1 on the button marks a refresh that is still running; a second call in that time
    // returns at once.
    if (!control || !button || button->Tag() == 1)
        return;
    button->SetTag(1);
    // Resets the tag on whichever way the method is left, the early return and exceptions
    // included; otherwise the list could not be refreshed again. The window owns the button, so
    // the button is touched only while the window still exists.
    struct TTagBack {
        QPointer<TForm> FWindow;
        TControl *Button;
        ~TTagBack()
        {
            if (FWindow)
                Button->SetTag(0);
        }
    } tagBack{FWindow, button};

    // The main control is either a tree or a grid, so one of the two casts gives null. For a grid
    // the view of the last level is taken.
    auto *tree = dynamic_cast<TcxDBTreeList *>(control);
    auto *grid = dynamic_cast<TcxGrid *>(control);
    TcxGridDBTableView *view = grid && grid->Levels()->Count() > 0
                                   ? grid->Levels()->Items(grid->Levels()->Count() - 1)->GridView()
                                   : nullptr;
    TDataSource *source = tree ? tree->DataSource() : view ? view->DataController().DataSource() : nullptr;
    if (!source)
        return;
    // A guarded pointer, because the reload below may replace the table; it turns null if the
    // table is deleted.
    QPointer<TdxMemData> old = source->DataSet();
    // The person's row stays current when the fresh rows still hold it.
    const TField *oldKey =
        old && old->Active() && !old->IsEmpty() && !FKeyField.isEmpty() ? old->FindField(FKeyField) : nullptr;
    // The key is kept as a value, since the field's content changes with the rows. An empty table
    // or an empty key leaves it invalid, and no row is sought at the end.
    const QVariant currentKey = oldKey && !oldKey->IsNull() ? oldKey->Value() : QVariant();
    // Detached while loading, so the control does not follow the table through its changes; the
    // branches below attach a table again.
    source->SetDataSet(nullptr);

    if (FListTableID > 0 && FDirectories && FDirectories->Active()
        && FDirectories->Locate(QStringLiteral("Table_ID"), FListTableID)) {
        // The book is read aside: the rows on the screen and the cache file
        // change only when the server gave the new rows.
        const double directoryId = FDirectories->FieldByName(u"Directory_ID").AsFloat();
        TClientStoreDirectories *store = TClientStoreDirectories::Instance();
        TdxMemData fresh;
        const bool read = store && store->GetDirectory(fresh, true, directoryId);
        if (read && old) {
            // Copying into the old table keeps the object itself, so whoever else holds it sees
            // the new rows too.
            old->LoadFromDataSet(fresh);
            const QString file = store->DirectoriesDir() + QStringLiteral("/_dir")
                                 + FormatFloatGeneral(directoryId) + QStringLiteral(".md");
            // A failure to write the file is just logged: the new rows are already in the table,
            // and the refresh goes on.
            try {
                // The users' book is not kept on the disk.
                if (FListTableName.compare(QLatin1String("USERS"), Qt::CaseInsensitive) == 0)
                    QFile::remove(file);
                else
                    old->SaveToBinaryFile(file);
            } catch (const std::exception &error) {
                WriteLog(QStringLiteral("TSelector::RefreshTimer"), QString::fromUtf8(error.what()), llError);
            }
        } else if (!read) {
            UiPort().MessageBox(
                QStringLiteral("Справочник %1 не обновлён: сервер не ответил, показаны прежние данные")
                    .arg(FListTableName),
                QString(), MB_OK | MB_ICONERROR);
        }
        // Puts back the same table on success and on failure; after a failed read it still holds
        // the former rows.
        source->SetDataSet(old);
    } else {
        // The request works on a copy, so FListFilter stays unchanged for the next refresh.
        QByteArray text = FListFilter;
        TPacker request(&text);
        request.AutoUpdate = false;
        TDataSource *reloaded =
            GetDataSource(source, FListTableName, FListNotDirectory, &request, FWindow, 0);
        if (!reloaded) {
            // A failed reload keeps the rows the list showed.
            source->SetDataSet(old);
        } else if (TdxMemData *fresh = source->DataSet(); fresh != old) {
            // Only a table owned by this window is deleted; one that belongs to another owner is
            // left alone and merely no longer shown.
            if (old && old->Owner() == FWindow.data()) {
                // The new rows take over the name and the events the child
                // grids follow.
                const QString name = old->Name();
                TDataSetNotifyEvent afterScroll = old->AfterScroll;
                // Name and event were copied out above because they go with the table. It has to
                // be deleted before the new one is named, so that the name is free.
                delete old.data();
                if (fresh->Owner() == FWindow.data()) {
                    fresh->SetName(name);
                    fresh->AfterScroll = afterScroll;
                }
            }
            FListDataSet = fresh;
        }
    }
    // The control is given its source again so that it shows the table now behind it. Without a
    // tree, `view` cannot be null here, as the source was taken from it.
    if (tree)
        tree->SetDataSource(source);
    else
        view->DataController().SetDataSource(source);
    // The key field is checked in the new table first, because a reload may bring other columns.
    if (TdxMemData *rows = source->DataSet(); rows && currentKey.isValid() && rows->FindField(FKeyField))
        rows->Locate(FKeyField, currentKey);
}

} // namespace vorn
