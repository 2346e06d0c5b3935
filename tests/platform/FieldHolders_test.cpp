// What a data controller, a detail data set and a lookup field hold of
// another data set's fields, when those fields are freed and made anew (a
// reply with its own field list): read while the data set's controls are
// still off, and again once they are on, it is the new fields' values, or
// nothing for a field that is gone.
#include "DataController.h"
#include "DataSource.h"
#include "Printers.h"
#include "RefilledFields.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace vorn;
using namespace vorn::test;

namespace {

TEST(FieldHolders, SortKeysAndSummariesOfAControllerFindTheNewFields)
{
    struct TExpected {
        std::vector<int> Order; // data set rows, by CODE descending
        QVariant Sum;           // of RATE
    };
    const TExpected expected[] = {
        {{1, 0}, 970.0}, {{1, 0}, QVariant()}, {{0, 1}, QVariant()}, // no CODE: the data set's order
    };
    for (size_t i = 0; i < NewFieldLists().size(); ++i) {
        const TFieldList &list = NewFieldLists()[i];
        SCOPED_TRACE(list.Name);
        TdxMemData rows;
        Fill(rows, FirstFieldList());
        TDataController controller;
        controller.SetDataSet(&rows);
        controller.SetSortFields({{"CODE", true}});
        const int sum = controller.AddSummary("RATE", skSum);
        const int count = controller.AddSummary("CODE", skCount);
        const auto look = [&] {
            std::vector<int> order;
            for (int position = 0; position < controller.RowCount(); ++position)
                order.push_back(controller.DataRow(position));
            return std::make_tuple(order, controller.SummaryValue(sum), controller.SummaryValue(count));
        };
        EXPECT_EQ(look(), std::make_tuple(std::vector<int>{1, 0}, QVariant(7.0), QVariant(2)));
        // Rows added while the controls were off leave the summaries to be
        // worked out when next read: here, after the fields are gone.
        {
            const TQuietDataSet quiet(rows);
            rows.AppendRecord({3, "AMD", "Драм", 0.5});
        }

        Refill(rows, list, look);
        EXPECT_EQ(look(), std::make_tuple(expected[i].Order, expected[i].Sum, QVariant(2)));
    }
}

TEST(FieldHolders, DetailDataSetsFindTheMastersNewFields)
{
    for (const TFieldList &list : NewFieldLists()) {
        SCOPED_TRACE(list.Name);
        TdxMemData currencies;
        Fill(currencies, FirstFieldList());
        TDataSource master;
        master.SetDataSet(&currencies);
        TdxMemData rates;
        rates.CreateField("RATE_ID", ftInteger);
        rates.CreateField("CUR_ID", ftInteger);
        rates.Open();
        for (const QVariantList &row : {QVariantList{10, 1}, QVariantList{11, 2}, QVariantList{12, 1}})
            rates.AppendRecord(row);
        rates.SetMasterSource(&master);
        rates.SetMasterFields("ID");
        rates.SetDetailFields("CUR_ID");
        EXPECT_EQ(rates.RecordCount(), 2);

        // The detail is filtered again while the master's controls are off.
        Refill(currencies, list, [&] { rates.Refilter(); });
        EXPECT_EQ(rates.RecordCount(), 2);
        currencies.Last();
        EXPECT_EQ(rates.RecordCount(), 1);
        EXPECT_EQ(rates.FieldByName(u"RATE_ID").AsInteger(), 11);
        // A new detail row takes the master's key.
        rates.Append();
        rates.FieldByName(u"RATE_ID").SetAsInteger(13);
        rates.Post();
        EXPECT_EQ(rates.FieldByName(u"CUR_ID").AsInteger(), 2);
    }
}

TEST(FieldHolders, LookupFieldsAndKeyIndexesFindTheListsNewFields)
{
    const QString expected[] = {"Доллар", "", "Доллар"};
    for (size_t i = 0; i < NewFieldLists().size(); ++i) {
        const TFieldList &list = NewFieldLists()[i];
        SCOPED_TRACE(list.Name);
        TdxMemData currencies;
        Fill(currencies, FirstFieldList());
        TdxMemData rates;
        rates.CreateField("CUR_ID", ftInteger);
        rates.CreateField("CUR_NAME", ftString, 40, fkLookup)
            .SetLookupDefinition("CUR_ID", &currencies, "ID", "NAME");
        rates.Open();
        rates.Append();
        rates.FieldByName(u"CUR_ID").SetAsInteger(2);
        rates.Post();
        const auto look = [&] {
            return std::make_pair(rates.FieldByName(u"CUR_NAME").AsString(),
                                  currencies.FindRowByKey(currencies.FieldByName(u"ID"), 2));
        };
        EXPECT_EQ(look(), std::make_pair(QString("Рубль"), 1));

        Refill(currencies, list, look);
        EXPECT_EQ(look(), std::make_pair(expected[i], 1));
    }
}

} // namespace
