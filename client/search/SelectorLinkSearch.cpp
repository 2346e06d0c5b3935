// The search by link of a search window: the link edit of the header, the
// popup with the tree of links that its button opens, and the pages of
// conditions that follow the table a chosen link searches in.
#include "Selector.h"

#include "ConditionPanels.h"
#include "SearchConditions.h"
#include "SearchLinks.h"

#include "CxControls.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "DataSetModel.h"
#include "DataSource.h"
#include "Form.h"
#include "Grid.h"
#include "IniFile.h"
#include "LangResourceContainer.h"
#include "Log.h"
#include "MemData.h"
#include "StdControls.h"
#include "TreeList.h"
#include "UiPort.h"
#include "WindowHelpers.h"
#include "dmMain.h"

#include <QHeaderView>
#include <QPointer>
#include <QTimer>

namespace vorn {

namespace {

// Lets a search window search another table by way of a link. The edit's button opens a popup tree
// whose levels are loaded as nodes are expanded, and Enter or a double click there turns the
// focused node into the link in force. The link goes into the window's THookData first and into
// the edit's text second, because the text change runs LinkSearchChanged, which rebuilds the
// standard page from the hook. Clearing the link and restoring the kept one follow the same order.
// The link rows belong to the window, not to the popup, so they outlast each opening.
const QString LinkEditName = QStringLiteral("bdtLinkSearch");
const QString StandardPageName = QStringLiteral("StandartTabSheet");
const QString SimplePageName = QStringLiteral("SimpleTabSheet");

// Entries count from 0 here and from 1 in Color(), so entry 0 reads Color(1) and entry 4 reads
// Color(5). Without a colour set the result is light gray.
QColor ColorEntry(const TFormColors *colors, int entry)
{
    return colors ? colors->Color(entry + 1) : QColor(Qt::lightGray);
}

// Null when the tree, its source or the source's data set is absent, so callers need only one
// test.
TdxMemData *LinkRows(const TcxDBTreeList *treeList)
{
    return treeList && treeList->DataSource() ? treeList->DataSource()->DataSet() : nullptr;
}

double NodeId(TdxMemData &links, int row)
{
    return links.RowFloat(row, links.FieldByName(u"ID"));
}

// A missing control is passed over: the link label and edit, for one, exist only in windows opened
// with the search by link.
void SetVisibleIfThere(TComponent &window, const char *name, bool visible)
{
    if (auto *control = window.FindComponent<TControl>(QLatin1String(name)))
        control->SetVisible(visible);
}

// The button row below the conditions, for a window whose toolbar has no
// search button.
void AddSearchButtonRow(TSelector &selector, TForm &window, TPanel &conditions, int number, int &top,
                        const TFormColors *colors)
{
    auto *row = new TPanel(&window);
    row->SetName(QStringLiteral("pnlCondition") + QString::number(number));
    row->SetParent(&conditions);
    row->SetCaption(QString());
    row->SetColor(ColorEntry(colors, 0));
    row->SetBounds(0, top, ConditionPanelWidth, 30);
    SetAnchors(row, akLeft | akTop);
    // The caller's running top moves past this row, so the height it then gives the conditions
    // panel includes the buttons.
    top += 30;
    auto *shape = new TShape(&window);
    shape->SetParent(row);
    shape->SetShape(stRoundRect);
    shape->SetBrushColor(ColorEntry(colors, 4));
    shape->SetPenColor(ColorEntry(colors, 5));
    shape->SetBounds(5, 1, row->Width() - 10, 1);
    SetAnchors(shape, akLeft | akRight);
    const auto button = [&](const QString &name, const char *captionKey, int left) {
        // The window must own the button: Search and ClearConditions take the sender's owner as
        // the window to work on.
        auto *button = new TcxButton(&window);
        button->SetName(name);
        button->SetParent(row);
        button->SetCaption(GetLangText(QLatin1String(captionKey), 0));
        button->SetNativeStyle(true);
        button->SetBounds(left, 4, 75, 25);
        button->SetColor(row->Color());
        SetAnchors(button, akTop | akRight);
        return button;
    };
    // With a row 500 wide, the search button starts at 330 and is 75 wide, so the clear button
    // starts at 405 and ends at 480, 20 short of the row's edge.
    TcxButton *search = button(QStringLiteral("btnSearch"), "s_find", row->Width() - 170);
    search->OnClick = [&selector](TComponent *sender) { selector.Search(sender); };
    TcxButton *clear =
        button(QStringLiteral("btnClearSearchFields"), "s_clear", search->Left() + search->Width());
    clear->OnClick = [&selector](TComponent *sender) { selector.ClearConditions(sender); };
}

// The link in force, its path shown in the edit, whose change builds the
// standard page for the table searched.
void PutLinkInForce(THookData &hook, TcxButtonEdit *edit, const TSearchLink &link)
{
    // Must come before the text is set: LinkSearchChanged reads the hook's TableID and BaseTableID
    // while the text changes.
    ApplySearchLink(hook, link);
    if (edit) {
        edit->SetHint(link.View);
        edit->SetText(link.View);
    }
}

} // namespace

TSearchLinkSources TSelector::LinkSources() const
{
    TComponent *module = FFieldsDataSet ? FFieldsDataSet->Owner() : nullptr;
    return {FReferences,
            module ? module->FindComponent<TdxMemData>(QStringLiteral("mdDYNAMIC_LINKS_TABLES")) : nullptr};
}

void TSelector::LinkSearchButtonClick(TComponent *sender, int)
{
    auto *edit = dynamic_cast<TcxButtonEdit *>(sender);
    if (!edit || !FWindow)
        return;
    if (FLinkPopup)
        delete FLinkPopup.data();
    // The popup is a top-level window, so it is placed in screen coordinates, at the edit's lower
    // left corner.
    const QPoint corner = edit->Widget()->mapToGlobal(QPoint(0, edit->Height()));

    // Not a component of the window, whose "bdtLinkSearch" is the edit; a
    // child widget all the same, so that it goes with the window.
    auto *popup = new TForm();
    try {
        popup->setParent(FWindow.data(), Qt::Popup);
        popup->SetName(edit->Name());
        popup->OnClose = [this](TComponent *form, TCloseAction &action) { LinkPopupClose(form, action); };

        auto *tree = new TcxDBTreeList(popup);
        tree->SetName(QStringLiteral("grdLinkSearch"));
        tree->SetParent(popup);
        // A double click chooses the node, so it must not open the branch as well.
        tree->setExpandsOnDoubleClick(false);
        tree->SetDataSource(FWindow->FindComponent<TDataSource>(QStringLiteral("dsSearchLinks")));
        tree->SetKeyField(QStringLiteral("ID"), QStringLiteral("Parent_ID"));
        AlignClient(tree);
        SetupTreeListColumns(tree);
        // The labels are the one column shown: the tree's branches go there.
        if (TcxDBTreeListColumn *labels =
                FindTreeListColumnByFieldName(tree, QStringLiteral("Field_Name_View")))
            tree->setTreePosition(labels->Index());
        tree->header()->setStretchLastSection(true);

        popup->SetBorderStyle(bsNone);
        popup->SetBounds(corner.x(), corner.y(), edit->Width(), 400);
        popup->Show();
        tree->SetFocus();
        // Assigned only after the popup is shown and focused, so that no change of activation
        // during the opening closes it.
        popup->OnDeactivate = [this](TComponent *form) { LinkPopupDeactivate(form); };
        FLinkPopup = popup;

        auto *hook = FWindow->FindComponent<THookData>(HookDataName);
        TdxMemData *links = LinkRows(tree);
        if (!hook || !links) {
            UiPort().Beep();
            return;
        }
        // The rows stay with the window when a popup closes, so the top level, under parent 0, is
        // loaded only while there are none.
        if (links->IsEmpty()) {
            FillLinkLevel(*links, 0, hook->TableID, FLinkNodeCounter, LinkSources());
            tree->collapseAll();
        }
        // Connected after the first level is filled and collapsed, so that only later expansions
        // load rows. A row of -1, given when there is no model, is ignored by the handler.
        QObject::connect(tree, &QTreeView::expanded, tree, [this, tree](const QModelIndex &index) {
            const auto *model = qobject_cast<const TDataSetModel *>(tree->model());
            LinkTreeExpanded(tree, model ? model->RowOf(index) : -1);
        });
        tree->OnDblClick = [this](TComponent *list) { LinkTreeDblClick(list); };
        tree->OnKeyDown = [this](TComponent *list, std::uint16_t &key, TShiftState shift) {
            LinkTreeKeyDown(list, key, shift);
        };
    } catch (const std::exception &error) {
        WriteLog(QStringLiteral("TSelector::LinkSearchButtonClick"), QString::fromUtf8(error.what()),
                 llError);
        // The popup is created before the try block so that it can be deleted here if building it
        // fails halfway.
        delete popup;
    }
}

void TSelector::LinkPopupDeactivate(TComponent *popup)
{
    if (auto *form = dynamic_cast<TForm *>(popup))
        form->Close();
}

void TSelector::LinkPopupClose(TComponent *, TCloseAction &action)
{
    // Each press of the button builds a new popup, so a closed one is freed, not hidden.
    action = caFree;
}

void TSelector::LinkTreeExpanded(TcxDBTreeList *treeList, int row)
{
    TdxMemData *links = LinkRows(treeList);
    if (!links || row < 0 || row >= links->RowCount() || FLinkTreeLoading)
        return;
    // The node is remembered by its ID, not its row, because rows are about to be added; the same
    // ID then makes it the current record again.
    const double id = NodeId(*links, row);
    // Rows added below the node expand nothing more while they are added.
    FLinkTreeLoading = true;
    // The flag is cleared by a destructor, so an exception while the level loads cannot leave it
    // set, which would stop every later expansion.
    struct TLoaded {
        bool &Flag;
        ~TLoaded() { Flag = false; }
    } loaded{FLinkTreeLoading};
    ExpandLinkNode(*links, id, FLinkNodeCounter, LinkSources());
    links->Locate(QStringLiteral("ID"), id);
}

void TSelector::LinkTreeKeyDown(TComponent *sender, std::uint16_t &key, TShiftState)
{
    auto *edit = FWindow ? FWindow->FindComponent<TcxButtonEdit>(LinkEditName) : nullptr;
    // The popup is tested after the focus has moved, since losing the activation may already have
    // closed it through LinkPopupDeactivate.
    const auto leave = [&] {
        if (edit)
            edit->SetFocus();
        if (FLinkPopup)
            FLinkPopup->Close();
    };
    if (key == VK_ESCAPE) {
        leave();
        return;
    }
    auto *tree = dynamic_cast<TcxDBTreeList *>(sender);
    TdxMemData *links = LinkRows(tree);
    if (key != VK_RETURN || !links)
        return;
    const int row = tree->FocusedRow();
    auto *hook = FWindow ? FWindow->FindComponent<THookData>(HookDataName) : nullptr;
    TSearchLink link;
    // When no row is focused or the node gives no link, the popup stays open and the link in force
    // is unchanged.
    if (row < 0 || !hook || !BuildSearchLink(*links, NodeId(*links, row), link))
        return;
    PutLinkInForce(*hook, edit, link);
    leave();
}

void TSelector::LinkTreeDblClick(TComponent *sender)
{
    // The handler takes the key by reference, so a double click passes a local one holding Enter.
    std::uint16_t key = VK_RETURN;
    LinkTreeKeyDown(sender, key, 0);
}

void TSelector::LinkSearchKeyDown(TComponent *sender, std::uint16_t &key, TShiftState)
{
    auto *edit = dynamic_cast<TcxButtonEdit *>(sender);
    // An empty edit means no link is shown, so Delete has nothing to undo and the page is not
    // rebuilt.
    if (key != VK_DELETE || !edit || edit->Text().isEmpty())
        return;
    // The hook is cleared before the text for the same reason as in PutLinkInForce: emptying the
    // text rebuilds the page from the hook.
    if (auto *hook = FWindow ? FWindow->FindComponent<THookData>(HookDataName) : nullptr)
        ClearSearchLink(*hook);
    edit->SetHint(QString());
    edit->SetText(QString());
}

void TSelector::LinkSearchChanged(TComponent *)
{
    auto *hook = FWindow ? FWindow->FindComponent<THookData>(HookDataName) : nullptr;
    if (!hook)
        return;
    RebuildStandardConditions(*FWindow, hook->TableID);
    // A link in force starts from no condition; the window's own table
    // gets back what was kept for it.
    if (hook->BaseTableID == 0)
        LoadConditions(FWindow);
}

void TSelector::RestoreSearchLink(TForm &window)
{
    auto *edit = window.FindComponent<TcxButtonEdit>(LinkEditName);
    auto *hook = window.FindComponent<THookData>(HookDataName);
    auto *links = window.FindComponent<TdxMemData>(QStringLiteral("mdSearchLinks"));
    // A nonzero BaseTableID means a link is already in force, and the kept one must not replace
    // it.
    if (!edit || !hook || !links || hook->BaseTableID != 0)
        return;
    const QString path = StoredSearchLinkPath(window, GetSettingsIniFile());
    if (path.isEmpty())
        return;
    TSearchLink link;
    const double node = FindSearchLinkNode(*links, hook->TableID, path, FLinkNodeCounter, LinkSources());
    // Node 0 means that the kept path was not found among the links; the window then stays on its
    // own table.
    if (node == 0 || !BuildSearchLink(*links, node, link)) {
        WriteLog(QStringLiteral("TSelector::RestoreSearchLink"),
                 QStringLiteral("The kept search link %1 is no longer offered").arg(path), llWarning);
        return;
    }
    PutLinkInForce(*hook, edit, link);
    // LinkSearchChanged loads no conditions while a link is in force, so a restored link has its
    // own loaded here.
    LoadConditions(&window);
    const auto *pages = window.FindComponent<TcxPageControl>(QStringLiteral("SearchPageControl"));
    const bool standard = pages && pages->ActivePage() && pages->ActivePage()->Name() == StandardPageName;
    KeepSearchLinkForPage(*hook, standard);
}

void TSelector::RebuildStandardConditions(TForm &window, double tableId)
{
    auto *conditions = window.FindComponent<TPanel>(QStringLiteral("pnlAllSearchConditions"));
    if (!conditions)
        return;
    // The controls are collected first and deleted afterwards, because deleting a component
    // changes the list being walked.
    std::vector<TControl *> old;
    for (TComponent *component : window.Components())
        if (auto *control = dynamic_cast<TControl *>(component);
            control && control->Parent() == conditions && !dynamic_cast<TcxGrid *>(control))
            old.push_back(control);
    for (TControl *control : old)
        delete control;
    // Must follow the deletion: the links dropped are those whose edit has gone with its row.
    if (FButtonEditLinks)
        std::erase_if(*FButtonEditLinks,
                      [](const std::unique_ptr<TCreatedButtonEditLink> &link) { return !link->Edit; });

    conditions->SetVisible(false);
    int number = 1;
    int top = 0;
    FConditionDataTypes.clear();
    if (const TTableInfo *table = GetTableInfo(tableId)) {
        // Types are recorded for all fields, also those that get no row below. The keys are bare
        // field names, without the suffix the simple page adds.
        for (const TFldInfo &field : table->Fields)
            FConditionDataTypes[field.Field_Name] = field.Data_Type_ID;
        for (const TFldInfo &field : table->Fields) {
            if (field.Virtual_Bool || !field.Visible_Bool
                || field.Field_Name.compare(table->Primary_Key_Field, Qt::CaseInsensitive) == 0)
                continue;
            // A lookup panel is tried first and a plain one only if there is none. A field that
            // gets neither uses up no number and leaves no gap.
            TPanel *panel = CreateLookupConditionPanel(conditions, &window, number, field.Table_Field_ID);
            if (!panel)
                panel = CreateConditionPanel(field.Field_Name, field.Field_Caption, table->Table_ID, number,
                                             &window, conditions, field.Field_Format, field.Data_Type_ID);
            if (!panel)
                continue;
            // Rows 25 and 46 high get tops 0 and 25, and the next one starts at 71; a button row
            // there would bring the panel's height to 101.
            panel->SetTop(top);
            top += panel->Height();
            ++number;
        }
    }
    // Asked only now, since a search button standing in an old row was deleted with it, while one
    // on the tool bar is still found.
    if (!window.FindComponent(QStringLiteral("btnSearch")))
        AddSearchButtonRow(*this, window, *conditions, number, top, FColors);
    conditions->SetHeight(top);
    // Called directly because the window may already be showing. It needs the height set above,
    // and on a window already fitted it only arranges the rows and the result area.
    SearchWindowShow(&window);
    conditions->SetVisible(true);
}

void TSelector::SearchPageChange(TComponent *sender)
{
    auto *pages = dynamic_cast<TcxPageControl *>(sender);
    TForm *window = FWindow;
    if (!pages || !window)
        return;
    const QString front = pages->ActivePage() ? pages->ActivePage()->Name() : QString();
    const bool standard = front == StandardPageName;
    SetVisibleIfThere(*window, "lblLinks", standard);
    SetVisibleIfThere(*window, "bdtLinkSearch", standard);
    SetVisibleIfThere(*window, "chkExtSearch", !standard);
    SetVisibleIfThere(*window, "chkTreeSearch", !standard);
    ArrangeHeaderRule(window);
    // On a page that is neither the standard nor the simple one, Search stops after saving the
    // conditions and ClearConditions does nothing.
    FSearchFormPageActive = !standard && front != SimplePageName;
    if (auto *hook = window->FindComponent<THookData>(HookDataName))
        KeepSearchLinkForPage(*hook, standard);
    // The page shown takes its width once the scroll box under it has
    // fitted to it (queued after this change, as the box's own fitting is).
    QTimer::singleShot(0, window, [window = QPointer<TForm>(window), column = ConditionColumnWidth()] {
        // The window may be gone by the time this runs. The column width was taken beforehand, so
        // the call does not need the selector.
        if (window)
            ArrangeFrontPageConditions(*window, column);
    });
}

} // namespace vorn
