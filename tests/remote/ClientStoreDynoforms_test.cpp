// The table-data store against the test application server: the empty
// key-search cache, the user's rights, system pictures, saves with their
// repeat and error variants, blobs and the time-out rule.
#include "ClientStoreDynoforms.h"
#include "FixtureStoreTest.h"
#include "LateReplies.h"
#include "Packer.h"
#include "ServerTextColumns.h"
#include "Waiting.h"

#include <QDir>
#include <QFile>

using namespace vorn;
using namespace vorn::test;

namespace {

// Runs the table-data store against the fixture server and judges each call by its result, by the
// requests in the server's journal and by the message boxes shown. SetUp fills FOwner with the
// fixture tables and makes a new store, so nothing a store remembers passes from one test to the
// next. Faults have to be set before the call they are meant for. The journal is cleared wherever
// requests are counted for one step of a test, because it otherwise keeps growing. Packets often
// serve both ways: the store writes the reply into the bytes that held the request.
class ClientStoreDynoformsTest : public TFixtureStoreTest {
protected:
    void SetUp() override
    {
        TFixtureStoreTest::SetUp();
        ReadFixtureTables(FFixtures.filePath("description"), &FOwner);
        ReadFixtureTables(FFixtures.filePath("directories"), &FOwner);
        FStore = MakeStore<TClientStoreDynoforms>();
    }
    // The test's own reference goes first, then the static instance is set to null, so that no
    // store is left registered when the base fixture is torn down.
    void TearDown() override
    {
        FStore.reset();
        TClientStoreDynoforms::SetInstance(nullptr);
        TFixtureStoreTest::TearDown();
    }

    // A search of CLIENTS by its key.
    bool SearchClient(const QString &valueType, const QString &value, int searchType, TdxMemData &rows,
                      const QString &subTable = {})
    {
        QByteArray packet;
        TPacker request(&packet);
        request.AddDouble("Search_In_Table_ID", 10);
        // Null and empty differ here. The default argument is a null string and leaves the
        // parameter out, while "" is empty but not null and sends an empty Sub_Table_ID.
        if (!subTable.isNull())
            request.AddString("Sub_Table_ID", subTable);
        request.AddInteger("CLIENT_ID_Search_Type", searchType);
        request.AddInteger("CLIENT_ID_Search_Data_Type", 6);
        // The same digits can travel as a number or as text while the declared data type stays 6.
        // The KeyAsString case needs this to show that a text key is treated differently.
        if (valueType == "Double")
            request.AddDouble("CLIENT_ID_Search_Value", value.toDouble());
        else
            request.AddString("CLIENT_ID_Search_Value", value);
        return FStore->GetTableData(request, rows);
    }

