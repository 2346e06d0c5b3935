#include "StringListFast.h"

#include <gtest/gtest.h>

using namespace vorn;

namespace {

TStringListFast<int> SortedThenAppended()
{
    TStringListFast<int> list;
    for (const char *name : {"DELTA", "alpha", "Charlie", "bravo"})
        list.Add(name, 1);
    list.SetSorted(true);
    list.SetSorted(false);
    for (const char *name : {"zulu", "Echo", "yankee"})
        list.Add(name, 2);
    return list;
}

} // namespace

TEST(StringListFast, SortedPartIsHalvedAndTailIsScanned)
{
    TStringListFast<int> list = SortedThenAppended();
    EXPECT_EQ(list.SortedCount(), 4);
    EXPECT_EQ(list.Count(), 7);
    EXPECT_EQ(list[0], "alpha");
    EXPECT_EQ(list[3], "DELTA");

    qsizetype index = -1;
    EXPECT_TRUE(list.Find("charlie", index)); // binary search, case of Latin letters ignored
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(list.Find("echo", index)); // the tail is not part of the binary search
    EXPECT_EQ(list.IndexOf("ECHO"), 5);     // but IndexOf scans it
    EXPECT_EQ(list.IndexOf("Yankee"), 6);
    EXPECT_EQ(list.IndexOf("missing"), -1);

    list.Delete(0); // after a deletion every lookup is a scan until the next sort
    EXPECT_EQ(list.SortedCount(), 0);
    EXPECT_FALSE(list.Find("bravo", index));
    EXPECT_EQ(list.IndexOf("BRAVO"), 0);
    list.Sort();
    EXPECT_EQ(list.SortedCount(), 6);
    EXPECT_TRUE(list.Find("zulu", index));
    EXPECT_EQ(index, 5);
}

TEST(StringListFast, OnlyLatinLettersFold)
{
    TStringListFast<> list;
    list.Add(QString::fromUtf8("Дом"));
    list.Add("Name_A");
    EXPECT_EQ(list.IndexOf("NAME_a"), 1);
    EXPECT_EQ(list.IndexOf(QString::fromUtf8("Дом")), 0);
    EXPECT_EQ(list.IndexOf(QString::fromUtf8("ДОМ")), -1); // Cyrillic must match in case
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOf("NAME_a"), -1);
    EXPECT_EQ(list.IndexOf("Name_A"), 1);
}

TEST(StringListFast, LongTailStaysFindableAndKeepsFirstDuplicate)
{
    TStringListFast<int> list;
    list.SetDuplicates(TDuplicates::Accept);
    for (int i = 0; i < 1000; ++i)
        list.Add(QString("P%1").arg(i), i);
    list.Add("p10", -1); // duplicate in the tail: the first one wins
    EXPECT_EQ(list.IndexOf("P10"), 10);
    EXPECT_EQ(list.IndexOf("P999"), 999);
    list.Add("late", 5); // indexed after the hash was built
    EXPECT_EQ(list.IndexOf("LATE"), 1001);
    list.SetSorted(true);
    qsizetype index = 0;
    ASSERT_TRUE(list.Find("P10", index)); // lower bound among duplicates
    EXPECT_EQ(list.Objects(index), 10);
    EXPECT_EQ(list.Objects(index + 1), -1);
}

TEST(StringListFast, SortedListInsertsInOrderAndIgnoresDuplicates)
{
    TStringListFast<> list;
    list.SetSorted(true);
    for (const char *name : {"b", "a", "c", "B"})
        list.Add(name);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0], "a");
    EXPECT_EQ(list[1], "b");
    EXPECT_EQ(list[2], "c");
    EXPECT_EQ(list.SortedCount(), 3);
}

TEST(ListFast, LowerBoundOverSortedPartThenTail)
{
    TListFast<int> list([](const int &a, const int &b) { return a < b ? -1 : a > b ? 1 : 0; });
    for (int v : {5, 1, 3, 3, 9})
        list.Add(v);
    qsizetype index = -1;
    EXPECT_FALSE(list.Find(3, index)); // nothing sorted yet
    EXPECT_EQ(index, 0);
    EXPECT_EQ(list.IndexOfValue(9), 4);
    list.Sort();
    EXPECT_TRUE(list.Find(3, index));
    EXPECT_EQ(index, 1); // the first 3
    EXPECT_FALSE(list.Find(4, index));
    EXPECT_EQ(index, 3);
    list.Add(2);
    EXPECT_EQ(list.IndexOfValue(2), 5);
    list.Delete(5);
    EXPECT_EQ(list.SortedCount(), 4); // every removal lowers the sorted count
}
