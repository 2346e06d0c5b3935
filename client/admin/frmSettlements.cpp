/*
 * Edits the tree of settlements directly in the shared data set mddirSETTLEMENTS and keeps it in
 * step with the server. A new node goes through AddNode, which sends it first and appends the row
 * after; a changed row is sent from the data set's BeforePost, which this form takes over while it
 * is open. FSavingNew keeps a new node from being sent a second time by that handler. Deleting
 * also asks the server first and then removes the row.
 */
#include "frmSettlements.h"

#include "BarManager.h"
#include "CellEditor.h"
#include "ClientStoreDirectories.h"
#include "DBDescription.h"
#include "DataSetModel.h"
#include "DataSource.h"
#include "EventBarrier.h"
#include "FormCreator.h"
#include "MessageUtils.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "StdControls.h"
#include "TreeList.h"
#include "UiPort.h"
#include "WindowHelpers.h"
#include "WindowsPanelManager.h"
#include "dmMain.h"

#include <QAbstractItemDelegate>
#include <QHBoxLayout>
#include <QMenu>
#include <QMetaProperty>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace vorn {

namespace {

// These names serve both as fields of the data set and as keys in the packets sent to the server,
// so the two uses have to stay spelled alike.
const QString KeyField = QStringLiteral("Settlement_ID");
const QString ParentField = QStringLiteral("Parent_Settlement_ID");
const QString NameField = QStringLiteral("Settlement");
const QString NewName = QStringLiteral("Новый");

TMessageUtils &Messages()
{
    // Stands in when there is no shared message object, so callers always get a reference and
    // needn't check for null.
    static TMessageUtils withoutTable(nullptr);
    return MessageUtils() ? *MessageUtils() : withoutTable;
}

// The book's Directory_ID: the row of mddirDIRECTORIES whose Table_ID is
// that of the described table SETTLEMENTS.
double FindDirectoryID(TComponent *module)
{
    auto *tables = module ? module->FindComponent<TdxMemData>(QStringLiteral("mddirTABLES")) : nullptr;
    auto *books = module ? module->FindComponent<TdxMemData>(QStringLiteral("mddirDIRECTORIES")) : nullptr;
    if (!tables || !books || !tables->Active() || !books->Active())
        return 0;
    // Two steps: the table's name gives its Table_ID, and that id finds the book. If SETTLEMENTS
    // has Table_ID 12 and a directory row with Table_ID 12 has Directory_ID 5, the result is 5. A
    // miss at either step gives 0.
    const QVariant tableId =
        tables->Lookup(QStringLiteral("Table_Name"), QStringLiteral("SETTLEMENTS"), QStringLiteral("Table_ID"));
    const QVariant directoryId =
        tableId.isNull() ? QVariant()
                         : books->Lookup(QStringLiteral("Table_ID"), tableId, QStringLiteral("Directory_ID"));
    return directoryId.isNull() ? 0 : directoryId.toDouble();
}

// The tree's name editor: a name left as it was is no change, so leaving
// the editor does not post the row again. A name taken (Enter, or leaving
// the editor) posts its node at once, which saves it: left in edit, the
// node would reach the server only when another node is chosen, and the
// tree would show a name the server never had.
class TNameDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // A name typed keeps what the book's name field keeps, as a record
    // form's editor of the field does: its size, and 8-bit text where the
    // book's rows or the described field keep it so.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        // The special editor needs the data set's field behind the cell. With another model, no
        // field, or no editor made for it, the standard one is used.
        const auto *rows = dynamic_cast<const TDataSetModel *>(index.model());
        if (const TField *field = rows ? rows->FieldOf(index) : nullptr)
            if (TCellTextEdit *edit = NewCellTextEditor(parent, *field, QStringLiteral("Населенный пункт"))) {
                // The name is looked up in capitals, as SETTLEMENT. The setting is only switched
                // on here, so a limit NewCellTextEditor already put on the editor stays.
                if (FieldKeepsAnsiText(GetTableIDByName(QStringLiteral("SETTLEMENTS")), NameField.toUpper()))
                    edit->Properties()->SetAnsiText(true);
                return edit;
            }
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
    bool eventFilter(QObject *editor, QEvent *event) override
    {
        // When the editor is to stay open, the delegate's own handling, which could commit and
        // close it, is skipped, and the false returned lets the event go on to the editor.
        return !KeepsCellEditorOpen(editor, event) && QStyledItemDelegate::eventFilter(editor, event);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        // The user property is the one Qt's delegate reads the editor's value from, so the
        // comparison works for either kind of editor created above.
        const QByteArray property = editor->metaObject()->userProperty().name();
        if (editor->property(property.constData()) == index.data(Qt::EditRole))
            return;
        QStyledItemDelegate::setModelData(editor, model, index);
        auto *rows = dynamic_cast<TDataSetModel *>(model);
        TdxMemData *dataSet = rows ? rows->DataSet() : nullptr;
        if (dataSet && (dataSet->State() == dsEdit || dataSet->State() == dsInsert))
            RunBarrier(QStringLiteral("frmSettlements.dbt"), [dataSet] { dataSet->Post(); });
    }
};

} // namespace