    TComponent FOwner;
    std::shared_ptr<TClientStoreDynoforms> FStore;
};

TEST_F(ClientStoreDynoformsTest, AnEmptyKeySearchIsAnsweredFromTheCacheTheSecondTime)
{
    // Two tables, so that the NAME field found in the second must have come with the cached answer
    // and cannot be left over from the first load.
    TdxMemData first, second;
    ASSERT_TRUE(SearchClient("Double", "-999999999", 0, first));
    EXPECT_TRUE(first.IsEmpty());
    EXPECT_TRUE(first.FindField(u"NAME"));
    ASSERT_TRUE(SearchClient("Double", "-999999999", 0, second));
    // The journal was not cleared between the searches, so a count of 1 means that the second one
    // sent nothing.
    EXPECT_EQ(Requests("GetTableData").size(), 1);
    EXPECT_TRUE(second.IsEmpty());
    EXPECT_TRUE(second.FindField(u"NAME"));
    ASSERT_EQ(FStore->EmptyDataSetCache().size(), 1u);
    EXPECT_EQ(FStore->EmptyDataSetCache().front().TableID, 10);
    EXPECT_EQ(FPort.WaitCursorDepth(), 0);

    // Within the same table the cache answers whatever the Sub_Table_ID,
    // as long as it is empty.
    TdxMemData third;
    // The key is 0 here and was -999999999 before, yet the count stays at 1: the entry kept for
    // table 10 answers a different key as well.
    ASSERT_TRUE(SearchClient("Double", "0", 0, third, ""));
    EXPECT_EQ(Requests("GetTableData").size(), 1);
}

TEST_F(ClientStoreDynoformsTest, WhatIsNoEmptyKeySearchAlwaysReachesTheServer)
{
    // Each row departs in one respect from the search that is cached: a key above zero, another
    // search type, a key sent as text, or a result that has a row.
    const struct {
        const char *Name;
        const char *Type;
        const char *Value;
        int SearchType;
    } cases[] = {
        {"KeyAboveZero", "Double", "5", 0},
        {"SearchTypeNotEqual", "Double", "-999999999", 1},
        {"KeyAsString", "String", "-999999999", 0},
        {"KeySearchThatFindsARow", "Double", "0", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        FServer.ClearJournal();
        TdxMemData rows;
        ASSERT_TRUE(SearchClient(c.Type, c.Value, c.SearchType, rows));
        // The repeat is the real check: had the first search left a cache entry, this one would be
        // answered from it and the journal would show 1 request instead of 2.
        ASSERT_TRUE(SearchClient(c.Type, c.Value, c.SearchType, rows));
        EXPECT_EQ(Requests("GetTableData").size(), 2);
    }
    // One store serves all four cases, so an entry wrongly kept by an earlier case would still be
    // seen here.
    EXPECT_TRUE(FStore->EmptyDataSetCache().empty());
}

// The requests of a form's sub-tables: the rows of one record, of every
// record of a key list, and of a bundle (the bundle table searched, the
// foreign table's rows sent); the form mode and the sub-table travel along.
TEST_F(ClientStoreDynoformsTest, SubTableRowsComeForARecordAKeyListOrThroughABundle)
{
    struct TCase {
        const char *Name;
        double Table;
        double SubTable; // 0: none
        // With type 0 the value is one key sent as a number; with type 4 it is a comma-separated
        // list of keys sent as text.
        int SearchType;
        QString Value;
        QStringList Keys;
    };
    const TCase cases[] = {
        {"TheRisksOfOneContract", 40, 0, 0, "1", {"11", "12"}},
        {"TheRisksOfAKeyList", 40, 0, 4, "1,2", {"11", "12", "21"}},
        {"TheAgentsOfAContractThroughTheBundle", 60, 50, 0, "1", {"1", "3"}},
        {"AContractWithoutRows", 40, 0, 0, "3", {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        FServer.ClearJournal();
        QByteArray packet;
        TPacker request(&packet);
        request.AddInteger("CONTRACT_ID_Search_Type", c.SearchType);
        request.AddInteger("CONTRACT_ID_Search_Data_Type", 6);
        if (c.SearchType == 4)
            request.AddString("CONTRACT_ID_Search_Value", c.Value);
        else
            request.AddDouble("CONTRACT_ID_Search_Value", c.Value.toDouble());
        request.AddDouble("FORM_MODE", 1);
        request.AddDouble("Search_In_Table_ID", c.Table);
        if (c.SubTable > 0)
            request.AddDouble("Sub_Table_ID", c.SubTable);
        TdxMemData rows;
        ASSERT_TRUE(FStore->GetTableData(request, rows));
        QStringList keys;
        // The row's key is read by position, from field 1, and the lists are compared in order, so
        // both the column order and the row order of the reply matter.
        for (int row = 0; row < rows.RowCount(); ++row)
            keys << rows.RowText(row, rows.Fields(1));
        EXPECT_EQ(keys, c.Keys);
        const QList<QJsonObject> sent = Requests("GetTableData");
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(JournalParameter(sent[0], "FORM_MODE").toString(), "1");
        EXPECT_EQ(JournalParameter(sent[0], "Search_In_Table_ID").toString(), QString::number(c.Table));
        // A parameter that was not sent reads as an empty string, which is what a case with
        // SubTable 0 expects.
        EXPECT_EQ(JournalParameter(sent[0], "Sub_Table_ID").toString(),
                  c.SubTable > 0 ? QString::number(c.SubTable) : QString());
        EXPECT_EQ(JournalParameter(sent[0], "CONTRACT_ID_Search_Value").toString(), c.Value);
    }
}

// The rows a search brings tell how the server keeps each text column of
// the table searched: the clients' names as 8-bit text, their addresses as
// Unicode. A column of no rows yet is not known.
TEST_F(ClientStoreDynoformsTest, TheRowsOfASearchTellHowTheServerKeepsTheirTexts)
{
    // What is learned about text columns is kept outside the store, so a new store does not reset
    // it. It is cleared here for a known start and again at the end, so that other tests do not
    // inherit it.
    ForgetTextColumns();
    EXPECT_EQ(ServerTextKeeping(10, "NAME"), TTextKeeping::Unknown);
    TdxMemData rows;
    ASSERT_TRUE(SearchClient("Double", "1", 0, rows));
    // Asked in lower case although the field is NAME: the lookup does not depend on case.
    EXPECT_EQ(ServerTextKeeping(10, "name"), TTextKeeping::Ansi);
    EXPECT_EQ(ServerTextKeeping(10, "ADDRESS"), TTextKeeping::Unicode);
    EXPECT_EQ(ServerTextKeeping(10, "REGION_ID"), TTextKeeping::Unknown);
    // Table 30 was not searched, so what was learned about NAME in table 10 must not be applied to
    // it.
    EXPECT_EQ(ServerTextKeeping(30, "NAME"), TTextKeeping::Unknown);
    ForgetTextColumns();
}

TEST_F(ClientStoreDynoformsTest, GetTableDataLeavesCanCompressAndTheAuditIdInTheCallersPacker)
{
    QByteArray packet;
    TPacker request(&packet);
    request.AddDouble("Search_In_Table_ID", 10);
    request.AddInteger("REGION_ID_Search_Type", 0);
    request.AddDouble("REGION_ID_Search_Value", 1);
    TdxMemData rows;
    ASSERT_TRUE(FStore->GetTableData(request, rows));
    EXPECT_EQ(rows.RecordCount(), 2);
    // The test put neither value into the packer, so both were left there by the call. The journal
    // check below shows that CAN_COMPRESS also travelled with the request.
    EXPECT_EQ(request.GetInteger("CAN_COMPRESS"), 1);
    EXPECT_EQ(request.GetDouble("AuditID"), 77);
    const QJsonObject sent = Requests("GetTableData").value(0);
    EXPECT_EQ(JournalParameter(sent, "CAN_COMPRESS").toString(), "1");
}

TEST_F(ClientStoreDynoformsTest, GetUserRightsLoadsTheFiveTablesForTheUsersRoles)
{
    ASSERT_TRUE(FStore->GetUserRights(FOwner));
    const struct {
        const char *Table;
        int Rows;
    } loaded[] = {
        {"mdUserRoles", 2},
        {"mdUserRolesActions", 9},
        {"mdUserRolesMenuAccess", 2},
        {"mdUserRolesActionsFields", 1},
        {"mdUserAcceptActionConditions", 1},
    };
    for (const auto &t : loaded) {
        SCOPED_TRACE(t.Table);
        auto *table = FOwner.FindComponent<TdxMemData>(t.Table);
        ASSERT_TRUE(table);
        EXPECT_EQ(table->RecordCount(), t.Rows);
    }
    const QList<QJsonObject> sent = Requests("GetTableData");
    // One request for each table, in a fixed order; index 3 below is the fourth, which searches by
    // the user's roles.
    ASSERT_EQ(sent.size(), 5);
    // The role keys are joined into one text, and the leading space is part of what is sent, so
    // the comparison is exact.
    EXPECT_EQ(JournalParameter(sent[3], "Role_ID_Search_Value").toString(), " 5,12");
    EXPECT_EQ(JournalParameter(sent[3], "Search_In_Table_ID").toString(), "102");
    EXPECT_TRUE(JournalParameter(sent[3], "User_ID_Search_Value").isNull()); // the packet was emptied

    // Without clearing, index 3 would still point at the fourth request of the first user.
    FServer.ClearJournal();
    FSession.UserID = 9; // no roles
    ASSERT_TRUE(FStore->GetUserRights(FOwner));
    // A user without roles sends the key 0 in place of an empty list, and the load still succeeds.
    EXPECT_EQ(JournalParameter(Requests("GetTableData").value(3), "Role_ID_Search_Value").toString(), "0");
}

TEST_F(ClientStoreDynoformsTest, GetUserRightsStopsAtTheFirstFailedLoad)
{
    // The last argument limits the fault to one call. Later loads would succeed if they were
    // tried, so the single request proves that the first failure ended the sequence.
    Fault("DynoformsIce", "GetTableData", "DatabaseException", 20001, 1);
    EXPECT_FALSE(FStore->GetUserRights(FOwner));
    EXPECT_EQ(Requests("GetTableData").size(), 1);
}

TEST_F(ClientStoreDynoformsTest, SystemPicturesAreFetchedOnceUnderASafeName)
{
    // The file name is built from the picture's key, and the name kept on the server gives at most
    // the extension: key 18 becomes sp18.png whatever folders its server name holds, and key 19
    // gets no extension.
    const struct {
        double Id;
        const char *File;
        const char *Body;
    } cases[] = {
        {17, "sp17.png", "PNG-BYTES-OF-LOGO"},
        {18, "sp18.png", "PNG-BYTES-OF-18"}, // "../../../outside/pwned.png" on the server
        {19, "sp19", "BYTES-OF-19"},         // "picture.p/g": no usable extension
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.File);
        FServer.ClearJournal();
        QString path;
        FStore->GetSystemPicture(FOwner, path, c.Id);
        EXPECT_EQ(path, FStore->PicturesDir() + "/" + c.File);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.Body);
        ASSERT_EQ(Requests("GetBlob").size(), 1);
        EXPECT_EQ(JournalParameter(Requests("GetBlob")[0], "Table_ID").toString(), "92");
        EXPECT_EQ(JournalParameter(Requests("GetBlob")[0], "Blob_Field_Name").toString(),
                  "System_Picture_Body");

        QString again;
        FStore->GetSystemPicture(FOwner, again, c.Id);
        EXPECT_EQ(again, path);
        // Still 1 after the second call, so the picture was not asked for again.
        EXPECT_EQ(Requests("GetBlob").size(), 1);
    }
    // Three pictures, three files: none was stored a second time under its server name. The two
    // checks below look for the folder that the name of picture 18 points to.
    EXPECT_EQ(QDir(FStore->PicturesDir()).entryList(QDir::Files).size(), 3);
    EXPECT_FALSE(QDir(FHome.path()).exists("outside"));
    EXPECT_FALSE(QDir(FStore->PicturesDir() + "/..").exists("outside"));
}

TEST_F(ClientStoreDynoformsTest, APictureTheServerCannotGiveLeavesNoFile)
{
    Fault("DynoformsIce", "GetBlob", "DatabaseException", 20001);
    // Starts with a value, so that the test can tell a path that was emptied from one that was
    // left untouched.
    QString path = "old";
    FStore->GetSystemPicture(FOwner, path, 17);
    EXPECT_TRUE(path.isEmpty());
    // No body at all is no picture either.
    path = "old";
    FStore->GetSystemPicture(FOwner, path, 42);
    EXPECT_TRUE(path.isEmpty());
    EXPECT_TRUE(QDir(FStore->PicturesDir()).entryList(QDir::Files).isEmpty());
}

TEST_F(ClientStoreDynoformsTest, SaveFailuresShowTheirBoxesButCode20999)
{
    // Two neighbouring codes of the same exception: both fail the save, but 20999 does so without
    // a box.
    const struct {
        long long Code;
        int Boxes;
    } cases[] = {{20999, 0}, {20998, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Code);
        // Boxes are counted per case, so those of the case before have to be forgotten first.
        FPort.ClearCalls();
        Fault("DynoformsIce", "SetTableRecords", "DatabaseException", c.Code);
        QByteArray packet = "<Parameters/>";
        EXPECT_FALSE(FStore->SetTableRecords(packet, false));
        EXPECT_EQ(Boxes().size(), c.Boxes);
    }
}

TEST_F(ClientStoreDynoformsTest, ASaveRepeatedAfterASecurityErrorSendsTheSavePacketAgain)
{
    QByteArray packet;
    {
        TPacker save(&packet);
        save.AddDouble("Set_In_Table_Id", 10);
        save.AddString("NAME", "Сидоров");
    }
    // Copied before the call, because the store replaces the contents of packet with the reply,
    // which is read from it at the end.
    const QByteArray original = packet;
    Fault("DynoformsIce", "SetTableRecords", "SecurityException", 103);
    ASSERT_TRUE(FStore->SetTableRecords(packet, false));
    // The security error leads to one reconnect, after which the same packet goes out a second
    // time.
    EXPECT_EQ(FReconnects, 1);
    const QList<QJsonObject> sent = Requests("SetTableRecords");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0]["packet"], sent[1]["packet"]);
    EXPECT_EQ(sent[1]["packet"].toString().toUtf8(), original);
    EXPECT_TRUE(sent[1]["compressed"].toBool());
    TPacker reply(&packet);
    EXPECT_GT(reply.GetDouble("ID"), 0);
}

