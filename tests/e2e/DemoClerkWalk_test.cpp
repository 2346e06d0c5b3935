// What a clerk meets at the demo office's choosers, walked through by the
// program itself: a chooser opened on its link's record and walked by the
// keys, left by Esc, and one that lists every row showing no condition of
// the last search. The pictures and texts tell what the person saw, the
// server's journal what was sent.
#include "DemoProgram.h"

namespace vorn::test {
namespace {

// The client form's last field a person types into.
constexpr const char *LastClientField = "edtPHONE";

class DemoClerkWalkTest : public DemoWorldTest {
protected:
    // What the picture's texts say of the editor of a field, whatever its
    // kind's prefix; "(none)" without such an editor.
    QString Field(const char *picture, const QString &field) const
    {
        for (const QString &line : Lines(picture)) {
            const QString name = line.section(u'\t', 0, 0);
            if (name.size() > field.size() && name.endsWith(field) && name.at(0).isLower()
                && name.at(name.size() - field.size() - 1).isLower())
                return line.section(u'\t', 1).trimmed();
        }
        return QStringLiteral("(none)");
    }
    // Where the picture's form has the buttons whose names hold the text,
    // "name x y" a line in their order, "disabled" after one not to be
    // pressed now.
    QStringList Buttons(const char *picture, const QString &holding) const
    {
        QStringList buttons;
        const QStringList lines = Lines(picture);
        for (const QString &line : lines) {
            const QStringList cells = line.split(u'\t');
            if (cells.size() == 3 && cells[0] == QLatin1String("at") && cells[1].contains(holding))
                buttons << cells[1] + u' ' + cells[2]
                               + (lines.contains(QStringLiteral("disabled\t") + cells[1]) ? QStringLiteral(" disabled")
                                                                                          : QString());
        }
        return buttons;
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

// The books read again ("Файл" → "Обновить справочники") while an
// insurance event, a client and a contract are open: each form goes on
// showing its own record's values in its drop-downs, and nothing is saved.
TEST_F(DemoClerkWalkTest, TheBooksReadAgainLeaveEveryOpenFormShowingItsOwnValues)
{
    Walk("admin", "admin-1",
         QJsonArray{Text("Страховые случаи"), Open("frmCLAIMS", "CLAIM_ID=2"),
                    On("frmCLAIMS2", {{"picture", "books-claim-before"}}), Text("Клиенты"),
                    Open("frmCLIENTS", "CLIENT_ID=3"),
                    On("frmCLIENTS3", {{"picture", "books-client-before"}})}
             + ContractsOf("Есимов Ержан Серикович",
                           {OpenContract(3), On("frmCONTRACTS3", {{"picture", "books-contract-before"}}),
                            Text("Обновить справочники"), Step({{"bar", "frmCLAIMS2"}}),
                            On("frmCLAIMS2", {{"picture", "books-claim"}}), Step({{"bar", "frmCLIENTS3"}}),
                            On("frmCLIENTS3", {{"picture", "books-client"}}), Step({{"bar", "frmCONTRACTS3"}}),
                            On("frmCONTRACTS3", {{"picture", "books-contract"}})}),
         "books-contract");

    EXPECT_EQ(Field("books-claim-before", "CLAIM_STATUS_ID"), Text("На рассмотрении"))
        << Texts("books-claim-before").toStdString();
    EXPECT_EQ(Field("books-client-before", "REGION_ID"), Text("Павлодарская область"))
        << Texts("books-client-before").toStdString();
    // Each editor of a book's value shows after the reading what it showed before.
    const struct {
        const char *Before;
        const char *After;
        const char *Fields;
    } forms[] = {{"books-claim-before", "books-claim", "CLAIM_STATUS_ID"},
                 {"books-client-before", "books-client", "REGION_ID BRANCH_ID"},
                 {"books-contract-before", "books-contract", "REGION_ID BRANCH_ID CURRENCY_ID CLIENT_ID"}};
    for (const auto &form : forms)
        for (const QString &field : QString::fromLatin1(form.Fields).split(u' ')) {
            SCOPED_TRACE(form.After + (" " + field.toStdString()));
            const QString before = Field(form.Before, field);
            EXPECT_NE(before, QStringLiteral("(none)")) << Texts(form.Before).toStdString();
            EXPECT_FALSE(before.isEmpty()) << Texts(form.Before).toStdString();
            EXPECT_EQ(Field(form.After, field), before) << Texts(form.After).toStdString();
        }
    EXPECT_TRUE(JournalRequests(FServer->Journal(), "SetTableRecords").isEmpty());
    for (const char *name : {"books-claim", "books-client", "books-contract"})
        Keep(name);
}

// A client's phone changed, then Tab past the form's last field and Ctrl+S:
// the key saves the client wherever the focus went.
TEST_F(DemoClerkWalkTest, CtrlSFromPastTheClientFormsLastFieldSaves)
{
    Walk("admin", "admin-1",
         QJsonArray{Text("Клиенты"), Open("frmCLIENTS", "CLIENT_ID=3"),
                    On("frmCLIENTS3", {{"set", LastClientField}, {"text", "+7 701 555 12 34"}}),
                    On("frmCLIENTS3", {{"leave", LastClientField}}),
                    On("frmCLIENTS3", {{"picture", "ctrl-s-past-the-last"}}),
                    On("frmCLIENTS3", {{"key", "Ctrl+S"}}),
                    // Saved, the client's form closes as its table asks.
                    On("frmCLIENTS", {{"picture", "ctrl-s-saved"}})},
         "ctrl-s-saved");

    // The focus went on, within the form.
    const QString focus = Line("ctrl-s-past-the-last", "focus");
    EXPECT_NE(focus, "(none)") << Texts("ctrl-s-past-the-last").toStdString();
    EXPECT_NE(focus, QLatin1String(LastClientField)) << Texts("ctrl-s-past-the-last").toStdString();
    const QList<QJsonObject> saves = SavesOf(FServer->Journal(), 10);
    ASSERT_EQ(saves.size(), 1) << Log().toStdString();
    EXPECT_TRUE(QJsonDocument(saves.front()).toJson().contains("+7 701 555 12 34"));
    Keep("ctrl-s-past-the-last");
}

// The agents' grid of a new contract keeps its buttons in their places when
// the premium is checked (Tab out of "Премия"): the view button stays in
// the middle, the delete button under it.
TEST_F(DemoClerkWalkTest, TheAgentsGridsButtonsStayInPlaceWhenThePremiumIsChecked)
{
    Walk("admin", "admin-1",
         QJsonArray{Text("Новый договор"), On("frmCONTRACTS0", {{"hover", "DynamicGRD1013"}}),
                    On("frmCONTRACTS0", {{"picture", "agents-before"}}),
                    On("frmCONTRACTS0", {{"set", "curPREMIUM"}, {"text", "100000"}}),
                    On("frmCONTRACTS0", {{"leave", "curPREMIUM"}}),
                    On("frmCONTRACTS0", {{"picture", "agents-premium-checked"}}),
                    On("frmCONTRACTS0", {{"hover", "DynamicGRD1013"}}),
                    On("frmCONTRACTS0", {{"picture", "agents-after"}})},
         "agents-after");

    EXPECT_TRUE(Texts("agents-premium-checked").contains(Text("Премия проверена")))
        << Texts("agents-premium-checked").toStdString();
    const QStringList before = Buttons("agents-before", "GRD1013");
    ASSERT_GE(before.size(), 3) << Texts("agents-before").toStdString();
    const QStringList after = Buttons("agents-after", "GRD1013");
    ASSERT_EQ(after.size(), before.size()) << after.join(u'\n').toStdString();
    // Each button where it was; one that no longer applies is disabled there.
    for (qsizetype i = 0; i < before.size(); ++i)
        EXPECT_EQ(after[i].section(u' ', 0, 2), before[i].section(u' ', 0, 2))
            << "before:\n" << before.join(u'\n').toStdString() << "\nafter:\n" << after.join(u'\n').toStdString();
    for (const char *name : {"agents-before", "agents-after"})
        Keep(name);
}

} // namespace
} // namespace vorn::test
