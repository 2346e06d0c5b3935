/*
 * Shows the reference books as a two-level tree, a row for each kind with its books below, and
 * opens, creates or deletes them. The records stay in the data module's mdDirectories; the tree is
 * a copy, rebuilt when that data set reports a change. The current row is kept the same on both
 * sides: a move in the tree locates the record, and a scroll of the data set focuses the row.
 * FSyncing breaks the circle between the two. The open and delete commands work on the data set's
 * current record, so they depend on this tie.
 */
#include "frmDirectories.h"

#include "ClientStoreDynoforms.h"
#include "DataFormEngine.h"
#include "DataSource.h"
#include "Packer.h"
#include "StdControls.h"
#include "TextUtils.h"
#include "UiPort.h"
#include "WindowHelpers.h"
#include "WindowsPanelManager.h"
#include "dmMain.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace vorn {

namespace {

// The field of the book's key. Its value also goes into each book's tree row, and it is the name
// under which the key is sent when a book is deleted.
const QString KeyField = QStringLiteral("Directory_ID");
const QString TableIdField = QStringLiteral("Table_ID");
const QString NameField = QStringLiteral("Table");
// Found in both data sets: in the books it is the kind of a book, in the book of kinds it is the
// key that KindName looks up.
const QString KindField = QStringLiteral("Directory_Type_ID");

// The list's tree: Enter opens the book as a double click does, and the
// keyboard turns Russian when the list takes the focus, as the names are.
class TBooksTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    // The handler gets the key by reference and sets it to 0 to say that it has dealt with it; the
    // tree then does not process the key itself.
    std::function<void(std::uint16_t &)> OnKeyDown;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Both Enter keys arrive as the one code 13, which is what the form's handler compares
        // with. Without a handler the key goes on to the tree as usual.
        if (OnKeyDown && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            std::uint16_t key = 13;
            OnKeyDown(key);
            if (key == 0)
                return;
        }
        QTreeWidget::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent *event) override
    {
        SwitchToRussianLayout();
        QTreeWidget::focusInEvent(event);
    }
};

// Tells a book's row from a kind's row: only book rows carry a key in the user role, so a kind's
// row and a null item both give an invalid value. Callers test isValid() before reading the
// number.
QVariant BookOf(const QTreeWidgetItem *item)
{
    return item ? item->data(0, Qt::UserRole) : QVariant();
}

} // namespace

