// Forms of the demo office closed and opened again as a person does it:
// by their own close buttons, by the cross on their tab, after a save and
// after "Да" to the question about changes; a chooser that takes its row on
// Enter; the bar of open forms with many forms; the print preview on a
// laptop's and a small screen. The bar's tabs, as the main window's
// geometry lists them, tell which forms are still open.
#include "DemoProgram.h"
#include "Journal.h"

#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <optional>

namespace vorn::test {
namespace {

class DemoClosingTest : public DemoWorldTest {
protected:
    // The forms whose tabs the bar of open forms shows, in its order.
    QStringList Tabs(const char *geometry) const
    {
        QStringList names;
        for (const TShown &tab : OfKind(Geometry(geometry), "bartab"))
            names << tab.Name;
        return names;
    }
    QString Active(const char *geometry) const
    {
        const QList<TShown> active = OfKind(Geometry(geometry), "baractive");
        return active.size() == 1 ? active[0].Name : QString();
    }
    // Keeps the main window's picture of a geometry step in the test output.
    void KeepGeometry(const char *name) const { Keep(name); }
};

// The table designer of the clients' table closed unchanged by its own
// button, opened again and saved unchanged (the tables' table does not ask
// to keep its forms open after a save, so the save ends the designer), and
// opened once more and closed by the cross on its tab: each time its tab
// leaves the bar and the tables' list comes back.
TEST_F(DemoClosingTest, TheTableDesignerClosesUnchangedAndAfterASave)
{
    Walk("admin", "admin-1",
         QJsonArray{Text("Таблицы"), Open("frmTABLES", "TABLE_ID=10"),
                    On("frmTable", {{"picture", "designer-opened"}, {"click", "btnClose"}}),
                    On("frmTABLES", {{"geometry", "designer-closed"}}),
                    Open("frmTABLES", "TABLE_ID=10"),
                    On("frmTable", {{"click", "btnSave"}}), On("frmTABLES", {{"geometry", "designer-saved"}}),
                    Open("frmTABLES", "TABLE_ID=10"),
                    On("frmTable", {{"picture", "designer-reopened"}}), Step({{"closetab", "frmTable"}}),
                    On("frmTABLES", {{"geometry", "designer-crossed"}})},
         "designer-crossed");

    for (const char *name : {"designer-closed", "designer-saved", "designer-crossed"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Tabs(name).contains(QStringLiteral("frmTable"))) << Tabs(name).join(u' ').toStdString();
        EXPECT_EQ(Active(name), QStringLiteral("frmTABLES"));
    }
    EXPECT_EQ(JournalRequests(FServer->Journal(), "SetTableRecords").size(), 1)
        << JournalOperations(FServer->Journal()).join(u' ').toStdString();
    for (const char *name :
         {"designer-opened", "designer-closed", "designer-saved", "designer-reopened", "designer-crossed"})
        Keep(name);
}

// The role editor closed by "Закрыть" as it opened (the operator's role and
// the administrator's), then renamed and saved (the save closes it), opened
// again and closed by "Закрыть" once more and by the cross on its tab: no
// question about changes is asked (an unanswered box would stop the walk),
// the tab leaves the bar each time, and only the rename is sent.
TEST_F(DemoClosingTest, TheRoleEditorClosesByItsButtonUnchangedAndAfterASave)
{
    const QString renamed = Text("Операционист филиала (касса)");
    Walk("admin", "admin-1",
         QJsonArray{Text("Роли"), Open("frmROLES", "ROLE_ID=2"),
                    On("frmRole", {{"picture", "role-editor-opened"}, {"click", "btnClose"}}),
                    On("frmROLES", {{"geometry", "role-editor-closed"}}),
                    Open("frmROLES", "ROLE_ID=1"),
                    On("frmRole", {{"click", "btnClose"}}),
                    On("frmROLES", {{"geometry", "admin-role-editor-closed"}}),
                    Open("frmROLES", "ROLE_ID=2"),
                    On("frmRole", {{"set", "edtROLE"}, {"text", renamed}}),
                    On("frmRole", {{"click", "btnSave"}}),
                    On("frmROLES", {{"geometry", "role-editor-saved"}}),
                    Open("frmROLES", "ROLE_ID=2"),
                    On("frmRole", {{"picture", "role-editor-reopened"}, {"click", "btnClose"}}),
                    On("frmROLES", {{"geometry", "role-editor-closed-after-save"}}),
                    Open("frmROLES", "ROLE_ID=2"),
                    Step({{"closetab", "frmRole"}}), On("frmROLES", {{"geometry", "role-editor-crossed"}})},
         "role-editor-crossed");

    for (const char *name : {"role-editor-closed", "admin-role-editor-closed", "role-editor-saved",
                             "role-editor-closed-after-save", "role-editor-crossed"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Tabs(name).contains(QStringLiteral("frmRole"))) << Tabs(name).join(u' ').toStdString();
        EXPECT_EQ(Active(name), QStringLiteral("frmROLES"));
    }
    EXPECT_FALSE(Log().contains(QStringLiteral("Данные были изменены")));
    // The roles are a reference book: the book's service keeps the row.
    const QList<QJsonObject> saves = JournalRequests(FServer->Journal(), "SetDirectoryItems");
    ASSERT_EQ(saves.size(), 1) << JournalOperations(FServer->Journal()).join(u' ').toStdString();
    EXPECT_EQ(JournalParameter(saves[0], "ROLE").toString(), renamed);
    for (const char *name : {"role-editor-opened", "role-editor-reopened", "role-editor-closed-after-save"})
        Keep(name);
}

// The clients' list closed by its tool bar's close button leaves the bar;
// the menu item opens it again, whole, and the cross on its tab closes it.
TEST_F(DemoClosingTest, AListClosedByItsToolBarOpensAgainAndItsCrossClosesIt)
{
    Walk("admin", "admin-1",
         QJsonArray{Text("Регионы"), Text("Клиенты"), On("frmCLIENTS", {{"click", "btnClose"}}),
                    On("frmREGIONS", {{"geometry", "list-closed"}}), Text("Клиенты"),
                    On("frmCLIENTS", {{"geometry", "list-opened-again"}}), Step({{"closetab", "frmCLIENTS"}}),
                    On("frmREGIONS", {{"geometry", "list-crossed"}})},
         "list-crossed");

    EXPECT_EQ(Tabs("list-closed"), QStringList{"frmREGIONS"});
    EXPECT_EQ(Tabs("list-opened-again"), (QStringList{"frmREGIONS", "frmCLIENTS"}));
    EXPECT_EQ(Active("list-opened-again"), QStringLiteral("frmCLIENTS"));
    const QList<TShown> again = Geometry("list-opened-again");
    bool rows = false;
    for (const TShown &grid : OfKind(again, "grid"))
        rows = rows || (grid.Name == QLatin1String("grdMain") && !grid.Seen.isEmpty());
    EXPECT_TRUE(rows) << "the list opened again shows no rows";
    EXPECT_EQ(Tabs("list-crossed"), QStringList{"frmREGIONS"});
    for (const char *name : {"list-closed", "list-opened-again", "list-crossed"})
        Keep(name);
}

// A region renamed and its form closed: "Да" to the question saves the
// name and closes the form; the regions' list is in front again.
TEST_F(DemoClosingTest, YesToTheQuestionAboutChangesSavesAndClosesTheForm)
{
    const QString renamed = Text("Алматинская область (центр)");
    Walk("admin", "admin-1",
         QJsonArray{Text("Регионы"), Open("frmREGIONS", "REGION_ID=1"),
                    On("frmREGIONS1", {{"set", "edtREGION_NAME"}, {"text", renamed}}),
                    On("frmREGIONS1", {{"click", "btnClose"}}),
                    Step({{"answer", "Yes"}, {"picture", "region-question"}}),
                    On("frmREGIONS", {{"geometry", "region-saved-closed"}})},
         "region-saved-closed");

    const QList<QJsonObject> saves = JournalRequests(FServer->Journal(), "SetDirectoryItems");
    ASSERT_EQ(saves.size(), 1) << JournalOperations(FServer->Journal()).join(u' ').toStdString();
    EXPECT_EQ(JournalParameter(saves[0], "REGION_NAME").toString(), renamed);
    EXPECT_EQ(Tabs("region-saved-closed"), QStringList{"frmREGIONS"});
    EXPECT_EQ(Active("region-saved-closed"), QStringLiteral("frmREGIONS"));
    KeepFile(Picture("region-question"), QStringLiteral("region-question.png"));
    Keep("region-saved-closed");
}

// A contract found among the head office's, opened, and its search window
// closed by the cross on its tab before the contract's notes are changed
// and saved: the save reaches the server, the contract's form goes, and the
// program goes on (the contracts are searched again and shown).
TEST_F(DemoClosingTest, AContractSavedAfterItsSearchWindowClosedReachesTheServerAndTheProgramGoesOn)
{
    const QString notes = Text("Клиент просил перезвонить после обеда");
    Walk("admin", "admin-1",
         QJsonArray{Text("Поиск договоров"),
                    On("frmCONTRACTS", {{"set", "Enabled_BRANCH_ID_Simple"}, {"value", 1}}),
                    On("frmCONTRACTS", {{"set", "dleBRANCH_ID_Simple"}, {"value", 1}}),
                    On("frmCONTRACTS", {{"click", "btnSearch"}}), OpenContract(1),
                    Step({{"closetab", "frmCONTRACTS"}}),
                    On("frmCONTRACTS1", {{"geometry", "contract-without-its-list"}}),
                    On("frmCONTRACTS1", {{"set", "memNOTES"}, {"text", notes}}),
                    On("frmCONTRACTS1", {{"picture", "contract-notes-changed"}, {"click", "btnSave"}}),
                    Text("Поиск договоров"),
                    On("frmCONTRACTS", {{"set", "Enabled_BRANCH_ID_Simple"}, {"value", 1}}),
                    On("frmCONTRACTS", {{"set", "dleBRANCH_ID_Simple"}, {"value", 1}}),
                    On("frmCONTRACTS", {{"click", "btnSearch"}}),
                    On("frmCONTRACTS", {{"geometry", "contracts-after-the-save"}})},
         "contracts-after-the-save");

    EXPECT_EQ(Tabs("contract-without-its-list"), QStringList{"frmCONTRACTS1"});
    const QList<QJsonObject> saves = SavesOf(FServer->Journal(), 30);
    ASSERT_EQ(saves.size(), 1) << JournalOperations(FServer->Journal()).join(u' ').toStdString();
    EXPECT_EQ(JournalParameter(saves[0], "CONTRACT_ID").toString(), "1");
    EXPECT_EQ(JournalParameter(saves[0], "NOTES").toString(), notes);
    EXPECT_EQ(Tabs("contracts-after-the-save"), QStringList{"frmCONTRACTS"}) << "the saved contract's form goes";
    for (const char *name : {"contract-without-its-list", "contract-notes-changed", "contracts-after-the-save"})
        Keep(name);
}

// A contract found among the head office's and opened, its notes changed,
// then deleted from the search window while its form is open: the form
// comes to the front and asks about its changes. "Отмена" keeps the form
// and the contract; deleted again, "Нет" lets the notes go with the
// contract, which leaves the list, and its form closes. Nothing is saved.
TEST_F(DemoClosingTest, AContractDeletedWhileItsChangedFormIsOpenAsksAboutTheFormFirst)
{
    Walk("admin", "admin-1",
         QJsonArray{Text("Поиск договоров"),
                    On("frmCONTRACTS", {{"set", "Enabled_BRANCH_ID_Simple"}, {"value", 1}}),
                    On("frmCONTRACTS", {{"set", "dleBRANCH_ID_Simple"}, {"value", 1}}),
                    On("frmCONTRACTS", {{"click", "btnSearch"}}), OpenContract(1),
                    On("frmCONTRACTS1", {{"set", "memNOTES"}, {"text", Text("Перезвонить до удаления")}}),
                    Step({{"bar", "frmCONTRACTS"}}),
                    On("frmCONTRACTS", {{"row", "CONTRACT_ID=1"}, {"click", "btnDel"}}),
                    Step({{"answer", "Yes"}, {"picture", "delete-question"}}),
                    Step({{"answer", "Cancel"}, {"picture", "delete-asks-about-the-form"}}),
                    On("frmCONTRACTS1", {{"geometry", "delete-cancelled"}}), Step({{"bar", "frmCONTRACTS"}}),
                    On("frmCONTRACTS", {{"row", "CONTRACT_ID=1"}, {"click", "btnDel"}}),
                    Step({{"answer", "Yes"}}), Step({{"answer", "No"}}),
                    On("frmCONTRACTS", {{"geometry", "contract-deleted"}}),
                    On("frmCONTRACTS", {{"picture", "contracts-after-the-delete"}})},
         "contracts-after-the-delete");

    EXPECT_EQ(Tabs("delete-cancelled"), (QStringList{"frmCONTRACTS", "frmCONTRACTS1"}));
    EXPECT_EQ(Active("delete-cancelled"), QStringLiteral("frmCONTRACTS1"));
    const QList<QJsonObject> deletions = JournalRequests(FServer->Journal(), "DelTableRecord");
    ASSERT_EQ(deletions.size(), 1) << JournalOperations(FServer->Journal()).join(u' ').toStdString();
    EXPECT_EQ(JournalParameter(deletions[0], "CONTRACT_ID").toString(), "1");
    EXPECT_TRUE(JournalRequests(FServer->Journal(), "SetTableRecords").isEmpty());
    EXPECT_EQ(Tabs("contract-deleted"), QStringList{"frmCONTRACTS"});
    const QString left = Texts("contracts-after-the-delete");
    EXPECT_FALSE(left.contains(QStringLiteral("row\t1\t"))) << left.toStdString();
    KeepFile(Picture("delete-question"), QStringLiteral("delete-question.png"));
    KeepFile(Picture("delete-asks-about-the-form"), QStringLiteral("delete-asks-about-the-form.png"));
    for (const char *name : {"delete-cancelled", "contracts-after-the-delete"})
        Keep(name);
}

// A contract deleted while it and one of its payments are open and changed:
// the payment's form asks first. "Отмена" there stops the deletion, and the
// contract asks nothing: both forms stay, the typed amount with them. Deleted
// again, "Нет" to the payment and to the contract lets both go with the
// contract, and no form of its is left behind.
TEST_F(DemoClosingTest, CancelToASubFormsQuestionStopsTheDeletionOfItsRecord)
{
    const char *contract = "frmCONTRACTS1";
    const char *payment = "frmCONTRACT_PAYMENTS1";
    Walk("admin", "admin-1",
         QJsonArray{Text("Поиск договоров"),
                    On("frmCONTRACTS", {{"set", "Enabled_BRANCH_ID_Simple"}, {"value", 1}}),
                    On("frmCONTRACTS", {{"set", "dleBRANCH_ID_Simple"}, {"value", 1}}),
                    On("frmCONTRACTS", {{"click", "btnSearch"}}), OpenContract(1),
                    On(contract, {{"set", "memNOTES"}, {"text", Text("Перезвонить до удаления")}}),
                    On(contract, {{"tab", "tabPayments"}}),
                    On(contract, {{"row", "CONTRACT_PAYMENT_ID=1"}, {"click", "btnDynamicGRD1014EditButton"}}),
                    On(payment, {{"type", "curAMOUNT"}, {"text", "4321"}}),
                    Step({{"bar", "frmCONTRACTS"}}),
                    On("frmCONTRACTS", {{"row", "CONTRACT_ID=1"}, {"click", "btnDel"}}),
                    Step({{"answer", "Yes"}}),
                    Step({{"answer", "Cancel"}, {"picture", "delete-asks-about-the-payment"}}),
                    On(payment, {{"geometry", "payment-delete-cancelled"}}),
                    On(payment, {{"picture", "payment-kept"}}),
                    Step({{"bar", "frmCONTRACTS"}}),
                    On("frmCONTRACTS", {{"row", "CONTRACT_ID=1"}, {"click", "btnDel"}}),
                    Step({{"answer", "Yes"}}),
                    Step({{"answer", "No"}, {"picture", "payment-let-go"}}),
                    Step({{"answer", "No"}, {"picture", "contract-let-go"}}),
                    On("frmCONTRACTS", {{"geometry", "contract-and-payment-deleted"}})},
         "contract-and-payment-deleted");

    EXPECT_EQ(Tabs("payment-delete-cancelled"), (QStringList{"frmCONTRACTS", contract, payment}));
    EXPECT_EQ(Active("payment-delete-cancelled"), QString::fromLatin1(payment));
    // The payment's form keeps the amount as typed.
    static const QRegularExpression typed(QStringLiteral("curAMOUNT\\t4\\D?321"));
    EXPECT_TRUE(Texts("payment-kept").contains(typed)) << Texts("payment-kept").toStdString();
    for (const char *box : {"delete-asks-about-the-payment", "payment-let-go", "contract-let-go"})
        EXPECT_TRUE(Texts(box).contains(Text("Данные были изменены"))) << box << Texts(box).toStdString();
    // One deletion, the second; nothing saved; no form of the contract left.
    const QList<QJsonObject> deletions = JournalRequests(FServer->Journal(), "DelTableRecord");
    ASSERT_EQ(deletions.size(), 1) << JournalOperations(FServer->Journal()).join(u' ').toStdString();
    EXPECT_EQ(JournalParameter(deletions[0], "CONTRACT_ID").toString(), "1");
    EXPECT_TRUE(JournalRequests(FServer->Journal(), "SetTableRecords").isEmpty());
    EXPECT_EQ(Tabs("contract-and-payment-deleted"), QStringList{"frmCONTRACTS"});
    KeepFile(Picture("delete-asks-about-the-payment"), QStringLiteral("delete-asks-about-the-payment.png"));
    Keep("payment-kept");
}

// Enter in the client chooser of a contract takes the current row into the
// contract, as "Выбрать" does, and opens no record of its own.
TEST_F(DemoClosingTest, EnterInTheClientChooserChoosesTheRow)
{
    const QString chosen = Text("Ким Максим Серикович");
    Walk("admin", "admin-1",
         ContractsOf(
             "Петрова Анна Ивановна",
             {OpenContract(2), On("frmCONTRACTS2", {{"drop", "bdtCLIENT_ID"}}),
              On("frmCLIENTS", {{"set", "Enabled_NAME_Simple"}, {"value", 1}}),
              On("frmCLIENTS", {{"set", "edtNAME_Simple"}, {"text", chosen}}),
              On("frmCLIENTS", {{"click", "btnSearch"}}),
              On("frmCLIENTS", {{"row", Text("NAME=Ким Максим Серикович")}, {"picture", "chooser-found"}}),
              On("frmCLIENTS", {{"enter", "grdMain"}}),
              On("frmCONTRACTS2", {{"picture", "contract-client-chosen"}, {"geometry", "chooser-closed"}})}),
         "chooser-closed");

    bool shown = false;
    for (const QString &line : Lines("contract-client-chosen"))
        shown = shown || (line.startsWith(QLatin1String("bdtCLIENT_ID\t")) && line.contains(chosen));
    EXPECT_TRUE(shown) << Texts("contract-client-chosen").toStdString();
    // Only the search and the contract hold tabs: no client's record opened.
    EXPECT_EQ(Tabs("chooser-closed"), (QStringList{"frmCONTRACTS", "frmCONTRACTS2"}));
    for (const char *name : {"chooser-found", "contract-client-chosen"})
        Keep(name);
}

// Twelve forms open on a small screen: the bar shows both its arrows, and
// the active form's tab stands whole in sight with its close cross.
TEST_F(DemoClosingTest, TheBarOfTwelveFormsShowsTheActiveTabWithItsCross)
{
    QJsonArray steps;
    for (const char *item : {"Клиенты", "Поиск договоров", "Агенты", "Страховые случаи", "Регионы", "Филиалы",
                             "Виды рисков", "Валюты", "Виды платежей", "Пользователи", "Роли", "Таблицы"})
        steps << Text(item);
    steps << On("frmTABLES", {{"geometry", "bar-twelve"}});
    Walk("admin", "admin-1", steps, "bar-twelve");

    const QList<TShown> shown = Geometry("bar-twelve");
    EXPECT_EQ(OfKind(shown, "bartab").size(), 12) << Tabs("bar-twelve").join(u' ').toStdString();
    EXPECT_EQ(Active("bar-twelve"), QStringLiteral("frmTABLES"));
    const QList<TShown> active = OfKind(shown, "baractive");
    ASSERT_EQ(active.size(), 1);
    EXPECT_EQ(active[0].Seen, active[0].Place) << "the active tab is not whole in sight";
    const QList<TShown> crosses = OfKind(shown, "barcross");
    ASSERT_EQ(crosses.size(), 1) << "the active tab shows no cross";
    EXPECT_EQ(crosses[0].Seen, crosses[0].Place) << "the active tab's cross is hidden";
    for (const char *arrow : {"iScrollBackward", "iScrollForward"}) {
        bool found = false;
        for (const TShown &each : shown)
            found = found || (each.Name == QLatin1String(arrow) && !each.Seen.isEmpty());
        EXPECT_TRUE(found) << arrow << " is not shown";
    }
    Keep("bar-twelve");
}

// A report and a client's card where nothing opens the files they are
// written to: the person is told where each file is and may open its folder.
TEST_F(DemoClosingTest, AReportAndTheClientsCardThatNothingOpensNameTheirFiles)
{
    // The desktop's openers, as Qt looks for them.
    for (const char *opener : {"xdg-open", "gnome-open", "kfmclient", "firefox", "mozilla", "opera"})
        if (!QStandardPaths::findExecutable(QLatin1String(opener)).isEmpty())
            GTEST_SKIP() << "this computer opens files with " << opener;
    const QString form = Text("Запрос параметров отчета");
    Walk("admin", "admin-1",
         QJsonArray{
             Text("Клиенты"), On("frmCLIENTS", {{"row", "CLIENT_ID=1"}, {"click", "btnPrint"}}),
             Step({{"answer", "No"}, {"picture", "card-not-opened"}}), Text("Отчеты"),
             On("frmTemplatesList", {{"row", "QB_Template_ID=1"}, {"click", Text("Сформировать отчет")}}),
             Step({{"form", form}, {"set", Text("Заключены с")}, {"text", "01.01.2020"}}),
             Step({{"form", form}, {"set", Text("Заключены по")}, {"text", "31.12.2027"}}),
             Step({{"form", form}, {"set", Text("Формат")}, {"value", Text("Документ PDF")}}),
             Step({{"form", form}, {"click", Text("Сформировать")}}),
             Step({{"answer", "No"}, {"picture", "report-not-opened"}}),
             On("frmTemplatesList", {{"picture", "templates-after-report"}})},
         "templates-after-report");

    const QStringList cards = RunFiles(Text("Карточка клиента"), ".xlsx");
    const QStringList reports = RunFiles(Text("Договоры за период"), ".pdf");
    ASSERT_EQ(cards.size(), 1);
    ASSERT_EQ(reports.size(), 1);
    const std::pair<const char *, QString> told[] = {{"card-not-opened", cards[0]},
                                                     {"report-not-opened", reports[0]}};
    for (const auto &[box, file] : told) {
        SCOPED_TRACE(box);
        const QString text = Texts(box);
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath())))
            << text.toStdString();
        EXPECT_TRUE(text.contains(Text("Открыть папку с файлом?"))) << text.toStdString();
        KeepFile(Picture(box), QLatin1String(box) + QStringLiteral(".png"));
        KeepFile(QDir(FPictures).filePath(QLatin1String(box) + QStringLiteral(".txt")),
                 QLatin1String(box) + QStringLiteral(".txt"));
    }
}

