// The demo office's server lets in only whom a server holding the users',
// addresses' and sessions' rows lets in: the administrator makes the
// operator inactive, takes her address away or deletes her, and the
// operator's next start is refused with the reason in words; she ends the
// operator's running session from the sessions' list, and the operator's
// next save tells her, asks her to log on again and goes through in her new
// session, or, when she does not log on, leaves her typed work in its
// duplicate. A logon name with blanks around it is the name without them.
#include "Journal.h"
#include "SecondProgram.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

constexpr double ContractsTable = 30;
constexpr double UsersTable = 136;
const char *const Contract = "frmCONTRACTS1";

class DemoSessionRefusalsTest : public DemoTwoProgramsTest {
protected:
    // The user's start, which the server refuses: the program ends by
    // itself, never showing its main window. What its boxes said.
    QString RefusedStart(const char *user, const char *password)
    {
        StartSecond(user, password, {});
        EXPECT_TRUE(FSecond.waitForFinished(StartTimeout)) << "the refused program did not end";
        EXPECT_NE(FSecond.exitCode(), 0);
        EXPECT_FALSE(QFile::exists(SecondPicture("main"))) << "the main window showed";
        return SecondTexts("start-box-1");
    }

    // The administrator ends the operator's session from the sessions' list.
    void EndOperatorsSession()
    {
        Walk("admin", "admin-1",
             QJsonArray{Text("Пользовательские сессии"),
                        Step({{"form", "frmUserSessions"},
                              {"row", "Distinguished_Name=operator"},
                              {"click", "btnDisconnnectUser"}}),
                        Step({{"form", "frmUserSessions"}, {"picture", "sessions-after-disconnect"}})},
             "sessions-after-disconnect");
        ASSERT_EQ(JournalRequests(FServer->Journal(), "DisconnectUser").size(), 1);
    }

    // The operator's steps up to a contract with a premium typed, waiting
    // then for the file go before she saves it.
    QJsonArray TypeThenSave(const QString &go, const QJsonArray &after)
    {
        QJsonArray steps =
            ContractsOf("Ахметов Арман Серикович",
                        {OpenContract(1), On(Contract, {{"set", "curPREMIUM"}, {"text", "123456"}}),
                         On(Contract, {{"leave", "curPREMIUM"}}), On(Contract, {{"picture", "typed"}}),
                         Step({{"await", go}}), On(Contract, {{"click", "btnSave"}}),
                         Step({{"answer", "OK"}, {"picture", "session-ended"}})});
        for (const QJsonValue &step : after)
            steps.append(step);
        return steps;
    }

    // The operator types into a contract; the administrator's steps end
    // her session and refuse her next logon. Her save then asks her to log
    // on again, the logon is refused with the reason said, and the program
    // ends after the one box that names where her work was kept, its
    // duplicate written once.
    void RefusedNewLogonKeepsTheWork(const QJsonArray &refuse, const char *said, const char *name)
    {
        const QString go = FHome.filePath("session-ended");
        StartSecond("operator", "operator-1",
                    TypeThenSave(go, {On("frmLogon", {{"set", "edtPassword"}, {"text", "operator-1"}}),
                                      On("frmLogon", {{"click", "btnOk"}}),
                                      Step({{"answer", "OK"}, {"picture", "logon-refused"}}),
                                      Step({{"answer", "OK"}, {"picture", "work-kept"}})}));
        ASSERT_TRUE(WaitForSecond([&] { return QFile::exists(SecondPicture("typed")); }))
            << "the operator did not type; " << SecondStopped().toStdString() << SecondLog().toStdString();
        Walk("admin", "admin-1", refuse, "refused-by-admin");
        QFile(go).open(QIODevice::WriteOnly);

        ASSERT_TRUE(FSecond.waitForFinished(StartTimeout)) << SecondLog().toStdString();
        EXPECT_TRUE(SecondStopped().isEmpty()) << SecondStopped().toStdString();
        const QString log = SecondLog();
        EXPECT_TRUE(SecondTexts("logon-refused").contains(Text(said)))
            << SecondTexts("logon-refused").toStdString();
        const QString box = SecondTexts("work-kept");
        EXPECT_TRUE(box.contains(Text("Несохраненные данные записаны в папку"))) << box.toStdString();
        QFile duplicate(FSecondHome + QStringLiteral("/Dup/t30k1.txt"));
        ASSERT_TRUE(duplicate.open(QIODevice::ReadOnly)) << log.toStdString();
        EXPECT_TRUE(QString::fromUtf8(duplicate.readAll()).contains(QStringLiteral("123456")));
        // No second duplicate beside it ("t30k1-2.txt").
        const QStringList written = QDir(FSecondHome + QStringLiteral("/Dup")).entryList(QDir::Files);
        EXPECT_TRUE(written.filter(QStringLiteral("t30k1-")).isEmpty()) << written.join(u' ').toStdString();
        // Told once, written once.
        EXPECT_EQ(log.count(Text("записана в ")), 1) << log.toStdString();
        EXPECT_EQ(log.count(Text("Соединение\tВход в систему не выполнен")), 1) << log.toStdString();
        EXPECT_EQ(log.count(Text("The script answers OK to Вход в систему не выполнен")), 1)
            << log.toStdString();
        KeepSecond("work-kept",
                   (QStringLiteral("refused-logon-work-kept-") + QLatin1String(name)).toUtf8().constData());
    }
};