// A null module, or one without the two tables, is tolerated: the members stay null, the list
// comes up empty and the handlers that need the books return at once.
TfrmDirectories::TfrmDirectories(TComponent *owner, TComponent *dataModule)
    : TTableForm(owner), FModule(dataModule ? dataModule : dmMain)
{
    SetName(QStringLiteral("frmDirectories"));
    SetCaption(QStringLiteral("Справочники"));
    resize(600, 520);
    OnClose = [this](TComponent *sender, TCloseAction &action) { FormClose(sender, action); };

    mdDirectories =
        FModule ? FModule->FindComponent<TdxMemData>(QStringLiteral("mddirDIRECTORIES")) : nullptr;
    mdDirectoriesTypes =
        FModule ? FModule->FindComponent<TdxMemData>(QStringLiteral("mddirDIRECTORIES_TYPES")) : nullptr;
    dsDirectories = MakeDataSource(this, QStringLiteral("dsDirectories"), mdDirectories);
    dsDirectoriesTypes = MakeDataSource(this, QStringLiteral("dsDirectoriesTypes"), mdDirectoriesTypes);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pnlTools = MakeToolBar(this, this, QStringLiteral("pnlTools"));
    btnNew = MakeTool(this, pnlTools, QStringLiteral("btnNew"), QStringLiteral("Новый справочник"));
    btnDelete = MakeTool(this, pnlTools, QStringLiteral("btnDelete"), QStringLiteral("Удалить справочник"));
    AddToolsStretch(pnlTools);
    btnClose = MakeTool(this, pnlTools, QStringLiteral("btnClose"), QStringLiteral("Закрыть"));
    layout->addWidget(pnlTools);

    auto *tree = new TBooksTree(this);
    grdDirectories = tree;
    grdDirectories->setObjectName(QStringLiteral("grdDirectories"));
    grdDirectories->setColumnCount(1);
    grdDirectories->setHeaderLabels({QStringLiteral("Справочник")});
    grdDirectories->header()->setStretchLastSection(true);
    grdDirectories->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdDirectories->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdDirectories->setRootIsDecorated(true);
    // A double click opens a book; a kind's row opens and closes by its arrow.
    grdDirectories->setExpandsOnDoubleClick(false);
    layout->addWidget(grdDirectories, 1);
    lblCount = MakeControl<TLabel>(this, this, QStringLiteral("lblCount"));
    lblCount->setContentsMargins(6, 3, 6, 3);
    layout->addWidget(lblCount);

    tree->OnKeyDown = [this](std::uint16_t &key) { grdDirectoriesDBTableView1KeyDown(nullptr, key, {}); };
    connect(grdDirectories, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        if (BookOf(item).isValid())
            grdDirectoriesDBTableView1DblClick(nullptr);
        else if (item)
            item->setExpanded(!item->isExpanded());
    });
    connect(grdDirectories, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *item) { CurrentItemChanged(item); });
    btnNew->OnClick = [this](TComponent *sender) { btnNewClick(sender); };
    btnDelete->OnClick = [this](TComponent *sender) { btnDeleteClick(sender); };
    btnClose->OnClick = [this](TComponent *sender) { btnCloseClick(sender); };
    OnActivate = [this](TComponent *) { grdDirectories->setFocus(); };

    if (mdDirectories) {
        // A scroll only moves the focus in the tree. The other events rebuild it, except the
        // announcement of a deletion, when the row is still there, and single field changes; a
        // record still being edited or inserted waits until the data set is back in browse state.
        connect(mdDirectories, &TdxMemData::DataEvent, this, [this](TDataEvent event, int) {
            if (FSyncing || !mdDirectories->Active())
                return;
            if (event == deDataSetScroll)
                FollowCurrent();
            else if (event != deRowDeleting && event != deFieldChange && mdDirectories->State() == dsBrowse)
                Rebuild();
        });
        // The window opens on the first record, whatever record the shared data set was left on.
        // The rebuild below then focuses that record's row.
        if (mdDirectories->Active())
            mdDirectories->First();
    }
    Rebuild();
}

TfrmDirectories::~TfrmDirectories() = default;

// The form is created before it is known whether it is needed. If the manager finds one of this
// class open, this one closes, and FormClose has it freed, so the caller must not touch it after
// the call.
void TfrmDirectories::Execute()
{
    if (WindowsPanelManager) {
        if (WindowsPanelManager->FindAndActivateForm(QStringLiteral("TfrmDirectories"), QString(), 0,
                                                     false)) {
            Close();
            return;
        }
        WindowsPanelManager->AddNewForm(this, true, {}, true, 0, {}, false, true);
    }
}

// Falls back to the number itself when the book of kinds is missing, closed or lacks the kind:
// kind 7 without a name gives a group titled "7".
QString TfrmDirectories::KindName(double kind) const
{
    const QVariant name = mdDirectoriesTypes && mdDirectoriesTypes->Active()
                              ? mdDirectoriesTypes->Lookup(KindField, kind, QStringLiteral("Directory_Type"))
                              : QVariant();
    // A kind the book of kinds does not know is still a group of its own.
    return name.isNull() ? QString::number(kind) : name.toString();
}

