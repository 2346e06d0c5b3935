#include "StringListFast.h"

#include <algorithm>
#include <random>
#include <vector>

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

// Random texts with long shared prefixes, texts that are prefixes of others,
// both letter cases, NUL, Cyrillic, the top of the BMP and surrogates: the
// sort must give the order of the list's own comparison, equal texts in the
// order they came, and a long unsorted tail must find the first of equals.
TEST(StringListFast, SortAndTailLookupFollowTheListsComparison)
{
    std::mt19937 random(20240612);
    const char16_t alphabet[] = {u'a', u'B',   u'b',   u'_',   u'0',   u'9',
                                 0,    0x0414, 0x0434, 0xFFFF, 0xD800, 0xDC00};
    auto randomText = [&] {
        QString text = random() % 2 ? QStringLiteral("PARAMETER_") : QString();
        for (int i = 0, n = int(random() % 7); i < n; ++i)
            text += QChar(alphabet[random() % std::size(alphabet)]);
        return text;
    };
    for (const bool caseSensitive : {false, true}) {
        SCOPED_TRACE(caseSensitive);
        TStringListFast<int> list;
        list.SetDuplicates(TDuplicates::Accept);
        list.SetCaseSensitive(caseSensitive);
        std::vector<QString> texts;
        for (int i = 0; i < 3000; ++i) {
            texts.push_back(randomText());
            list.Add(texts.back(), i);
        }
        for (int i = 0; i < 500; ++i) {
            const QString text = randomText();
            const auto first = std::find_if(texts.begin(), texts.end(), [&](const QString &t) {
                return list.CompareStrings(t, text) == 0;
            });
            EXPECT_EQ(list.IndexOf(text), first == texts.end() ? -1 : first - texts.begin());
        }
        std::vector<int> expected(texts.size());
        for (int i = 0; i < int(expected.size()); ++i)
            expected[i] = i;
        std::stable_sort(expected.begin(), expected.end(),
                         [&](int a, int b) { return list.CompareStrings(texts[a], texts[b]) < 0; });
        list.Sort();
        for (int i = 0; i < int(expected.size()); ++i)
            ASSERT_EQ(list.Objects(i), expected[i]) << i;
    }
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
