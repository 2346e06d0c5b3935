// The program ended by the system (SIGTERM, as a logout or a shutdown sends
// it) while a contract's form holds typed changes: nothing asks and the
// program ends at once, the typed values are in the contract's duplicate and
// its long note in the file beside it, the log names both, and the next
// start tells the person where they are.
#include "DemoProgram.h"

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
