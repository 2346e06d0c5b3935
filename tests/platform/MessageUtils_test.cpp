// Boxes by message number: the composed texts and what reaches the person.
#include "MemData.h"
#include "MessageUtils.h"
#include "ScriptedUiPort.h"

#include <gtest/gtest.h>

using namespace vorn;

namespace {

class MessageUtilsTest : public ::testing::Test {
protected:
    // The cursor is left on the first message, so a lookup that moves it can be noticed. The table
    // has no 5, 1, 555 or -3, and the tests use those numbers as unknown ones.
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

    // Order matters: FUtils takes the address of FMessages and FScope refers to FPort, so each
    // must be declared after what it uses. Members are destroyed in reverse, which ends the scope
    // before the port goes. FUtils is built while the table is still empty and must read it at
    // each call.
    TdxMemData FMessages;
    TMessageUtils FUtils{&FMessages};
    TScriptedUiPort FPort;
    // FUtils is never handed the port; this scope is what brings its boxes to FPort.
    TUiPortScope FScope{FPort};
};

TEST_F(MessageUtilsTest, TextsByNumber)
{
    EXPECT_EQ(FUtils.GetMessageText(-109), QString::fromUtf8("Отрицательное"));
    EXPECT_EQ(FMessages.RecNo(), 1); // looked up without moving the cursor
}

// Where the server's table lacks a number, the program's own words for it;
// a number nobody has words for is named, never shown bare.
TEST_F(MessageUtilsTest, ANumberTheTableLacksStillReadsInWords)
{
    // Has no fields and is never opened, so the lookup must cope with a table in that state just
    // as with a null pointer.
    TdxMemData empty;
    const TMessageUtils withoutTable(nullptr);
    const TMessageUtils emptyTable(&empty);
    // The same number can read differently by source: -109 gives the table's text through FUtils
    // and the program's own through emptyTable. A number in neither, such as -110 or 12.5, is
    // named in the text.
    const struct {
        const TMessageUtils &Utils;
        double Number;
        const char *Text;
    } cases[] = {
        {FUtils, -109, "Отрицательное"}, // the server's own text wins
        {FUtils, -101, "Данные были изменены. Сохранить изменения?"},
        {FUtils, -1, "Ошибка"},
        {FUtils, -110, "Сообщение № -110"},
        {FUtils, 12.5, "Сообщение № 12.5"},
        {emptyTable, -109, "Удалить выбранную запись?"},
        {emptyTable, 100, "Ошибка безопасности"},
        {withoutTable, -100, "Неизвестная ошибка"},
        {withoutTable, 10000, "Ошибка базы данных"},
        {withoutTable, 999999, "Ошибка"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.Utils.GetMessageText(c.Number), QString::fromUtf8(c.Text)) << c.Number;
}

// One call and the text it must show. A Second of 0 and an empty Detail mean that the part is left
// out.
struct TComposeCase {
    const char *Name;
    double Main;
    double Second;
    const char *Detail;
    const char *Expected;
};

TEST_F(MessageUtilsTest, ComposedTexts)
{
    // Parts are joined by four spaces and a line break. For an unknown main number the detail
    // alone is enough: 5 with "ORA-1" shows only "ORA-1". With a second message, 5 is named in the
    // first line, while 30000 leaves that line empty. The limit of 20000 concerns only numbers
    // without a text, as 25000 is in the table and shows normally.
    const TComposeCase cases[] = {
        {"known main, detail", 100, 0, "ORA-1", "Ошибка    \nORA-1"},
        {"unknown main above 20000 with detail", 30000, 0, "ORA-1", "ORA-1"},
        {"unknown small main with detail", 5, 0, "ORA-1", "ORA-1"},
        {"unknown small main alone", 5, 0, "", "Сообщение № 5"},
        {"unknown main and a second", 5, 7, "", "Сообщение № 5    \nВторая"},
        {"unknown main above 20000 and a second", 30000, 7, "", "    \nВторая"},
        {"unknown main, second and detail", 5, 7, "d", "Сообщение № 5    \nВторая    \nd"},
        {"main the program knows, no table text", 10000, 0, "ORA-1", "Ошибка базы данных    \nORA-1"},
        {"known main above 20000", 25000, 0, "", "Большое"},
    };
    // What the person is shown: each box's text as the port received it.
    for (const auto &c : cases)
        FUtils.ShowComposedBox(QString::fromUtf8(c.Detail), MB_ICONERROR, c.Main, c.Second, 100);
    const auto boxes = FPort.Calls(TUiCallKind::MessageBox);
    // Asserted, as the loop below pairs boxes with cases by position and would read past the end
    // if one were missing.
    ASSERT_EQ(boxes.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].Name);
        EXPECT_EQ(boxes[int(i)].Text, QString::fromUtf8(cases[i].Expected));
        EXPECT_EQ(boxes[int(i)].Caption, QString::fromUtf8("Ошибка"));
        EXPECT_EQ(boxes[int(i)].Flags, MB_ICONERROR);
    }
}

