// The menu designer without its widgets, against the test application
// server: the menu "Справочники" (1) holds the lists of REGIONS (2, order 1)
// and CLIENTS (3, order 2); item 2 is seen by role 5 (row 61), item 3 by
// role 12 (row 62), item 1 by role 99 (row 63).
#include "MenuDesignerModel.h"

#include "FixtureFolder.h"
#include "LoadedModuleTest.h"
#include "UiPort.h"

using namespace vorn;
using namespace vorn::test;

namespace {

// Drives the designer's model as its window would: Focus picks the row, a Begin call opens the
// edit, and Save, Move or Delete finishes the work. The results are checked in three places: the
// model's own tables, the module's copy of the menu, and the test server with its journal.
class MenuDesignerModelTest : public TLoadedModuleTest {
protected:
    // The base class goes first because the model is built on FModule and Load copies the menu
    // from it.
    void SetUp() override
    {
        TLoadedModuleTest::SetUp();
        Model = std::make_unique<TMenuDesignerModel>(Owner, &FModule);
        Model->Load();
    }

    // The model works on the current row of its item table, so moving the cursor is the same as
    // selecting a node. A failed ASSERT leaves only this helper, not the test that called it.
    void Focus(double itemId) { ASSERT_TRUE(Model->mdMainMenuItems->Locate("Main_Menu_Item_ID", itemId)); }

    // The designer's copy: "id:order" of every item, in row order.
    QString Orders() const
    {
        // Reads by row number and leaves the cursor alone, so a test can still check the focused
        // item afterwards.
        QStringList items;
        TdxMemData &rows = *Model->mdMainMenuItems;
        for (int row = 0; row < rows.RecordCount(); ++row)
            items << rows.RowText(row, rows.FieldByName(u"Main_Menu_Item_ID")) + u':'
                         + rows.RowText(row, rows.FieldByName(u"Item_Order_Number"));
        return items.join(u' ');
    }
    QString Roles() const
    {
        // Walks with the table's own cursor, so the current role changes. Rows the model hides,
        // such as a deleted role that was saved before, do not appear.
        QStringList rows;
        TdxMemData &roles = *Model->mdRolesMenuAccess;
        for (roles.First(); !roles.Eof(); roles.Next())
            rows << roles.FieldByName(u"Role_Menu_Access_ID").AsString() + u':'
                        + roles.FieldByName(u"Role_ID").AsString();
        return rows.join(u' ');
    }
    // Works on the current role row; after AddRole that is the new one.
    void SetRole(double roleId)
    {
        TdxMemData &roles = *Model->mdRolesMenuAccess;
        roles.Edit();
        roles.FieldByName(u"Role_ID").SetAsFloat(roleId);
        roles.Post();
    }
    // Counts from the start of the test or the last ClearCalls, so the numbers in a test add up.
    int Beeps() const { return FPort.Calls(TUiCallKind::Beep).size(); }

    static TMenuItemFields TableItem(double tableId)
    {
        TMenuItemFields fields;
        fields.TypeId = 4;
        fields.TableShown = true;
        fields.TableId = tableId;
        return fields;
    }

