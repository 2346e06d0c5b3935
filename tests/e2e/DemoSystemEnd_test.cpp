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

} // namespace
} // namespace vorn::test
