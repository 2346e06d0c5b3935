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
        for (const QString &line : Lines(name))
            if (line.startsWith(QLatin1String(what) + u'\t'))
                return line.section(u'\t', 1);
        return {};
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