void TfrmDirectories::Rebuild()
{
    // Clearing and filling the tree changes its current item; with the flag up, CurrentItemChanged
    // does not carry those changes into the data set.
    FSyncing = true;
    grdDirectories->clear();
    int count = 0;
    if (mdDirectories && mdDirectories->Active()) {
        const TField *key = mdDirectories->FindField(KeyField);
        const TField *name = mdDirectories->FindField(NameField);
        const TField *kind = mdDirectories->FindField(KindField);
        // Gathers the books by kind before any row is made. The map is ordered by the kind's
        // number, so the groups stand in that order and not by their titles.
        std::map<double, std::vector<std::pair<QString, double>>> kinds;
        // The rows are read by index, so the data set's current record does not move during the
        // walk. Without the key or the kind field the loop does not start and the tree stays
        // empty; a missing name field only leaves the texts empty.
        for (int row = 0; key && kind && row < mdDirectories->RecordCount(); ++row) {
            const QString text = name ? mdDirectories->RowValue(row, *name).toString() : QString();
            kinds[mdDirectories->RowFloat(row, *kind)].emplace_back(text, mdDirectories->RowFloat(row, *key));
        }
        for (auto &[kindId, books] : kinds) {
            std::sort(books.begin(), books.end(), [](const auto &a, const auto &b) {
                return QString::localeAwareCompare(a.first, b.first) < 0;
            });
            auto *group = new QTreeWidgetItem(grdDirectories, {KindName(kindId)});
            QFont bold = group->font(0);
            bold.setBold(true);
            group->setFont(0, bold);
            for (const auto &[text, id] : books) {
                auto *book = new QTreeWidgetItem(group, {text});
                // The key makes this row a book for BookOf; the group's row above gets none on
                // purpose.
                book->setData(0, Qt::UserRole, id);
                ++count;
            }
        }
        grdDirectories->expandAll();
    }
    lblCount->SetCaption(QStringLiteral("Справочников: %1").arg(count));
    // Lowered before the call below, because FollowCurrent raises and lowers the flag itself and
    // does not restore an earlier value. By then the rows exist, so the current book can be
    // focused again.
    FSyncing = false;
    FollowCurrent();
}

// Walks the whole tree for the row with the current record's key. If there is none, the tree keeps
// the focus it has.
void TfrmDirectories::FollowCurrent()
{
    if (!mdDirectories || !mdDirectories->Active() || mdDirectories->IsEmpty())
        return;
    const double id = mdDirectories->FieldByName(KeyField).AsFloat();
    for (QTreeWidgetItemIterator it(grdDirectories); *it; ++it)
        if (BookOf(*it).isValid() && BookOf(*it).toDouble() == id) {
            // The data set is already on this book, so the tree's signal about the new current
            // item must not locate it once more.
            FSyncing = true;
            grdDirectories->setCurrentItem(*it);
            FSyncing = false;
            return;
        }
}

// Moves the data set to the row chosen in the tree. A kind's row has no key and leaves the data
// set on the last book. Choosing book 12 locates record 12; the scroll event this raises is
// ignored because FSyncing is up.
void TfrmDirectories::CurrentItemChanged(QTreeWidgetItem *item)
{
    const QVariant id = BookOf(item);
    if (FSyncing || !id.isValid() || !mdDirectories || !mdDirectories->Active())
        return;
    FSyncing = true;
    mdDirectories->Locate(KeyField, id.toDouble());
    FSyncing = false;
}

void TfrmDirectories::FormClose(TComponent *, TCloseAction &action)
{
    action = caFree;
}

void TfrmDirectories::btnCloseClick(TComponent *)
{
    Close();
}

void TfrmDirectories::grdDirectoriesDBTableView1KeyDown(TComponent *sender, std::uint16_t &key, TShiftState)
{
    if (key != 13)
        return;
    // Reports the key as used, so that the tree does not act on Enter as well after the book was
    // opened.
    key = 0;
    grdDirectoriesDBTableView1DblClick(sender);
}

// Opens the data set's current record and takes no row from the tree: CurrentItemChanged has
// already located the book by the time of the click or key. An error while opening ends in a beep
// and leaves the list as it was.
void TfrmDirectories::grdDirectoriesDBTableView1DblClick(TComponent *)
{
    if (!mdDirectories || !mdDirectories->Active() || mdDirectories->IsEmpty())
        return;
    try {
        const double tableId = mdDirectories->FieldByName(TableIdField).AsFloat();
        // Only the real main module has styles and colours to give; with another module the cast
        // yields null and the window opens without them.
        auto *module = dynamic_cast<TdmMain *>(FModule);
        TMinderHandle minder = NewMinder();
        minder->ShowDirectory({.TableID = tableId,
                               .Options = TDirectoryOption::ShowHeader,
                               .Container = Parent(),
                               .DataModule = FModule,
                               .StyleSheet = module ? module->MainGridStyleScheet : nullptr,
                               .FormColors = module ? module->FormColors() : nullptr,
                               .Buttons = {sbkCreate, sbkOpen, sbkDelete, sbkMerge, sbkExportToExcel}});
        // Ownership of the minder moves on here, so it may not be used after this line. If
        // ShowDirectory throws, the handle still owns it and frees it.
        HandOverToForm(std::move(minder));
    } catch (const std::exception &) {
        UiPort().Beep();
    }
}

