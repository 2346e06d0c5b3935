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

} // namespace
} // namespace vorn::test
