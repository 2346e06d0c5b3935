// The test server refuses what a server holding the users', addresses' and
// sessions' rows refuses: the logon of a user whose row is not active or is
// deleted, or who may not log on from the address she comes from, and every
// request in a session that has ended; a deleted user's roles and addresses
// go with her, and a logon name is compared as a person reads it.
#include "AppServer.h"
#include "ConnectionManagerFixtures.h"
#include "Fixtures.h"
#include "IceModules.h"
#include "MemData.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "TestAppServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace vorn::test {
namespace {

constexpr double ClientsTable = 10;
constexpr double UsersRolesTable = 100;
constexpr double UsersTable = 136;
constexpr double AddressesTable = 137;

QByteArray PacketOf(const std::function<void(TPacker &)> &fill)
{
    QByteArray body;
    TPacker packer(&body);
    packer.AutoUpdate = false;
    fill(packer);
    packer.GetPacket();
    return body;
}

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

class AppServerRefusalsTest : public ::testing::Test {
public:
    // What the administrator does is in the cases' hands.
    void SetUp() override
    {
        ASSERT_TRUE(FFixtures.isValid());
        const QString from = QString::fromStdString(DefaultFixturesFolder());
        QDirIterator files(from, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString source = files.next();
            const QString target = FFixtures.filePath(QDir(from).relativeFilePath(source));
            QDir().mkpath(QFileInfo(target).path());
            ASSERT_TRUE(QFile::copy(source, target)) << target.toStdString();
        }
        FClient = MakeClientCommunicator();
        Start();
    }
    void TearDown() override
    {
        FServer.reset();
        if (FClient)
            FClient->destroy();
    }

    // A server that starts from the fixture files, as every run does: what
    // the requests change lives in its memory only.
    void Start()
    {
        FServer.reset();
        FServer = std::make_unique<TAppServer>(TAppServer::TOptions{});
        InstallFixtures(*FServer, FFixtures.path().toStdString());
        const auto proxy = [this](const char *identity) {
            return FClient->stringToProxy(std::string(identity) + ":tcp -h 127.0.0.1 -p "
                                          + std::to_string(FServer->Port()));
        };
        FLogon =
            Ice::uncheckedCast<ConnectionManagerIce::IConnectionManagerIcePrx>(proxy("IceConnectionManager"));
        FForms = Ice::uncheckedCast<DynoformsIce::IDynoformsIcePrx>(proxy("IceDynoforms"));
        FSessions = Ice::uncheckedCast<ASManageIce::IASManageIcePrx>(proxy("IceASManage"));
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
            return name == "GetTableData"      ? FForms->GetTableData(request)
                   : name == "SetTableRecords" ? FForms->SetTableRecords(request)
                                               : FForms->DelTableRecord(request);
        });
    }
    TAnswer Search(const std::string &session, double tableId)
    {
        return Forms(session, "GetTableData",
                     PacketOf([&](TPacker &out) { out.AddDouble("Search_In_Table_ID", tableId); }));
    }
    // The rows a search of the table answers, in a session nobody ended.
    std::unique_ptr<TdxMemData> Rows(double tableId)
    {
        TAnswer answer = Search("PIN-of-a-test", tableId);
        EXPECT_EQ(answer.Code, 0) << answer.Message.toStdString();
        auto rows = std::make_unique<TdxMemData>();
        TPacker packer(&answer.Body);
        PacketToMemoryData(packer, *rows, 0);
        return rows;
    }
    TAnswer Save(const std::function<void(TPacker &)> &fill)
    {
        return Forms("PIN-of-a-test", "SetTableRecords", PacketOf(fill));
    }
    TAnswer Delete(double tableId, const char *keyField, double key)
    {
        return Forms("PIN-of-a-test", "DelTableRecord", PacketOf([&](TPacker &out) {
                         out.AddDouble("Del_In_Table_Id", tableId);
                         out.AddDouble(QLatin1String(keyField), key);
                     }));
    }
    // The administrator's "Отключить" on the sessions' list.
    void Disconnect(const QString &name, const QString &address)
    {
        using M = ASManageIce::TRemoteMessageIce;
        const TAnswer answer = Ask<ASManageIceTag>([&] {
            return FSessions->DisconnectUser(
                std::make_shared<M>(false, false, 0, "PIN-of-a-test", Bytes(PacketOf([&](TPacker &out) {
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

    QTemporaryDir FFixtures;
    std::unique_ptr<TAppServer> FServer;
    std::shared_ptr<Ice::Communicator> FClient;
    std::shared_ptr<ConnectionManagerIce::IConnectionManagerIcePrx> FLogon;
    std::shared_ptr<DynoformsIce::IDynoformsIcePrx> FForms;
    std::shared_ptr<ASManageIce::IASManageIcePrx> FSessions;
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
// works and sessions the server never issued are not its business.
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

    // The other user's session and a session the server never issued go on.
    EXPECT_EQ(Search(other, UsersTable).Code, 0);
    EXPECT_EQ(Search("PIN-of-a-test", UsersTable).Code, 0);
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

} // namespace
} // namespace vorn::test