    // Declared before Model, which is built on it, and so destroyed after it.
    TComponent Owner;
    std::unique_ptr<TMenuDesignerModel> Model;
};

TEST_F(MenuDesignerModelTest, LoadsTheBookAndWorksOutWhatEachItemShows)
{
    EXPECT_EQ(Model->DirectoryID(), MenuDirectory);
    EXPECT_EQ(Orders(), "1:1 2:1 3:2");
    Model->FormCaption = [](const QString &name) -> std::optional<QString> {
        if (name == "TfrmKnown")
            return QStringLiteral("Известная форма");
        return std::nullopt;
    };
    // A caption wins over the value: {1, "Выход", "Закрыть программу"} shows the caption. A form
    // without a caption asks FormCaption for one, and a table item looks up its table, so "20"
    // gives "Регионы". A value that is no known table id, be it 99 or a word, is shown in brackets
    // after the message. Where nothing can be worked out, Display keeps what it had, which is
    // empty for a new row.
    const struct {
        int Type;
        const char *Value;
        const char *Caption;
        const char *Display;
        const char *TypeName;
    } cases[] = {
        {2, "Файл", "", "Файл", "Подменю"},
        {1, "Выход", "Закрыть программу", "Закрыть программу", "Выход"},
        {6, "Обновить", "", "Обновить", "Обновление справочников"},
        {3, "TfrmKnown", "", "Известная форма", "Форма"},
        {3, "TfrmUnknown", "", "", "Форма"}, // stays as it was
        {3, "TfrmUnknown", "Своя", "Своя", "Форма"},
        {4, "20", "", "Регионы", "Список таблицы"},
        {5, "99", "", "Таблица не существует (99)", "Новая запись таблицы"},
        {5, "клиенты", "", "Таблица не существует (клиенты)", "Новая запись таблицы"},
        {4, "", "Подпись", "", "Список таблицы"}, // no value: stays as it was
        {7, "Отчёт", "", "", "Готовый отчёт"},
        {0, "Скрытый", "", "", ""},
    };
    TdxMemData &items = *Model->mdMainMenuItems;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Value);
        // The test touches nothing but the table between Append and the checks, so the model has
        // to fill in Display and the type's name while the row is entered and posted.
        items.Append();
        items.FieldByName(u"Menu_Item_Type_ID").SetAsInteger(c.Type);
        items.FieldByName(u"Main_Menu_Item_Value").SetAsString(c.Value);
        items.FieldByName(u"MAIN_MENU_ITEM_CAPTION").SetAsString(c.Caption);
        items.Post();
        EXPECT_EQ(items.FieldByName(u"Display").AsString(), QString::fromUtf8(c.Display));
        EXPECT_EQ(items.FieldByName(u"Menu_Item_Type").AsString(), QString::fromUtf8(c.TypeName));
    }
}

TEST_F(MenuDesignerModelTest, OrderNumbersAndPathsFollowTheTree)
{
    // The argument is the parent's id, with 0 for the top level. The result is 0 for an item
    // without children, so a new item's number is always one more than this.
    EXPECT_EQ(Model->GetMaxOrderNumber(1), 2);
    EXPECT_EQ(Model->GetMaxOrderNumber(0), 1);
    EXPECT_EQ(Model->GetMaxOrderNumber(3), 0);
    EXPECT_EQ(Model->ItemPath(3), "Справочники/Клиенты");
    EXPECT_EQ(Model->ItemPath(1), "Справочники");
    EXPECT_EQ(Model->ItemPath(0), "");
}

TEST_F(MenuDesignerModelTest, AChildAddedUnderALeafGoesIntoItsSubMenuWithItsRoles)
{
    // Item 3 is a leaf and cannot hold children, so the new item goes beside it under 1. Orders 1
    // and 2 are taken there, which gives 3.
    Focus(3);
    Model->BeginAdd(true);
    EXPECT_TRUE(Model->Editing());
    EXPECT_EQ(Model->ParentID(), 1);
    EXPECT_EQ(Model->OrderNumber(), 3);
    Model->AddRole();
    SetRole(5);
    Model->AddRole();
    SetRole(12);
    ASSERT_EQ(Model->Save(TableItem(30)), TSaveResult::Saved);

    // The size is asserted first, because taking element 0 of an empty list would end the test
    // program.
    ASSERT_EQ(Requests("SetDirectoryItems").size(), 1);
    const QJsonObject sent = Requests("SetDirectoryItems")[0];
    const struct {
        const char *Name;
        const char *Value;
    } parameters[] = {
        {"Main_Menu_Item_ID", "0"},     {"Item_Order_Number", "3"}, {"Parent_Main_Menu_Item_ID", "1"},
        {"Main_Menu_Item_Value", "30"}, {"Menu_Item_Type_ID", "4"}, {"Directory_ID", "11"},
        {"Need_Space_Bool", "1"},       {"SHOW_IN_WEB_BOOL", "1"},  {"Table0.TableID", "103"},
        {"MAIN_MENU_ITEM_CAPTION", ""},
    };
    for (const auto &p : parameters)
        EXPECT_EQ(Param(sent, p.Name), p.Value) << p.Name;
    EXPECT_TRUE(sent["crypted"].toBool());
    // Temporary ids counted down, linked to the item that is not saved yet.
    EXPECT_EQ(SentRoles(sent), "-1:5:0 -2:12:0");

    const double id = Model->EditedID();
    // The id now comes from the server, not from the 0 that was sent. The same id has to turn up
    // in the designer's rows, in the module's copy and on the server.
    EXPECT_GT(id, 100000);
    EXPECT_FALSE(Model->Editing());
    EXPECT_EQ(Orders(), QStringLiteral("1:1 2:1 3:2 %1:3").arg(id));
    EXPECT_EQ(Model->ItemPath(id), "Справочники/Договоры");
    EXPECT_TRUE(FModule.mddirMAIN_MENU_ITEMS->Locate("MAIN_MENU_ITEM_ID", id));
    EXPECT_EQ(FModule.mddirMAIN_MENU_ITEMS->FieldByName(u"PARENT_MAIN_MENU_ITEM_ID").AsFloat(), 1);
    EXPECT_FALSE(Model->mdRolesMenuAccess->Active());
    // The server keeps the item at level 2 and gives the role rows ids.
    EXPECT_TRUE(ServerMenu().endsWith(QStringLiteral(" %1:1:2:3:30").arg(id)));
    EXPECT_EQ(ServerRoles(id), "100002:5 100003:12");

    // Temporary ids are never given twice by one designer.
    Model->BeginAdd(false);
    Model->AddRole();
    // The ids -1 and -2 went to the two roles saved above, so the count goes on with -3 although a
    // new edit has begun. The role itself is still empty.
    EXPECT_EQ(Roles(), "-3:");
}

