// The test server refuses what a server holding the users', addresses',
// sessions' and roles' rows refuses: the logon of a user whose row is not
// active or is deleted, or who may not log on from the address she comes
// from, and every request in a session that has ended (as it ends when her
// row no longer lets her in); what her roles do not give, and rows their
// row conditions exclude; every request of others while it is paused. A
// deleted user's roles and addresses go with her, a logon name is compared
// as a person reads it, and its journal keeps no password.
#include "AppServer.h"
#include "CompressUtils.h"
#include "ConnectionManagerFixtures.h"
#include "FixtureFolder.h"
#include "Fixtures.h"
#include "IceModules.h"
#include "Journal.h"
#include "MemData.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "ServerTestKit.h"
#include "TestAppServer.h"

#include <QFile>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

namespace vorn::test {
namespace {

constexpr double ClientsTable = 10;
constexpr double ContractsTable = 30;
constexpr double UsersRolesTable = 100;
constexpr double UsersTable = 136;
constexpr double AddressesTable = 137;

Ice::ByteSeq Bytes(const QByteArray &bytes)
{
    return {bytes.begin(), bytes.end()};
}

// What a call came back with: the body, or the security code and message
// of its refusal.
struct TAnswer {
    long long Code = 0; // 0: answered
    QString Message;
    QByteArray Body;
    bool Refused = false; // another service error
};

class AppServerRefusalsTest : public TFixtureServerTest {
public:
    // What the administrator does is in the cases' hands: her work stands for
    // itself, in the session the server issued for no user.
    const std::string &FAdmin = FSession;

    void Connected() override
    {
        FLogon = ProxyOf<ConnectionManagerIce::IConnectionManagerIcePrx>("IceConnectionManager");
        FForms = ProxyOf<DynoformsIce::IDynoformsIcePrx>("IceDynoforms");
        FAdmins = ProxyOf<ASManageIce::IASManageIcePrx>("IceASManage");
        FDirectories = ProxyOf<DirectoriesIce::IDirectoriesIcePrx>("IceDirectories");
    }

    // A fixture file of the copy changed as the administrator's work would
    // change its rows: a line replaced, or lines added.
    void Replace(const char *file, const QString &from, const QString &to)
    {
        QFile text(FFixtures.filePath(QLatin1String(file)));
        ASSERT_TRUE(text.open(QIODevice::ReadOnly));
        QString content = QString::fromUtf8(text.readAll());
        text.close();
        ASSERT_TRUE(content.contains(from)) << from.toStdString();
        content.replace(from, to);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
        text.write(content.toUtf8());
    }
    void Append(const char *file, const QString &lines)
    {
        QFile text(FFixtures.filePath(QLatin1String(file)));
        ASSERT_TRUE(text.open(QIODevice::Append));
        text.write(lines.toUtf8());
    }

    template <class Tag, class Call> static TAnswer Ask(const Call &call)
    {
        TAnswer answer;
        try {
            const auto reply = call();
            answer.Body = QByteArray(reinterpret_cast<const char *>(reply->Body.data()),
                                     static_cast<qsizetype>(reply->Body.size()));
        } catch (const typename TIceModule<Tag>::SecurityException &error) {
            answer.Code = error.Code;
            answer.Message = QString::fromStdString(error.Message);
        } catch (const typename TIceModule<Tag>::BaseException &error) {
            answer.Refused = true;
            answer.Message = QString::fromStdString(error.Message);
        }
        return answer;
    }

    // Logs the user on with the password; the session's identifier goes to
    // pin. The answer of the step that refused, or of ConnectContinue.
    TAnswer LogOn(const QString &name, const QString &password, std::string *pin = nullptr)
    {
        using M = ConnectionManagerIce::TRemoteMessageIce;
        TAnswer connect = Ask<ConnectionManagerIceTag>([&] {
            return FLogon->Connect(std::make_shared<M>(false, false, 0, "", Bytes(PacketOf([&](TPacker &out) {
                                                           out.AddString("ConnectName", name);
                                                       }))));
        });
        if (connect.Code || connect.Refused)
            return connect;
        const std::string session = TPacker(&connect.Body).GetString("PIN").toStdString();
        if (pin)
            *pin = session;
        return Ask<ConnectionManagerIceTag>([&] {
            return FLogon->ConnectContinue(
                std::make_shared<M>(false, false, 0, session, Bytes(PacketOf([&](TPacker &out) {
                                        out.AddString("Parameter", password);
                                        out.AddString("CertSerialHex", "0A1B2C3D");
                                    }))));
        });
    }

