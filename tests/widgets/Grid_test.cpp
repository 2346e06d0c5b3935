#include "Grid.h"

#include "Form.h"
#include "LookupComboBox.h"
#include "Printers.h"

#include <gtest/gtest.h>

#include <QAbstractItemDelegate>
#include <QComboBox>
#include <QTableView>

#include <memory>

using namespace vorn;

namespace {

// A grid of role rows whose one column shows and chooses the role by name.
class LookupColumn : public ::testing::Test {
protected:
    void SetUp() override
    {
        Roles.CreateField("Role_ID", ftFloat);
        Roles.CreateField("Role", ftString, 40);
        Roles.Open();
        Roles.AppendRecord({5, "Оператор"});
        Roles.AppendRecord({12, "Аналитик"});
        RoleList.SetDataSet(&Roles);

        Rows.CreateField("Row_ID", ftFloat);
        Rows.CreateField("Role_ID", ftFloat);
        Rows.Open();
        Rows.AppendRecord({1, 12});
        Rows.AppendRecord({2, QVariant()});
        RowSource.SetDataSet(&Rows);

        Grid = new TcxGrid(Form.get());
        Grid->SetParent(Form.get());
        Grid->SetBounds(0, 0, 300, 200);
        View = Grid->CreateView();
        Grid->Levels()->Add()->SetGridView(View);
        View->DataController().SetDataSource(&RowSource);
        Column = View->CreateColumn();
        Column->SetFieldName("Role_ID");
        Lookup = Column->SetPropertiesClass<TcxLookupComboBoxProperties>();
        Lookup->SetListSource(&RoleList);
        Lookup->SetKeyFieldNames("Role_ID");
        Lookup->SetListFieldNames("Role");
        Form->Show();
    }

    QModelIndex Cell(int row) const { return View->Table()->model()->index(row, Column->Index()); }

    std::unique_ptr<TForm> Form = std::make_unique<TForm>();
    TdxMemData Roles, Rows;
    TDataSource RoleList, RowSource;
    TcxGrid *Grid;
    TcxGridDBTableView *View;
    TcxGridDBColumn *Column;
    TcxLookupComboBoxProperties *Lookup;
};

TEST_F(LookupColumn, ShowsTheListTextOfTheKey)
{
    EXPECT_EQ(Cell(0).data().toString(), "Аналитик");
    EXPECT_EQ(Cell(1).data().toString(), "");
    EXPECT_TRUE(Cell(0).flags() & Qt::ItemIsEditable);
    Lookup->SetReadOnly(true);
    EXPECT_FALSE(Cell(0).flags() & Qt::ItemIsEditable);
}

TEST_F(LookupColumn, AChosenRecordWritesItsKeyIntoTheRow)
{
    QTableView *table = View->Table();
    QAbstractItemDelegate *delegate = table->itemDelegateForIndex(Cell(1));
    std::unique_ptr<QWidget> editor(delegate->createEditor(table->viewport(), {}, Cell(1)));
    auto *list = qobject_cast<QComboBox *>(editor.get());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->itemText(0), "Оператор");
    delegate->setEditorData(list, Cell(0));
    EXPECT_EQ(list->currentIndex(), 1); // the row's own role

    list->setCurrentIndex(0);
    delegate->setModelData(list, table->model(), Cell(1));
    // The row is being edited; moving on posts it.
    EXPECT_EQ(Rows.State(), dsEdit);
    Rows.Post();
    EXPECT_EQ(Rows.RecNo(), 2);
    EXPECT_EQ(Rows.FieldByName(u"Role_ID").AsFloat(), 5);
    EXPECT_EQ(Cell(1).data().toString(), "Оператор");
}

} // namespace