TEST_F(MenuDesignerModelTest, ATopLevelItemOfAnEmptyMenuIsNumberOneWithAnEmptyParent)
{
    // The model works on its own copy, so emptying the module's table has no effect on it until
    // Load runs again.
    FModule.mddirMAIN_MENU_ITEMS->EmptyTable();
    Model->Load();
    Model->BeginAdd(true); // no node focused: a top-level item
    EXPECT_EQ(Model->ParentID(), 0);
    EXPECT_EQ(Model->OrderNumber(), 1);
    TMenuItemFields fields;
    fields.TypeId = 2;
    fields.Value = "Сервис";
    ASSERT_EQ(Model->Save(fields), TSaveResult::Saved);
    // value(0) gives an empty object if nothing was sent, so the checks below fail instead of
    // reading past the list.
    const QJsonObject sent = Requests("SetDirectoryItems").value(0);
    // In the model 0 stands for the top level, but the server is sent an empty parent.
    EXPECT_EQ(JournalParameter(sent, "Parent_Main_Menu_Item_ID").toString(), "");
    EXPECT_EQ(Param(sent, "Main_Menu_Item_Value"), "Сервис");
    EXPECT_EQ(SentRoles(sent), "");
    EXPECT_EQ(Model->ItemPath(Model->EditedID()), "Сервис");
}

TEST_F(MenuDesignerModelTest, EditingReadsTheRolesAndSendsDeletedOnesMarked)
{
    Focus(2);
    TMenuItemFields fields;
    ASSERT_EQ(Model->BeginEdit(fields), TEditStart::Started);
    EXPECT_EQ(fields.TypeId, 4);
    EXPECT_TRUE(fields.TableShown);
    EXPECT_EQ(fields.TableId, 20);
    EXPECT_FALSE(fields.NeedSpace);
    EXPECT_TRUE(fields.ShowInWeb);
    // The roles are not part of the menu's copy. BeginEdit asks the server for them with a search
    // in table 103 for the item's id.
    const QJsonObject search = Requests("GetTableData").value(0);
    EXPECT_EQ(Param(search, "Search_In_Table_ID"), "103");
    EXPECT_EQ(Param(search, "Main_Menu_Item_ID_Search_Type"), "0");
    EXPECT_EQ(Param(search, "Main_Menu_Item_ID_Search_Data_Type"), "6");
    EXPECT_EQ(Param(search, "Main_Menu_Item_ID_Search_Value"), "2");
    EXPECT_EQ(Roles(), "61:5");

    Model->DelRole(); // saved before: marked and hidden
    EXPECT_EQ(Roles(), "");
    Model->AddRole(); // new, then deleted: gone before anything is sent
    SetRole(99);
    Model->DelRole();
    Model->AddRole();
    SetRole(12);
    fields.TableId = 10;
    ASSERT_EQ(Model->Save(fields), TSaveResult::Saved);
    const QJsonObject sent = Requests("SetDirectoryItems").value(0);
    EXPECT_EQ(Param(sent, "Main_Menu_Item_ID"), "2");
    EXPECT_EQ(Param(sent, "Main_Menu_Item_Value"), "10");
    EXPECT_EQ(Param(sent, "Need_Space_Bool"), "0");
    // Each entry reads id:role:item, and x marks a deletion. Role row 61 has to be sent so that
    // the server can delete it. Row -1 was added and deleted before the save, so it is left out,
    // but its id stays used and the next row is -2.
    EXPECT_EQ(SentRoles(sent), "61:5:2x -2:12:2");
    // Row 61 is gone and the temporary -2 has been replaced by an id of the server's own.
    EXPECT_EQ(ServerRoles(2), "100001:12");
    EXPECT_TRUE(ServerMenu().contains("2:1:2:1:10"));
    Focus(2);
    // The table id went from 20 to 10, so the shown text has to be worked out again from the new
    // table.
    EXPECT_EQ(Model->mdMainMenuItems->FieldByName(u"Display").AsString(), "Клиенты");
}