// The contract's policy in the print preview, on a laptop's screen and on
// a small one: the preview stands whole on the screen.
class DemoPreviewScreens : public DemoClosingTest, public ::testing::WithParamInterface<QSize> {};

TEST_P(DemoPreviewScreens, ThePrintPreviewStandsWholeOnTheScreen)
{
    const QSize FScreen = GetParam();
    SetScreen(FScreen.width(), FScreen.height());
    const QString name = QStringLiteral("preview-%1x%2").arg(FScreen.width()).arg(FScreen.height());
    const QByteArray picture = name.toUtf8();
    Walk("admin", "admin-1",
         ContractsOf("Ким Максим Серикович",
                     {OpenContract(2794), On("frmCONTRACTS2794", {{"click", "btnPrint"}}),
                      Step({{"geometry", name}}), Step({{"preview", Text("Закрыть")}}),
                      On("frmCONTRACTS2794", {{"picture", "preview-closed"}})}),
         "preview-closed");

    const QList<TShown> shown = Geometry(picture.constData());
    const QList<TShown> screens = OfKind(shown, "screen");
    const QList<TShown> windows = OfKind(shown, "window");
    ASSERT_EQ(screens.size(), 1) << Texts((picture + ".geometry").constData()).toStdString();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(screens[0].Place.size(), FScreen);
    EXPECT_TRUE(screens[0].Place.contains(windows[0].Place))
        << windows[0].Place.x() << ',' << windows[0].Place.y() << ' ' << windows[0].Place.width() << 'x'
        << windows[0].Place.height();
    // The page takes the window's room, not a sliver of it.
    EXPECT_GE(windows[0].Place.height(), FScreen.height() / 2);
    Keep(picture.constData());
}