// A save whose reply the server holds does not freeze the program without a
// word: it says what it waits for and names the server, and goes through
// once the reply comes.
TEST_F(ClientStoreDynoformsTest, ASaveTheServerHoldsSaysWhatItWaitsForNamingTheServer)
{
    FSession.ServerTitle = QString::fromUtf8("Центральный");
    // Let go as soon as the program says it waits; a program that does not
    // say so gets the reply only when the hold runs out.
    TFault held;
    held.DelayMs = 30000;
    held.Times = 1;
    FServer.SetFault("DynoformsIce", "SetTableRecords", held);
    QStringList heard;
    // The watcher is called while SetTableRecords is still waiting, so releasing the reply from
    // inside it is what lets the save finish early.
    const TWaitWatcher before = SetWaitWatcher([&](const QString &what) {
        heard << what;
        FServer.ReleaseHeld();
    });
    QByteArray packet;
    {
        TPacker save(&packet);
        save.AddDouble("Set_In_Table_Id", 10);
        save.AddString("NAME", "Сидоров");
    }
    const bool saved = FStore->SetTableRecords(packet, false);
    // Put back before any ASSERT can leave the test, since the watcher refers to the local list
    // heard.
    SetWaitWatcher(before);

    ASSERT_TRUE(saved);
    ASSERT_EQ(heard.size(), 1);
    EXPECT_EQ(heard[0],
              QString::fromUtf8("Запись сохраняется: программа ждёт ответа сервера «Центральный»…"));
    // A slow reply is waited for and is not taken for a failure: the save was sent once.
    EXPECT_EQ(Requests("SetTableRecords").size(), 1);
    TPacker reply(&packet);
    EXPECT_GT(reply.GetDouble("ID"), 0);
}

