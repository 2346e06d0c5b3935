/*
 * Checks how ExecuteTableForm turns a numeric execute type into a call of one of a form's entry
 * points. A recording form notes the entry point reached and its arguments, and a table of types
 * drives one parameterized test that compares the returned flag and the note. A separate test runs
 * the plain base form.
 */
#include "TableForm.h"

#include "CaseNames.h"
#include "Printers.h"

#include <gtest/gtest.h>

using namespace vorn;
using vorn::test::CaseName;

namespace {

class TRecordingTableForm : public TTableForm {
public:
    void Execute() override { Calls << "Execute"; }
    void ExecuteWithKey(double key) override { Calls << QStringLiteral("ExecuteWithKey %1").arg(key); }
    void ExecuteWithKeyAndParams(const QString &params, double key) override
    {
        Calls << QStringLiteral("ExecuteWithKeyAndParams %1 %2").arg(params).arg(key);
    }
    void ExecuteWithParams(const QString &params) override
    {
        Calls << QStringLiteral("ExecuteWithParams %1").arg(params);
    }
    QStringList Calls;
};

struct TExecuteCase {
    int Type;
    bool Called;
    const char *Call;
};

// Types 1 to 4 each have an entry point; 0, 5 and -1 lie just outside that range and must give
// false without touching the form.
const TExecuteCase ExecuteCases[] = {
    {0, false, ""},
    {1, true, "Execute"},
    {2, true, "ExecuteWithKey 42"},
    {3, true, "ExecuteWithKeyAndParams p=1 42"},
    {4, true, "ExecuteWithParams p=1"},
    {5, false, ""},
    {-1, false, ""},
};

class TableFormEntryPoints : public ::testing::TestWithParam<TExecuteCase> {};

TEST_P(TableFormEntryPoints, OneEntryPointPerExecuteType)
{
    TRecordingTableForm form;
    EXPECT_EQ(ExecuteTableForm(form, GetParam().Type, 42, "p=1"), GetParam().Called);
    // Joined without a separator, a second call would lengthen the text and fail the comparison,
    // so this also proves that one call was made.
    EXPECT_EQ(form.Calls.join(""), QString::fromUtf8(GetParam().Call));
}

INSTANTIATE_TEST_SUITE_P(Table, TableFormEntryPoints, ::testing::ValuesIn(ExecuteCases),
                         [](const auto &info) { return "Type" + CaseName(double(info.param.Type)); });

TEST(TableForm, AFormWithoutOverridesOpensEmptyForEveryType)
{
    TTableForm form;
    form.SetCaption("Пустая");
    // The base entry points do nothing, yet the type still counts as handled.
    for (int type = 1; type <= 4; ++type)
        EXPECT_TRUE(ExecuteTableForm(form, type, 7, "x"));
    form.PassText("nothing calls it");
    EXPECT_EQ(form.ClassName(), "TTableForm");
    EXPECT_EQ(form.ComponentCount(), 0);
}

} // namespace