TEST_F(MenuDesignerModelTest, AFailedSaveKeepsWhatWasTypedForTheNextTry)
{
    Focus(2);
    TMenuItemFields fields;
    ASSERT_EQ(Model->BeginEdit(fields), TEditStart::Started);
    Model->AddRole();
    SetRole(12);
    // Only the next call is refused, so the second Save below gets through with the same fields
    // and roles.
    Fault("DirectoriesIce", "SetDirectoryItems", "BaseException", 1);
    EXPECT_EQ(Model->Save(fields), TSaveResult::Failed);
    EXPECT_TRUE(Model->Editing());
    EXPECT_EQ(Model->EditedID(), 2);
    EXPECT_EQ(Roles(), "61:5 -1:12");
    ASSERT_EQ(Model->Save(fields), TSaveResult::Saved);
    ASSERT_EQ(Requests("SetDirectoryItems").size(), 2);
    // The journal holds the refused request as well, so the repeated one is at index 1. It carries
    // the same temporary id -1 as the first try.
    EXPECT_EQ(SentRoles(Requests("SetDirectoryItems")[1]), "61:5:2 -1:12:2");
}

TEST_F(MenuDesignerModelTest, AReadFailureLeavesTheItemUnedited)
{
    Focus(2);
    Fault("DynoformsIce", "GetTableData", "BaseException", 1);
    TMenuItemFields fields;
    // The roles could not be read, so no edit starts. CancelEdit must still be allowed then and
    // leave EditedID at 0.
    EXPECT_EQ(Model->BeginEdit(fields), TEditStart::Failed);
    EXPECT_FALSE(Model->Editing());
    Model->CancelEdit();
    EXPECT_EQ(Model->EditedID(), 0);
}

TEST_F(MenuDesignerModelTest, ChecksStopASaveWithTheirReason)
{
    TMenuItemFields text, form;
    form.TypeId = 3;
    const struct {
        TMenuItemFields Fields;
        const char *Message;
    } cases[] = {
        {TableItem(0), "Не указана таблица"},
        {form, "Укажите имя класса формы"},
        {text, "Укажите текст надписи в меню"},
    };
    // One BeginAdd serves the three cases, because a refused Save leaves the edit open.
    Model->BeginAdd(false);
    for (const auto &c : cases) {
        // Cleared for each case, so that exactly one box can be expected every time.
        FPort.ClearCalls();
        EXPECT_EQ(Model->Save(c.Fields), TSaveResult::Refused);
        ASSERT_EQ(Boxes().size(), 1);
        EXPECT_EQ(Boxes()[0].Text, QString::fromUtf8(c.Message));
        EXPECT_EQ(Boxes()[0].Caption, "Ограничение");
        EXPECT_EQ(Boxes()[0].Flags, MB_OK | MB_ICONERROR);
    }
    EXPECT_TRUE(Model->Editing());
    EXPECT_TRUE(Requests("SetDirectoryItems").isEmpty());
}

