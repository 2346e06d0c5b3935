// A detail level shown inside its master's rows: a master row opens to a
// table of its own detail rows right under it, which keeps in step with the
// detail data set and stays with its master through sorts and filters.
#include "Grid.h"

#include "Form.h"
#include "MasterDetailGrid.h"
#include "Printers.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include <functional>
#include <memory>

using namespace vorn;
using vorn::test::TMasterDetailGridTest;

namespace {

// The expectations rest on A-1 having two risks, Пожар and Наводнение, A-2 having Кража and A-3
// none. An opened master adds one row to the table right after its own, so table rows and record
// rows part once something is open. The helpers are public because the operations of the cases are
// lambdas outside the class.
class DetailRows : public TMasterDetailGridTest<> {
public:
    void SetUp() override
    {
        Build({.Risks = {"Пожар", "Кража", "Наводнение"}, .Height = 400, .ShownInMasterRows = true});
        Risk->SetCaption("Риск");
        TestModelOf(Master);
    }

    // Takes a row of the table, not of the data set. A detail row has a widget in its first cell
    // that holds the inner table; a master row gives null, and Shown tells the two kinds apart by
    // that.
    QTableView *Inner(int row) const
    {
        QWidget *widget = Master->Table()->indexWidget(Master->Table()->model()->index(row, 0));
        return widget ? widget->findChild<QTableView *>() : nullptr;
    }
    // The master table as shown: a master row by its number, a detail row
    // as "+" and the detail rows its table shows.
    QStringList Shown() const
    {
        QStringList shown;
        const QAbstractItemModel *model = Master->Table()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (QTableView *inner = Inner(row)) {
                QStringList risks;
                for (int at = 0; at < inner->model()->rowCount(); ++at)
                    risks << inner->model()->index(at, 0).data().toString();
                // A master without detail rows still opens to a row of its own, which reads as a
                // bare "+".
                shown << "+" + risks.join(u',');
                // Spanned over the row, as tall as its rows.
                EXPECT_EQ(Master->Table()->columnSpan(row, 0), model->columnCount()) << row;
                // A lower bound only: the inner header and one row of default height, which an
                // empty inner table must meet too.
                EXPECT_GE(Master->Table()->rowHeight(row),
                          inner->horizontalHeader()->sizeHint().height()
                              + inner->verticalHeader()->defaultSectionSize())
                    << row;
            } else {
                shown << model->index(row, 0).data().toString();
            }
        }
        return shown;
    }
    // Moves the data set to the contract, so the current record changes as well. The number
    // returned is the record's row, which is what SetRowExpanded takes: with A-1 open, A-3 is
    // still 2 here though it stands at row 3 of the table.
    int RowOf(const char *number) const
    {
        Contracts.Locate("NUMBER", QString::fromUtf8(number));
        return Contracts.CurrentRow();
    }
};

// Operation runs once A-1 is open, and Expected is the whole table afterwards in the notation of
// Shown. Name becomes part of the test's name, so it must be unique and hold only letters, digits
// and underscores.
struct TCase {
    const char *Name;
    std::function<void(DetailRows &)> Operation;
    QStringList Expected;
};

} // namespace

class DetailRowsCases : public DetailRows, public ::testing::WithParamInterface<TCase> {};

