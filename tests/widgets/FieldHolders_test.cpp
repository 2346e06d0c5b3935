// Views over a data set whose fields are freed and made anew while they are
// shown (a reply with its own field list): they are painted and read while
// the data set's controls are still off, and again once they are on, and
// show the new fields' values, or nothing for a field that is gone.
#include "DisplayFormat.h"
#include "Form.h"
#include "Grid.h"
#include "LookupComboBox.h"
#include "Printers.h"
#include "RefilledFields.h"
#include "TreeList.h"

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QTableView>

#include <gtest/gtest.h>

#include <memory>

using namespace vorn;
using namespace vorn::test;

namespace {

// The texts of a model's first row, cell by cell.
QStringList FirstRow(const QAbstractItemModel *model)
{
    QStringList texts;
    for (int column = 0; column < model->columnCount(); ++column)
        texts << model->index(0, column).data().toString();
    return texts;
}

TEST(FieldHolders, GridColumnsAndTheirFooterAndGroupSummariesFindTheNewFields)
{
    struct TExpected {
        QStringList Row;
        QString Footer; // the sum of RATE
        QVariant Group; // the largest RATE
    };
    const TExpected expected[] = {
        {{"1", "EUR", "Евро", "500"}, FormatFloat(QString(), 970), 500.0},
        {{"1", "EUR", "", ""}, "", QVariant()},
        {{"1", "", "Евро", ""}, "", QVariant()},
    };
    for (size_t i = 0; i < NewFieldLists().size(); ++i) {
        const TFieldList &list = NewFieldLists()[i];
        SCOPED_TRACE(list.Name);
        TdxMemData rows;
        Fill(rows, FirstFieldList());
        TDataSource source;
        source.SetDataSet(&rows);
        auto form = std::make_unique<TForm>();
        auto *grid = new TcxGrid(form.get());
        grid->SetParent(form.get());
        grid->SetBounds(0, 0, 400, 200);
        TcxGridDBTableView *view = grid->CreateView();
        grid->Levels()->Add()->SetGridView(view);
        view->DataController().SetDataSource(&source);
        for (const char *name : {"ID", "CODE", "NAME", "RATE"})
            view->CreateColumn()->SetFieldName(name);
        view->OptionsView.Footer = true;
        TcxGridDBTableSummaryItem &footer = view->DataController().FooterSummaryItems().Add();
        footer.Column = view->Columns(3);
        footer.Kind = skSum;
        footer.Position = spFooter;
        TcxGridDBTableSummaryItem &group = view->DataController().DefaultGroupSummaryItems().Add();
        group.FieldName = "RATE";
        group.Kind = skMax;
        form->Show();
        QAbstractItemModelTester tester(view->Table()->model(),
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        const auto look = [&] {
            form->grab();
            const QStringList row = FirstRow(view->Table()->model());
            const QString text = view->FooterText(view->Columns(3));
            const QVariant largest = view->DataController().SummaryValue(group);
            return std::make_tuple(row, text, largest);
        };
        EXPECT_EQ(look(), std::make_tuple(QStringList{"1", "KZT", "Тенге", "1"}, FormatFloat(QString(), 7),
                                          QVariant(6.0)));

        Refill(rows, list, look);
        EXPECT_EQ(look(), std::make_tuple(expected[i].Row, expected[i].Footer, expected[i].Group));
    }
}

TEST(FieldHolders, TreeListColumnsFindTheNewFields)
{
    const QStringList expected[] = {{"EUR", "Евро"}, {"EUR", ""}, {"", "Евро"}};
    for (size_t i = 0; i < NewFieldLists().size(); ++i) {
        const TFieldList &list = NewFieldLists()[i];
        SCOPED_TRACE(list.Name);
        TdxMemData rows;
        Fill(rows, FirstFieldList());
        TDataSource source;
        source.SetDataSet(&rows);
        TcxDBTreeList tree;
        tree.SetDataSource(&source);
        tree.SetKeyField("ID", "PARENT_ID");
        tree.CreateColumn()->SetFieldName("CODE");
        tree.CreateColumn()->SetFieldName("NAME");
        tree.resize(300, 200);
        tree.show();
        QAbstractItemModelTester tester(tree.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        const auto look = [&] {
            tree.grab();
            return FirstRow(tree.model());
        };
        EXPECT_EQ(look(), (QStringList{"KZT", "Тенге"}));

        Refill(rows, list, look);
        EXPECT_EQ(look(), expected[i]);
        EXPECT_EQ(tree.model()->rowCount(), 2);
    }
}

// A drop-down over the list, in the order of its first field, with its
// fields in columns under a header or as one line per record.
TEST(FieldHolders, LookupListColumnsAndTextsFindTheNewFields)
{
    struct TExpected {
        QStringList Columns; // the first line's, under a header
        QString Line;        // the first line, without a header
        QString Record;      // the first record's line
        QString Text;        // the edit's text for the key 2
    };
    const TExpected expected[] = {
        {{"EUR", "Евро"}, "EUR Евро", "EUR Евро", "USD Доллар"},
        {{"EUR"}, "EUR", "EUR", "USD"},
        // Without "CODE" the names come first, and in their order.
        {{"Доллар"}, "Доллар", "Евро", "Доллар"},
    };
    for (const bool header : {true, false}) {
        for (size_t i = 0; i < NewFieldLists().size(); ++i) {
            const TFieldList &list = NewFieldLists()[i];
            SCOPED_TRACE(std::string(list.Name) + (header ? ", under a header" : ", as lines"));
            TdxMemData currencies;
            Fill(currencies, FirstFieldList());
            TDataSource source;
            source.SetDataSet(&currencies);
            TForm form;
            auto *combo = new TLookupComboBoxEx(&form);
            combo->SetParent(&form);
            // The list's names come after its source, as the forms set them.
            combo->Properties()->SetListSource(&source);
            combo->Properties()->SetKeyFieldNames("ID");
            combo->Properties()->SetListFieldNames("CODE;NAME");
            combo->Properties()->SetListHeader(header);
            combo->Properties()->SetSortedByFirstColumn(true);
            combo->SetEditValue(1);
            form.Show();
            combo->showPopup();
            QAbstractItemModelTester tester(combo->model(),
                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
            const auto look = [&] {
                combo->view()->grab();
                form.grab();
                return std::make_tuple(FirstRow(combo->model()), combo->Properties()->ListText(0),
                                       combo->Properties()->LookupText(2));
            };
            EXPECT_EQ(look(), std::make_tuple(header ? QStringList{"KZT", "Тенге"} : QStringList{"KZT Тенге"},
                                              QString("KZT Тенге"), QString("RUB Рубль")));

            Refill(currencies, list, look);
            const TExpected &want = expected[i];
            EXPECT_EQ(look(), std::make_tuple(header ? want.Columns : QStringList{want.Line}, want.Record,
                                              want.Text));
            EXPECT_EQ(combo->Properties()->GetRecordIndexByKey1(2), 1);
            combo->hidePopup();
        }
    }
}

// A grid column whose cells show a key's text from a lookup's list.
TEST(FieldHolders, LookupColumnsOfAGridFindTheNewListFields)
{
    const QString expected[] = {"Евро", "", "Евро"};
    for (size_t i = 0; i < NewFieldLists().size(); ++i) {
        const TFieldList &list = NewFieldLists()[i];
        SCOPED_TRACE(list.Name);
        TdxMemData currencies;
        Fill(currencies, FirstFieldList());
        TDataSource currencySource;
        currencySource.SetDataSet(&currencies);
        TdxMemData rows;
        rows.CreateField("ROW_ID", ftInteger);
        rows.CreateField("CUR_ID", ftInteger);
        rows.Open();
        rows.AppendRecord({10, 1});
        TDataSource rowSource;
        rowSource.SetDataSet(&rows);

        auto form = std::make_unique<TForm>();
        auto *grid = new TcxGrid(form.get());
        grid->SetParent(form.get());
        grid->SetBounds(0, 0, 300, 200);
        TcxGridDBTableView *view = grid->CreateView();
        grid->Levels()->Add()->SetGridView(view);
        view->DataController().SetDataSource(&rowSource);
        TcxGridDBColumn *column = view->CreateColumn();
        column->SetFieldName("CUR_ID");
        auto *lookup = column->SetPropertiesClass<TcxLookupComboBoxProperties>();
        lookup->SetListSource(&currencySource);
        lookup->SetKeyFieldNames("ID");
        lookup->SetListFieldNames("NAME");
        form->Show();
        const auto look = [&] {
            form->grab();
            return view->Table()->model()->index(0, 0).data().toString();
        };
        EXPECT_EQ(look(), "Тенге");

        Refill(currencies, list, look);
        EXPECT_EQ(look(), expected[i]);
    }
}

} // namespace