    TAnswer Forms(const std::string &session, const char *operation, const QByteArray &packet)
    {
        using M = DynoformsIce::TRemoteMessageIce;
        const auto request = std::make_shared<M>(false, false, 0, session, Bytes(packet));
        return Ask<DynoformsIceTag>([&] {
            const std::string name = operation;
            return name == "GetTableData"           ? FForms->GetTableData(request)
                   : name == "GetQuickSearchResult" ? FForms->GetQuickSearchResult(request)
                   : name == "SetTableRecords"      ? FForms->SetTableRecords(request)
                                                    : FForms->DelTableRecord(request);
        });
    }
    TAnswer Search(const std::string &session, double tableId)
    {
        return Forms(session, "GetTableData",
                     PacketOf([&](TPacker &out) { out.AddDouble("Search_In_Table_ID", tableId); }));
    }
    // The keys of the rows an answer holds, "," between, in their order.
    static QString Keys(TAnswer answer, const char16_t *keyField)
    {
        if (answer.Code || answer.Refused)
            return QStringLiteral("refused: ") + answer.Message;
        TdxMemData rows;
        TPacker packer(&answer.Body);
        PacketToMemoryData(packer, rows, 0);
        QStringList keys;
        const TField *key = rows.FindField(keyField);
        for (int row = 0; key && row < rows.RowCount(); ++row)
            keys << rows.RowText(row, *key);
        return keys.join(u',');
    }
    // The sessions' list as the administrator's "Пользовательские сессии"
    // reads it: the addresses of a user's sessions.
    QStringList SessionAddresses(const QString &user)
    {
        using M = ASManageIce::TRemoteMessageIce;
        TAnswer answer = Ask<ASManageIceTag>([&] {
            return FAdmins->GetConnectedUsers(std::make_shared<M>(false, false, 0, FAdmin, Ice::ByteSeq{}));
        });
        EXPECT_EQ(answer.Code, 0) << answer.Message.toStdString();
        TdxMemData rows;
        TPacker packer(&answer.Body);
        PacketToMemoryData(packer, rows, 0);
        QStringList addresses;
        for (int row = 0; row < rows.RowCount(); ++row)
            if (rows.RowText(row, rows.FieldByName(u"DISTINGUISHED_NAME")) == user)
                addresses << rows.RowText(row, rows.FieldByName(u"ADDRESS"));
        return addresses;
    }
    TAnswer SetStatus(const std::string &session, int status)
    {
        using M = ASManageIce::TRemoteMessageIce;
        return Ask<ASManageIceTag>([&] {
            return FAdmins->SetServerStatus(std::make_shared<M>(
                false, false, 0, session,
                Bytes(PacketOf([&](TPacker &out) { out.AddInteger("ServerStatus", status); }))));
        });
    }
    // The rows a search of the table answers, in a session nobody ended.
    std::unique_ptr<TdxMemData> Rows(double tableId)
    {
        TAnswer answer = Search(FAdmin, tableId);
        EXPECT_EQ(answer.Code, 0) << answer.Message.toStdString();
        auto rows = std::make_unique<TdxMemData>();
        TPacker packer(&answer.Body);
        PacketToMemoryData(packer, *rows, 0);
        return rows;
    }
    TAnswer Save(const std::function<void(TPacker &)> &fill)
    {
        return Forms(FAdmin, "SetTableRecords", PacketOf(fill));
    }
    TAnswer Delete(double tableId, const char *keyField, double key)
    {
        return Forms(FAdmin, "DelTableRecord", PacketOf([&](TPacker &out) {
                         out.AddDouble("Del_In_Table_Id", tableId);
                         out.AddDouble(QLatin1String(keyField), key);
                     }));
    }
    // The administrator's "Отключить" on the sessions' list.
    void Disconnect(const QString &name, const QString &address)
    {
        using M = ASManageIce::TRemoteMessageIce;
        const TAnswer answer = Ask<ASManageIceTag>([&] {
            return FAdmins->DisconnectUser(
                std::make_shared<M>(false, false, 0, FAdmin, Bytes(PacketOf([&](TPacker &out) {
                                        out.AddString("Distinguished_Name", name);
                                        out.AddString("Address", address);
                                    }))));
        });
        ASSERT_EQ(answer.Code, 0) << answer.Message.toStdString();
    }
    static int CountOf(const TdxMemData &rows, const char16_t *field, double value)
    {
        const TField *column = rows.FindField(field);
        int count = 0;
        for (int row = 0; column && row < rows.RowCount(); ++row)
            count += !rows.RowIsNull(row, *column) && rows.RowFloat(row, *column) == value;
        return count;
    }