// The book keeps its texts as its description says: 8-bit text of at most
// 100 characters. A text it cannot keep whole is refused in words naming
// the field and nothing is sent; one it can is kept as typed, as the book
// read again shows.
TEST_F(MenuDesignerModelTest, TextsTheBookCannotKeepAreRefusedInWords)
{
    const auto sub = [](const QString &value, const QString &caption, const QString &context) {
        TMenuItemFields fields;
        fields.TypeId = 1;
        fields.Value = value;
        fields.Caption = caption;
        fields.Context = context;
        return fields;
    };
    // Exactly the longest text the field takes. The third case adds one letter, making 101, and is
    // refused, while the last sends these 100 and is saved.
    const QString fits = QString(100, u'к');
    const struct {
        const char *Name;
        TMenuItemFields Fields;
        const char *Refusal; // a part of the words; null: saved
    } cases[] = {
        {"a sign beyond the code page in the caption", sub("Клиенты", QStringLiteral("Клиенты 😀Қ"), {}),
         "«Название» хранит текст в кодировке Windows-1251, в которой нет символов «😀» (U+1F600), «Қ» "
         "(U+049A)"},
        {"Kazakh letters in the label", sub(QStringLiteral("Сақтандыру жағдайлары"), {}, {}),
         "«Надпись» хранит текст в кодировке Windows-1251"},
        {"a context over 100", sub("Клиенты", {}, fits + u'й'), "не помещается в поле «Контекст»"},
        {"100 letters of the code page", sub("Клиенты", QStringLiteral("Клиенты и договоры"), fits), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        FPort.ClearCalls();
        // Without this the check that nothing was sent would also see requests of earlier cases.
        FServer.ClearJournal();
        Model->BeginAdd(false);
        const TSaveResult result = Model->Save(c.Fields);
        if (c.Refusal) {
            EXPECT_EQ(result, TSaveResult::Refused);
            ASSERT_EQ(Boxes().size(), 1);
            EXPECT_TRUE(Boxes()[0].Text.contains(QString::fromUtf8(c.Refusal)))
                << Boxes()[0].Text.toStdString();
            EXPECT_TRUE(Requests("SetDirectoryItems").isEmpty());
            EXPECT_TRUE(Model->Editing()) << "what was typed stays";
            // The refused edit is still open and has to be closed before the next case can begin a
            // new one.
            Model->CancelEdit();
            continue;
        }
        ASSERT_EQ(result, TSaveResult::Saved) << Boxes().value(0).Text.toStdString();
        const double saved = Model->EditedID();
        // The module's copy is read from the server again before Load copies it. Otherwise the
        // comparison would only see what the client itself had put there.
        ASSERT_TRUE(FDirectories->GetDirectories(FModule, MenuDirectory));
        Model->Load();
        ASSERT_TRUE(Model->mdMainMenuItems->Locate("Main_Menu_Item_ID", saved));
        EXPECT_EQ(Model->mdMainMenuItems->FieldByName(u"MAIN_MENU_ITEM_CAPTION").AsString(),
                  c.Fields.Caption);
        EXPECT_EQ(Model->mdMainMenuItems->FieldByName(u"MAIN_MENU_ITEM_CONTEXT").AsString(),
                  c.Fields.Context);
    }
}

TEST_F(MenuDesignerModelTest, MovingSwapsWithTheNeighbourOnTheServerAndBeepsAtTheEnds)
{
    Focus(2);
    EXPECT_FALSE(Model->Move(true)); // the first of its sub-menu
    Focus(3);
    EXPECT_FALSE(Model->Move(false)); // the last
    Focus(1);
    EXPECT_FALSE(Model->Move(true)); // the only top-level item
    EXPECT_EQ(Beeps(), 3);
    // The ends are found from the local rows, so the three refused moves sent nothing to the
    // server.
    EXPECT_TRUE(FServer.Journal().isEmpty());

    Focus(3);
    ASSERT_TRUE(Model->Move(true));
    const QList<QJsonObject> sent = Requests("SetDirectoryItems");
    ASSERT_EQ(sent.size(), 2);
    // Each entry is an item id and its new order number. The moved item 3 is sent first with
    // number 1, then its neighbour 2 with the number 3 had before.
    const QString moves[] = {"3 1", "2 2"};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Param(sent[i], "Main_Menu_Item_ID") + ' ' + Param(sent[i], "Item_Order_Number"), moves[i]);
        EXPECT_EQ(Param(sent[i], "Directory_ID"), "11");
        // Only the id, the order number and the directory are sent, so a move cannot overwrite an
        // item's other fields.
        EXPECT_EQ(sent[i]["params"].toArray().size(), 3);
    }
    EXPECT_EQ(Orders(), "1:1 2:2 3:1");
    EXPECT_EQ(Model->mdMainMenuItems->FieldByName(u"Main_Menu_Item_ID").AsFloat(), 3); // still focused
    // Each entry reads id:parent:level:order:value, so "3:1:2:1:10" is item 3 under 1, on level 2,
    // now first.
    EXPECT_EQ(ServerMenu(), "1::1:1:Справочники 2:1:2:2:20 3:1:2:1:10");
}