INSTANTIATE_TEST_SUITE_P(Screens, DemoPreviewScreens, ::testing::Values(QSize(1366, 768), QSize(800, 600)),
                         [](const auto &info) {
                             return std::to_string(info.param.width()) + "x"
                                    + std::to_string(info.param.height());
                         });

// Contracts opened by Enter or a double click and closed at once by Ctrl+F4, and one whose number was typed
// over and put back by Escape: nothing differs from what was read, so no question is asked (an unanswered box
// would stop the walk) and nothing is saved.
TEST_F(DemoClosingTest, AContractClosedAsItWasReadAsksNothing)
{
    QJsonArray steps;
    for (const int id : {2, 405, 460, 687, 1389}) {
        const QString form = QStringLiteral("frmCONTRACTS%1").arg(id);
        const QString row = QStringLiteral("CONTRACT_ID=%1").arg(id);
        const bool byMouse = id == 405 || id == 687;
        steps.append(On("frmCONTRACTS", {{"row", row}, {byMouse ? "dblclick" : "enter", "grdMain"}}));
        steps.append(Step({{"form", form}, {"key", "Ctrl+F4"}}));
        steps.append(On("frmCONTRACTS", {{"geometry", QStringLiteral("closed-%1").arg(id)}}));
    }
    steps.append(On("frmCONTRACTS", {{"row", "CONTRACT_ID=405"}, {"enter", "grdMain"}}));
    steps.append(On("frmCONTRACTS405", {{"keys", "edtNUMBER"}, {"text", "9"}}));
    steps.append(On("frmCONTRACTS405", {{"key", "Escape"}}));
    steps.append(On("frmCONTRACTS405", {{"picture", "number-put-back"}, {"key", "Ctrl+F4"}}));
    steps.append(On("frmCONTRACTS", {{"geometry", "closed-after-escape"}}));
    Walk("admin", "admin-1", ContractsOf("Петрова Анна Ивановна", {}) + steps, "closed-after-escape");

    for (const int id : {2, 405, 460, 687, 1389}) {
        const QByteArray name = QStringLiteral("closed-%1").arg(id).toLatin1();
        EXPECT_FALSE(Tabs(name.constData()).contains(QStringLiteral("frmCONTRACTS%1").arg(id)))
            << Tabs(name.constData()).join(u' ').toStdString();
    }
    EXPECT_EQ(Line("number-put-back", "edtNUMBER"), Text("АС-000405"))
        << Texts("number-put-back").toStdString();
    EXPECT_FALSE(Tabs("closed-after-escape").contains(QStringLiteral("frmCONTRACTS405")));
    EXPECT_FALSE(Log().contains(QStringLiteral("Данные были изменены")));
    EXPECT_TRUE(SavesOf(FServer->Journal(), 30).isEmpty())
        << JournalOperations(FServer->Journal()).join(u' ').toStdString();
}

} // namespace
} // namespace vorn::test
