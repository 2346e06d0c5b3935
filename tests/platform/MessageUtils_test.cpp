// Boxes by message number: the composed texts and what reaches the person.
#include "MemData.h"
#include "MessageUtils.h"
#include "ScriptedUiPort.h"

#include <gtest/gtest.h>

using namespace vorn;

namespace {

class MessageUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FMessages.CreateField("Message_ID", ftFloat);
        FMessages.CreateField("Message", ftString, 200);
        FMessages.Open();
        FMessages.AppendRecord({7.0, QString::fromUtf8("Вторая")});
        FMessages.AppendRecord({100.0, QString::fromUtf8("Ошибка")});
        FMessages.AppendRecord({-109.0, QString::fromUtf8("Отрицательное")});
        FMessages.AppendRecord({25000.0, QString::fromUtf8("Большое")});
        FMessages.First();
    }

    TdxMemData FMessages;
    TMessageUtils FUtils{&FMessages};
    TScriptedUiPort FPort;
    TUiPortScope FScope{FPort};
};

TEST_F(MessageUtilsTest, TextsByNumber)
{
    EXPECT_EQ(FUtils.GetMessageText(-109), QString::fromUtf8("Отрицательное"));
    EXPECT_EQ(FUtils.GetMessageText(-110), "-110");
    EXPECT_EQ(FUtils.GetMessageText(12.5), "12.5");
    EXPECT_EQ(FMessages.RecNo(), 1); // looked up without moving the cursor
    TdxMemData empty;
    EXPECT_EQ(TMessageUtils(&empty).GetMessageText(100), "100");
    EXPECT_EQ(TMessageUtils(nullptr).GetMessageText(100), "100");
}

struct TComposeCase {
    const char *Name;
    double Main;
    double Second;
    const char *Detail;
    const char *Expected;
};

TEST_F(MessageUtilsTest, ComposedTexts)
{
    const TComposeCase cases[] = {
        {"known main, detail", 100, 0, "ORA-1", "Ошибка    \nORA-1"},
        {"unknown main above 20000 with detail", 30000, 0, "ORA-1", "ORA-1"},
        {"unknown small main with detail", 5, 0, "ORA-1", "ORA-1"},
        {"unknown small main alone", 5, 0, "", "5"},
        {"unknown main and a second", 5, 7, "", "5    \nВторая"},
        {"unknown main above 20000 and a second", 30000, 7, "", "    \nВторая"},
        {"unknown main, second and detail", 5, 7, "d", "5    \nВторая    \nd"},
        {"known main above 20000", 25000, 0, "", "Большое"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FUtils.ComposeText(QString::fromUtf8(c.Detail), c.Main, c.Second),
                  QString::fromUtf8(c.Expected));
    }
}

TEST_F(MessageUtilsTest, BoxesReachThePortWithCaptionAndFlags)
{
    FPort.AnswerMessageBox(IDYES);
    EXPECT_EQ(FUtils.ShowMessageBox(292, 7, 100), IDYES);
    EXPECT_EQ(FUtils.ShowComposedBox("detail", 16, 100, 0, -109), IDOK);
    const auto calls = FPort.Calls(TUiCallKind::MessageBox);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].Text, QString::fromUtf8("Вторая"));
    EXPECT_EQ(calls[0].Caption, QString::fromUtf8("Ошибка"));
    EXPECT_EQ(calls[0].Flags, 292);
    EXPECT_EQ(calls[1].Text, QString::fromUtf8("Ошибка    \ndetail"));
    EXPECT_EQ(calls[1].Caption, QString::fromUtf8("Отрицательное"));
}

} // namespace
