// What a clerk meets at the demo office's choosers, walked through by the
// program itself: a chooser opened on its link's record and walked by the
// keys, left by Esc, and one that lists every row showing no condition of
// the last search. The pictures and texts tell what the person saw, the
// server's journal what was sent.
#include "DemoProgram.h"

namespace vorn::test {
namespace {

QJsonArray operator+(QJsonArray steps, const QJsonArray &more)
{
    for (const QJsonValue &step : more)
        steps.append(step);
    return steps;
}

class DemoClerkWalkTest : public DemoWorldTest {
protected:
    // What the picture's texts say of an editor (or of "focus"), by the
    // line's first word; "(none)" without such a line.
    QString Line(const char *picture, const QString &what) const
    {
        for (const QString &line : Lines(picture))
            if (line.startsWith(what + u'\t'))
                return line.section(u'\t', 1);
        return QStringLiteral("(none)");
    }
    // The key of the grid's current row, its first cell.
    QString Current(const char *picture, const char *grid) const
    {
        return Line(picture, QStringLiteral("current")).startsWith(QLatin1String(grid) + u'\t')
                   ? Line(picture, QStringLiteral("current")).section(u'\t', 1, 1)
                   : QStringLiteral("(none)");
    }
};

// A contract's client chooser: it opens on the contract's client with the
// keys in its rows, Down moves to the next client, and Esc leaves it, at
// once and after a click into its rows, the contract keeping its client.
TEST_F(DemoClerkWalkTest, AChooserOpensOnTheLinksRowWalksByKeysAndLeavesByEscape)
{
    Walk("admin", "admin-1",
         ContractsOf("Есимов Ержан Серикович", {OpenContract(3)})
             + QJsonArray{On("frmCONTRACTS3", {{"drop", "bdtCLIENT_ID"}}),
                          On("frmCLIENTS", {{"picture", "chooser-opened"}}),
                          On("frmCLIENTS", {{"key", "Down"}, {"picture", "chooser-down"}}),
                          On("frmCLIENTS", {{"key", "Escape"}}),
                          On("frmCONTRACTS3", {{"picture", "chooser-escaped"}}),
                          On("frmCONTRACTS3", {{"drop", "bdtCLIENT_ID"}}),
                          On("frmCLIENTS", {{"keys", "grdMain"}, {"text", ""}}),
                          On("frmCLIENTS", {{"key", "Escape"}}),
                          On("frmCONTRACTS3", {{"picture", "chooser-escaped-again"}})},
         "chooser-escaped-again");

    EXPECT_EQ(Current("chooser-opened", "grdMain"), "3") << Texts("chooser-opened").toStdString();
    EXPECT_EQ(Line("chooser-opened", "focus"), "grdMain") << Texts("chooser-opened").toStdString();
    EXPECT_NE(Current("chooser-down", "grdMain"), "3") << Texts("chooser-down").toStdString();
    EXPECT_NE(Current("chooser-down", "grdMain"), "(none)") << Texts("chooser-down").toStdString();
    for (const char *picture : {"chooser-escaped", "chooser-escaped-again"})
        EXPECT_TRUE(Line(picture, "bdtCLIENT_ID").contains(Text("Есимов Ержан Серикович")))
            << Texts(picture).toStdString();
    EXPECT_TRUE(JournalRequests(FServer->Journal(), "SetTableRecords").isEmpty());
    for (const char *name : {"chooser-opened", "chooser-down"})
        Keep(name);
}

// The contract chooser of a new insurance event, searched by a client's name
// and left: opened again, it lists the contracts with no condition switched
// on that they were not searched by.
TEST_F(DemoClerkWalkTest, AChooserThatListsEveryRowShowsNoConditionOfTheLastSearch)
{
    Walk("admin", "admin-1",
         QJsonArray{Text("Страховые случаи"), On("frmCLAIMS", {{"click", "btnNew"}}),
                    On("frmCLAIMS0", {{"drop", "bdtCONTRACT_ID"}}),
                    On("frmCONTRACTS", {{"set", "Enabled_CLIENT_NAME_Simple"}, {"value", 1}}),
                    On("frmCONTRACTS", {{"set", "edtCLIENT_NAME_Simple"}, {"text", Text("Ким Алексей Болатович")}}),
                    On("frmCONTRACTS", {{"click", "btnSearch"}}),
                    On("frmCONTRACTS", {{"picture", "contract-chooser-searched"}}),
                    On("frmCONTRACTS", {{"click", "btnCancel"}}), On("frmCLAIMS0", {{"drop", "bdtCONTRACT_ID"}}),
                    On("frmCONTRACTS", {{"picture", "contract-chooser-again"}}),
                    On("frmCONTRACTS", {{"key", "Escape"}}), On("frmCLAIMS0", {{"picture", "contract-chooser-left"}})},
         "contract-chooser-left");

    const qsizetype searched = Rows(Lines("contract-chooser-searched"));
    const qsizetype again = Rows(Lines("contract-chooser-again"));
    EXPECT_GT(again, searched) << "the chooser opened again lists every contract";
    EXPECT_EQ(Line("contract-chooser-again", "edtCLIENT_NAME_Simple"), QString())
        << Texts("contract-chooser-again").toStdString();
    Keep("contract-chooser-again");
}

} // namespace
} // namespace vorn::test