    std::shared_ptr<ConnectionManagerIce::IConnectionManagerIcePrx> FLogon;
    std::shared_ptr<DynoformsIce::IDynoformsIcePrx> FForms;
    std::shared_ptr<ASManageIce::IASManageIcePrx> FAdmins;
    std::shared_ptr<DirectoriesIce::IDirectoriesIcePrx> FDirectories;
};

// operator3 (user 103) may log on from 10.0.0.5 and from this computer;
// operator2 (102) has no addresses and may log on from anywhere.
struct TLogonCase {
    const char *Name;
    std::function<void(AppServerRefusalsTest &)> Change; // what the administrator did first
    const char *User;
    long long Code;
    const char *Says; // a piece of the refusal's words
};

TEST_F(AppServerRefusalsTest, ALogonIsRefusedAsTheUsersRowsSay)
{
    const TLogonCase cases[] = {
        {"as the rows are", {}, "operator3", 0, ""},
        {"no addresses", {}, "operator2", 0, ""},
        {"not active",
         [](AppServerRefusalsTest &test) {
             test.Save([](TPacker &out) {
                 out.AddDouble("Set_In_Table_Id", UsersTable);
                 out.AddDouble("User_ID", 103);
                 out.AddInteger("Active_Bool", 0);
             });
         },
         "operator3", InactiveUserCode, "не активна"},
        {"deleted", [](AppServerRefusalsTest &test) { test.Delete(UsersTable, "USER_ID", 103); }, "operator3",
         NotRegisteredCode, "удален"},
        // Left with 10.0.0.5 alone.
        {"another address",
         [](AppServerRefusalsTest &test) { test.Delete(AddressesTable, "USER_LEGAL_ADDRESS_ID", 2); },
         "operator3", AddressRefusedCode, "с адреса 127.0.0.1 не разрешен"},
    };
    for (const TLogonCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Start();
        if (c.Change)
            c.Change(*this);
        const QString password = QLatin1String(c.User) == QLatin1String("operator3") ? "pass-3" : "pass-2";
        const TAnswer answer = LogOn(QLatin1String(c.User), password);
        EXPECT_EQ(answer.Code, c.Code) << answer.Message.toStdString();
        EXPECT_TRUE(answer.Message.contains(QString::fromUtf8(c.Says))) << answer.Message.toStdString();
        EXPECT_TRUE(c.Code == 0 || answer.Message.contains(QLatin1String(c.User)))
            << answer.Message.toStdString();
    }
}

// A wrong password is refused as before, and before the rows are asked:
// a stranger learns nothing of the user.
TEST_F(AppServerRefusalsTest, AWrongPasswordIsRefusedBeforeTheRowsSayAnything)
{
    Delete(UsersTable, "USER_ID", 103);
    const TAnswer answer = LogOn("operator3", "wrong");
    EXPECT_EQ(answer.Code, WrongPasswordCode);
    EXPECT_FALSE(answer.Message.contains(QString::fromUtf8("удален"))) << answer.Message.toStdString();
}

// The administrator's "Отключить" ends the session: every request in it is
// then refused as an ended session, of every service, while a new logon
// works.
TEST_F(AppServerRefusalsTest, ASessionEndedByTheAdministratorRefusesEveryRequest)
{
    std::string ended, other;
    ASSERT_EQ(LogOn("operator3", "pass-3", &ended).Code, 0);
    ASSERT_EQ(LogOn("operator2", "pass-2", &other).Code, 0);
    ASSERT_EQ(Search(ended, UsersTable).Code, 0);

    Disconnect("operator3", "127.0.0.1");

    const TAnswer search = Search(ended, UsersTable);
    EXPECT_EQ(search.Code, SessionEndedCode);
    EXPECT_TRUE(search.Message.contains(QString::fromUtf8("Сеанс завершен"))) << search.Message.toStdString();
    const TAnswer save = Forms(ended, "SetTableRecords", PacketOf([](TPacker &out) {
                                   out.AddDouble("Set_In_Table_Id", UsersTable);
                                   out.AddDouble("User_ID", 102);
                                   out.AddString("User_Name", "changed");
                               }));
    EXPECT_EQ(save.Code, SessionEndedCode);
    const std::unique_ptr<TdxMemData> users = Rows(UsersTable);
    ASSERT_TRUE(users->Locate("USER_ID", 102.0));
    EXPECT_NE(users->FieldByName(u"USER_NAME").AsString(), "changed") << "the refused save changed nothing";
    const TAnswer alerts = Ask<ConnectionManagerIceTag>([&] {
        return FLogon->GetAlerts(std::make_shared<ConnectionManagerIce::TRemoteMessageIce>(
            false, false, 0, ended, Ice::ByteSeq{}));
    });
    EXPECT_EQ(alerts.Code, SessionEndedCode);

    // The other user's session goes on.
    EXPECT_EQ(Search(other, UsersTable).Code, 0);
    // She logs on again and works in her new session.
    std::string again;
    ASSERT_EQ(LogOn("operator3", "pass-3", &again).Code, 0);
    EXPECT_EQ(Search(again, UsersTable).Code, 0);
}

// A deletion her roles do not give is refused in her session, in words, and
// the row stays; one they give goes through. A session the server never
// issued is no user's and not refused here.
TEST_F(AppServerRefusalsTest, ADeletionIsRefusedWhereTheUsersRolesGiveNone)
{
    std::string pin;
    ASSERT_EQ(LogOn("operator3", "pass-3", &pin).Code, 0);
    const auto remove = [&](double tableId, const char *keyField, double key) {
        return Forms(pin, "DelTableRecord", PacketOf([&](TPacker &out) {
                         out.AddDouble("Del_In_Table_Id", tableId);
                         out.AddDouble(QLatin1String(keyField), key);
                     }));
    };

    // Her roles (5 and 12) give no right of any kind on the users' roles.
    const TAnswer refused = remove(UsersRolesTable, "USER_ROLE_ID", 1);
    EXPECT_TRUE(refused.Refused);
    EXPECT_TRUE(refused.Message.contains(QString::fromUtf8("Нет прав на удаление")))
        << refused.Message.toStdString();
    EXPECT_EQ(CountOf(*Rows(UsersRolesTable), u"USER_ROLE_ID", 1), 1);

    // Role 5 may delete clients.
    const TAnswer allowed = remove(ClientsTable, "CLIENT_ID", 2);
    EXPECT_FALSE(allowed.Refused) << allowed.Message.toStdString();
    EXPECT_EQ(CountOf(*Rows(ClientsTable), u"CLIENT_ID", 2), 0);

    EXPECT_FALSE(Delete(UsersRolesTable, "USER_ROLE_ID", 1).Refused);
}

// A server started afresh knows none of the sessions before it: a program
// still running sends its requests in a session this server never issued
// and is refused as an ended session's, of every service, and so is a
// session whose logon was never completed (no password given) and a
// request that names no session. Nothing is read or kept through them.
TEST_F(AppServerRefusalsTest, ASessionTheServerDoesNotKnowIsRefusedAsAnEndedOne)
{
    std::string before;
    ASSERT_EQ(LogOn("operator3", "pass-3", &before).Code, 0);
    ASSERT_EQ(Search(before, ClientsTable).Code, 0);
    const int clients = Rows(ClientsTable)->RowCount();
    Start(); // killed, and a fresh one started

    std::string unfinished;
    {
        using M = ConnectionManagerIce::TRemoteMessageIce;
        const TAnswer connect = Ask<ConnectionManagerIceTag>([&] {
            return FLogon->Connect(std::make_shared<M>(false, false, 0, "", Bytes(PacketOf([](TPacker &out) {
                                                           out.AddString("ConnectName", "operator2");
                                                       }))));
        });
        ASSERT_EQ(connect.Code, 0) << connect.Message.toStdString();
        QByteArray body = connect.Body;
        unfinished = TPacker(&body).GetString("PIN").toStdString();
    }
    for (const std::string &session : {before, unfinished, std::string()}) {
        SCOPED_TRACE(session);
        const TAnswer search = Search(session, ClientsTable);
        EXPECT_EQ(search.Code, SessionEndedCode) << search.Message.toStdString();
        EXPECT_TRUE(search.Message.contains(QString::fromUtf8("Войдите в систему снова")))
            << search.Message.toStdString();
        EXPECT_EQ(Forms(session, "SetTableRecords", PacketOf([](TPacker &out) {
                            out.AddDouble("Set_In_Table_Id", ClientsTable);
                            out.AddDouble("CLIENT_ID", 0);
                            out.AddString("NAME", "unknown");
                        }))
                      .Code,
                  SessionEndedCode);
        EXPECT_EQ(SetStatus(session, 0).Code, SessionEndedCode);
        const TAnswer information = Ask<ConnectionManagerIceTag>([&] {
            return FLogon->GetConnectionInformation(std::make_shared<ConnectionManagerIce::TRemoteMessageIce>(
                false, false, 0, session, Ice::ByteSeq{}));
        });
        EXPECT_EQ(information.Code, SessionEndedCode) << information.Message.toStdString();
    }
    EXPECT_EQ(Rows(ClientsTable)->RowCount(), clients) << "nothing kept";
    // She logs on again and works.
    std::string again;
    ASSERT_EQ(LogOn("operator3", "pass-3", &again).Code, 0);
    EXPECT_EQ(Search(again, ClientsTable).Code, 0);
}

// Each request is judged by her rights and rows as they stand when it
// comes, whatever they were at her logon: the record as it is stored, the
// condition rows of her right (the role editor's standard page, compared as
// the field's type reads), her card's branch and her roles, each changed by
// the administrator while she works.
TEST_F(AppServerRefusalsTest, EachRequestIsJudgedByHerRightsAndRowsAsTheyStandThen)
{
    // Role 5 changes the clients of the region numbered as her branch, and
    // deletes those of region 1.
    Append("tables/ROLES_ACTIONS.tsv", "5005\t5\t10\t3\t\n");
    Append("tables/ACCEPT_ACTION_CONDITIONS.tsv", "5101\t5005\t104\t1\t%BRANCH_ID%\n5102\t5004\t104\t1\t1\n");
    std::string pin;
    ASSERT_EQ(LogOn("operator3", "pass-3", &pin).Code, 0);
    const auto rename = [&](double key, const char *name) {
        return Forms(pin, "SetTableRecords", PacketOf([&](TPacker &out) {
                         out.AddDouble("Set_In_Table_Id", ClientsTable);
                         out.AddDouble("CLIENT_ID", key);
                         out.AddString("NAME", QString::fromUtf8(name));
                     }));
    };
    const auto remove = [&](double key) {
        return Forms(pin, "DelTableRecord", PacketOf([&](TPacker &out) {
                         out.AddDouble("Del_In_Table_Id", ClientsTable);
                         out.AddDouble("CLIENT_ID", key);
                     }));
    };
    const auto outside = [](const TAnswer &answer) {
        return answer.Refused && answer.Message.contains(QString::fromUtf8("не отвечает условию"));
    };
    const auto adminSaves = [&](double tableId, const char *keyField, double key, const char *field,
                                const QVariant &value) {
        const TAnswer saved = Save([&](TPacker &out) {
            out.AddDouble("Set_In_Table_Id", tableId);
            out.AddDouble(QLatin1String(keyField), key);
            value.typeId() == QMetaType::QString ? out.AddString(QLatin1String(field), value.toString())
                                                 : out.AddDouble(QLatin1String(field), value.toDouble());
        });
        ASSERT_FALSE(saved.Refused) << saved.Message.toStdString();
    };
    const auto branchSheIsTold = [&] {
        TAnswer answer = Ask<ConnectionManagerIceTag>([&] {
            return FLogon->GetConnectionInformation(std::make_shared<ConnectionManagerIce::TRemoteMessageIce>(
                false, false, 0, pin, Ice::ByteSeq{}));
        });
        return TPacker(&answer.Body).GetDouble("BranchID");
    };

    // Her card names branch 1: client 1, of region 1, is hers to change.
    EXPECT_EQ(branchSheIsTold(), 1);
    EXPECT_FALSE(rename(1, "Иванов И.").Refused);
    // The administrator moves it to region 2: her next save is judged by the
    // row as it is stored now, though she sends its name alone.
    adminSaves(ClientsTable, "CLIENT_ID", 1, "REGION_ID", 2);
    EXPECT_TRUE(outside(rename(1, "Иванов Иван Иванович")));
    // Her card moved to branch 2: the same save is hers, and her session
    // says so.
    adminSaves(UsersTable, "USER_ID", 103, "BRANCH_ID", 2);
    EXPECT_EQ(branchSheIsTold(), 2);
    EXPECT_FALSE(rename(1, "Иванов Иван Иванович").Refused);
    // The condition set to region 1 in "Роли": client 1 is no longer hers,
    // client 3 (region 1) is.
    adminSaves(105, "ACCEPT_ACTION_CONDITION_ID", 5101, "VALUE", QStringLiteral("1"));
    EXPECT_TRUE(outside(rename(1, "Иванов И. И.")));
    EXPECT_FALSE(rename(3, "Ивановская Анна Петровна").Refused);
    // Her deletions: those of region 1 alone.
    EXPECT_TRUE(outside(remove(2)));
    EXPECT_FALSE(remove(3).Refused);
    // Every role taken from her: she reads and changes nothing, her own
    // roles read empty, and the reference books are listed her no more, so
    // that her program tells her she has no role.
    const auto books = [&] {
        const auto reply = FDirectories->GetDirectories(
            std::make_shared<DirectoriesIce::TRemoteMessageIce>(false, false, 0, pin, Ice::ByteSeq{}));
        QByteArray body(reinterpret_cast<const char *>(reply->Body.data()),
                        static_cast<qsizetype>(reply->Body.size()));
        if (reply->IsCompressed)
            body = DecompressAnsiString(body);
        TdxMemData list;
        TPacker packer(&body);
        PacketToMemoryData(packer, list, 0);
        return list.RowCount();
    };
    EXPECT_GT(books(), 0);
    ASSERT_EQ(Delete(UsersRolesTable, "USER_ROLE_ID", 8).Code, 0);
    ASSERT_EQ(Delete(UsersRolesTable, "USER_ROLE_ID", 9).Code, 0);
    const TAnswer list = Search(pin, ClientsTable);
    EXPECT_TRUE(list.Refused);
    EXPECT_TRUE(list.Message.contains(QString::fromUtf8("Нет прав на просмотр записей таблицы «Клиенты»")))
        << list.Message.toStdString();
    EXPECT_TRUE(rename(1, "Иванов").Refused);
    EXPECT_EQ(Keys(Forms(pin, "GetTableData", PacketOf([](TPacker &out) {
                             out.AddDouble("Search_In_Table_ID", UsersRolesTable);
                             out.AddInteger("User_ID_Search_Type", 0);
                             out.AddInteger("User_ID_Search_Data_Type", 6);
                             out.AddDouble("User_ID_Search_Value", 103);
                         })),
                   u"USER_ROLE_ID"),
              "");
    EXPECT_EQ(books(), 0);

    // The rows as they are kept: the saves taken, and none of those refused.
    const std::unique_ptr<TdxMemData> clients = Rows(ClientsTable);
    ASSERT_TRUE(clients->Locate("client_id", 1.0));
    EXPECT_EQ(clients->FieldByName(u"NAME").AsString(), QString::fromUtf8("Иванов Иван Иванович"));
    EXPECT_EQ(clients->FieldByName(u"REGION_ID").AsFloat(), 2);
    EXPECT_TRUE(clients->Locate("client_id", 2.0));
    EXPECT_FALSE(clients->Locate("client_id", 3.0));
}

// What the description tells her she may do with a table (add, open,
// delete records) follows her roles as they stand at her logon: a right
// given in "Роли" shows at her next logon, and a flag the table has off
// stays off. The administrator's session gets the table's own flags.
TEST_F(AppServerRefusalsTest, TheDescriptionTellsHerWhatHerRolesGiveAtHerLogon)
{
    const auto flags = [&](const std::string &session, double tableId) {
        TAnswer answer;
        try {
            const auto reply =
                FDirectories->GetDBDescription(std::make_shared<DirectoriesIce::TRemoteMessageIce>(
                    false, false, 0, session, Ice::ByteSeq{}));
            answer.Body = QByteArray(reinterpret_cast<const char *>(reply->Body.data()),
                                     static_cast<qsizetype>(reply->Body.size()));
            if (reply->IsCompressed)
                answer.Body = DecompressAnsiString(answer.Body);
        } catch (const DirectoriesIce::BaseException &error) {
            return QStringLiteral("refused: ") + QString::fromStdString(error.Message);
        }
        TdxMemData tables;
        TPacker packer(&answer.Body);
        PacketToMemoryData(packer, tables, 0);
        if (!tables.Locate("Table_ID", tableId))
            return QStringLiteral("no table");
        QStringList given;
        for (const char16_t *flag :
             {u"User_Can_Insert_Bool", u"User_Can_Update_Bool", u"User_Can_Delete_Bool"})
            given << tables.FieldByName(flag).AsString();
        return given.join(u' ');
    };
    std::string pin;
    ASSERT_EQ(LogOn("operator3", "pass-3", &pin).Code, 0);
    // Role 12 creates contracts, and nothing else of them; role 5 looks at,
    // creates and deletes clients, whose table has deleting off.
    EXPECT_EQ(flags(pin, ContractsTable), "1 0 0");
    EXPECT_EQ(flags(pin, ClientsTable), "1 1 0");
    EXPECT_EQ(flags(pin, UsersTable), "0 0 0");
    EXPECT_EQ(flags(FAdmin, ContractsTable), "1 1 1");

    Append("tables/ROLES_ACTIONS.tsv", "9601\t12\t30\t1\t\n9602\t12\t30\t4\t\n");
    std::string next;
    ASSERT_EQ(LogOn("operator3", "pass-3", &next).Code, 0);
    EXPECT_EQ(flags(next, ContractsTable), "1 1 1");
    EXPECT_EQ(flags(next, ClientsTable), "1 1 0");
}

// The menu's reference book counts the roles each item is given to as the
// roles' menu access stands when it is asked ("ROLE_COUNT"), so that the
// program shows an item given to some roles to those alone, not to a role
// given its sub-menu only; a sub-menu is counted as none, and shows wherever
// one of its items may be used.
TEST_F(AppServerRefusalsTest, TheMenuCountsTheRolesEachItemIsGivenToAsTheyStand)
{
    constexpr double MenuBook = 11;
    const auto counts = [&] {
        std::string pin;
        EXPECT_EQ(LogOn("operator3", "pass-3", &pin).Code, 0);
        const auto reply = FDirectories->GetDirectory(std::make_shared<DirectoriesIce::TRemoteMessageIce>(
            false, false, 0, pin, Bytes(PacketOf([&](TPacker &out) {
                out.AddDouble("DirectoryID", MenuBook);
                out.AddDouble("CAN_COMPRESS", 0);
            }))));
        QByteArray body(reinterpret_cast<const char *>(reply->Body.data()),
                        static_cast<qsizetype>(reply->Body.size()));
        if (reply->IsCompressed)
            body = DecompressAnsiString(body);
        TdxMemData menu;
        TPacker packer(&body);
        PacketToMemoryData(packer, menu, 0);
        QStringList counted;
        for (double item : {1.0, 2.0, 3.0, 4.0}) {
            if (!menu.Locate("Main_Menu_Item_ID", item))
                return QStringLiteral("no item %1").arg(item);
            counted << QStringLiteral("%1:%2").arg(item).arg(menu.FieldByName(u"ROLE_COUNT").AsString());
        }
        return counted.join(u' ');
    };
    // The sub-menu "Справочники" (1) is given to role 99, its two lists (2,
    // 3) to roles 5 and 12, a third (4) to none.
    Append("directories/mddirMAIN_MENU_ITEMS.tsv", "4\t1\t2\t3\t4\t30\t\t0\t\t1\n");
    EXPECT_EQ(counts().toStdString(), "1:-1 2:1 3:1 4:0");
    // The second list given to role 5 as well, in "Конструктор меню" while
    // the server runs.
    Append("tables/ROLES_MENU_ACCESS.tsv", "9701\t5\t3\n");
    EXPECT_EQ(counts().toStdString(), "1:-1 2:1 3:2 4:0");
}

// A session the user ended herself is over as well.
TEST_F(AppServerRefusalsTest, ASessionLoggedOffRefusesItsRequests)
{
    std::string pin;
    ASSERT_EQ(LogOn("operator3", "pass-3", &pin).Code, 0);
    const TAnswer off = Ask<ConnectionManagerIceTag>([&] {
        return FLogon->Disconnect(std::make_shared<ConnectionManagerIce::TRemoteMessageIce>(
            false, false, 0, pin, Bytes(QByteArray::fromStdString(pin))));
    });
    ASSERT_EQ(off.Code, 0) << off.Message.toStdString();
    EXPECT_EQ(Search(pin, UsersTable).Code, SessionEndedCode);
}

// A deleted user's roles and addresses go with her; the other users' stay.
TEST_F(AppServerRefusalsTest, ADeletedUsersRolesAndAddressesGoWithHer)
{
    ASSERT_EQ(CountOf(*Rows(UsersRolesTable), u"User_ID", 103), 2);
    ASSERT_EQ(CountOf(*Rows(AddressesTable), u"USER_ID", 103), 2);
    const int otherRoles = Rows(UsersRolesTable)->RowCount() - 2;

    ASSERT_EQ(Delete(UsersTable, "USER_ID", 103).Code, 0);

    EXPECT_EQ(CountOf(*Rows(UsersRolesTable), u"User_ID", 103), 0);
    EXPECT_EQ(CountOf(*Rows(AddressesTable), u"USER_ID", 103), 0);
    EXPECT_EQ(Rows(UsersRolesTable)->RowCount(), otherRoles);
    EXPECT_EQ(CountOf(*Rows(UsersRolesTable), u"User_ID", 102), 2);
}

// A logon name is compared as a person reads it: a new user named
// " operator3 " is refused as "OPERATOR3" is, and nothing of her is stored.
TEST_F(AppServerRefusalsTest, ALogonNameWithBlanksAroundItIsAnotherUsersName)
{
    for (const char *name : {"OPERATOR3", " operator3 ", "\toperator3", "Operator3  "}) {
        SCOPED_TRACE(name);
        const int before = Rows(UsersTable)->RowCount();
        const TAnswer answer = Save([&](TPacker &out) {
            out.AddDouble("Set_In_Table_Id", UsersTable);
            out.AddDouble("User_ID", 0);
            out.AddString("Distinguished_Name", QLatin1String(name));
        });
        EXPECT_TRUE(answer.Refused);
        EXPECT_TRUE(answer.Message.contains(QString::fromUtf8("уже занято"))) << answer.Message.toStdString();
        EXPECT_EQ(Rows(UsersTable)->RowCount(), before);
    }
    // A name nobody holds is kept without its blanks.
    const TAnswer added = Save([](TPacker &out) {
        out.AddDouble("Set_In_Table_Id", UsersTable);
        out.AddDouble("User_ID", 0);
        out.AddString("Distinguished_Name", " new.user ");
    });
    ASSERT_FALSE(added.Refused) << added.Message.toStdString();
    EXPECT_TRUE(Rows(UsersTable)->Locate("DISTINGUISHED_NAME", QStringLiteral("new.user")));
    // Her own name with blanks is still hers: she logs on by it.
    EXPECT_EQ(LogOn(" operator3 ", "pass-3").Code, 0);
}

// Her rights' row conditions as the server applies them to what she reads
// and changes: she sees the clients outside region 2 (a client without a
// region is not one of them), changes those of region 1 and only to stay
// there, and deletes those whose name begins "Иванов". The
// administrator's session (no user's) sees every client.
TEST_F(AppServerRefusalsTest, HerRightsRowConditionsLimitWhatSheReadsChangesAndDeletes)
{
    Replace("tables/ROLES_ACTIONS.tsv", "51\t5\t10\t1\t\n", "51\t5\t10\t1\tREGION_ID <> 2\n");
    Replace("tables/ROLES_ACTIONS.tsv", "5004\t5\t10\t4\t\n",
            QString::fromUtf8("5004\t5\t10\t4\tNAME LIKE 'Иванов%'\n"));
    Append("tables/ROLES_ACTIONS.tsv", "5005\t5\t10\t3\t%ALIAS%.REGION_ID = 1\n");
    std::string pin;
    ASSERT_EQ(LogOn("operator3", "pass-3", &pin).Code, 0);
    const auto search = [&](const std::function<void(TPacker &)> &conditions) {
        return Keys(Forms(pin, "GetTableData", PacketOf([&](TPacker &out) {
                              out.AddDouble("Search_In_Table_ID", ClientsTable);
                              conditions(out);
                          })),
                    u"client_id");
    };
    const auto byKey = [&](double key) {
        return search([&](TPacker &out) {
            out.AddInteger("CLIENT_ID_Search_Type", 0);
            out.AddInteger("CLIENT_ID_Search_Data_Type", 6);
            out.AddDouble("CLIENT_ID_Search_Value", key);
        });
    };
    const auto quick = [&](const char *text) {
        return Keys(Forms(pin, "GetQuickSearchResult", PacketOf([&](TPacker &out) {
                              out.AddDouble("Search_In_Table_ID", ClientsTable);
                              out.AddString("Search_String", QString::fromUtf8(text));
                          })),
                    u"client_id");
    };
    EXPECT_EQ(search([](TPacker &) {}), "1,3") << "her list";
    EXPECT_EQ(search([](TPacker &out) {
                  out.AddInteger("NAME_Search_Type", 1);
                  out.AddInteger("NAME_Search_Data_Type", 1);
                  out.AddString("NAME_Search_Value", QString::fromUtf8("Петров"));
              }),
              "")
        << "a search";
    EXPECT_EQ(byKey(2), "") << "a record by key";
    EXPECT_EQ(byKey(1), "1");
    EXPECT_EQ(quick("Петров"), "");
    EXPECT_EQ(Keys(Search(FAdmin, ClientsTable), u"client_id"), "1,2,3,0") << "the administrator's";

    const auto change = [&](double key, const std::function<void(TPacker &)> &values) {
        return Forms(pin, "SetTableRecords", PacketOf([&](TPacker &out) {
                         out.AddDouble("Set_In_Table_Id", ClientsTable);
                         out.AddDouble("CLIENT_ID", key);
                         values(out);
                     }));
    };
    const auto renamed = [&](const char *name) {
        return [name](TPacker &out) { out.AddString("NAME", QString::fromUtf8(name)); };
    };
    const TAnswer outside = change(2, renamed("Петров-Водкин"));
    EXPECT_TRUE(outside.Refused);
    EXPECT_TRUE(outside.Message.contains(QString::fromUtf8("не отвечает условию")))
        << outside.Message.toStdString();
    const TAnswer moved = change(1, [](TPacker &out) { out.AddDouble("REGION_ID", 2); });
    EXPECT_TRUE(moved.Refused) << "a change may not take the record outside her condition";
    const TAnswer inside = change(1, renamed("Иванов Иван Иванович"));
    EXPECT_FALSE(inside.Refused) << inside.Message.toStdString();
    const std::unique_ptr<TdxMemData> clients = Rows(ClientsTable);
    ASSERT_TRUE(clients->Locate("client_id", 2.0));
    EXPECT_EQ(clients->FieldByName(u"NAME").AsString(), QString::fromUtf8("Петров Пётр"));
    ASSERT_TRUE(clients->Locate("client_id", 1.0));
    EXPECT_EQ(clients->FieldByName(u"NAME").AsString(), QString::fromUtf8("Иванов Иван Иванович"));
    EXPECT_EQ(clients->FieldByName(u"REGION_ID").AsFloat(), 1);

    const auto remove = [&](double key) {
        return Forms(pin, "DelTableRecord", PacketOf([&](TPacker &out) {
                         out.AddDouble("Del_In_Table_Id", ClientsTable);
                         out.AddDouble("CLIENT_ID", key);
                     }));
    };
    EXPECT_TRUE(remove(2).Refused);
    EXPECT_FALSE(remove(3).Refused);
    EXPECT_EQ(Keys(Search(FAdmin, ClientsTable), u"client_id"), "1,2,0");
}

// A condition the server cannot read lets no row through: her list is
// refused in words.
TEST_F(AppServerRefusalsTest, AConditionTheServerCannotReadRefusesHerList)
{
    Replace("tables/ROLES_ACTIONS.tsv", "51\t5\t10\t1\t\n",
            "51\t5\t10\t1\tREGION_ID IN (SELECT REGION_ID FROM REGIONS)\n");
    std::string pin;
    ASSERT_EQ(LogOn("operator3", "pass-3", &pin).Code, 0);
    const TAnswer list = Search(pin, ClientsTable);
    EXPECT_TRUE(list.Refused);
    EXPECT_TRUE(list.Message.contains(QString::fromUtf8("не разобрано"))) << list.Message.toStdString();
}

// A save her roles do not give is refused in words and changes nothing: a
// change of a client (her roles give creating clients, not changing them),
// of a user (nothing at all), and a save carrying sub-rows she may not
// delete. What they give goes through.
TEST_F(AppServerRefusalsTest, ASaveIsRefusedWhereTheUsersRolesGiveNone)
{
    std::string pin;
    ASSERT_EQ(LogOn("operator3", "pass-3", &pin).Code, 0);
    const auto save = [&](const std::function<void(TPacker &)> &fill) {
        return Forms(pin, "SetTableRecords", PacketOf(fill));
    };
    // A client with the deleted row of a table given as its sub-table.
    const auto withDeletedRow = [](double tableId, const char *keyField, double key) {
        return [=](TPacker &out) {
            TdxMemData rows;
            rows.CreateField(QLatin1String(keyField), ftFloat);
            rows.CreateField("Sys_Is_Deleted_Row", ftBoolean);
            rows.Open();
            rows.AppendRecord({key, true});
            out.AddDouble("Set_In_Table_Id", ClientsTable);
            out.AddDouble("CLIENT_ID", 0);
            out.AddString("NAME", QString::fromUtf8("Новый клиент"));
            out.AddDouble("Table0.TableID", tableId);
            MemoryDataToPacket(rows, nullptr, &out, QString(), false, 0);
        };
    };
    struct TCase {
        const char *Name;
        std::function<void(TPacker &)> Fill;
        const char *Says; // empty: taken
    };
    const TCase cases[] = {
        {"a change of a client",
         [](TPacker &out) {
             out.AddDouble("Set_In_Table_Id", ClientsTable);
             out.AddDouble("CLIENT_ID", 1);
             out.AddString("NAME", "changed");
         },
         "Нет прав на изменение записей таблицы «Клиенты»"},
        {"a change of a user",
         [](TPacker &out) {
             out.AddDouble("Set_In_Table_Id", UsersTable);
             out.AddDouble("User_ID", 102);
             out.AddString("User_Name", "changed");
         },
         "Нет прав на изменение"},
        {"a new user",
         [](TPacker &out) {
             out.AddDouble("Set_In_Table_Id", UsersTable);
             out.AddDouble("User_ID", 0);
             out.AddString("Distinguished_Name", "changed");
         },
         "Нет прав на создание"},
        {"a sub-row she may not delete", withDeletedRow(UsersRolesTable, "USER_ROLE_ID", 1),
         "Нет прав на удаление записей таблицы"},
        {"a new client",
         [](TPacker &out) {
             out.AddDouble("Set_In_Table_Id", ClientsTable);
             out.AddDouble("CLIENT_ID", 0);
             out.AddString("NAME", "changed");
         },
         ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const int clients = Rows(ClientsTable)->RowCount();
        const TAnswer answer = save(c.Fill);
        if (!*c.Says) {
            EXPECT_FALSE(answer.Refused) << answer.Message.toStdString();
            EXPECT_EQ(Rows(ClientsTable)->RowCount(), clients + 1);
            continue;
        }
        EXPECT_TRUE(answer.Refused);
        EXPECT_TRUE(answer.Message.contains(QString::fromUtf8(c.Says))) << answer.Message.toStdString();
        EXPECT_EQ(Rows(ClientsTable)->RowCount(), clients) << "nothing of the save is kept";
        const std::unique_ptr<TdxMemData> rows = Rows(ClientsTable);
        ASSERT_TRUE(rows->Locate("client_id", 1.0));
        EXPECT_NE(rows->FieldByName(u"NAME").AsString(), "changed");
        EXPECT_EQ(CountOf(*Rows(UsersRolesTable), u"USER_ROLE_ID", 1), 1);
        EXPECT_FALSE(Rows(UsersTable)->Locate("DISTINGUISHED_NAME", QStringLiteral("changed")));
    }
}

// A search in history reads the table that keeps the versions: it is
// judged by her view right on that table ("История договоров"), whose row
// condition its rows meet; the administrator's session reads them all.
TEST_F(AppServerRefusalsTest, ASearchInHistoryIsJudgedByTheRightsOfTheTableKeepingIt)
{
    std::string pin;
    ASSERT_EQ(LogOn("operator3", "pass-3", &pin).Code, 0);
    const auto versions = [&](const std::string &session) {
        return Keys(Forms(session, "GetTableData", PacketOf([](TPacker &out) {
                              out.AddDouble("Search_In_Table_ID", ContractsTable);
                              out.AddInteger("Search_In_History_Bool", 1);
                          })),
                    u"CLIENT");
    };
    const QString refused = versions(pin);
    EXPECT_TRUE(
        refused.contains(QString::fromUtf8("Нет прав на просмотр записей таблицы «История договоров»")))
        << refused.toStdString();
    EXPECT_EQ(versions(FAdmin).count(u','), 1) << "both versions";

    Append("tables/ROLES_ACTIONS.tsv", "9501\t12\t31\t1\tH__ID < 2024040100000000\n");
    EXPECT_EQ(versions(pin), QString::fromUtf8("Иванов Иван")) << "the earlier version alone";
}

// A table's check refuses a save whose record fails it, in words, and
// keeps nothing of it, as the database's check constraint does; a record
// that leaves the value empty passes it, as a check lets a null through.
TEST_F(AppServerRefusalsTest, ASaveFailingTheTablesCheckIsRefused)
{
    Append("saves/checks.tsv",
           QString::fromUtf8("Table:string(30)\tCondition:string(400)\tReason:string(300)\n"
                             "CONTRACTS\tPREMIUM >= 0\tПремия не может быть отрицательной\n"));
    const auto premium = [&](const QVariant &value) {
        return Save([&](TPacker &out) {
            out.AddDouble("Set_In_Table_Id", ContractsTable);
            out.AddDouble("CONTRACT_ID", 1);
            if (!value.isNull())
                out.AddDouble("PREMIUM", value.toDouble());
            else
                out.AddString("PREMIUM", QString());
        });
    };
    const auto stored = [&] {
        const std::unique_ptr<TdxMemData> contracts = Rows(ContractsTable);
        return contracts->Locate("CONTRACT_ID", 1.0) ? contracts->FieldByName(u"PREMIUM").AsString()
                                                     : QString();
    };
    const TAnswer negative = premium(-500);
    EXPECT_TRUE(negative.Refused);
    EXPECT_TRUE(negative.Message.contains(QString::fromUtf8("не может быть отрицательной")))
        << negative.Message.toStdString();
    EXPECT_EQ(stored(), "12500.5");
    EXPECT_FALSE(premium(700).Refused);
    EXPECT_EQ(stored(), "700");
    EXPECT_FALSE(premium(QVariant()).Refused) << "an empty premium";
}

// The administrator makes the card inactive, takes off the address she
// works from, or deletes her: her running session is over at once, its next
// request refused as an ended session's with the reason, and the sessions'
// list no longer shows it. The other user works on.
TEST_F(AppServerRefusalsTest, ASessionEndsWhenHerRowNoLongerLetsHerIn)
{
    struct TCase {
        const char *Name;
        std::function<void(AppServerRefusalsTest &)> Change;
        const char *Says;
    };
    const TCase cases[] = {
        {"card inactive",
         [](AppServerRefusalsTest &test) {
             test.Save([](TPacker &out) {
                 out.AddDouble("Set_In_Table_Id", UsersTable);
                 out.AddDouble("User_ID", 103);
                 out.AddInteger("Active_Bool", 0);
             });
         },
         "не активна"},
        {"address taken off",
         [](AppServerRefusalsTest &test) { test.Delete(AddressesTable, "USER_LEGAL_ADDRESS_ID", 2); },
         "с адреса 127.0.0.1 не разрешен"},
        {"user deleted", [](AppServerRefusalsTest &test) { test.Delete(UsersTable, "USER_ID", 103); },
         "удален"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Start();
        std::string hers, other;
        ASSERT_EQ(LogOn("operator3", "pass-3", &hers).Code, 0);
        ASSERT_EQ(LogOn("operator2", "pass-2", &other).Code, 0);
        ASSERT_EQ(SessionAddresses("operator3").size(), 1);
        c.Change(*this);
        EXPECT_TRUE(SessionAddresses("operator3").isEmpty());
        const TAnswer next = Search(hers, ClientsTable);
        EXPECT_EQ(next.Code, SessionEndedCode);
        EXPECT_TRUE(next.Message.contains(QString::fromUtf8("Сеанс завершен"))) << next.Message.toStdString();
        EXPECT_TRUE(next.Message.contains(QString::fromUtf8(c.Says))) << next.Message.toStdString();
        EXPECT_EQ(Search(other, ClientsTable).Code, 0);
    }
}

// Two sessions of one user from one computer (two programs): "Отключить"
// on one row of the list ends that session alone.
TEST_F(AppServerRefusalsTest, DisconnectingOneRowEndsThatSessionAlone)
{
    std::string first, second;
    ASSERT_EQ(LogOn("operator3", "pass-3", &first).Code, 0);
    // The second program's own connection.
    const std::shared_ptr<Ice::Communicator> secondProgram = MakeClientCommunicator();
    const auto logon = FLogon;
    FLogon = Ice::uncheckedCast<ConnectionManagerIce::IConnectionManagerIcePrx>(secondProgram->stringToProxy(
        "IceConnectionManager:tcp -h 127.0.0.1 -p " + std::to_string(FServer->Port())));
    ASSERT_EQ(LogOn("operator3", "pass-3", &second).Code, 0);
    FLogon = logon;

    const QStringList listed = SessionAddresses("operator3");
    ASSERT_EQ(listed.size(), 2);
    EXPECT_NE(listed[0], listed[1]) << "the list tells them apart";
    EXPECT_TRUE(listed[1].startsWith(QLatin1String("127.0.0.1:"))) << listed[1].toStdString();
    Disconnect("operator3", listed[1]);

    EXPECT_EQ(SessionAddresses("operator3"), QStringList{listed[0]});
    EXPECT_EQ(Search(second, ClientsTable).Code, SessionEndedCode);
    EXPECT_EQ(Search(first, ClientsTable).Code, 0);
    secondProgram->destroy();
}

// "ПАУЗА": the server takes no request of others until "ЗАПУСК"; the one
// who paused it, and the management, go on.
TEST_F(AppServerRefusalsTest, APausedServerRefusesOthersRequestsUntilItRunsAgain)
{
    std::string operatorPin, adminPin;
    ASSERT_EQ(LogOn("operator3", "pass-3", &operatorPin).Code, 0);
    ASSERT_EQ(LogOn("operator2", "pass-2", &adminPin).Code, 0);
    ASSERT_EQ(SetStatus(adminPin, 0).Code, 0);

    const TAnswer paused = Search(operatorPin, ClientsTable);
    EXPECT_TRUE(paused.Refused);
    EXPECT_TRUE(paused.Message.contains(QString::fromUtf8("приостановлен"))) << paused.Message.toStdString();
    const TAnswer save = Forms(operatorPin, "SetTableRecords", PacketOf([](TPacker &out) {
                                   out.AddDouble("Set_In_Table_Id", ClientsTable);
                                   out.AddDouble("CLIENT_ID", 0);
                                   out.AddString("NAME", "paused");
                               }));
    EXPECT_TRUE(save.Refused);
    const TAnswer own = Search(adminPin, ClientsTable);
    EXPECT_FALSE(own.Code || own.Refused) << "the one who paused it: " << own.Message.toStdString();
    EXPECT_EQ(SessionAddresses("operator3").size(), 1) << "the management's list";

    ASSERT_EQ(SetStatus(adminPin, 1).Code, 0);
    const TAnswer again = Search(operatorPin, ClientsTable);
    EXPECT_FALSE(again.Refused) << again.Message.toStdString();
    EXPECT_FALSE(Rows(ClientsTable)->Locate("NAME", QStringLiteral("paused")))
        << "nothing of the refused save kept";
}

// The journal keeps no password: neither a logon's nor those of a password
// change, in any form the request would show them: sent as plain text,
// flagged encrypted in a session without a key (its body travels as it
// is, as the program sends it), and compressed besides.
TEST_F(AppServerRefusalsTest, TheJournalKeepsNoPassword)
{
    std::string pin;
    ASSERT_EQ(LogOn("operator3", "pass-3", &pin).Code, 0);
    struct TForm {
        const char *Name;
        bool Crypted, Compressed;
        const char *Old, *New;
    };
    const TForm forms[] = {
        {"plain", false, false, "pass-3", "secret-new-3"},
        {"flagged encrypted", true, false, "secret-new-3", "secret-newer-3"},
        {"compressed and flagged encrypted", true, true, "secret-newer-3", "secret-last-3"}};
    for (const TForm &form : forms) {
        SCOPED_TRACE(form.Name);
        const QByteArray packet = PacketOf([&](TPacker &out) {
            out.AddDouble("User_ID", 103);
            out.AddString("Distinguished_Name", "operator3");
            out.AddString("Password", QLatin1String(form.New));
            out.AddString("Old_Password", QLatin1String(form.Old));
        });
        QByteArray body = packet;
        std::string header = pin;
        if (form.Compressed) {
            header += "|z" + std::to_string(Adler32OfString(body));
            body = CompressAnsiString(body);
        }
        if (form.Crypted)
            header += "|t" + std::to_string(Adler32OfString(body));
        const TAnswer changed = Ask<ConnectionManagerIceTag>([&] {
            return FLogon->SetUserPassword(std::make_shared<ConnectionManagerIce::TRemoteMessageIce>(
                form.Crypted, form.Compressed, form.Compressed ? packet.size() : 0, header, Bytes(body)));
        });
        ASSERT_EQ(changed.Code, 0) << changed.Message.toStdString();
        // The change took: she logs on by the new password.
        ASSERT_EQ(LogOn("operator3", QLatin1String(form.New)).Code, 0);
    }

    QFile journal(FFixtures.filePath("journal"));
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    const QByteArray text = journal.readAll();
    const QList<QJsonObject> entries = ReadJournalFile(journal.fileName());
    ASSERT_GE(entries.size(), 5);
    const auto utf16Base64 = [](const char *secret) {
        const QString value = QString::fromLatin1(secret);
        return QByteArray(reinterpret_cast<const char *>(value.utf16()), value.size() * 2).toBase64();
    };
    for (const char *secret : {"pass-3", "secret-new-3", "secret-newer-3", "secret-last-3"}) {
        SCOPED_TRACE(secret);
        EXPECT_FALSE(text.contains(secret));
        EXPECT_FALSE(text.contains(utf16Base64(secret)));
        for (const QJsonObject &entry : entries) {
            const QByteArray body = QByteArray::fromBase64(entry["bodyBase64"].toString().toLatin1());
            QByteArray inflated;
            try {
                inflated = DecompressAnsiString(body);
            } catch (const EZlibError &) {
                // Not a compressed body.
            }
            for (const QByteArray &shown : {body, inflated})
                EXPECT_FALSE(shown.contains(secret) || shown.contains(utf16Base64(secret)))
                    << entry["operation"].toString().toStdString();
        }
    }
    int masked = 0;
    for (const QJsonObject &entry : entries)
        if (entry["operation"] == QLatin1String("SetUserPassword"))
            masked +=
                JournalParameter(entry, "Password").toString() == QLatin1String("***")
                && JournalParameter(entry, "Old_Password").toString() == QLatin1String("***")
                && JournalParameter(entry, "Distinguished_Name").toString() == QLatin1String("operator3");
    EXPECT_EQ(masked, 3) << "the journal still says what was asked";
}

} // namespace
} // namespace vorn::test
