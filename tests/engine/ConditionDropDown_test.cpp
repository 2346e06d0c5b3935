// How a lookup condition's drop-down lists its records, by its list fields.
#include "ConditionDropDown.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(DropDownColumns, SortOneColumnAndGiveSeveralAHeaderWithAFixedFirstColumn)
{
    struct TCase {
        const char *Fields;
        bool Sorted;
        bool Header;
        int Width;
    };
    const TCase cases[] = {
        {"", false, false, 0},           // nothing to list
        {";", false, false, 0},          // separators alone
        {"REGION_NAME", true, false, 0}, // one column: no header
        {"REGION_NAME;", true, false, 0},
        {"CLIENT_NAME;INN", true, true, 150},
        {"A;B;C", true, true, 150},
    };
    for (const TCase &c : cases) {
        const TDropDownColumns columns = DropDownColumns(QString::fromLatin1(c.Fields));
        EXPECT_EQ(columns.Sorted, c.Sorted) << c.Fields;
        EXPECT_EQ(columns.Header, c.Header) << c.Fields;
        EXPECT_EQ(columns.FirstColumnWidth, c.Width) << c.Fields;
    }
}

} // namespace
} // namespace vorn
