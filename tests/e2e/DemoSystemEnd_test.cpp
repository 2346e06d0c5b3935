// The program ended by the system (SIGTERM, as a logout or a shutdown sends
// it) while a contract's form holds typed changes: nothing asks and the
// program ends at once, the typed values are in the contract's duplicate and
// its long note in the file beside it, the log names both, and the next
// start tells the person where they are.
#include "DemoProgram.h"

#include <QElapsedTimer>
#include <QRegularExpression>

namespace vorn::test {
namespace {

class DemoSystemEndTest : public DemoWorldTest {
protected:
    QString Home(const char *path) const
    {
        return FHome.filePath(QStringLiteral("home/") + QLatin1String(path));
    }
    static QString Read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

TEST_F(DemoSystemEndTest, ASignalKeepsTheTypedWorkAndTheNextStartSaysWhere)
{
    const QString premium = QStringLiteral("123456");
    const QString note = Text("Клиент просит перезвонить\nпосле 15:00, по рабочему номеру");
    const char *contract = "frmCONTRACTS1";
    FKeepWorkNote = true;
    // PlayUntil ends the program with SIGTERM once the changes are pictured.
    Walk("operator", "operator-1",
         ContractsOf("Ахметов Арман Серикович",
                     {OpenContract(1), On(contract, {{"set", "curPREMIUM"}, {"text", premium}}),
                      On(contract, {{"set", "memNOTES"}, {"text", note}}),
                      On(contract, {{"picture", "contract-typed"}})}),
         "contract-typed");
    ASSERT_TRUE(JournalRequests(FServer->Journal(), "SetTableRecords").isEmpty()) << "nothing was saved";
    EXPECT_FALSE(Log().contains("The script answers")) << "nothing asked";

    const QString duplicate = Home("Dup/t30k1.txt");
    const QString memos = Home("Dup/t30k1.memo.txt");
    const QString kept = Read(duplicate);
    ASSERT_FALSE(kept.isEmpty()) << "no duplicate; log:\n" << Log().toStdString();
    EXPECT_TRUE(kept.startsWith(QStringLiteral(":TABLE=CONTRACTS\n"))) << kept.toStdString();
    EXPECT_TRUE(kept.contains(premium)) << kept.toStdString();
    const QString longTexts = Read(memos);
    EXPECT_TRUE(longTexts.contains(note + u'\n')) << longTexts.toStdString();
    // The log says why the program ended and names both files.
    const QString log = Log();
    const QRegularExpression ended(QStringLiteral("SIGTERM.*") + QRegularExpression::escape(duplicate) + ", "
                                   + QRegularExpression::escape(memos));
    EXPECT_TRUE(ended.match(log).hasMatch()) << log.toStdString();
    Keep("contract-typed");

    // The next start says where the work is, once.
    Walk("operator", "operator-1", {Step({{"answer", "OK"}, {"picture", "kept-work-note"}})},
         "kept-work-note");
    const QString box = Texts("kept-work-note");
    EXPECT_TRUE(box.contains(duplicate)) << box.toStdString();
    EXPECT_TRUE(box.contains(memos)) << box.toStdString();
    EXPECT_TRUE(box.contains(Text("Программа была завершена системой"))) << box.toStdString();
    KeepBox("kept-work-note");
    EXPECT_FALSE(QFile::exists(Home("unsaved-work.txt")));
}

// "Dup" on a disk with no room left (a full file system mounted over it, in
// a mount namespace of the program's own): the signal writes no duplicate
// and the program still ends at once; the log, at the program's default
// settings, names the duplicate that could not be written and why, and the
// next start tells the person so.
TEST_F(DemoSystemEndTest, ADuplicateAFullDiskRefusesIsLoggedAndToldAtTheNextStart)
{
    if (QProcess::execute(QStringLiteral("unshare"), {"-rm", "true"}) != 0)
        GTEST_SKIP() << "this machine gives no user namespaces for a mount of the test's own";
    ASSERT_TRUE(QDir().mkpath(Home("Dup")));
    FKeepWorkNote = true;
    const QString fullDup = QStringLiteral("mount -t tmpfs -o size=16k tmpfs \"$VORN_HOME/Dup\" && "
                                           "(cat /dev/zero > \"$VORN_HOME/Dup/filler\") 2>/dev/null; "
                                           "exec \"$@\"");
    FWrapper = QStringList{"unshare", "-rm", "sh", "-c", fullDup, "sh"};
    Walk("operator", "operator-1",
         ContractsOf("Ахметов Арман Серикович",
                     {OpenContract(1), On("frmCONTRACTS1", {{"set", "curPREMIUM"}, {"text", "234567"}}),
                      On("frmCONTRACTS1", {{"picture", "contract-typed-disk-full"}})}),
         "contract-typed-disk-full");
    FWrapper.clear();
    // The contract's long texts go first, when it has any.
    const QString duplicate = Home("Dup/t30k1.");
    const QString log = Log();
    const QRegularExpression told(
        QRegularExpression::escape(
            Text("Программа завершается по требованию системы (SIGTERM): несохраненные "
                 "данные не удалось записать: Запись таблицы «Договоры»: «")
            + duplicate)
        + QStringLiteral("(memo\\.)?txt") + QRegularExpression::escape(Text("»: нет места на диске")));
    EXPECT_TRUE(told.match(log).hasMatch()) << log.toStdString();
    EXPECT_FALSE(log.contains(Text("записаны в файлы"))) << log.toStdString();

    Walk("operator", "operator-1", {Step({{"answer", "OK"}, {"picture", "unkept-work-note"}})},
         "unkept-work-note");
    const QString box = Texts("unkept-work-note");
    EXPECT_TRUE(box.contains(Text("Программа была завершена системой."))) << box.toStdString();
    EXPECT_TRUE(box.contains(Text("записать не удалось"))) << box.toStdString();
    EXPECT_TRUE(box.contains(duplicate)) << box.toStdString();
    EXPECT_TRUE(box.contains(Text("нет места на диске"))) << box.toStdString();
    KeepBox("unkept-work-note");
    EXPECT_FALSE(QFile::exists(Home("unsaved-work.txt")));
}

// A new contract opened and left untouched beside a changed one: the signal
// keeps the changed contract's work only; the new one, whose date and empty
// link the program filled in, leaves no duplicate.
TEST_F(DemoSystemEndTest, ASignalKeepsNoDuplicateOfAnUntouchedNewForm)
{
    const QString premium = QStringLiteral("654321");
    Walk("operator", "operator-1",
         ContractsOf("Ахметов Арман Серикович",
                     {OpenContract(1), On("frmCONTRACTS1", {{"set", "curPREMIUM"}, {"text", premium}}),
                      Text("Новый договор"), On("frmCONTRACTS0", {{"picture", "new-contract-untouched"}})}),
         "new-contract-untouched");
    ASSERT_TRUE(Read(Home("Dup/t30k1.txt")).contains(premium)) << "log:\n" << Log().toStdString();
    QStringList others;
    for (const QString &file : QDir(Home("Dup")).entryList(QDir::Files))
        if (!file.startsWith(QLatin1String("t30k1.")))
            others << file;
    EXPECT_TRUE(others.isEmpty()) << others.join(u' ').toStdString();
    Keep("new-contract-untouched");
}

// A signal while the program waits on a server that holds its reply (as a
// server stopped by the system would): the work is kept and the program ends
// within seconds, not when the reply comes. A save that waits says so,
// naming the server.
TEST_F(DemoSystemEndTest, ASignalWhileARequestWaitsOnTheServerEndsTheProgramWithinSeconds)
{
    const QString premium = QStringLiteral("765432");
    const QString form = Text("Запрос параметров отчета");
    const struct {
        const char *Name;
        const char *Module;
        const char *Operation;
        QJsonArray Steps;
        QString Told; // what the log says the program waits for, if anything
        QString Kept; // a duplicate and what it holds
    } cases[] = {
        {"a save", "DynoformsIce", "SetTableRecords",
         ContractsOf("Ахметов Арман Серикович",
                     {OpenContract(1), On("frmCONTRACTS1", {{"set", "curPREMIUM"}, {"text", premium}}),
                      On("frmCONTRACTS1", {{"click", "btnSave"}})}),
         Text("Запись сохраняется: программа ждёт ответа сервера «Demo»…"), QStringLiteral("Dup/t30k1.txt")},
        {"a report",
         "QubrixIce",
         "GenerateReport",
         QJsonArray{
             Text("Отчеты"),
             On("frmTemplatesList", {{"row", "QB_Template_ID=1"}, {"click", Text("Сформировать отчет")}}),
             Step({{"form", form}, {"set", Text("Заключены с")}, {"text", "01.01.2020"}}),
             Step({{"form", form}, {"set", Text("Заключены по")}, {"text", "31.12.2027"}}),
             Step({{"form", form}, {"set", Text("Формат")}, {"value", Text("Документ PDF")}}),
             Step({{"form", form}, {"click", Text("Сформировать")}})},
         {},
         {}},
    };
    const Ice::CommunicatorHolder communicator(MakeClientCommunicator());
    const auto control = FServer->Control(communicator.communicator());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        control->clearFaults();
        // Held far beyond the bound below; the server lets it go when it stops.
        control->setFault(c.Module, c.Operation, "none", "", "", 0, "", 0, 600000, -1);
        QElapsedTimer sinceWaiting;
        PlayUntil(
            "admin", "admin-1", c.Steps,
            [&] {
                const bool waiting = !JournalRequests(FServer->Journal(), c.Operation).isEmpty()
                                     && (c.Told.isEmpty() || Log().contains(c.Told));
                if (waiting && !sinceWaiting.isValid())
                    sinceWaiting.start();
                return waiting;
            },
            c.Operation);
        // PlayUntil ended the program by SIGTERM once it waited.
        if (!sinceWaiting.isValid()) {
            ADD_FAILURE() << "the program did not come to wait";
            continue;
        }
        EXPECT_LT(sinceWaiting.elapsed(), 20000) << "the end waited for the server";
        EXPECT_TRUE(Log().contains(Text("Программа завершается по требованию системы (SIGTERM)")))
            << Log().toStdString();
        if (!c.Kept.isEmpty()) {
            EXPECT_TRUE(Read(Home(c.Kept.toUtf8().constData())).contains(premium)) << Log().toStdString();
        }
    }
    control->clearFaults();
}

// The lines of one block of a duplicate: from its heading (":CHILDTABLE=" +
// table) up to the next heading.
QStringList DuplicateBlock(const QString &duplicate, const QString &heading)
{
    QStringList block;
    bool in = false;
    for (const QString &line : duplicate.split(u'\n')) {
        if (line.startsWith(u':'))
            in = line.startsWith(heading);
        else if (in)
            block << line;
    }
    return block;
}

// A contract's payment opened from its grid and its amount typed over, the
// editor left or not: the signal keeps the typed amount in the contract's
// duplicate, in the payment's row, where the payment's save would have put
// it; the payment's stored amount is in no row of it.
TEST_F(DemoSystemEndTest, ASignalKeepsWhatIsTypedIntoASubForm)
{
    const char *contract = "frmCONTRACTS2";
    const char *payment = "frmCONTRACT_PAYMENTS3";
    for (const bool leave : {false, true}) {
        SCOPED_TRACE(leave ? "the amount left by Tab" : "the amount still edited");
        QDir(Home("Dup")).removeRecursively();
        QJsonArray steps = ContractsOf(
            "Петрова Анна Ивановна",
            {OpenContract(2), On(contract, {{"tab", "tabPayments"}}),
             On(contract, {{"row", "CONTRACT_PAYMENT_ID=3"}, {"click", "btnDynamicGRD1014EditButton"}}),
             On(payment, {{"type", "curAMOUNT"}, {"text", "4321"}})});
        if (leave)
            steps.append(On(payment, {{"leave", "curAMOUNT"}}));
        const char *picture = leave ? "payment-typed-and-left" : "payment-typed";
        steps.append(On(payment, {{"picture", picture}}));
        Walk("admin", "admin-1", steps, picture);
        ASSERT_TRUE(JournalRequests(FServer->Journal(), "SetTableRecords").isEmpty()) << "nothing was saved";

        const QString kept = Read(Home("Dup/t30k2.txt"));
        ASSERT_FALSE(kept.isEmpty()) << "no duplicate; log:\n" << Log().toStdString();
        const QStringList rows = DuplicateBlock(kept, QStringLiteral(":CHILDTABLE=CONTRACT_PAYMENTS;"));
        const QStringList typed = rows.filter(QStringLiteral("4321"));
        ASSERT_EQ(typed.size(), 1) << kept.toStdString();
        EXPECT_TRUE(typed[0].startsWith(QStringLiteral("3\t"))) << "the payment's own row";
        EXPECT_TRUE(rows.filter(QStringLiteral("59060")).isEmpty()) << kept.toStdString();
        // The other payment stays as it is.
        EXPECT_EQ(rows.filter(QStringLiteral("118120")).size(), 1) << kept.toStdString();
    }
    Keep("payment-typed");
    Keep("payment-typed-and-left");
}

// A payment opened from the contract's grid and closed unchanged leaves the
// contract unchanged: the signal keeps no duplicate, and the contract then
// closes without a question.
TEST_F(DemoSystemEndTest, ASubFormOpenedAndClosedUnchangedLeavesItsParentUnchanged)
{
    const char *contract = "frmCONTRACTS2";
    const auto lookAtPayment = [&](std::initializer_list<QJsonValue> then) {
        QJsonArray steps = ContractsOf(
            "Петрова Анна Ивановна",
            {OpenContract(2), On(contract, {{"tab", "tabPayments"}}),
             On(contract, {{"row", "CONTRACT_PAYMENT_ID=3"}, {"click", "btnDynamicGRD1014EditButton"}}),
             On("frmCONTRACT_PAYMENTS3", {{"click", "btnClose"}})});
        for (const QJsonValue &step : then)
            steps.append(step);
        return steps;
    };
    Walk("admin", "admin-1", lookAtPayment({On(contract, {{"picture", "payment-looked-at"}})}),
         "payment-looked-at");
    EXPECT_TRUE(QDir(Home("Dup")).entryList(QDir::Files).isEmpty())
        << QDir(Home("Dup")).entryList(QDir::Files).join(u' ').toStdString();
    EXPECT_TRUE(Log().contains(Text("несохраненных данных нет"))) << Log().toStdString();

    Walk("admin", "admin-1",
         lookAtPayment(
             {On(contract, {{"click", "btnClose"}}), On("frmCONTRACTS", {{"picture", "contract-closed"}})}),
         "contract-closed");
    EXPECT_FALSE(Log().contains(Text("The script answers"))) << "nothing asked";
    EXPECT_TRUE(JournalRequests(FServer->Journal(), "SetTableRecords").isEmpty());
    Keep("payment-looked-at");
}

} // namespace
} // namespace vorn::test
