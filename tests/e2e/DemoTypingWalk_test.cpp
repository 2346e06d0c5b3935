// What a person types into the demo office's forms and takes out of them,
// walked through by the program itself: a new claim typed into the moment
// it opens, an impossible date refused where it was typed and mended there,
// and a list exported to a workbook. The pictures and texts tell what the
// person saw.
#include "DemoProgram.h"
#include "XlsxSheet.h"

namespace vorn::test {
namespace {

class DemoTypingWalkTest : public DemoWorldTest {
protected:
    // What a form's texts say of an editor (or of "focus"), by the line's
    // first word.
    QString Line(const char *name, const char *what) const
    {
        return DemoWorldTest::Line(name, QLatin1String(what), {});
    }
};

// A new claim from the list: what is typed at once lands in its first
// field. An impossible date is told of the moment Tab tries to leave it, the
// focus and the text stay, and the keys typed next mend it.
TEST_F(DemoTypingWalkTest, ANewClaimTakesTypingAtOnceAndAnImpossibleDateIsMendedWhereItStands)
{
    Walk("admin", "admin-1",
         QJsonArray{Text("Страховые случаи"), Step({{"form", "frmCLAIMS"}, {"click", "btnNew"}}),
                    Step({{"form", "frmCLAIMS0"}, {"keys", "*"}, {"text", Text("У-2026/777")}}),
                    Step({{"form", "frmCLAIMS0"}, {"picture", "claim-new-typed"}}),
                    Step({{"form", "frmCLAIMS0"}, {"keys", "datEVENT_DATE"}, {"text", "31022026"}}),
                    Step({{"form", "frmCLAIMS0"}, {"leave", "datEVENT_DATE"}}),
                    Step({{"answer", "OK"}, {"picture", "claim-date-box"}}),
                    Step({{"form", "frmCLAIMS0"}, {"picture", "claim-date-kept"}}),
                    Step({{"form", "frmCLAIMS0"}, {"keys", "*"}, {"text", "\b\b\b\b\b\b\b\b28022026"}}),
                    Step({{"form", "frmCLAIMS0"}, {"leave", "datEVENT_DATE"}}),
                    Step({{"form", "frmCLAIMS0"}, {"picture", "claim-date-mended"}})},
         "claim-date-mended");

    EXPECT_EQ(Line("claim-new-typed", "edtCLAIM_NUMBER"), Text("У-2026/777"))
        << Texts("claim-new-typed").toStdString();
    EXPECT_EQ(Line("claim-date-box", "text"), Text("'31022026' — неверная дата"))
        << Texts("claim-date-box").toStdString();
    EXPECT_EQ(Line("claim-date-kept", "datEVENT_DATE"), "31022026") << Texts("claim-date-kept").toStdString();
    EXPECT_EQ(Line("claim-date-kept", "focus"), "datEVENT_DATE");
    EXPECT_EQ(Line("claim-date-mended", "datEVENT_DATE"), "28.02.2026")
        << Texts("claim-date-mended").toStdString();
    EXPECT_NE(Line("claim-date-mended", "focus"), "datEVENT_DATE");
    EXPECT_EQ(Log().count(Text("The script answers OK to '31022026'")), 1) << Log().toStdString();
    for (const char *name : {"claim-new-typed", "claim-date-kept", "claim-date-mended"})
        Keep(name);
    KeepFile(Picture("claim-date-box"), QStringLiteral("claim-date-box.png"));
}

// What a contract's fields cannot keep, pasted and typed into its form: the
// lines of a paste become the one line the number shows; an emoji, which
// the number's 8-bit column would keep as "?", a 21st character, a premium
// of more digits than its column and a start before any date a save sends
// are each refused where they were put, told in words, and the text before
// stays. The emoji goes into the notes, which keep Unicode, and the "no end"
// date 31.12.9999 is saved. The save sends what the form showed.
TEST_F(DemoTypingWalkTest, WhatAContractsFieldsCannotKeepIsRefusedAndToldWhereItIsPut)
{
    const char *form = "frmCONTRACTS1";
    const QString emoji = Text("😀");
    Walk("operator", "operator-1",
         ContractsOf("Ахметов Арман Серикович",
                     {OpenContract(1),
                      On(form, {{"paste", "edtNUMBER"}, {"text", Text("АЛ-000001\r\nдоп.\t2\n")}}),
                      On(form, {{"picture", "contract-lines-pasted"}}),
                      On(form, {{"paste", "edtNUMBER"}, {"text", emoji}}),
                      Step({{"answer", "OK"}, {"picture", "contract-emoji-box"}}),
                      On(form, {{"paste", "memNOTES"}, {"text", Text("Клиент доволен ") + emoji}}),
                      On(form, {{"keys", "edtNUMBER"}, {"text", "12345"}}),
                      Step({{"answer", "OK"}, {"picture", "contract-long-box"}}),
                      On(form, {{"type", "curPREMIUM"}, {"text", "99999999999999999999999"}}),
                      On(form, {{"leave", "curPREMIUM"}}),
                      Step({{"answer", "OK"}, {"picture", "contract-premium-box"}}),
                      On(form, {{"key", "Escape"}}),
                      On(form, {{"type", "datSTARTS_AT"}, {"text", "30121899"}}),
                      On(form, {{"leave", "datSTARTS_AT"}}),
                      Step({{"answer", "OK"}, {"picture", "contract-date-box"}}),
                      On(form, {{"key", "Escape"}}),
                      On(form, {{"type", "datENDS_AT"}, {"text", "31129999"}}),
                      On(form, {{"leave", "datENDS_AT"}}),
                      On(form, {{"picture", "contract-kept"}, {"click", "btnSave"}}),
                      On("frmCONTRACTS", {{"picture", "contract-saved"}})}),
         "contract-saved");

    EXPECT_EQ(Line("contract-lines-pasted", "edtNUMBER"), Text("АЛ-000001 доп. 2"))
        << Texts("contract-lines-pasted").toStdString();
    EXPECT_EQ(Line("contract-emoji-box", "text"),
              Text("Поле «Номер полиса» хранит текст в кодировке Windows-1251, в которой нет символа «😀» "
                   "(U+1F600). Текст не изменён."))
        << Texts("contract-emoji-box").toStdString();
    EXPECT_EQ(Line("contract-long-box", "text"),
              Text("Текст из 21 символа не помещается в поле «Номер полиса»: в нём не более 20 символов. "
                   "Текст не изменён."))
        << Texts("contract-long-box").toStdString();
    EXPECT_EQ(Line("contract-premium-box", "text"),
              Text("'99999999999999999999999' — число не помещается в поле: не более 13 цифр до запятой"))
        << Texts("contract-premium-box").toStdString();
    EXPECT_EQ(Line("contract-date-box", "text"),
              Text("'30121899' — дата вне допустимого диапазона от 31.12.1899 до 31.12.9999"))
        << Texts("contract-date-box").toStdString();
    EXPECT_EQ(Line("contract-kept", "edtNUMBER"), Text("АЛ-000001 доп. 21234"))
        << Texts("contract-kept").toStdString();
    EXPECT_EQ(Line("contract-kept", "datSTARTS_AT"), "28.06.2021");

    // One save, of what the form showed; nothing else was sent.
    const QList<QJsonObject> saves = SavesOf(FServer->Journal(), 30);
    ASSERT_EQ(saves.size(), 1) << Log().toStdString();
    EXPECT_EQ(JournalParameter(saves[0], "NUMBER").toString(), Text("АЛ-000001 доп. 21234"));
    EXPECT_EQ(JournalParameter(saves[0], "NOTES").toString(), Text("Клиент доволен ") + emoji);
    EXPECT_EQ(JournalNumber(saves[0], "ENDS_AT"),
              QDate(1899, 12, 30).daysTo(QDate(9999, 12, 31)));
    // The premium and the start refused are sent as they were, if at all.
    const QString premium = JournalParameter(saves[0], "PREMIUM").toVariant().toString();
    EXPECT_TRUE(premium.isEmpty() || premium == "46300") << premium.toStdString();
    const QString start = JournalParameter(saves[0], "STARTS_AT").toVariant().toString();
    EXPECT_TRUE(start.isEmpty() || start == "44375") << start.toStdString();
    for (const QJsonObject &request : FServer->Journal())
        for (const QJsonValue &parameter : request["params"].toArray()) {
            const QString value = parameter["value"].toVariant().toString();
            EXPECT_FALSE(value.contains(QLatin1String("99999999999999999999999"))
                         || value.contains(QLatin1String("e+23"), Qt::CaseInsensitive))
                << request["operation"].toString().toStdString() << " "
                << parameter["name"].toString().toStdString();
        }
    EXPECT_FALSE(Log().contains(Text("неверные дата и время"))) << Log().toStdString();
    for (const char *name : {"contract-lines-pasted", "contract-kept", "contract-saved"})
        Keep(name);
    KeepFile(Picture("contract-emoji-box"), QStringLiteral("contract-emoji-box.png"));
}

// The clients' list exported: the dialog proposes the list's caption as the
// file's name, and the workbook's columns are as wide as the grid's.
TEST_F(DemoTypingWalkTest, AnExportedListKeepsTheGridsWidths)
{
    const QString file = FHome.filePath("clients-export.xlsx");
    Walk("admin", "admin-1",
         QJsonArray{Text("Клиенты"), Step({{"form", "frmCLIENTS"}, {"picture", "clients-before-export"}}),
                    Step({{"form", "frmCLIENTS"}, {"click", "btnExportToExcel"}}), Step({{"file", file}}),
                    Step({{"answer", "OK"}, {"picture", "clients-export-box"}}),
                    Step({{"form", "frmCLIENTS"}, {"picture", "clients-exported"}})},
         "clients-exported");

    ASSERT_TRUE(QFile::exists(file)) << Log().toStdString();
    EXPECT_TRUE(Log().contains(Text("proposing Клиенты.xlsx with"))) << Log().toStdString();
    // The grid's shown columns with their widths, in order, as the sheet has them.
    QList<int> gridWidths;
    for (const QString &line : Lines("clients-before-export"))
        if (line.startsWith(QLatin1String("column\t")))
            gridWidths << line.section(u'\t', 2).toInt();
    const QMap<int, int> sheetWidths = ReadXlsxColumnPixels(file);
    ASSERT_FALSE(gridWidths.isEmpty());
    ASSERT_EQ(sheetWidths.size(), gridWidths.size()) << Texts("clients-before-export").toStdString();
    for (int c = 0; c < gridWidths.size(); ++c)
        EXPECT_GE(sheetWidths.value(c), gridWidths[c]) << c;
    const TXlsxSheet sheet = ReadXlsxSheet(file);
    ASSERT_GT(sheet.size(), 1);
    Keep("clients-exported");
    KeepFile(file, QStringLiteral("clients-export.xlsx"));
}

} // namespace
} // namespace vorn::test
