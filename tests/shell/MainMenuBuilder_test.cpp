/*
 * Builds the main menu from fixture tables of items and role grants and compares the resulting
 * bar, written out as one line of text, with the expected menu. A test fills the grants with
 * Grant, may append rows to the menu table or replace it, and then calls Build, which also records
 * the names of clicked items. The table description is shared by the suite, while the menu, the
 * grants and the bar manager are made anew for each test. The last tests check the letters chosen
 * for keyboard access.
 */
#include "MainMenuBuilder.h"

#include "BarManager.h"
#include "ControlClasses.h"
#include "DBDescription.h"
#include "FixtureTable.h"
#include "Form.h"
#include "LangResourceContainer.h"
#include "MemData.h"
#include "Printers.h"
#include "ScriptedUiPort.h"
#include "StandInForms.h"

#include <QAction>
#include <QSet>
#include <QStringList>

#include <functional>

#include <gtest/gtest.h>

using namespace vorn;
using vorn::test::FixturesDir;
using vorn::test::LoadFixtureTable;
using vorn::test::ReadFixtureTable;
using vorn::test::ReadFixtureTables;

namespace {

// The menu as text: captions in order, sub-menus with their items in
// brackets, "|" before an item that starts a group.
QString LinksText(TdxBarItemLinks &links)
{
    QStringList parts;
    for (int i = 0; i < links.Count(); ++i) {
        TdxBarItemLink *link = links[i];
        // The first item of a level gets no "|" even if it starts a group, as there is nothing
        // before it to separate.
        QString part =
            (link->BeginGroup() && i > 0 ? QStringLiteral("|") : QString()) + link->Item()->Caption();
        // A sub-menu without items still gets its brackets, so "D[]" tells an empty sub-menu from
        // a button "D".
        if (auto *sub = dynamic_cast<TdxBarSubItem *>(link->Item()))
            part += QLatin1Char('[') + LinksText(sub->ItemLinks()) + QLatin1Char(']');
        parts << part;
    }
    return parts.join(' ');
}

class MainMenu : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Other suites of the same process may clear the description, so it
        // is loaded for every suite; the registrations are made once.
        static bool registered = false;
        // std::exchange returns the old value and sets the flag in one step, so only the first
        // call gets inside.
        if (!std::exchange(registered, true)) {
            LoadBuiltInLangResources(0);
            vorn::test::RegisterStandInForms();
        }
        // Static, so the tables are read from disk once. LoadDBDescription below still runs on
        // every call, from the tables kept here.
        static TComponent description;
        if (!description.FindComponent<TdxMemData>(QStringLiteral("mddirTABLES")))
            ReadFixtureTables(FixturesDir() + "/description", &description);
        auto table = [](const char *name) -> TdxMemData & {
            return *description.FindComponent<TdxMemData>(QString::fromLatin1(name));
        };
        LoadDBDescription(table("mddirTABLES"), table("mddirTABLES_FIELDS"), table("mddirTABLES_REFERENCES"),
                          table("mddirSYSTEM_TRIGGERS"), table("mddirDIRECTORIES"));
    }

    void SetUp() override
    {
        Menu = ReadFixtureTable(FixturesDir() + "/menu/mddirMAIN_MENU_ITEMS.tsv");
        Access = ReadFixtureTable(FixturesDir() + "/menu/mdUserRolesMenuAccess.tsv");
        Bm = new TdxBarManager(&Window);
        Bm->AddBar(QStringLiteral("Главное меню"));
    }

    // Replaces the earlier grants rather than adding to them. The table is emptied first, so the
    // rows are numbered from 1: {2, 4} becomes the rows (1, 5, 2) and (2, 5, 4).
    void Grant(const QList<QVariant> &itemIds)
    {
        Access->EmptyTable();
        for (const QVariant &id : itemIds)
            Access->AppendRecord({Access->RecordCount() + 1, 5, id});
    }

    // Reads the result back from the first bar, so SetUp must have added that bar before.
    QString Build()
    {
        BuildMainMenu(*Menu, *Access, *Bm, [this](TComponent *sender) { Clicked << sender->Name(); });
        return LinksText(Bm->Bar(0)->ItemLinks());
    }

    // Declared before PortScope, which refers to it and therefore has to be destroyed first.
    TScriptedUiPort Port;
    TUiPortScope PortScope{Port};
    TForm Window;
    TdxBarManager *Bm = nullptr;
    std::unique_ptr<TdxMemData> Menu;
    std::unique_ptr<TdxMemData> Access;
    QStringList Clicked;
};

