// The template query editor's rules without widgets: the parameter columns
// each type opens, names that clash, the queries the check runs and their
// links, the role rows, and where the floating tool panels show.
#include "QueryEditorRules.h"

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

TEST(QueryEditorRules, EachParameterTypeOpensItsColumns)
{
    using C = TParameterColumns;
    // Types are run both ways because the flag changes the answer for one of them: 13 opens no
    // column on a type change and the first one on a focus move, while 1, 8 and 12 give the same
    // columns either way.
    const struct {
        int Type;
        bool OnFocusMove;
        TParameterColumns Columns;
    } cases[] = {
        {1, false, C{false, false, false, false}},  {1, true, C{false, false, false, false}},
        {8, false, C{true, false, false, false}},   {8, true, C{true, false, false, false}},
        {12, false, C{false, true, true, true}},    {12, true, C{false, true, true, true}},
        {13, false, C{false, false, false, false}}, {13, true, C{true, false, false, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "type " << c.Type << (c.OnFocusMove ? ", focus move" : ", type change"));
        EXPECT_EQ(ParameterColumnsFor(c.Type, c.OnFocusMove), c.Columns);
    }
}

TEST(QueryEditorRules, NamesClashRegardlessOfLetterCase)
{
    const QStringList others{QStringLiteral("Полис"), QStringLiteral("DATE_BEG")};
    // The match folds Cyrillic letters as well as Latin ones, but trims nothing: a trailing space
    // makes a different name. An empty name clashes with neither entry.
    const struct {
        const char16_t *Name;
        bool Clashes;
    } cases[] = {
        {u"Полис", true},     {u"ПОЛИС", true},   {u"date_beg", true},
        {u"DATE_END", false}, {u"Полис ", false}, {u"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.Name).toStdString());
        EXPECT_EQ(NameClashes(others, QString::fromUtf16(c.Name)), c.Clashes);
    }
    EXPECT_FALSE(NameClashes({}, QStringLiteral("Полис")));
}

TEST(QueryEditorRules, ScriptsAreNotTestRunAndLinksAreFoundInAnyCase)
{
    // The script flag arrives as text and is trimmed before it is compared, so " 1 " still marks a
    // script. A null flag counts as an ordinary query and is checked.
    EXPECT_FALSE(IsCheckedQuery(QStringLiteral("1")));
    EXPECT_FALSE(IsCheckedQuery(QStringLiteral(" 1 ")));
    EXPECT_TRUE(IsCheckedQuery(QStringLiteral("0")));
    EXPECT_TRUE(IsCheckedQuery(QString()));

    // Column names come back in upper case and in their order; the link is folded to match, so
    // "contract_id" is found. A null link finds nothing.
    const QStringList columns = CheckedColumns({QStringLiteral("Contract_ID"), QStringLiteral("NAME")});
    EXPECT_EQ(columns, (QStringList{QStringLiteral("CONTRACT_ID"), QStringLiteral("NAME")}));
    EXPECT_TRUE(HasLinkColumn(columns, QStringLiteral("contract_id")));
    EXPECT_FALSE(HasLinkColumn(columns, QStringLiteral("CLIENT_ID")));
    EXPECT_FALSE(HasLinkColumn(columns, QString()));
}

TEST(QueryEditorRules, RoleRowsStayBetweenOneAndTheBook)
{
    // Adding needs fewer rows than the book has, and a book count of -1 sets no limit. Deleting
    // needs at least two rows, so the last one stays even when the book is larger.
    const struct {
        int Listed;
        int InBook;
        bool Add;
        bool Delete;
    } cases[] = {
        {1, 3, true, false}, {2, 3, true, true},   {3, 3, false, true},
        {4, 3, false, true}, {1, -1, true, false}, {0, 0, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Listed << " of " << c.InBook);
        EXPECT_EQ(CanAddReportRole(c.Listed, c.InBook), c.Add);
        EXPECT_EQ(CanDeleteReportRole(c.Listed), c.Delete);
    }
}

TEST(QueryEditorRules, ToolPanelsShowOverTheRowsAndCentreOnTheLeftEdge)
{
    // The grid covers x 100 to 399 and y 200 to 349. The 17 is taken off the right side, so 382 is
    // the last x inside and 383 is out; the left border column, x 100, is out too.
    const QRect grid(100, 200, 300, 150);
    const struct {
        QPoint Pointer;
        bool Over;
    } cases[] = {
        {{150, 250}, true}, {{100, 250}, false}, {{101, 201}, true}, {{383, 250}, false},
        {{382, 250}, true}, {{150, 350}, false}, {{150, 349}, true}, {{50, 250}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Pointer.x() << "," << c.Pointer.y());
        EXPECT_EQ(PointerOverGrid(c.Pointer, grid, 17), c.Over);
    }
    // One pixel in from the left edge gives x 101; centring a height of 40 gives y 200 + (150 -
    // 40) / 2 = 255.
    EXPECT_EQ(ToolPanelPlace(grid, 40), QPoint(101, 255));
}

} // namespace
} // namespace vorn::test