TEST_F(ClientStoreDynoformsTest, UnknownErrorsOfGetTableData)
{
    const struct {
        long long Code;
        int Boxes;
        int Requests;
    } cases[] = {{202, 0, 1}, {206, 0, 2}, {5, 1, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Code);
        FPort.ClearCalls();
        FServer.ClearJournal();
        Fault("DynoformsIce", "GetTableData", "UnknownException", c.Code);
        TdxMemData rows;
        // Key 1 is above zero, so the empty-key cache cannot answer and every attempt shows up in
        // the journal.
        EXPECT_EQ(SearchClient("Double", "1", 0, rows), c.Code == 206);
        EXPECT_EQ(Boxes().size(), c.Boxes);
        EXPECT_EQ(Requests("GetTableData").size(), c.Requests);
    }
}

TEST_F(ClientStoreDynoformsTest, TimeOutsReachTheCallersThatAskForThem)
{
    FParams.SetParam("ConnectTimeout", ShortCallTimeout);
    // Made again after the time-out was shortened, in place of the store from SetUp, which was
    // built before the change.
    FStore = MakeStore<TClientStoreDynoforms>();
    TFault slow;
    slow.DelayMs = HeldReplyMs;
    // A negative count keeps the fault in force and "*" applies it to every operation, so each
    // call below runs into the time-out.
    slow.Times = -1;
    FServer.SetFault("DynoformsIce", "*", slow);

    QByteArray packet;
    TPacker request(&packet);
    request.AddDouble("Search_In_Table_ID", 10);
    TdxMemData rows;
    EXPECT_FALSE(FStore->GetTableData(request, rows)); // not asked: a failure without a box
    // The wish for an exception travels in the packet itself. The same request as before now
    // raises where it returned false.
    request.AddInteger("EnableTimeOutError", 1);
    try {
        FStore->GetTableData(request, rows);
        ADD_FAILURE() << "no time-out raised";
    } catch (const ETimeoutException &error) {
        EXPECT_EQ(error.Message, "TimeoutException");
    }
    QByteArray save = "<Parameters/>";
    // For a save the second argument decides: false turns the time-out into a plain failure, true
    // lets the exception through. ExecInputCheckingTriggers raises it without being asked.
    EXPECT_FALSE(FStore->SetTableRecords(save, false));
    EXPECT_THROW(FStore->SetTableRecords(save, true), ETimeoutException);
    EXPECT_THROW(FStore->ExecInputCheckingTriggers(save, nullptr), ETimeoutException);
    EXPECT_TRUE(Boxes().isEmpty());
    // Several calls above ended by an exception, so this shows that the wait cursor is given back
    // on that way out too.
    EXPECT_EQ(FPort.WaitCursorDepth(), 0);
}