struct TAccessCase {
    const char *Name;
    QList<QVariant> Granted; // a null value grants every item
    const char *Menu;
};

// Item 12 shows only itself and its parent 10, without its siblings 11 and 13. Item 22 is a
// sub-menu, so it brings its parent and its child 23 as well. With {11, 3} the output follows the
// menu's order, not that of the grants.
const TAccessCase AccessCases[] = {
    {"no roles show nothing", {}, ""},
    {"an empty item id grants every item",
     {QVariant()},
     "Файл[Обновить справочники |Выход] Справочники[Регионы Клиенты |Новый клиент] "
     "Договоры[Договоры |Отчёты[Открыть отчёт]] Администрирование[Дизайнер меню]"},
    {"a granted button brings its ancestors, not its siblings", {12}, "Справочники[Клиенты]"},
    {"a granted sub-menu brings its descendants and ancestors", {22}, "Договоры[Отчёты[Открыть отчёт]]"},
    {"a granted leaf three levels down", {23}, "Договоры[Отчёты[Открыть отчёт]]"},
    {"a granted top sub-menu shows all of it", {1}, "Файл[Обновить справочники |Выход]"},
    {"the roles' grants add up", {11, 3}, "Файл[Обновить справочники] Справочники[Регионы]"},
    {"a grant of an item that is not in the menu", {777}, ""},
};

class MenuAccess : public MainMenu, public ::testing::WithParamInterface<TAccessCase> {};

TEST_P(MenuAccess, ShowsWhatTheRolesMayUse)
{
    Grant(GetParam().Granted);
    EXPECT_EQ(Build(), QString::fromUtf8(GetParam().Menu));
}

