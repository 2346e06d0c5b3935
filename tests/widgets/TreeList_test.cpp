#include "TreeList.h"

#include "ColumnGeometry.h"
#include "Printers.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <QVBoxLayout>

using namespace vorn;

namespace {

// Nodes keyed by NODE_ID under PARENT_ID, with a name.
void OpenNodeRows(TdxMemData &rows)
{
    rows.CreateField("NODE_ID", ftInteger);
    rows.CreateField("PARENT_ID", ftInteger);
    rows.CreateField("NAME", ftString, 40);
    rows.Open();
}

TEST(TreeList, ShowsTheRowsAsATreeWithItsOwnColumns)
{
    TdxMemData rows;
    OpenNodeRows(rows);
    rows.AppendRecord({1, QVariant(), "Договоры"});
    rows.AppendRecord({2, 1, "Полисы"});
    rows.AppendRecord({3, 1, "Претензии"});
    TDataSource source;
    source.SetDataSet(&rows);

    TcxDBTreeList tree;
    tree.SetDataSource(&source);
    tree.SetKeyField("NODE_ID", "PARENT_ID");
    TcxDBTreeListColumn *name = tree.CreateColumn();
    name->SetFieldName("NAME");
    name->SetCaption("Наименование");
    TcxDBTreeListColumn *id = tree.CreateColumn();
    id->SetFieldName("NODE_ID");

    const QAbstractItemModel *model = tree.model();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->rowCount(model->index(0, 0)), 2);
    // The tree list's columns are the model's sections, in their order.
    ASSERT_EQ(model->columnCount(), 2);
    EXPECT_EQ(name->Index(), 0);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Наименование");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "NODE_ID");
    EXPECT_EQ(model->index(0, 0).data().toString(), "Договоры");
    EXPECT_EQ(model->index(0, 1).data().toString(), "1");

    EXPECT_EQ(FindTreeListColumnByFieldName(&tree, "name"), name);
    EXPECT_EQ(FindTreeListColumnByFieldName(&tree, "Node_Id"), id);
    EXPECT_EQ(FindTreeListColumnByFieldName(&tree, "NAM"), nullptr);
    EXPECT_EQ(FindTreeListColumnByFieldName(nullptr, "NAME"), nullptr);
}

// The texts of the tree's nodes, depth first, children in brackets.
QString Shape(const QAbstractItemModel *model, int column, const QModelIndex &parent = {})
{
    QStringList nodes;
    for (int i = 0; i < model->rowCount(parent); ++i) {
        const QModelIndex node = model->index(i, column, parent);
        QString text = node.data().toString();
        if (model->rowCount(model->index(i, 0, parent)) > 0)
            text += '[' + Shape(model, column, model->index(i, 0, parent)) + ']';
        nodes << text;
    }
    return nodes.join(' ');
}

class SortedTreeList : public ::testing::Test {
protected:
    void SetUp() override
    {
        Rows.CreateField("NODE_ID", ftFloat);
        Rows.CreateField("PARENT_ID", ftFloat);
        Rows.CreateField("ORDER_NO", ftInteger);
        Rows.CreateField("NAME", ftString, 40);
        Rows.Open();
        Rows.AppendRecord({1, QVariant(), 2, "Отчёты"});
        Rows.AppendRecord({2, QVariant(), 1, "Справочники"});
        Rows.AppendRecord({3, 2, 10, "Регионы"});
        Rows.AppendRecord({4, 2, 2, "Клиенты"});
        Rows.AppendRecord({5, 1, 1, "Сводный"});
        Source.SetDataSet(&Rows);
        Tree.SetDataSource(&Source);
        Tree.SetKeyField("NODE_ID", "PARENT_ID");
        TcxDBTreeListColumn *name = Tree.CreateColumn();
        name->SetFieldName("NAME");
        TcxDBTreeListColumn *order = Tree.CreateColumn();
        order->SetFieldName("ORDER_NO");
        order->SetVisible(false);
        order->SetSortOrder(soAscending);
        Tree.show();
    }

    QString Shape() const { return ::Shape(Tree.model(), 0); }
    QString Focused() const
    {
        const int row = Tree.FocusedRow();
        return row < 0 ? QString("-") : Rows.RowText(row, Rows.FieldByName(u"NAME"));
    }

    TdxMemData Rows;
    TDataSource Source;
    TcxDBTreeList Tree;
};

TEST_F(SortedTreeList, SiblingsFollowTheSortColumnAsNumbers)
{
    EXPECT_EQ(Shape(), "Справочники[Клиенты Регионы] Отчёты[Сводный]");
    // A changed number moves the node among its siblings.
    ASSERT_TRUE(Rows.Locate("NODE_ID", 3));
    Rows.Edit();
    Rows.FieldByName(u"ORDER_NO").SetAsInteger(1);
    Rows.Post();
    EXPECT_EQ(Shape(), "Справочники[Регионы Клиенты] Отчёты[Сводный]");
}

