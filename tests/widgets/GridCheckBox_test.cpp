// A check box column of a grid: a click or the space bar toggles the value
// and posts the row at once; a view without editing, a read-only column and
// a read-only field only show it.
#include "CxEditors.h"
#include "Form.h"
#include "Grid.h"

#include <gtest/gtest.h>

#include <QTableView>
#include <QTest>

#include <memory>

using namespace vorn;

namespace {

// A grid over three rows whose check column is bound to a small integer field holding 1, 0 and an
// empty value, so the checked, the unchecked and the unset state each have a row.
class CheckBoxColumn : public ::testing::Test {
protected:
    void SetUp() override
    {
        Rows.CreateField("Field_Name", ftString, 30);
        Rows.CreateField("Logging_Bool", ftSmallint);
        Rows.Open();
        Rows.AppendRecord({"NAME", 1});
        Rows.AppendRecord({"AMOUNT", 0});
        Rows.AppendRecord({"NOTE", QVariant()});
        // Each post adds its row's name, so a test sees how many posts there were, in what order
        // and of which rows.
        Rows.AfterPost = [this](TdxMemData &data) { Posted << data.FieldByName(u"Field_Name").AsString(); };
        Source.SetDataSet(&Rows);

        Grid = new TcxGrid(Form.get());
        Grid->SetParent(Form.get());
        Grid->SetBounds(0, 0, 300, 200);
        View = Grid->CreateView();
        Grid->Levels()->Add()->SetGridView(View);
        View->DataController().SetDataSource(&Source);
        View->CreateColumn()->SetFieldName("Field_Name");
        Column = View->CreateColumn();
        Column->SetFieldName("Logging_Bool");
        Check = Column->SetPropertiesClass<TcxCheckBoxProperties>();
        Form->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    }

    QModelIndex Cell(int row) const { return View->Table()->model()->index(row, Column->Index()); }
    // The rectangle of a cell is in viewport coordinates, so the click must go to the viewport,
    // not to the table.
    void Click(int row)
    {
        QTableView *table = View->Table();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(Cell(row)).center());
    }
    // The key acts on the current cell, so the cell is made current first.
    void Space(int row)
    {
        View->Table()->setCurrentIndex(Cell(row));
        QTest::keyClick(View->Table(), Qt::Key_Space);
    }
    // Reads the data set, not the model, so a box that merely looks toggled does not pass.
    QVariant Value(int row) const { return Rows.RowValue(row, Rows.FieldByName(u"Logging_Bool")); }

    // Declared first and so destroyed last: the grid it owns is still there when Source and Rows
    // go.
    std::unique_ptr<TForm> Form = std::make_unique<TForm>();
    TdxMemData Rows;
    TDataSource Source;
    TcxGrid *Grid;
    TcxGridDBTableView *View;
    TcxGridDBColumn *Column;
    TcxCheckBoxProperties *Check;
    QStringList Posted;
};

TEST_F(CheckBoxColumn, AClickAndTheSpaceBarToggleAndPostAtOnce)
{
    Click(0);
    EXPECT_EQ(Value(0).toInt(), 0);
    Click(2); // an empty value shows unchecked: the click checks it
    EXPECT_EQ(Value(2).toInt(), 1);
    Space(1);
    EXPECT_EQ(Value(1).toInt(), 1);
    Space(1);
    EXPECT_EQ(Value(1).toInt(), 0);
    // AMOUNT stands twice, since it was toggled on and off again with a post each time.
    EXPECT_EQ(Posted, (QStringList{"NAME", "NOTE", "AMOUNT", "AMOUNT"}));
    EXPECT_EQ(Rows.State(), dsBrowse);
    EXPECT_EQ(Cell(1).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(Cell(2).data(Qt::CheckStateRole).toInt(), Qt::Checked);
}

TEST_F(CheckBoxColumn, OnlyShowsWhereNothingMayChange)
{
    // Rows 0 and 1 start as 1 and 0, so a toggle that got through would swap them. Posted is not
    // cleared between the calls and must stay empty through all three.
    const auto untouched = [this](const char *what) {
        Click(0);
        Space(1);
        EXPECT_EQ(Value(0).toInt(), 1) << what;
        EXPECT_EQ(Value(1).toInt(), 0) << what;
        EXPECT_FALSE(Cell(0).flags() & Qt::ItemIsUserCheckable) << what;
        EXPECT_TRUE(Posted.isEmpty()) << what;
    };
    View->OptionsData.Editing = false;
    untouched("a view without editing");
    View->OptionsData.Editing = true;
    Check->SetReadOnly(true);
    untouched("a read-only column");
    // Each lock is lifted before the next is set, so the field's own lock is tested alone.
    Check->SetReadOnly(false);
    Rows.FieldByName(u"Logging_Bool").SetReadOnly(true);
    untouched("a read-only field");
}

} // namespace
