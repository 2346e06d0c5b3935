#include "TreeList.h"

#include "Printers.h"

#include <gtest/gtest.h>

#include <QHeaderView>

using namespace vorn;

namespace {

TEST(TreeList, ShowsTheRowsAsATreeWithItsOwnColumns)
{
    TdxMemData rows;
    rows.CreateField("NODE_ID", ftInteger);
    rows.CreateField("PARENT_ID", ftInteger);
    rows.CreateField("NAME", ftString, 40);
    rows.Open();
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
    const int nameSection = rows.FieldByName(u"NAME").Index();
    EXPECT_EQ(model->headerData(nameSection, Qt::Horizontal).toString(), "Наименование");
    EXPECT_EQ(tree.header()->visualIndex(nameSection), 0);
    EXPECT_FALSE(tree.isColumnHidden(rows.FieldByName(u"NODE_ID").Index()));
    EXPECT_TRUE(tree.isColumnHidden(rows.FieldByName(u"PARENT_ID").Index()));

    EXPECT_EQ(FindTreeListColumnByFieldName(&tree, "name"), name);
    EXPECT_EQ(FindTreeListColumnByFieldName(&tree, "Node_Id"), id);
    EXPECT_EQ(FindTreeListColumnByFieldName(&tree, "NAM"), nullptr);
    EXPECT_EQ(FindTreeListColumnByFieldName(nullptr, "NAME"), nullptr);
}

} // namespace