// The operator's card saved with "Активен" off: her next start is refused,
// and a box says why, in words.
TEST_F(DemoSessionRefusalsTest, AnInactiveUserIsRefusedWithTheReason)
{
    Walk("admin", "admin-1",
         QJsonArray{Text("Пользователи"), Open("frmUSERS", "USER_ID=2"),
                    Step({{"form", "frmUser"}, {"set", "chkACTIVE_BOOL"}, {"value", 0}}),
                    Step({{"form", "frmUser"}, {"click", "btnMySave"}}),
                    Step({{"form", "frmUSERS"}, {"picture", "users-after-deactivation"}})},
         "users-after-deactivation");
    const QList<QJsonObject> saves = SavesOf(FServer->Journal(), UsersTable);
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(JournalNumber(saves[0], "Active_Bool"), 0);

    const QString box = RefusedStart("operator", "operator-1");
    EXPECT_TRUE(box.contains(Text("учетная запись пользователя не активна"))) << box.toStdString();
    EXPECT_TRUE(box.contains(Text("«operator» не активна"))) << box.toStdString();
    KeepSecond("start-box-1", "inactive-user-refused");
    // The administrator still logs on.
    Walk("admin", "admin-1",
         QJsonArray{Text("Пользователи"), On("frmUSERS", {{"picture", "admin-still-in"}})}, "admin-still-in");
}

// The operator's address of this computer taken from her card: she may log
// on only from her two desks, and is refused here.
TEST_F(DemoSessionRefusalsTest, AUserIsRefusedFromAnAddressHerCardDoesNotAllow)
{
    Walk("admin", "admin-1",
         QJsonArray{Text("Пользователи"), Open("frmUSERS", "USER_ID=2"),
                    Step({{"form", "frmUser"}, {"row", "USER_LEGAL_ADDRESS=127.0.0.1"}}),
                    Step({{"form", "frmUser"}, {"hover", "grdUsersLegalAddresss"}}),
                    Step({{"form", "frmUser"}, {"click", "btnDelLegalAddress"}}), Step({{"answer", "Yes"}}),
                    Step({{"form", "frmUser"}, {"picture", "addresses-left"}, {"click", "btnMySave"}}),
                    Step({{"form", "frmUSERS"}, {"picture", "users-after-address"}})},
         "users-after-address");
    const QString left = Texts("addresses-left");
    EXPECT_TRUE(left.contains(QLatin1String("10.1.2.17"))) << left.toStdString();

    const QString box = RefusedStart("operator", "operator-1");
    EXPECT_TRUE(box.contains(Text("Вход в систему с этого адреса не разрешен"))) << box.toStdString();
    EXPECT_TRUE(box.contains(Text("«operator» вход с адреса 127.0.0.1 не разрешен"))) << box.toStdString();
    KeepSecond("start-box-1", "address-refused");
}

// The operator deleted from the users' list: her roles go with her (no row
// of "Роли пользователей" is left without a login), and her next start is
// refused as a user the server no longer has.
TEST_F(DemoSessionRefusalsTest, ADeletedUserIsRefusedAndHerRolesGoWithHer)
{
    Walk("admin", "admin-1",
         QJsonArray{Text("Пользователи"), On("frmUSERS", {{"row", "USER_ID=2"}, {"click", "btnDel"}}),
                    Step({{"answer", "Yes"}}), On("frmUSERS", {{"picture", "users-after-delete"}}),
                    Text("Роли пользователей"), On("frmUSERS_ROLES", {{"picture", "roles-after-delete"}})},
         "roles-after-delete");
    const QList<QJsonObject> deletions = JournalRequests(FServer->Journal(), "DelTableRecord");
    ASSERT_EQ(deletions.size(), 1);
    EXPECT_EQ(JournalNumber(deletions[0], "Del_In_Table_Id"), UsersTable);
    const QStringList roles = Lines("roles-after-delete");
    EXPECT_EQ(Rows(roles), 1) << Texts("roles-after-delete").toStdString();
    EXPECT_TRUE(Texts("roles-after-delete").contains(QStringLiteral("\tadmin\t")))
        << Texts("roles-after-delete").toStdString();
    EXPECT_FALSE(Texts("roles-after-delete").contains(Text("Операционист филиала")))
        << Texts("roles-after-delete").toStdString();
    Keep("roles-after-delete");

    const QString box = RefusedStart("operator", "operator-1");
    EXPECT_TRUE(box.contains(Text("«operator» удален"))) << box.toStdString();
    KeepSecond("start-box-1", "deleted-user-refused");
}