INSTANTIATE_TEST_SUITE_P(Table, MenuAccess, ::testing::ValuesIn(AccessCases), [](const auto &info) {
    std::string name = info.param.Name;
    // Google Test accepts only letters, digits and underscores here: "no roles show nothing"
    // becomes "no_roles_show_nothing". The cast is needed because isalnum is undefined for
    // negative char values.
    for (char &c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

TEST_F(MainMenu, ItemsAreNamedByTheirIdAndClickThroughTheHandler)
{
    Grant({QVariant()});
    Build();
    for (const char *name : {"mimc1", "mimc2", "mimc3", "mimc10", "mimc13", "mimc22", "mimc23", "mimc31"})
        EXPECT_NE(Bm->ItemByName(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(Bm->ItemByName("mimc32"), nullptr); // type 0 makes no item
    EXPECT_EQ(Bm->ItemByName("mimc33"), nullptr); // a row under a button gets none
    EXPECT_EQ(dynamic_cast<TdxBarSubItem *>(Bm->ItemByName("mimc22"))->ItemLinks().Count(), 1);
    Bm->ItemByName("mimc13")->Click();
    Bm->ItemByName("mimc10")->Click(); // sub-menus have no click handler
    EXPECT_EQ(Clicked, QStringList{"mimc13"});
    EXPECT_EQ(Bm->Categories(), QStringList{"Созданы системой"});
}

TEST_F(MainMenu, ASecondBuildLeavesNothingOfTheFirst)
{
    // An item put on the bar by hand, not made by a build; the first Build has to remove it too.
    auto *designed = new TdxBarButton(Bm);
    designed->SetName("dxDesignedButton");
    Bm->Bar(0)->ItemLinks().Add()->SetItem(designed);
    Grant({QVariant()});
    const QString first = Build();
    const int items = Bm->ItemCount();
    EXPECT_EQ(Bm->ItemByName("dxDesignedButton"), nullptr);
    EXPECT_EQ(Build(), first);
    // An item left in the manager but on no bar would not show in the text, so the count is
    // compared as well.
    EXPECT_EQ(Bm->ItemCount(), items);
    EXPECT_TRUE(Bm->Bar(0)->Visible());
}

TEST_F(MainMenu, AnUndescribedTableKeepsItsValueAsCaptionAndIsReported)
{
    Grant({QVariant()});
    // A row of type 4 names a table by its id, and the description has no table 99. The build goes
    // on with the value as the caption and shows one message.
    Menu->AppendRecord({40, 10, 2, 9, 4, "99", QVariant(), false, QVariant()});
    Build();
    EXPECT_EQ(Bm->ItemByName("mimc40")->Caption(), "99");
    ASSERT_EQ(Port.Calls(TUiCallKind::MessageBox).size(), 1);
    EXPECT_EQ(Port.Calls(TUiCallKind::MessageBox)[0].Text,
              "Не обнаружена информация о таблице с идентификатором \"99\".\nВызов формы будет невозможен.");
}

TEST_F(MainMenu, CaptionKeysAreTranslatedOrShownAsTheyAre)
{
    Grant({QVariant()});
    // Both a value and a caption key are given. The key "attention" has a text, so that text wins
    // over the value "Выход".
    Menu->AppendRecord({41, 1, 2, 11, 1, "Выход", "attention", false, QVariant()});
    Build();
    EXPECT_EQ(Bm->ItemByName("mimc41")->Caption(), "Внимание");
    EXPECT_EQ(Bm->ItemByName("mimc13")->Caption(), "Новый клиент"); // a key without a text
}

TEST_F(MainMenu, TheMenuTableKeepsItsCurrentRow)
{
    Grant({QVariant()});
    // Any row will do that is not where a walk through the table would end by itself. The row is
    // compared by its id, and the controls must be enabled again after the build.
    Menu->SetRecNo(5);
    const double current = Menu->FieldByName(u"Main_Menu_Item_ID").AsFloat();
    Build();
    EXPECT_EQ(Menu->FieldByName(u"Main_Menu_Item_ID").AsFloat(), current);
    EXPECT_FALSE(Menu->ControlsDisabled());
}

// A small menu for the rules the fixture does not show.
const char *const SmallMenu =
    "Main_Menu_Item_ID:float\tParent_Main_Menu_Item_ID:float\tlvl:float\t"
    "Item_Order_Number:float\tMenu_Item_Type_ID:integer\tMain_Menu_Item_Value:string\t"
    "Need_Space_Bool:boolean\tROLE_COUNT:integer\n";

TEST_F(MainMenu, ARoleCountKeepsAnUngrantedSubMenuHidden)
{
    // Item 2 is granted and would normally bring its parent 1, but 1 has a ROLE_COUNT of 0 and no
    // grant of its own, so "A" stays away and "a" with it. Sub-menu 3 has -1 and appears with its
    // granted child 4.
    LoadFixtureTable(*Menu, QString::fromLatin1(SmallMenu)
                                + QStringLiteral("1\t\t1\t1\t2\tA\t0\t0\n"
                                                 "2\t1\t2\t1\t1\ta\t0\t0\n"
                                                 "3\t\t1\t2\t2\tB\t0\t-1\n"
                                                 "4\t3\t2\t1\t1\tb\t0\t\n"));
    Grant({2, 4});
    EXPECT_EQ(Build(), "B[b]");
    EXPECT_TRUE(CountMenuAccess(*Menu, *Access, 2)); // its own grant still counts
    EXPECT_FALSE(CountMenuAccess(*Menu, *Access, 1));
}

TEST_F(MainMenu, ACycleInTheParentIdsEnds)
{
    // 1 and 2 are each other's parent, 3 is its own.
    LoadFixtureTable(*Menu, QString::fromLatin1(SmallMenu)
                                + QStringLiteral("1\t2\t1\t1\t2\tA\t0\t-1\n"
                                                 "2\t1\t1\t2\t2\tB\t0\t-1\n"
                                                 "3\t3\t1\t3\t2\tC\t0\t-1\n"
                                                 "4\t\t1\t4\t2\tD\t0\t-1\n"));
    // Only item 4 is granted, so the counts for 1 and 3 have to follow the cycles, stop and come
    // out false.
    Grant({4});
    EXPECT_FALSE(CountMenuAccess(*Menu, *Access, 1));
    EXPECT_FALSE(CountMenuAccess(*Menu, *Access, 3));
    EXPECT_EQ(Build(), "D[]");
    Grant({QVariant()});
    EXPECT_EQ(Build(), "D[]"); // rows whose parent never gets an item get none
}

// Each item of a level gets a letter of its own, a word's first where it
// is free; a caption's own "&" keeps its letter.
TEST(AccessLetters, SiblingsGetLettersOfTheirOwn)
{
    const struct {
        QStringList Captions;
        // The index of the letter in its caption, or -1 if none is to be marked. "Справочники"
        // gets 1 because "Страховые случаи" has already taken its first letter. "Виды платежей"
        // gets 5, the start of its second word, rather than 1. "Вход" avoids the letter marked in
        // "&Выход", "а" counts as the same letter as "А", and a digit may serve where there is no
        // letter.
        std::vector<int> Positions;
    } cases[] = {
        {{"Файл", "Клиенты", "Договоры", "Страховые случаи", "Справочники", "Отчеты", "Администрирование"},
         {0, 0, 0, 0, 1, 0, 0}},
        // A later word's first letter before any other letter of the caption.
        {{"Виды рисков", "Валюты", "Виды платежей"}, {0, 1, 5}},
        {{"&Выход", "Вход"}, {-1, 1}},
        {{"А", "а", "1 - 2"}, {0, -1, 0}},
        {{"", "-"}, {-1, -1}},
    };
    for (const auto &each : cases)
        EXPECT_EQ(AccessLetterPositions(each.Captions), each.Positions)
            << each.Captions.join('|').toStdString();
}

TEST_F(MainMenu, TheMenuShowsAccessLettersAndKeepsItsCaptions)
{
    Grant({QVariant()});
    const QString built = Build();
    EXPECT_FALSE(built.contains(u'&')) << built.toStdString(); // the captions as the server sent them
    // The actions' mnemonics differ on every level.
    const std::function<void(TdxBarItemLinks &)> check = [&check](TdxBarItemLinks &links) {
        // A new set for each call, so a letter may come again in another sub-menu but not among
        // siblings.
        QSet<QChar> letters;
        for (int i = 0; i < links.Count(); ++i) {
            // The mark is looked for in the action's text, while Caption has to stay without it;
            // removing the "&" must give the caption back.
            const QString text = links[i]->Item()->Action()->text();
            const qsizetype at = text.indexOf(u'&');
            // ASSERT_GE leaves only the current call of the lambda, and needs it to return void.
            // The check also makes sure that the index at + 1 below follows a real "&".
            ASSERT_GE(at, 0) << text.toStdString();
            EXPECT_FALSE(letters.contains(text[at + 1].toLower())) << text.toStdString();
            letters.insert(text[at + 1].toLower());
            EXPECT_EQ(QString(text).remove(u'&'), links[i]->Item()->Caption());
            if (auto *sub = dynamic_cast<TdxBarSubItem *>(links[i]->Item()))
                check(sub->ItemLinks());
        }
    };
    check(Bm->Bar(0)->ItemLinks());
}

} // namespace