TEST_P(DetailRowsCases, TheMasterRowShowsItsOwnDetailRows)
{
    Master->SetRowExpanded(RowOf("A-1"), true);
    // An assertion that stops the case: an operation tried from another starting state would prove
    // nothing.
    ASSERT_EQ(Shown(), QStringList({"A-1", "+Пожар,Наводнение", "A-2", "A-3"}));
    GetParam().Operation(*this);
    EXPECT_EQ(Shown(), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, DetailRowsCases,
    ::testing::Values(TCase{"Collapse",
                            [](DetailRows &t) { t.Master->SetRowExpanded(t.RowOf("A-1"), false); },
                            {"A-1", "A-2", "A-3"}},
                      TCase{"ExpandAnother",
                            [](DetailRows &t) { t.Master->SetRowExpanded(t.RowOf("A-3"), true); },
                            {"A-1", "+Пожар,Наводнение", "A-2", "A-3", "+"}},
                      TCase{"DetailRowAdded",
                            [](DetailRows &t) {
                                // The 1 is the key of contract A-1, so the new risk joins the
                                // table that is already open.
                                t.Risks.AppendRecord({13, 1, "Град"});
                            },
                            {"A-1", "+Пожар,Наводнение,Град", "A-2", "A-3"}},
                      TCase{"DetailRowRemoved",
                            [](DetailRows &t) {
                                t.Risks.Locate("RISK_ID", 11);
                                t.Risks.Delete();
                            },
                            {"A-1", "+Наводнение", "A-2", "A-3"}},
                      TCase{"DetailRowEdited",
                            [](DetailRows &t) {
                                t.Risks.Locate("RISK_ID", 12);
                                t.Risks.Edit();
                                t.Risks.FieldByName(u"RISK").SetAsString("Затопление");
                                t.Risks.Post();
                            },
                            {"A-1", "+Пожар,Затопление", "A-2", "A-3"}},
                      TCase{"DetailRowMovedToAnotherMaster",
                            [](DetailRows &t) {
                                // A-2 is opened first so that both tables are in sight: the risk
                                // must leave one and turn up in the other after a change of its
                                // key alone.
                                t.Master->SetRowExpanded(t.RowOf("A-2"), true);
                                t.Risks.Locate("RISK_ID", 12);
                                t.Risks.Edit();
                                t.Risks.FieldByName(u"CONTRACT_ID").SetAsFloat(2);
                                t.Risks.Post();
                            },
                            {"A-1", "+Пожар", "A-2", "+Кража,Наводнение", "A-3"}},
                      TCase{"MasterSorted",
                            [](DetailRows &t) { t.Number->SetSortOrder(soDescending); },
                            {"A-3", "A-2", "A-1", "+Пожар,Наводнение"}},
                      TCase{"MasterRefiltered",
                            [](DetailRows &t) {
                                // While only A-2 passes the filter, the detail row of A-1 is gone
                                // with its master. Clearing the filter must bring A-1 back still
                                // open.
                                t.Master->SetFieldFilter("CONTRACT_ID", 2);
                                EXPECT_EQ(t.Shown(), QStringList({"A-2"}));
                                t.Master->SetFieldFilter({}, {});
                            },
                            {"A-1", "+Пожар,Наводнение", "A-2", "A-3"}},
                      TCase{"MasterRowInsertedAbove",
                            [](DetailRows &t) {
                                // The new record goes in before the first, which moves A-1 from
                                // row 0 to row 1. The open state must follow the record: kept by
                                // row number, it would pass to A-0.
                                t.Contracts.First();
                                t.Contracts.Insert();
                                t.Contracts.FieldByName(u"CONTRACT_ID").SetAsFloat(4);
                                t.Contracts.FieldByName(u"NUMBER").SetAsString("A-0");
                                t.Contracts.Post();
                            },
                            {"A-0", "A-1", "+Пожар,Наводнение", "A-2", "A-3"}},
                      TCase{"MasterRowDeleted",
                            [](DetailRows &t) {
                                // A-2 takes over row 0 here and must not inherit the open state of
                                // the deleted master.
                                t.Contracts.Locate("NUMBER", "A-1");
                                t.Contracts.Delete();
                            },
                            {"A-2", "A-3"}}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST_F(DetailRows, TheDetailLevelHasNoGridOfItsOwnAndItsTableTheDetailHeader)
{
    EXPECT_TRUE(Master->Site()->isVisible());
    EXPECT_FALSE(Detail->Site()->isVisible());
    EXPECT_EQ(Master->InRowDetailView(), Detail);
    Master->SetRowExpanded(RowOf("A-1"), true);
    // A-1 is at row 0 of the table, so its detail row is at row 1.
    QTableView *inner = Inner(1);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->model()->headerData(0, Qt::Horizontal).toString(), "Риск");
    // Indented under its master, and read-only.
    EXPECT_GT(inner->mapTo(Master->Table()->viewport(), QPoint(0, 0)).x(), 10);
    EXPECT_EQ(inner->editTriggers(), QAbstractItemView::NoEditTriggers);
    // The cursor goes from master to master over the detail row.
    Master->Table()->setFocus();
    Master->Table()->setCurrentIndex(Master->Table()->model()->index(0, 0));
    // From row 0, one key press must pass the detail row at 1 and land on A-2 at row 2. The
    // contracts data set is read to show that the record moved along with the cursor.
    QTest::keyClick(Master->Table(), Qt::Key_Down);
    EXPECT_EQ(Contracts.FieldByName(u"NUMBER").AsString(), "A-2");
}

TEST_F(DetailRows, KeysCollapseAndExpandTheFocusedMasterRow)
{
    Master->Table()->setFocus();
    Contracts.Locate("NUMBER", "A-2");
    // Taken once for all the keys, since opening A-2 adds a row to the table but none to the data
    // set.
    const int row = Contracts.CurrentRow();
    struct TKey {
        Qt::Key Key;
        bool Expanded;
    };
    // Each key starts from the state the one before it left, so opening and closing must
    // alternate: Right opens, Left closes, Plus opens, Minus closes.
    for (const TKey &step : {TKey{Qt::Key_Right, true}, TKey{Qt::Key_Left, false}, TKey{Qt::Key_Plus, true},
                             TKey{Qt::Key_Minus, false}}) {
        QTest::keyClick(Master->Table(), step.Key);
        EXPECT_EQ(Master->RowExpanded(row), step.Expanded) << step.Key;
        EXPECT_EQ(Contracts.FieldByName(u"NUMBER").AsString(), "A-2");
    }
    // The loop asks only for the state of the row; a last opening shows that the table itself is
    // right after two full rounds.
    QTest::keyClick(Master->Table(), Qt::Key_Right);
    EXPECT_EQ(Shown(), QStringList({"A-1", "A-2", "+Кража", "A-3"}));
}

TEST_F(DetailRows, ALevelBelowWithoutTheOptionStaysASeparateGrid)
{
    // The first level under the master's is the detail level. SetUp built it with the option on,
    // so this turns it off on a grid already built.
    Grid->Levels()->Items(0)->Items(0)->SetShownInMasterRows(false);
    EXPECT_TRUE(Detail->Site()->isVisible());
    EXPECT_EQ(Master->InRowDetailView(), nullptr);
    Master->SetRowExpanded(RowOf("A-1"), true);
    // The row was asked to open, yet the table holds the three contracts alone.
    EXPECT_EQ(Master->Table()->model()->rowCount(), 3);
}