TEST_F(ClientStoreDynoformsTest, BlobsTravelCompressedOneWayAndComeBack)
{
    QByteArray save;
    {
        TPacker packer(&save);
        packer.AddDouble("Table_ID", 10);
        packer.AddDouble("Key_Value", 2);
        packer.AddString("Blob_Field_Name", "PHOTO");
        packer.AddBlob("BLOB", QByteArray(3000, 'x'));
    }
    ASSERT_TRUE(FStore->SetBlob(save));
    EXPECT_TRUE(Requests("SetBlob").value(0)["compressed"].toBool());

    QByteArray read;
    TPacker packer(&read);
    packer.AddDouble("Table_ID", 10);
    // Table, key and field have to match those of the save above, as together they name the blob
    // that is read back.
    packer.AddDouble("Key_Value", 2);
    packer.AddString("Blob_Field_Name", "PHOTO");
    ASSERT_TRUE(FStore->GetBlob(packer));
    EXPECT_EQ(packer.GetBlob("BLOB"), QByteArray(3000, 'x'));
    EXPECT_FALSE(packer.HasParameter("Table_ID")); // the reply replaced the request
}

TEST_F(ClientStoreDynoformsTest, ATriggerTestWithTheRefusalMarkIsRefused)
{
    const auto test = [](const QString &body) {
        QByteArray packet;
        TPacker packer(&packet);
        packer.AddDouble("Allow_String", 1);
        packer.AddString("Call_System_Trigger_Test", body);
        packer.AddDouble("Call_System_Trigger_Type_ID2", 2);
        // Returned by value, because the packet the pointer leads to ends with this function.
        return *packer.GetPacket();
    };
    EXPECT_TRUE(FStore->ExecInputCheckingTriggers(test("begin null; end;"), nullptr));
    EXPECT_TRUE(Boxes().isEmpty());
    // The mark stands in an SQL comment, so the two bodies differ in nothing that would run. The
    // fixture server answers it with an Oracle error, whose text must reach the box.
    EXPECT_FALSE(FStore->ExecInputCheckingTriggers(test("begin --refuse\n null; end;"), nullptr));
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes()[0].Text.contains("ORA-06550")) << Boxes()[0].Text.toStdString();
}