// What an export of the tree writes: every node as it shows when all are
// open, closed ones too, each before its children and with its depth.
TEST_F(SortedTreeList, TheRowsInTreeOrderFollowTheNodesWithTheirDepths)
{
    QStringList seen;
    for (const auto &[row, depth] : Tree.RowsInTreeOrder())
        seen << QString(depth, u'-') + Rows.RowText(row, Rows.FieldByName(u"NAME"));
    EXPECT_EQ(seen.join(u' '), "Справочники -Клиенты -Регионы Отчёты -Сводный");
}

TEST_F(SortedTreeList, TheFocusedNodeAndTheCurrentRecordFollowEachOther)
{
    ASSERT_TRUE(Rows.Locate("NODE_ID", 4));
    EXPECT_EQ(Focused(), "Клиенты");
    // Focusing a node opens its parent and moves the data set there.
    EXPECT_TRUE(Tree.isExpanded(Tree.currentIndex().parent()));
    const QModelIndex reports = Tree.model()->index(1, 0);
    Tree.setCurrentIndex(Tree.model()->index(0, 0, reports));
    EXPECT_EQ(Rows.FieldByName(u"NAME").AsString(), "Сводный");
    Rows.EmptyTable();
    EXPECT_EQ(Focused(), "-");
}

TEST_F(SortedTreeList, OpenNodesStayOpenWhenTheDataSetChangesAsAWhole)
{
    Tree.ExpandRow(4); // "Сводный", under "Отчёты"
    const auto open = [this](int position) { return Tree.isExpanded(Tree.model()->index(position, 0)); };
    ASSERT_TRUE(open(1));
    ASSERT_FALSE(open(0));
    Rows.DisableControls();
    Rows.AppendRecord({6, 1, 2, "Итоги"});
    Rows.EnableControls();
    EXPECT_EQ(Shape(), "Справочники[Клиенты Регионы] Отчёты[Сводный Итоги]");
    EXPECT_TRUE(open(1));
    EXPECT_FALSE(open(0));
    // A node the person closed stays closed.
    Tree.collapse(Tree.model()->index(1, 0));
    Rows.DisableControls();
    Rows.EnableControls();
    EXPECT_FALSE(open(1));
}

// Fitted columns show their captions and their nodes' texts whole, the
// nodes under closed ones too; widths given otherwise stay.
TEST(TreeListBestFit, FittedColumnsShowCaptionsAndNodesWholeAndOtherWidthsStay)
{
    TdxMemData rows;
    rows.CreateField("AGENT_ID", ftInteger);
    rows.CreateField("PARENT_AGENT_ID", ftInteger);
    rows.CreateField("AGENT_NAME", ftString, 100);
    rows.CreateField("RATE", ftInteger);
    rows.CreateField("NOTE", ftString, 100);
    rows.Open();
    rows.AppendRecord({1, QVariant(), "Агентство «Надёжный полис»", 5, "—"});
    rows.AppendRecord({2, 1, "Филиал агентства в Астане", 7, "—"});
    rows.AppendRecord({3, 2, "Агентство «Надёжный полис», отделение на левом берегу", 10, "—"});
    TDataSource source;
    source.SetDataSet(&rows);

    TcxDBTreeList tree;
    tree.SetDataSource(&source);
    tree.SetKeyField("AGENT_ID", "PARENT_AGENT_ID");
    for (const auto &[field, caption] : {std::pair{"AGENT_NAME", "Агент"},
                                         {"RATE", "Комиссионное вознаграждение, %"},
                                         {"NOTE", "Примечание"}}) {
        TcxDBTreeListColumn *column = tree.CreateColumn();
        column->SetFieldName(field);
        column->SetCaption(QString::fromUtf8(caption));
    }
    tree.Columns(2)->SetWidth(40);
    tree.header()->setStretchLastSection(false);
    tree.resize(800, 300);
    tree.show();
    // Fitted while every node is closed.
    tree.ApplyBestFit(tree.Columns(0));
    tree.ApplyBestFit(tree.Columns(1));
    tree.Changed();
    EXPECT_EQ(tree.header()->sectionSize(2), 40);
    EXPECT_EQ(tree.Columns(2)->Width(), 40);
    for (int column : {0, 1}) {
        SCOPED_TRACE(column);
        EXPECT_EQ(tree.header()->sectionSize(column), tree.Columns(column)->Width());
        const test::TTextRoom caption = test::CaptionRoom(tree.header(), column);
        EXPECT_GE(caption.Room, caption.Needed);
    }
    // The chain of nodes, each the only child of the one before.
    tree.expandAll();
    for (QModelIndex node = tree.model()->index(0, 0); node.isValid(); node = tree.model()->index(0, 0, node))
        for (int column : {0, 1}) {
            const QModelIndex cell = node.siblingAtColumn(column);
            SCOPED_TRACE(cell.data().toString().toStdString());
            const test::TTextRoom text = test::CellRoom(&tree, cell);
            EXPECT_GE(text.Room, text.Needed);
        }
}