// The administrator ends the operator's session while a contract's form
// holds her typed premium. Her save then tells her that the session is over
// and asks her to log on again; once she has, the save goes through in her
// new session with what she typed.
TEST_F(DemoSessionRefusalsTest, AnEndedSessionsSaveGoesThroughAfterANewLogon)
{
    const QString go = FHome.filePath("session-ended");
    StartSecond("operator", "operator-1",
                TypeThenSave(go, {On("frmLogon", {{"set", "edtPassword"}, {"text", "operator-1"}}),
                                  On("frmLogon", {{"click", "btnOk"}}),
                                  On("frmCONTRACTS", {{"picture", "after-new-logon"}})}));
    ASSERT_TRUE(WaitForSecond([&] { return QFile::exists(SecondPicture("typed")); }))
        << "the operator did not type; " << SecondStopped().toStdString() << SecondLog().toStdString();

    EndOperatorsSession();
    QFile(go).open(QIODevice::WriteOnly);

    const auto saved = [&] {
        const QList<QJsonObject> saves = SavesOf(FServer->Journal(), ContractsTable);
        return QFile::exists(SecondPicture("after-new-logon")) && !saves.isEmpty()
               && JournalNumber(saves.last(), "PREMIUM") == 123456;
    };
    ASSERT_TRUE(WaitForSecond(saved)) << SecondStopped().toStdString() << "\nlog:\n"
                                      << SecondLog().toStdString();
    EXPECT_TRUE(SecondStopped().isEmpty()) << SecondStopped().toStdString();

    // She was told why, in words.
    const QString told = SecondTexts("session-ended");
    EXPECT_TRUE(told.contains(Text("Сеанс работы завершен"))) << told.toStdString();
    // The save that went through is in a session opened after the end.
    const QList<QJsonObject> journal = FServer->Journal();
    const QList<QJsonObject> ended = JournalRequests(journal, "DisconnectUser");
    ASSERT_EQ(ended.size(), 1);
    const QList<QJsonObject> saves = SavesOf(journal, ContractsTable);
    const QList<QJsonObject> logons = JournalRequests(journal, "ConnectContinue");
    ASSERT_GE(logons.size(), 3) << "the operator, the administrator and the operator again";
    EXPECT_EQ(saves.last()["session"].toString(), logons.last()["session"].toString());
    EXPECT_TRUE(journal.indexOf(ended[0]) < journal.indexOf(logons.last()));
    KeepSecond("session-ended", "session-ended");
}

// The same end, but she does not log on again: the program ends, her typed
// premium is in the contract's duplicate, and the box said where.
TEST_F(DemoSessionRefusalsTest, AnEndedSessionKeepsTheTypedWorkWhenNoNewLogonFollows)
{
    const QString go = FHome.filePath("session-ended");
    StartSecond("operator", "operator-1",
                TypeThenSave(go, {On("frmLogon", {{"click", "btnCancel"}}),
                                  Step({{"answer", "OK"}, {"picture", "work-kept"}})}));
    ASSERT_TRUE(WaitForSecond([&] { return QFile::exists(SecondPicture("typed")); }))
        << "the operator did not type; " << SecondStopped().toStdString() << SecondLog().toStdString();

    EndOperatorsSession();
    QFile(go).open(QIODevice::WriteOnly);

    ASSERT_TRUE(FSecond.waitForFinished(StartTimeout)) << SecondLog().toStdString();
    EXPECT_TRUE(SecondStopped().isEmpty()) << SecondStopped().toStdString();
    const QString box = SecondTexts("work-kept");
    EXPECT_TRUE(box.contains(Text("Несохраненные данные записаны в папку"))) << box.toStdString();
    QFile duplicate(FSecondHome + QStringLiteral("/Dup/t30k1.txt"));
    ASSERT_TRUE(duplicate.open(QIODevice::ReadOnly)) << SecondLog().toStdString();
    EXPECT_TRUE(QString::fromUtf8(duplicate.readAll()).contains(QStringLiteral("123456")));
    // Her save was sent only in the ended session, which the server refused:
    // no logon of hers followed the administrator's.
    const QList<QJsonObject> journal = FServer->Journal();
    const QList<QJsonObject> logons = JournalRequests(journal, "ConnectContinue");
    ASSERT_EQ(logons.size(), 2) << "the operator's, then the administrator's";
    for (const QJsonObject &save : SavesOf(journal, ContractsTable))
        EXPECT_EQ(save["session"].toString(), logons.first()["session"].toString())
            << JournalOperations(journal).join(u' ').toStdString() << "\nlog:\n"
            << SecondLog().toStdString();
    KeepSecond("work-kept", "ended-session-work-kept");
}