TEST_F(ClientStoreDynoformsTest, TheSmallerOperationsSendWhatTheirCallersGive)
{
    QByteArray reply;
    ASSERT_TRUE(FStore->ExecInputCheckingTriggers("<Parameters/>", &reply));
    TPacker answer(&reply);
    EXPECT_EQ(answer.GetString("TRIGGER_RESULT"), "OK");
    // The reply is optional: with a null pointer the call still reports success or failure.
    EXPECT_TRUE(FStore->ExecInputCheckingTriggers("<Parameters/>", nullptr));

    TdxMemData found;
    ASSERT_TRUE(FStore->GetQuickSearchResult(QString::fromUtf8("иванов"), found, 10, true));
    EXPECT_EQ(found.RecordCount(), 2);
    const QJsonObject quick = Requests("GetQuickSearchResult").value(0);
    EXPECT_EQ(JournalParameter(quick, "USE_HISTORY").toString(), "1");

    QByteArray del = "<Parameters/>";
    EXPECT_TRUE(FStore->DelTableRecord(del));
    EXPECT_TRUE(FStore->UnionTableRecords(del));
    // Merging records sends its packet compressed, deleting one does not.
    EXPECT_TRUE(Requests("UnionTableRecords").value(0)["compressed"].toBool());
    EXPECT_FALSE(Requests("DelTableRecord").value(0)["compressed"].toBool());

    ASSERT_TRUE(FStore->HandleCustomAuditEvent("EXPORT", "grid to xls", 12));
    const QJsonObject audit = Requests("HandleCustomAuditEvent").value(0);
    EXPECT_EQ(JournalParameter(audit, "type").toString(), "EXPORT");
    EXPECT_EQ(JournalParameter(audit, "AuditID").toString(), "12");
}

} // namespace
