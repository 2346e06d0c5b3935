// The central data module's stores over Ice on the test application server,
// and the loading steps of the start-up that fill the module.
#pragma once

#include "ClientStoreDirectories.h"
#include "ClientStoreDynoforms.h"
#include "DBDescription.h"
#include "FixtureStoreTest.h"
#include "LateReplies.h"
#include "MemData.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "SystemSettings.h"
#include "dmMain.h"

#include <QStringList>

namespace vorn::test {

class TModuleStoresTest : public TFixtureStoreTest {
protected:
    void SetUp() override
    {
        TFixtureStoreTest::SetUp();
        FDirectories = MakeStore<TClientStoreDirectories>();
        FDynoforms = MakeStore<TClientStoreDynoforms>();
    }
    void TearDown() override
    {
        FDirectories.reset();
        FDynoforms.reset();
        TClientStoreDirectories::SetInstance(nullptr);
        TClientStoreDynoforms::SetInstance(nullptr);
        SetDBDescription(nullptr);
        TFixtureStoreTest::TearDown();
    }

    // Message texts, description, reference books and the user's rights.
    void Load(TdmMain &module)
    {
        ASSERT_TRUE(FDirectories->GetMessages(*module.mdMESSAGES, *module.mdLANGUAGES));
        ASSERT_TRUE(FDirectories->GetDBDescription(module));
        ASSERT_TRUE(FDirectories->GetDirectories(module, 0));
        ASSERT_TRUE(FDynoforms->GetUserRights(module));
    }

    // The next table read answers only after the client gave up waiting.
    void MakeTheNextTableReadTimeOut()
    {
        FParams.SetParam("ConnectTimeout", ShortCallTimeout);
        FDynoforms = MakeStore<TClientStoreDynoforms>();
        TFault slow;
        slow.DelayMs = HeldReplyMs;
        slow.Times = 1;
        FServer.SetFault("DynoformsIce", "GetTableData", slow);
    }
    // After that time-out: a store that waits as long as the program does, so
    // that the next read cannot time out on a loaded machine.
    void AnswerInTimeAgain()
    {
        FParams.SetParam("ConnectTimeout", "600000");
        FDynoforms = MakeStore<TClientStoreDynoforms>();
    }

    // The next saves (times of them, every one when negative) find the
    // connection dropped; whether to try again is asked of reconnect, as
    // the start-up's keeper asks the person.
    void DropTheSaves(TReconnectProc reconnect, int times = -1)
    {
        FDynoforms = MakeStore<TClientStoreDynoforms>(std::move(reconnect));
        TFault drop;
        drop.Action = "close";
        drop.Times = times;
        FServer.SetFault("DynoformsIce", "SetTableRecords", drop);
    }

    // The rows of a table whose field holds the value, read from the server
    // as the next search reads them.
    void ServerRows(double tableId, const char *field, double value, TdxMemData &rows)
    {
        QByteArray text;
        TPacker search(&text);
        search.AddDouble("Search_In_Table_ID", tableId);
        search.AddInteger(QLatin1String(field) + QStringLiteral("_Search_Type"), 0);
        search.AddDouble(QLatin1String(field) + QStringLiteral("_Search_Value"), value);
        EXPECT_TRUE(FDynoforms->GetTableData(search, rows));
    }

    std::shared_ptr<TClientStoreDirectories> FDirectories;
    std::shared_ptr<TClientStoreDynoforms> FDynoforms;
};

// The central data module loaded as the start-up loads it, with the item
// types and roles that the menu designer chooses from, the user's settings
// file, and readers of what the server was sent and what it keeps.
class TLoadedModuleTest : public TModuleStoresTest {
protected:
    void SetUp() override
    {
        TModuleStoresTest::SetUp();
        FSettings = std::make_unique<TSystemSettings>(FHome.filePath("settings.ini"), QString(ClientKeyPath));
        SetSystemSettings(FSettings.get());
        Load(FModule);
        if (HasFatalFailure())
            return;
        for (const char *book : {"mddirMENU_ITEMS_TYPES", "mddirROLES"})
            FModule.InsertComponent(
                ReadFixtureTable(FixturesDir() + "/menu/" + QLatin1String(book) + ".tsv").release());
        // The question before a menu item is deleted.
        FMessageTables.FindComponent<TdxMemData>("mdMESSAGES")
            ->AppendRecord({-109, QString::fromUtf8("Удалить выбранную запись?")});
        FServer.ClearJournal();
    }
    void TearDown() override
    {
        SetSystemSettings(nullptr);
        TModuleStoresTest::TearDown();
    }

    static QString Param(const QJsonObject &entry, const char *name)
    {
        return JournalParameter(entry, QString::fromLatin1(name)).toString();
    }

    // The role rows a save carried: "id:role:item", "x" after a row marked
    // deleted.
    static QString SentRoles(const QJsonObject &entry)
    {
        QByteArray packet = entry["packet"].toString().toUtf8();
        TPacker packer(&packet);
        TdxMemData rows;
        PacketToMemoryData(packer, rows, 0);
        QStringList texts;
        for (rows.First(); !rows.Eof(); rows.Next())
            texts << rows.FieldByName(u"Role_Menu_Access_ID").AsString() + u':'
                         + rows.FieldByName(u"Role_ID").AsString() + u':'
                         + rows.FieldByName(u"Main_Menu_Item_ID").AsString()
                         + (rows.FieldByName(u"Sys_Is_Deleted_Row").AsBoolean() ? "x" : "");
        return texts.join(u' ');
    }

    // What the server keeps, read through the stores and left out of the
    // journal: the menu as "id:parent:level:order:value" and an item's role
    // rows as "id:role".
    QString ServerMenu()
    {
        TdxMemData book;
        EXPECT_TRUE(FDirectories->GetDirectory(book, false, MenuDirectory));
        QStringList rows;
        for (book.First(); !book.Eof(); book.Next()) {
            QStringList cells;
            for (const char *field : {"MAIN_MENU_ITEM_ID", "PARENT_MAIN_MENU_ITEM_ID", "LVL",
                                      "ITEM_ORDER_NUMBER", "MAIN_MENU_ITEM_VALUE"})
                cells << book.FieldByName(QString::fromLatin1(field)).AsString();
            rows << cells.join(u':');
        }
        FServer.ClearJournal();
        return rows.join(u' ');
    }
    QString ServerRoles(double itemId)
    {
        QByteArray text;
        TPacker search(&text);
        search.AddDouble("Search_In_Table_ID", GetTableIDByName("ROLES_MENU_ACCESS"));
        search.AddInteger("MAIN_MENU_ITEM_ID_Search_Type", 0);
        search.AddString("MAIN_MENU_ITEM_ID_Search_Value", QString::number(itemId));
        TdxMemData rows;
        EXPECT_TRUE(FDynoforms->GetTableData(search, rows));
        QStringList texts;
        for (rows.First(); !rows.Eof(); rows.Next())
            texts << rows.FieldByName(u"ROLE_MENU_ACCESS_ID").AsString() + u':'
                         + rows.FieldByName(u"Role_ID").AsString();
        FServer.ClearJournal();
        return texts.join(u' ');
    }

    // The reference book of the menu in the fixture list.
    static constexpr double MenuDirectory = 11;

    std::unique_ptr<TSystemSettings> FSettings;
    TdmMain FModule;
};

} // namespace vorn::test