// The administrator makes the operator inactive, or takes her address
// away, while a contract's form holds her typed premium: that ends her
// session, her save tells her so, and the new logon she then tries is
// refused with the reason. The program ends, and before it does she reads,
// once, the box that names where her work was kept; the duplicate is
// written once, over no other.
TEST_F(DemoSessionRefusalsTest, AnInactiveUsersRefusedNewLogonSaysOnceWhereHerWorkIs)
{
    RefusedNewLogonKeepsTheWork(
        QJsonArray{Text("Пользователи"), Open("frmUSERS", "USER_ID=2"),
                   Step({{"form", "frmUser"}, {"set", "chkACTIVE_BOOL"}, {"value", 0}}),
                   Step({{"form", "frmUser"}, {"click", "btnMySave"}}),
                   Step({{"form", "frmUSERS"}, {"picture", "refused-by-admin"}})},
        "не активна", "inactive");
}

TEST_F(DemoSessionRefusalsTest, ARefusedAddressesNewLogonSaysOnceWhereHerWorkIs)
{
    RefusedNewLogonKeepsTheWork(
        QJsonArray{Text("Пользователи"), Open("frmUSERS", "USER_ID=2"),
                   Step({{"form", "frmUser"}, {"row", "USER_LEGAL_ADDRESS=127.0.0.1"}}),
                   Step({{"form", "frmUser"}, {"hover", "grdUsersLegalAddresss"}}),
                   Step({{"form", "frmUser"}, {"click", "btnDelLegalAddress"}}), Step({{"answer", "Yes"}}),
                   Step({{"form", "frmUser"}, {"click", "btnMySave"}}),
                   Step({{"form", "frmUSERS"}, {"picture", "refused-by-admin"}})},
        "не разрешен", "address");
}

// A new user's card whose logon name is the operator's with blanks around
// it is refused as the operator's name is: the server compares the name
// without its blanks, finds it taken, and no second "operator" is made.
TEST_F(DemoSessionRefusalsTest, ALogonNameWithBlanksAroundItIsRefusedAsTaken)
{
    Walk("admin", "admin-1",
         QJsonArray{Text("Пользователи"), Step({{"form", "frmUSERS"}, {"click", "btnNew"}}),
                    Step({{"form", "frmUser"}, {"set", "edtUSER_NAME"}, {"text", Text("Дубль Оператора")}}),
                    Step({{"form", "frmUser"}, {"set", "edtDISTINGUISHED_NAME"}, {"text", " operator "}}),
                    Step({{"form", "frmUser"}, {"set", "edtPASSWORD"}, {"text", "Dubl-1"}}),
                    Step({{"form", "frmUser"}, {"set", "edtConfirmPassword"}, {"text", "Dubl-1"}}),
                    Step({{"form", "frmUser"}, {"set", "dleSECRECY_STAMP_ID"}, {"value", 1}}),
                    Step({{"form", "frmUser"}, {"click", "btnMySave"}}),
                    Step({{"answer", "OK"}, {"picture", "blanks-refused"}}),
                    Step({{"form", "frmUser"}, {"picture", "blanks-kept"}})},
         "blanks-kept");
    const QString refused = Texts("blanks-refused");
    EXPECT_TRUE(refused.contains(Text("«operator»"))) << refused.toStdString();
    // The card keeps what was typed.
    EXPECT_TRUE(Texts("blanks-kept").contains(QStringLiteral("edtDISTINGUISHED_NAME\t operator \n")))
        << Texts("blanks-kept").toStdString();
    const QList<QJsonObject> journal = FServer->Journal();
    const QList<QJsonObject> saves = SavesOf(journal, UsersTable);
    ASSERT_EQ(saves.size(), 1);
    // Sent as typed; the server compares it as a person reads it.
    EXPECT_EQ(JournalParameter(saves[0], "Distinguished_Name").toString(), " operator ");
    EXPECT_TRUE(JournalRequests(journal, "SetUserPassword").isEmpty());
    KeepFile(Picture("blanks-refused"), QStringLiteral("blanks-refused.png"));
}

} // namespace
} // namespace vorn::test