// A hidden key column first, as tables have it: the tree's lines and
// buttons go into the first column shown, where a node can be opened.
TEST(TreeList, TheTreeIsDrawnInTheFirstColumnShown)
{
    TdxMemData rows;
    OpenNodeRows(rows);
    rows.AppendRecord({1, QVariant(), "Договоры"});
    rows.AppendRecord({2, 1, "Полисы"});
    TDataSource source;
    source.SetDataSet(&rows);
    TcxDBTreeList tree;
    tree.SetDataSource(&source);
    tree.SetKeyField("NODE_ID", "PARENT_ID");
    for (const char *field : {"NODE_ID", "NAME"})
        tree.CreateColumn()->SetFieldName(field);
    tree.Columns(0)->SetVisible(false);
    tree.show();
    EXPECT_EQ(tree.treePosition(), 1);
    // The node's text stands after its button.
    const QModelIndex root = tree.model()->index(0, 1);
    EXPECT_GE(tree.visualRect(root).left(), tree.columnViewportPosition(1) + tree.indentation());
}

// A tree without nodes that the keys reach marks that it has them, as an
// empty grid does: a search window's tree before its first search was a Tab
// stop that showed nothing.
TEST(TreeList, AnEmptyTreeReachedByTabShowsThatItHasTheKeys)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *before = new QLineEdit;
    layout->addWidget(before);
    auto *tree = new TcxDBTreeList;
    layout->addWidget(tree);
    TdxMemData rows;
    OpenNodeRows(rows);
    TDataSource source;
    source.SetDataSet(&rows);
    tree->SetDataSource(&source);
    tree->SetKeyField("NODE_ID", "PARENT_ID");
    tree->CreateColumn()->SetFieldName("NAME");
    window.resize(300, 300);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus();
    const QImage unfocused = tree->grab().toImage();

    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(tree->hasFocus());
    EXPECT_NE(tree->grab().toImage(), unfocused) << "the tree shows no focus";
}

} // namespace

namespace {

// A chooser's tree after a search, its key columns hidden: Right opens the
// agency, Down twice goes to its second agent, and the node shown chosen is
// the current one, the record the choice takes. The agency once stayed
// chosen on the screen while the keys went on to the agents.
TEST(TreeList, TheNodeShownChosenFollowsTheKeysWithTheKeyColumnsHidden)
{
    TdxMemData rows;
    rows.CreateField("AGENT_ID", ftFloat);
    rows.CreateField("PARENT_AGENT_ID", ftFloat);
    rows.CreateField("AGENT_NAME", ftWideString, 100);
    rows.Open();
    TDataSource source;
    source.SetDataSet(&rows);
    TcxDBTreeList tree;
    tree.SetDataSource(&source);
    tree.SetKeyField("AGENT_ID", "PARENT_AGENT_ID");
    for (const char *field : {"AGENT_ID", "PARENT_AGENT_ID", "AGENT_NAME"})
        tree.CreateColumn()->SetFieldName(field);
    tree.Columns(0)->SetVisible(false);
    tree.Columns(1)->SetVisible(false);
    tree.Changed();
    tree.resize(400, 300);
    tree.show();
    tree.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tree));
    tree.setFocus();
    // The rows a search brings.
    rows.DisableControls();
    rows.AppendRecord({1, QVariant(), "Агентство «Надёжный полис»"});
    rows.AppendRecord({3, 1, "Ким Ержан"});
    rows.AppendRecord({4, 1, "Нурланов Алексей"});
    rows.AppendRecord({5, 1, "Әбенов Қайрат"});
    rows.First();
    rows.EnableControls();

    const auto name = [&](int row) {
        return row < 0 ? QString("-") : rows.RowText(row, rows.FieldByName(u"AGENT_NAME"));
    };
    const struct {
        Qt::Key Key;
        const char *Chosen;
    } presses[] = {{Qt::Key_Right, "Агентство «Надёжный полис»"},
                   {Qt::Key_Down, "Ким Ержан"},
                   {Qt::Key_Down, "Нурланов Алексей"},
                   {Qt::Key_Up, "Ким Ержан"}};
    for (const auto &press : presses) {
        QTest::keyClick(&tree, press.Key);
        SCOPED_TRACE(press.Chosen);
        EXPECT_EQ(name(tree.FocusedRow()), QString::fromUtf8(press.Chosen));
        ASSERT_EQ(tree.SelectedRows().size(), 1u);
        EXPECT_EQ(name(tree.SelectedRows().front()), QString::fromUtf8(press.Chosen));
        EXPECT_EQ(rows.FieldByName(u"AGENT_NAME").AsString(), QString::fromUtf8(press.Chosen));
    }
}

} // namespace