TEST_F(MessageUtilsTest, BoxesReachThePortWithCaptionAndFlags)
{
    FPort.AnswerMessageBox(IDYES);
    // Flags come first here, then the message number, then the caption number. The answer given to
    // the port is what the call returns.
    EXPECT_EQ(FUtils.ShowMessageBox(292, 7, 100), IDYES);
    // No answer is left for this second box, and the port then returns IDOK. The caption comes
    // from the last number, -109.
    EXPECT_EQ(FUtils.ShowComposedBox("detail", 16, 100, 0, -109), IDOK);
    // A text nobody has words for names its number; a caption the table
    // lacks names the kind of box instead, never a number.
    FUtils.ShowMessageBox(MB_OK, 555, -3);
    FUtils.ShowTextBox(QString::fromUtf8("Готово"), MB_ICONINFORMATION, 7);
    const auto calls = FPort.Calls(TUiCallKind::MessageBox);
    // Two scripted checks and two plain calls make four boxes, recorded in the order they were
    // shown.
    ASSERT_EQ(calls.size(), 4);
    EXPECT_EQ(calls[0].Text, QString::fromUtf8("Вторая"));
    EXPECT_EQ(calls[0].Caption, QString::fromUtf8("Ошибка"));
    EXPECT_EQ(calls[0].Flags, 292);
    EXPECT_EQ(calls[1].Text, QString::fromUtf8("Ошибка    \ndetail"));
    EXPECT_EQ(calls[1].Caption, QString::fromUtf8("Отрицательное"));
    EXPECT_EQ(calls[2].Text, QString::fromUtf8("Сообщение № 555"));
    EXPECT_EQ(calls[2].Caption, QString::fromUtf8("Сообщение"));
    EXPECT_EQ(calls[3].Text, QString::fromUtf8("Готово"));
    EXPECT_EQ(calls[3].Caption, QString::fromUtf8("Вторая"));
    EXPECT_EQ(calls[3].Flags, MB_ICONINFORMATION);
}

TEST_F(MessageUtilsTest, ACaptionTheTableLacksNamesTheKindOfBox)
{
    // Caption number 1 is not in the table, so the caption has to come from the flags. The
    // question case also carries MB_YESNO, so the icon must be picked out of the combined value.
    // Without an icon the box gets the same caption as an information box.
    const struct {
        int Flags;
        const char *Caption;
    } cases[] = {{MB_ICONERROR, "Ошибка"},
                 {MB_YESNO | MB_ICONQUESTION, "Вопрос"},
                 {MB_ICONWARNING, "Внимание"},
                 {MB_ICONINFORMATION, "Сообщение"},
                 {MB_OK, "Сообщение"}};
    for (const auto &c : cases)
        FUtils.ShowTextBox(QString::fromUtf8("текст"), c.Flags, 1);
    const auto calls = FPort.Calls(TUiCallKind::MessageBox);
    ASSERT_EQ(calls.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(calls[int(i)].Caption, QString::fromUtf8(cases[i].Caption)) << cases[i].Flags;
}

} // namespace