TEST_F(MenuDesignerModelTest, AFailedMoveLeavesTheOrderAsItWas)
{
    // The item's own number is refused: nothing else is sent.
    Focus(3);
    Fault("DirectoriesIce", "SetDirectoryItems", "BaseException", 1);
    EXPECT_FALSE(Model->Move(true));
    EXPECT_EQ(Requests("SetDirectoryItems").size(), 1);
    EXPECT_EQ(Orders(), "1:1 2:1 3:2");

    // The neighbour's number is refused: the item is put back on the
    // server as well.
    FServer.ClearJournal();
    // The handler refuses just the second call. The first move succeeds, the neighbour's fails,
    // and the third call, which restores the item, is accepted.
    int calls = 0;
    FServer.SetHandler("DirectoriesIce", "SetDirectoryItems",
                       [&calls](const TCallContext &, const TRequest &) -> TWireMessage {
                           if (++calls == 2)
                               throw TServerError{"", "BaseException", 1, "refused", 0};
                           return FixtureReply({}, false, true);
                       });
    EXPECT_FALSE(Model->Move(true));
    const QList<QJsonObject> sent = Requests("SetDirectoryItems");
    ASSERT_EQ(sent.size(), 3);
    // The last entry gives item 3 its old number 2 again. Without it the server would be left with
    // two items numbered 1, while the local rows are unchanged.
    const QString moves[] = {"3 1", "2 2", "3 2"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Param(sent[i], "Main_Menu_Item_ID") + ' ' + Param(sent[i], "Item_Order_Number"), moves[i]);
    EXPECT_EQ(Orders(), "1:1 2:1 3:2");
    EXPECT_EQ(Model->mdMainMenuItems->FieldByName(u"Main_Menu_Item_ID").AsFloat(), 3);
}

TEST_F(MenuDesignerModelTest, DeletingAsksFirstAndRemovesTheItemFromBothCopies)
{
    // An item with children is refused with a beep before any question is asked, so no box may
    // appear.
    Focus(1);
    EXPECT_FALSE(Model->Delete()); // it has items
    EXPECT_EQ(Beeps(), 1);
    EXPECT_TRUE(Boxes().isEmpty());

    Focus(3);
    // The answer is queued before Delete asks for it. After a "no" nothing is sent and the item
    // stays.
    FPort.AnswerMessageBox(IDNO);
    EXPECT_FALSE(Model->Delete());
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Flags, 292);
    EXPECT_EQ(Boxes()[0].Text, "Удалить выбранную запись?");
    EXPECT_EQ(Boxes()[0].Caption, "Ошибка");
    EXPECT_TRUE(Requests("DelDirectoryItem").isEmpty());

    FPort.AnswerMessageBox(IDYES);
    ASSERT_TRUE(Model->Delete());
    const QJsonObject sent = Requests("DelDirectoryItem").value(0);
    EXPECT_EQ(Param(sent, "Main_Menu_Item_ID"), "3");
    EXPECT_EQ(Param(sent, "Directory_ID"), "11");
    EXPECT_EQ(Orders(), "1:1 2:1");
    // Orders covers the designer's rows; this checks that the module's own copy has lost the item
    // too.
    EXPECT_FALSE(FModule.mddirMAIN_MENU_ITEMS->Locate("MAIN_MENU_ITEM_ID", 3));
    EXPECT_EQ(ServerMenu(), "1::1:1:Справочники 2:1:2:1:20");
}

TEST_F(MenuDesignerModelTest, WhileEditingNewEditDeleteAndMoveOnlyBeep)
{
    Focus(3);
    Model->BeginAdd(false);
    TMenuItemFields fields;
    // The edit opened by BeginAdd blocks these three calls. Each one beeps once and returns
    // without a request, so the open edit is not disturbed.
    EXPECT_EQ(Model->BeginEdit(fields), TEditStart::Refused);
    EXPECT_FALSE(Model->Delete());
    EXPECT_FALSE(Model->Move(true));
    EXPECT_EQ(Beeps(), 3);
    EXPECT_TRUE(FServer.Journal().isEmpty());
    Model->CancelEdit();
    EXPECT_FALSE(Model->Editing());
    // Beginning and cancelling an edit for a new item are local, so the server has still heard
    // nothing.
    EXPECT_TRUE(FServer.Journal().isEmpty());
}

} // namespace