void TfrmDirectories::btnNewClick(TComponent *)
{
    if (!mdDirectories)
        return;
    auto *module = dynamic_cast<TdmMain *>(FModule);
    // The kind is not the person's to choose: what is made here is a user's book.
    const QStringList hidden{KindField, QStringLiteral("Changed_At")};
    const QStringList none;
    TMinderHandle minder = NewMinder();
    // The kind is hidden from the editor, so it is supplied here as a parameter. It has to be the
    // same constant that btnDeleteClick tests, or the new book could not be deleted from this
    // list.
    minder->AddManualParameter(KindField, 6, UserBookType);
    TOpenTableArgs open;
    open.TableName = QStringLiteral("Directories");
    open.RecordKey = 0;
    open.Container = Parent();
    open.DataModule = FModule;
    open.ParentDataSet = mdDirectories;
    open.StyleSheet = module ? module->MainGridStyleScheet : nullptr;
    open.HiddenFields = &hidden;
    // Points, as HiddenFields does, at a local list, so both lists have to live until OpenTable
    // returns.
    open.ReadOnlyFields = &none;
    minder->OpenTable(open);
    HandOverToForm(std::move(minder));
}

// Deletes in a fixed order: the kind is checked, the person is asked, the server deletes, and only
// then does the local record go. A refusal at an earlier step leaves the list untouched.
void TfrmDirectories::btnDeleteClick(TComponent *)
{
    if (!mdDirectories || !mdDirectories->Active() || mdDirectories->IsEmpty())
        return;
    // The system's books hold what the program itself reads: refused
    // before anything is asked.
    if (mdDirectories->FieldByName(KindField).AsFloat() != UserBookType) {
        UiPort().MessageBox(QStringLiteral("Нельзя удалять системный справочник"),
                            QStringLiteral("Ограничение"), MB_OK | MB_ICONERROR);
        return;
    }
    // The second button, No, is the default, so a quick Enter deletes nothing.
    if (UiPort().MessageBox(QStringLiteral("Вы уверены ?"), QStringLiteral("Удаление справочника"),
                            MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return;
    auto *tables = FModule ? FModule->FindComponent<TdxMemData>(QStringLiteral("mddirTABLES")) : nullptr;
    // The request names the table by its number, which is looked up in the description. If the
    // description is missing or does not hold the table, 0 is sent.
    const QVariant listTable = tables && tables->Active()
                                   ? tables->Lookup(QStringLiteral("Table_Name"),
                                                    QStringLiteral("DIRECTORIES"), QStringLiteral("Table_ID"))
                                   : QVariant();
    // Taken before the server is called: the record is found again by this key afterwards,
    // wherever the data set stands by then.
    const double id = mdDirectories->FieldByName(KeyField).AsFloat();
    QByteArray request;
    {
        TPacker packer(&request);
        packer.AddDouble(QStringLiteral("Del_In_Table_ID"), listTable.isNull() ? 0 : listTable.toDouble());
        packer.AddDouble(KeyField, id);
        packer.GetPacket();
    }
    const std::shared_ptr<TClientStoreDynoforms> store = TClientStoreDynoforms::CurrentInstance();
    if (!store || !store->DelTableRecord(request))
        return;
    // The local copy follows the server only after success. The deletion reaches the tree through
    // DataEvent, so there is no call to Rebuild here.
    if (mdDirectories->Locate(KeyField, id))
        mdDirectories->Delete();
}

} // namespace vorn