TfrmSettlements::TfrmSettlements(TComponent *owner, TComponent *dataModule) : TTableForm(owner)
{
    SetName(QStringLiteral("frmSettlements"));
    SetCaption(QStringLiteral("Населенные пункты"));
    resize(600, 520);
    OnClose = [this](TComponent *sender, TCloseAction &action) { FormClose(sender, action); };

    // A data module passed in takes precedence over dmMain. With neither, mdSettlements stays
    // null, and the methods that change the book check for that.
    TComponent *module = dataModule ? dataModule : dmMain;
    mdSettlements = module ? module->FindComponent<TdxMemData>(QStringLiteral("mddirSETTLEMENTS")) : nullptr;
    dsSettlements = MakeDataSource(this, QStringLiteral("dsSettlements"), mdSettlements);
    FDirectoryID = FindDirectoryID(module);
    if (mdSettlements) {
        // The earlier handler is kept to be put back later and isn't called in the meantime: while
        // the form holds the event, a post runs this form's saving instead.
        FKeptBeforePost = mdSettlements->BeforePost;
        mdSettlements->BeforePost = [this](TdxMemData &dataSet) { SettlementsBeforePost(dataSet); };
        FHandlerTaken = true;
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pnlTools = MakeToolBar(this, this, QStringLiteral("pnlTools"));
    btnAdd = MakeTool(this, pnlTools, QStringLiteral("btnAdd"), QStringLiteral("Добавить"));
    btnDel = MakeTool(this, pnlTools, QStringLiteral("btnDel"), QStringLiteral("Удалить"));
    AddToolsStretch(pnlTools);
    btnClose = MakeTool(this, pnlTools, QStringLiteral("btnClose"), QStringLiteral("Закрыть"));
    layout->addWidget(pnlTools);

    pmAdd = new TdxBarSubItem(this);
    pmAdd->SetName(QStringLiteral("pmAdd"));
    miNew = new TdxBarButton(this);
    miNew->SetName(QStringLiteral("miNew"));
    miNew->SetCaption(QStringLiteral("Новый"));
    miNewChild = new TdxBarButton(this);
    miNewChild->SetName(QStringLiteral("miNewChild"));
    miNewChild->SetCaption(QStringLiteral("Дочерний"));
    pmAdd->ItemLinks().Add()->SetItem(miNew);
    pmAdd->ItemLinks().Add()->SetItem(miNewChild);
    miNew->OnClick = [this](TComponent *sender) { miNewClick(sender); };
    miNewChild->OnClick = [this](TComponent *sender) { miNewChildClick(sender); };

    dbt = MakeControl<TcxDBTreeList>(this, this, QStringLiteral("dbt"));
    dbt->SetDataSource(dsSettlements);
    dbt->SetKeyField(KeyField, ParentField);
    // The key and parent columns exist but are hidden; the name is the one column with a caption
    // and visible.
    for (const QString &field : {NameField, KeyField, ParentField}) {
        TcxDBTreeListColumn *column = dbt->CreateColumn();
        column->SetFieldName(field);
        column->SetCaption(field == NameField ? QStringLiteral("Населенный пункт") : QString());
        column->SetVisible(field == NameField);
        column->SetWidth(field == NameField ? 400 : 60);
    }
    // A name is typed only on request (F2, or a new node), never on a click.
    dbt->setEditTriggers(QAbstractItemView::EditKeyPressed);
    dbt->setExpandsOnDoubleClick(false);
    // The view doesn't take ownership of a delegate, so the tree is made its parent and deletes
    // it.
    dbt->setItemDelegate(new TNameDelegate(dbt));
    layout->addWidget(dbt, 1);

    // Opens the menu as the button goes down, with its corner at the button's lower left.
    connect(btnAdd, &QToolButton::pressed, this,
            [this] { pmAdd->Menu()->popup(btnAdd->mapToGlobal(QPoint(0, btnAdd->height()))); });
    btnDel->OnClick = [this](TComponent *sender) { btnDelClick(sender); };
    btnClose->OnClick = [this](TComponent *sender) { btnCloseClick(sender); };
}

TfrmSettlements::~TfrmSettlements()
{
    GiveBackHandler();
}

void TfrmSettlements::GiveBackHandler()
{
    // The flag makes a second call harmless. FormClose and the destructor both come here, and by
    // the second time the event may already belong to someone else.
    if (FHandlerTaken && mdSettlements)
        mdSettlements->BeforePost = FKeptBeforePost;
    FHandlerTaken = false;
}

void TfrmSettlements::Execute()
{
    if (WindowsPanelManager) {
        // If such a form is already open it is brought forward and this one closes. This one may
        // have kept the other's handler, and giving it back leaves the open form saving as before.
        if (WindowsPanelManager->FindAndActivateForm(QStringLiteral("TfrmSettlements"), QString(), 0, false)) {
            Close();
            return;
        }
        WindowsPanelManager->AddNewForm(this, true, {}, true, 0, {}, false, true);
    }
}

void TfrmSettlements::FormClose(TComponent *, TCloseAction &action)
{
    action = caFree;
    // A name still being typed is saved, as leaving the node would save it.
    const QModelIndex name =
        dbt->currentIndex().siblingAtColumn(FindTreeListColumnByFieldName(dbt, NameField)->Index());
    // Finds the open editor, if there is one, in the name column of the current row and takes its
    // text the same way as leaving the cell does.
    if (QWidget *editor = name.isValid() ? dbt->indexWidget(name) : nullptr)
        dbt->itemDelegateForIndex(name)->setModelData(editor, dbt->model(), name);
    // Has to come before GiveBackHandler: posted after it, the row would change here without being
    // sent to the server by this form.
    if (mdSettlements && (mdSettlements->State() == dsEdit || mdSettlements->State() == dsInsert))
        mdSettlements->Post();
    GiveBackHandler();
}

void TfrmSettlements::btnCloseClick(TComponent *)
{
    Close();
}

void TfrmSettlements::EditFocusedName()
{
    const QModelIndex current = dbt->currentIndex();
    if (!current.isValid())
        return;
    dbt->setFocus();
    // The current cell may be in another column, so the editing is directed to the name's cell of
    // the same row.
    dbt->edit(current.siblingAtColumn(FindTreeListColumnByFieldName(dbt, NameField)->Index()));
}

void TfrmSettlements::miNewClick(TComponent *)
{
    if (!mdSettlements || !mdSettlements->Active())
        return;
    // The new node becomes a sibling of the current record: if that one has parent 7, so does the
    // new one. In an empty book the parent stays null and the node goes to the top level.
    QVariant parent;
    if (!mdSettlements->IsEmpty())
        parent = mdSettlements->FieldByName(ParentField).Value();
    if (AddNode(parent))
        EditFocusedName();
}

void TfrmSettlements::miNewChildClick(TComponent *)
{
    const int focused = dbt->FocusedRow();
    if (!mdSettlements || focused < 0) {
        UiPort().Beep();
        return;
    }
    // A row still in edit is posted first, because its key is written from the server's reply
    // during the post. Read earlier, the key could be one the server doesn't know.
    if (mdSettlements->State() == dsEdit || mdSettlements->State() == dsInsert)
        mdSettlements->Post();
    const double parent = mdSettlements->RowFloat(focused, mdSettlements->FieldByName(KeyField));
    if (!AddNode(parent))
        return;
    dbt->ExpandRow(mdSettlements->CurrentRow());
    EditFocusedName();
}

// A new node is saved before it joins the book: a refused one never shows,
// and the tree never sees a row inserted and taken back within one post.
bool TfrmSettlements::AddNode(const QVariant &parent)
{
    QByteArray request;
    {
        // The inner block ends the packer's life before the request is sent. Key 0 marks a record
        // that has no id yet, and the parent is left out when there is none.
        TPacker packer(&request);
        packer.AddDouble(KeyField, 0);
        if (!parent.isNull())
            packer.AddDouble(ParentField, parent.toDouble());
        packer.AddString(NameField, NewName);
        packer.AddDouble(QStringLiteral("Directory_ID"), FDirectoryID);
        packer.GetPacket();
    }
    const std::shared_ptr<TClientStoreDirectories> store = TClientStoreDirectories::CurrentInstance();
    if (!store || !store->SetDirectoryItems(request))
        return false;
    // The call puts its reply into the same buffer, so the new id is read from request.
    TPacker reply(&request);
    const double id = reply.GetDouble(QStringLiteral("ID"));
    // The server already has this node, so SettlementsBeforePost must let the post below through.
    // The flag has to be cleared again afterwards, or later changes of names would not be sent.
    FSavingNew = true;
    mdSettlements->Append();
    mdSettlements->FieldByName(ParentField).SetValue(parent);
    mdSettlements->FieldByName(KeyField).SetAsFloat(id);
    mdSettlements->FieldByName(NameField).SetAsString(NewName);
    mdSettlements->Post();
    FSavingNew = false;
    return true;
}

void TfrmSettlements::SettlementsBeforePost(TdxMemData &dataSet)
{
    if (FSavingNew)
        return;
    QByteArray request;
    {
        TPacker packer(&request);
        RecordToPacket(dataSet, nullptr, &packer, QString());
        // A row with no id, or one below 1, is sent with key 0, the mark AddNode uses: -3 goes as
        // 0, while 15 isn't overridden.
        if (dataSet.FieldByName(KeyField).IsNull() || dataSet.FieldByName(KeyField).AsFloat() < 1)
            packer.AddDouble(KeyField, 0);
        packer.AddDouble(QStringLiteral("Directory_ID"), FDirectoryID);
        packer.GetPacket();
    }
    const std::shared_ptr<TClientStoreDirectories> store = TClientStoreDirectories::CurrentInstance();
    if (!store || !store->SetDirectoryItems(request)) {
        // The server keeps the book: what it refused is not kept here either.
        dataSet.Cancel();
        return;
    }
    TPacker reply(&request);
    // Written while the post is still under way, so the row is stored with the id the server
    // answered.
    dataSet.FieldByName(KeyField).SetAsFloat(reply.GetDouble(QStringLiteral("ID")));
}

bool TfrmSettlements::HasChildren(double id) const
{
    const TField &parent = mdSettlements->FieldByName(ParentField);
    // A plain pass over the rows that stops at the first child. A null parent is ruled out before
    // its number is read, so top-level nodes don't count as children. The caller must have checked
    // mdSettlements.
    for (int row = 0; row < mdSettlements->RecordCount(); ++row)
        if (!mdSettlements->RowIsNull(row, parent) && mdSettlements->RowFloat(row, parent) == id)
            return true;
    return false;
}

void TfrmSettlements::btnDelClick(TComponent *)
{
    const int focused = dbt->FocusedRow();
    if (!mdSettlements || focused < 0) {
        UiPort().Beep();
        return;
    }
    const double id = mdSettlements->RowFloat(focused, mdSettlements->FieldByName(KeyField));
    // A node with children is refused with a beep before the question is asked, since deleting it
    // would leave rows pointing to a parent that is gone.
    if (HasChildren(id)) {
        UiPort().Beep();
        return;
    }
    // The second button, No, is the default, and an answer other than Yes leaves the node alone.
    if (Messages().ShowMessageBox(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, -109, -1) != IDYES)
        return;
    QByteArray request;
    {
        TPacker packer(&request);
        packer.AddDouble(KeyField, id);
        packer.AddDouble(QStringLiteral("Directory_ID"), FDirectoryID);
        packer.GetPacket();
    }
    const std::shared_ptr<TClientStoreDirectories> store = TClientStoreDirectories::CurrentInstance();
    if (!store || !store->DelDirectoryItem(request))
        return;
    // The row is found again by its id, not by the position read before the question and the
    // server call. If it is no longer there, nothing is deleted.
    if (mdSettlements->Locate(KeyField, id))
        mdSettlements->Delete();
}

} // namespace vorn
