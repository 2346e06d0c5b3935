// The search by link of a search window over Ice against the test server:
// LINK_ITEMS links to LINK_OWNERS, LINK_OWNERS to LINK_CITIES. The popup of
// the link edit, its tree, the choice of a link, Delete on the edit, the
// pages, and a search through a chosen link.
#include "SearchWindowTest.h"
#include "Selector.h"

#include "CxControls.h"
#include "CxEditors.h"
#include "DataFormEngine.h"
#include "Form.h"
#include "Grid.h"
#include "IniFile.h"
#include "Journal.h"
#include "MemData.h"
#include "ModalForm.h"
#include "ModalWindows.h"
#include "StdControls.h"
#include "TestOutput.h"
#include "TreeList.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTest>

namespace vorn::test {
namespace {

// Opens the search window of LINK_ITEMS against fixture tables written just for it and works its
// link edit as a user would. AddFixtures lays down the description, the item rows and the rows
// kept for the join; ShowEmbedded then sets Selector and Window, which the other helpers need. A
// choice in the popup's tree changes the window's THookData: the searched table, the window's own
// table and the join texts. The conditions page is rebuilt from that, and the next search sends
// it. The tests follow this state through choosing, removing, changing pages, closing and
// reopening.
constexpr double Items = 9810;
constexpr double Owners = 9800;
constexpr double Cities = 9820;

// tab99 is the searched table (cities), tab200 the owners in between, tab100 the window's items.
// Tests compare the text whole, so the line breaks and the trailing space count.
const QString CityCondition = "\ntab99.CITY_ID = tab200.CITY_ID AND \ntab200.OWNER_ID = tab100.OWNER_ID ";

// Adds rows behind those the file already holds; the caller supplies the line ends. A failed
// ASSERT_TRUE ends Append alone and not the caller.
void Append(const QString &file, const char *lines)
{
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::Append)) << file.toStdString();
    out.write(lines);
}

// Window is null until a test opens the window and has to be reset after it closes. Find tolerates
// null, Hook and Has do not.
class LinkSearch : public TSearchWindowTest {
protected:
    void AddFixtures() override
    {
        ReadWholeTables = false; // only what a window asks for
        // Three tables of their own, so that nothing else the description
        // holds changes what the tree offers.
        const auto file = [this](const char *name) { return FFixtures.filePath(QLatin1String(name)); };
        // The ids are Items, Owners and Cities above. The titles come back in the tree's labels:
        // "Владельцы" in "Владелец (Владельцы)".
        Append(file("description/mddirTABLES.tsv"),
               "9800\tLINK_OWNERS\tВладельцы\tOWNER_ID\t98\t0\t0\t1\t1\t1\t1\t0\t2\t0\t0\t0\t\t\n"
               "9810\tLINK_ITEMS\tВещи\tITEM_ID\t98\t0\t0\t1\t1\t1\t1\t0\t3\t0\t0\t0\t\t\n"
               "9820\tLINK_CITIES\tГорода владельцев\tCITY_ID\t98\t0\t0\t1\t1\t1\t1\t0\t2\t0\t0\t0\t\t\n");
        // SECRET has 0 in the ninth column where the other fields have 1, and VIRT has 1 in the
        // tenth where they have 0. The tables' own keys have 1 in the twelfth. The rebuild test
        // relies on these flags to keep such fields out of the conditions.
        Append(file("description/mddirTABLES_FIELDS.tsv"),
               "9801\t9800\tOWNER_ID\tВладелец\t6\t\t\t0\t1\t0\t1\t1\t0\t0\t0\t0\t\t\t0\t\t\t2\t\t\t\t\n"
               "9802\t9800\tNAME\tИмя владельца\t1\t100\t\t20\t1\t0\t1\t0\t1\t0\t0\t0\t\t\t0\t\t\t2\t\t\t\t\n"
               "9803\t9800\tCITY_ID\tГород\t6\t\t\t10\t1\t0\t1\t0\t0\t0\t0\t0\t\t\t2\t\t\t2\t\t\t\t\n"
               "9804\t9800\tSECRET\tСкрытое\t1\t50\t\t10\t0\t0\t1\t0\t0\t0\t0\t0\t\t\t0\t\t\t2\t\t\t\t\n"
               "9805\t9800\tVIRT\tВычисляемое\t1\t50\t\t10\t1\t1\t1\t0\t0\t0\t0\t0\t\t\t0\t\t\t2\t\t\t\t\n"
               "9811\t9810\tITEM_ID\tВещь\t6\t\t\t0\t1\t0\t1\t1\t0\t0\t0\t0\t\t\t0\t\t\t2\t\t\t\t\n"
               "9812\t9810\tTITLE\tНазвание\t1\t100\t\t20\t1\t0\t1\t0\t1\t0\t0\t0\t\t\t0\t\t\t2\t\t\t\t\n"
               "9813\t9810\tOWNER_ID\tВладелец\t6\t\t\t15\t1\t0\t1\t0\t1\t0\t0\t0\t\t\t2\t\t\t2\t\t\t\t\n"
               "9821\t9820\tCITY_ID\tГород\t6\t\t\t0\t1\t0\t1\t1\t0\t0\t0\t0\t\t\t0\t\t\t2\t\t\t\t\n"
               "9822\t9820\tCITY_NAME\tНазвание "
               "города\t1\t100\t\t20\t1\t0\t1\t0\t1\t0\t0\t0\t\t\t0\t\t\t2\t\t\t\t\n");
        // Each row leads from one table's field to another's key: the first goes from field 9813
        // of table 9810 to field 9801 of table 9800, the second from 9803 of 9800 to 9821 of 9820.
        // The tree's two levels of links come from these.
        Append(file("description/mddirTABLES_REFERENCES.tsv"),
               "9801\t2\t9810\t9800\t9813\t9801\t\t\t\t\t\t0\t\t\t\n"
               "9802\t2\t9800\t9820\t9803\t9821\t\t\t\t\t\t0\t\t\t\n");
        Append(file("tables/ROLES_ACTIONS.tsv"), "9801\t12\t9810\t6\t\n");
        // Boat and tent belong to owner 1, the bicycle to owner 2. Only the items get rows here;
        // the search through the link is answered from the keys kept below.
        QFile items(file("tables/LINK_ITEMS.tsv"));
        ASSERT_TRUE(items.open(QIODevice::WriteOnly));
        items.write("ITEM_ID:float\tTITLE:string(100)\tOWNER_ID:float\n"
                    "1\tЛодка\t1\n2\tВелосипед\t2\n3\tПалатка\t1\n");
        items.close();
        // The server keeps rows for the join to the owners' cities.
        QDir().mkpath(file("searches"));
        QFile links(file("searches/by_link.tsv"));
        ASSERT_TRUE(links.open(QIODevice::WriteOnly));
        // Both texts must stay equal to what the window builds for the city link, with each line
        // break written as a backslash and n. Keys holds the ITEM_ID values to return, 1 and 3.
        links.write("Additional_From:memo\tAdditional_Condition:memo\tKeys:string(100)\n"
                    ",\\nLINK_OWNERS tab200\t\\ntab99.CITY_ID = tab200.CITY_ID AND \\ntab200.OWNER_ID = "
                    "tab100.OWNER_ID \t1,3\n");
        links.close();
    }

    // The embedded search window of LINK_ITEMS with its standard page in front.
    void ShowEmbedded()
    {
        Selector = &NewSelector();
        double key = 0;
        QString text;
        // Parent makes this an embedded window that stays open after the call returns; the modal
        // test passes Owner instead.
        Selector->ShowSearch(
            {.Run = {.TableID = Items,
                     .Parent = Work,
                     .Handlers = &Handlers,
                     .Buttons = ShellListButtons,
                     .Options = TSelectorOption::ShowHeader | TSelectorOption::ShowLinkSearch,
                     .RecordId = &key,
                     .DisplayText = &text}});
        Window = Selector->Window();
        ASSERT_NE(Window, nullptr);
        Front("StandartTabSheet");
    }
    void Front(const char *page)
    {
        Find<TcxPageControl>("SearchPageControl")->SetActivePage(Find<TcxTabSheet>(page));
    }

    // A missing component is reported by name and null comes back; use Has to ask whether one
    // exists, since a look with Find would fail the test.
    template <class T> T *Find(const QString &name) const
    {
        T *found = Window ? Window->FindComponent<T>(name) : nullptr;
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    TcxButtonEdit *Edit() const { return Find<TcxButtonEdit>("bdtLinkSearch"); }
    // The link in force lives here. TableID is the table searched and BaseTableID the window's
    // own: 9820 and 9810 with the city link, 9810 and 0 without any.
    THookData &Hook() const { return *Window->FindComponent<THookData>(HookDataName); }
    TdxMemData &LinkRows() const { return *Find<TdxMemData>("mdSearchLinks"); }

    // Opens the popup with the edit's button; its tree, watched by a model
    // tester for as long as the test runs.
    TcxDBTreeList *OpenPopup()
    {
        Edit()->ClickButton(0);
        QApplication::processEvents();
        TForm *popup = Selector->LinkPopup();
        EXPECT_NE(popup, nullptr);
        // The popup has no owner, so the window's components do not include its tree and Find
        // would miss it.
        auto *tree = popup ? popup->FindComponent<TcxDBTreeList>(QStringLiteral("grdLinkSearch")) : nullptr;
        EXPECT_NE(tree, nullptr);
        // The tester has to outlive this call to watch the rows later expansions insert, so
        // Testers owns it. Fatal stops the run at the first broken model rule.
        if (tree)
            Testers.push_back(std::make_unique<QAbstractItemModelTester>(
                tree->model(), QAbstractItemModelTester::FailureReportingMode::Fatal));
        return tree;
    }
    // Gives the row of a node, or -1. The tests use it for dataset and tree alike, which works
    // while both list the nodes in the same order: after node 2 is expanded, id 5 is row 3.
    int RowOf(double id) const
    {
        TdxMemData &links = LinkRows();
        for (int row = 0; row < links.RecordCount(); ++row)
            if (links.RowFloat(row, links.FieldByName(u"ID")) == id)
                return row;
        return -1;
    }
    // "id parent label" per node, in row order.
    QStringList Nodes() const
    {
        TdxMemData &links = LinkRows();
        QStringList nodes;
        for (int row = 0; row < links.RecordCount(); ++row) {
            const auto text = [&](const char *name) {
                return links.RowText(row, links.FieldByName(QString::fromLatin1(name)));
            };
            nodes << text("ID") + u' ' + (text("Parent_ID").isEmpty() ? "-" : text("Parent_ID")) + u' '
                         + text("Field_Name_View");
        }
        return nodes;
    }
    void Focus(TcxDBTreeList *tree, double id)
    {
        // Moving the dataset's current record is what moves the tree's focus, once the events have
        // run.
        LinkRows().Locate(QStringLiteral("ID"), id);
        QApplication::processEvents();
        ASSERT_EQ(tree->FocusedRow(), RowOf(id));
    }
    // The link to the owners' cities: the owner node expanded, its city
    // field chosen with Enter.
    void ChooseCity()
    {
        TcxDBTreeList *tree = OpenPopup();
        ASSERT_NE(tree, nullptr);
        tree->ExpandRow(RowOf(2));
        Focus(tree, 5);
        QTest::keyClick(tree, Qt::Key_Return);
        QApplication::processEvents();
    }
    bool Has(const char *name) const { return Window->FindComponent(QLatin1String(name)) != nullptr; }

    std::vector<std::unique_ptr<QAbstractItemModelTester>> Testers;
    TSelector *Selector = nullptr;
    TForm *Window = nullptr;
};

TEST_F(LinkSearch, ThePopupOpensUnderTheEditWithTheFirstLevelOnlyOnce)
{
    ShowEmbedded();
    TcxDBTreeList *tree = OpenPopup();
    ASSERT_NE(tree, nullptr);
    TForm *popup = Selector->LinkPopup();
    EXPECT_EQ(popup->Name(), "bdtLinkSearch");
    EXPECT_EQ(popup->Owner(), nullptr);
    EXPECT_TRUE(popup->windowFlags().testFlag(Qt::Popup));
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->pos(), Edit()->Widget()->mapToGlobal(QPoint(0, Edit()->Height())));
    EXPECT_EQ(popup->Width(), Edit()->Width());
    EXPECT_EQ(popup->Height(), 400);
    EXPECT_EQ(tree->DataSource(), Find<TDataSource>("dsSearchLinks"));
    // Node 3 is a placeholder under node 2: it lets the node be expanded before its level has been
    // loaded.
    EXPECT_EQ(Nodes(), (QStringList{"1 - Списки", "2 - Владелец (Владельцы)", "3 2 Списки"}));
    EXPECT_FALSE(tree->isExpanded(tree->model()->index(1, 0)));
    // Only the labels show.
    int shown = 0;
    for (int i = 0; i < tree->ColumnCount(); ++i)
        shown += tree->Columns(i)->Visible() ? 1 : 0;
    EXPECT_EQ(shown, 1);
    // The branches are drawn in the column shown.
    EXPECT_EQ(tree->Columns(tree->treePosition())->FieldName(), "Field_Name_View");

    popup->Close();
    QApplication::processEvents();
    EXPECT_EQ(Selector->LinkPopup(), nullptr) << "a closed popup frees itself";
    ASSERT_NE(OpenPopup(), nullptr);
    EXPECT_EQ(LinkRows().RecordCount(), 3) << "the first level is filled once";
    EXPECT_EQ(Selector->LinkNodeCounter(), 4);
}

TEST_F(LinkSearch, ExpandingANodeLoadsItsLevelOnceAndNotWhileALevelLoads)
{
    ShowEmbedded();
    TcxDBTreeList *tree = OpenPopup();
    ASSERT_NE(tree, nullptr);
    // The flag is raised by hand to stand for a level being loaded; the expansion handler must
    // then add nothing. It has to be lowered again before the real expansion, which it would block
    // as well.
    Selector->SetLinkTreeLoading(true);
    Selector->LinkTreeExpanded(tree, RowOf(2));
    EXPECT_EQ(LinkRows().RecordCount(), 3);
    Selector->SetLinkTreeLoading(false);

    tree->ExpandRow(RowOf(2));
    const QStringList once = Nodes();
    // The owners' key takes the placeholder over; their city is a link of
    // its own, with a placeholder of its own.
    EXPECT_EQ(once, (QStringList{"1 - Списки", "2 - Владелец (Владельцы)", "3 2 Списки",
                                 "5 2 Город (Города владельцев)", "6 5 Списки"}));
    // The placeholder keeps id 3 and its label and becomes the node for the field OWNER_ID, so its
    // row stays in place.
    EXPECT_EQ(LinkRows().RowText(RowOf(3), LinkRows().FieldByName(u"Field_Name")), "OWNER_ID");
    EXPECT_FALSE(Selector->LinkTreeLoading());
    EXPECT_EQ(LinkRows().FieldByName(u"ID").AsFloat(), 2) << "the expanded node stays the current one";
    tree->collapse(tree->model()->index(1, 0));
    tree->ExpandRow(RowOf(2));
    EXPECT_EQ(Nodes(), once);
    SavePng(*Selector->LinkPopup(), "search-link-popup.png");
}

// Enter and a double click choose alike.
class ChoosingALink : public LinkSearch, public ::testing::WithParamInterface<bool> {};

TEST_P(ChoosingALink, PutsItInForceShowsItsPathAndRebuildsTheConditions)
{
    ShowEmbedded();
    TcxDBTreeList *tree = OpenPopup();
    ASSERT_NE(tree, nullptr);
    tree->ExpandRow(RowOf(2));
    Focus(tree, 5);
    if (GetParam())
        QTest::keyClick(tree, Qt::Key_Return);
    else
        Selector->LinkTreeDblClick(tree);
    QApplication::processEvents();

    EXPECT_EQ(Hook().TableID, Cities);
    EXPECT_EQ(Hook().BaseTableID, Items);
    // Only the owners are named: the cities are the searched table and the items the returned one,
    // so just the table in between has to be added.
    EXPECT_EQ(Hook().AdditionalFrom, ",\nLINK_OWNERS tab200");
    EXPECT_EQ(Hook().AdditionalCondition, CityCondition);
    // The path reads from the searched table back to the window's own: first the step from owners
    // to cities, then the one from items to owners.
    const QString view = "Города владельцев(Город => Город)Владельцы(Владелец => Владелец)";
    EXPECT_EQ(Edit()->Text(), view);
    EXPECT_EQ(Edit()->Hint(), view);
    EXPECT_EQ(Selector->LinkPopup(), nullptr) << "a choice closes the popup";
    // The standard page searches the cities now; the simple page keeps the
    // window's own conditions.
    EXPECT_TRUE(Has("Enabled_CITY_NAME"));
    EXPECT_FALSE(Has("Enabled_TITLE"));
    EXPECT_TRUE(Has("Enabled_TITLE_Simple"));
    EXPECT_EQ(Find<TControl>("pnlCondition1")->Parent(), Find<TControl>("pnlAllSearchConditions"));
}

INSTANTIATE_TEST_SUITE_P(Keys, ChoosingALink, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "Enter" : "DoubleClick"; });

TEST_F(LinkSearch, TheWindowTablesOwnKeyNodeChoosesNothingAndEscLeavesTheLinkAsItWas)
{
    ShowEmbedded();
    TcxDBTreeList *tree = OpenPopup();
    ASSERT_NE(tree, nullptr);
    Focus(tree, 1);
    QTest::keyClick(tree, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(Hook().TableID, Items);
    EXPECT_EQ(Hook().BaseTableID, 0);
    EXPECT_TRUE(Edit()->Text().isEmpty());
    ASSERT_NE(Selector->LinkPopup(), nullptr) << "nothing chosen, the popup stays";

    // Node 2 is a link that Enter would accept, so an unchanged hook shows that Escape dropped it.
    Focus(tree, 2);
    QTest::keyClick(tree, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(Selector->LinkPopup(), nullptr);
    EXPECT_EQ(Hook().TableID, Items);
    EXPECT_TRUE(Edit()->Text().isEmpty());
}

TEST_F(LinkSearch, AClickOutsideThePopupClosesItAndChoosesNothing)
{
    ShowEmbedded();
    ASSERT_NE(OpenPopup(), nullptr);
    // While a popup is open, the system hands it every click, also those
    // outside it.
    QTest::mouseClick(Selector->LinkPopup(), Qt::LeftButton, {}, QPoint(-20, -20));
    QApplication::processEvents();
    EXPECT_EQ(Selector->LinkPopup(), nullptr);
    EXPECT_EQ(Hook().TableID, Items);
    EXPECT_TRUE(Edit()->Text().isEmpty());
}

TEST_F(LinkSearch, TheRebuildSkipsVirtualHiddenAndKeyFieldsAndAddsNoSecondButtonRow)
{
    ShowEmbedded();
    // The button sits in a row panel, so its grandparent tells whether that row is on the
    // conditions page. It is looked up before the choice, since the rebuild may replace the page's
    // controls.
    const bool searchButtonOnThePage =
        Find<TControl>("btnSearch")->Parent()->Parent() == Find<TControl>("pnlAllSearchConditions");
    TcxDBTreeList *tree = OpenPopup();
    ASSERT_NE(tree, nullptr);
    Focus(tree, 2);
    QTest::keyClick(tree, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(Hook().TableID, Owners);
    // Owners are one step from the items, so the searched and the returned table are tied directly
    // and no FROM text is needed.
    EXPECT_EQ(Hook().AdditionalCondition, "\ntab99.OWNER_ID = tab100.OWNER_ID ");
    EXPECT_TRUE(Hook().AdditionalFrom.isEmpty());
    EXPECT_TRUE(Has("Enabled_NAME"));
    EXPECT_TRUE(Has("Enabled_CITY_ID"));
    // In order: hidden, virtual, the key of the owners, and a field of the items, which are no
    // longer the table searched.
    for (const char *left : {"Enabled_SECRET", "Enabled_VIRT", "Enabled_OWNER_ID", "Enabled_TITLE"})
        EXPECT_FALSE(Has(left)) << left;
    // The embedded window searches from its toolbar.
    EXPECT_FALSE(searchButtonOnThePage);
    // The button may be absent or may sit elsewhere, and either is accepted. Has is asked first
    // because Find would fail the test on an absent one.
    EXPECT_FALSE(Has("btnClearSearchFields")
                 && Find<TControl>("btnClearSearchFields")->Parent()->Parent()
                        == Find<TControl>("pnlAllSearchConditions"));
}

TEST_F(LinkSearch, DeleteOnTheEditBringsBackTheOwnTableAndItsSavedConditions)
{
    ShowEmbedded();
    Find<TcxCheckBox>("Enabled_TITLE")->SetChecked(true);
    Find<TcxTextEdit>("edtTITLE")->SetText("Лодка");
    // Saved before the link is chosen, as the rebuild discards the controls and Delete fills the
    // page from what was saved.
    Selector->SaveConditions(Window);
    ChooseCity();
    ASSERT_EQ(Hook().TableID, Cities);
    Find<TcxCheckBox>("Enabled_CITY_NAME")->SetChecked(true);
    Find<TcxTextEdit>("edtCITY_NAME")->SetText("Казань");

    QTest::keyClick(Edit(), Qt::Key_Delete);
    QApplication::processEvents();
    EXPECT_EQ(Hook().TableID, Items);
    EXPECT_EQ(Hook().BaseTableID, 0);
    EXPECT_TRUE(Hook().AdditionalFrom.isEmpty());
    EXPECT_TRUE(Hook().AdditionalCondition.isEmpty());
    EXPECT_TRUE(Edit()->Text().isEmpty());
    EXPECT_FALSE(Has("Enabled_CITY_NAME")) << "the conditions typed for the link are gone";
    ASSERT_TRUE(Has("Enabled_TITLE"));
    EXPECT_TRUE(Find<TcxCheckBox>("Enabled_TITLE")->Checked());
    EXPECT_EQ(Find<TcxTextEdit>("edtTITLE")->Text(), "Лодка");

    // Nothing to undo: the page stays as it is.
    TComponent *title = Window->FindComponent("Enabled_TITLE");
    QTest::keyClick(Edit(), Qt::Key_Delete);
    EXPECT_EQ(Window->FindComponent("Enabled_TITLE"), title);
}

TEST_F(LinkSearch, AnotherPageKeepsTheLinkAsideAndTheStandardPageBringsItBack)
{
    ShowEmbedded();
    EXPECT_TRUE(Find<TControl>("lblLinks")->Visible());
    ChooseCity();
    Front("SimpleTabSheet");
    EXPECT_EQ(Hook().TableID, Items);
    EXPECT_EQ(Hook().BaseTableID, 0);
    EXPECT_TRUE(Hook().AdditionalCondition.isEmpty());
    EXPECT_FALSE(Find<TControl>("lblLinks")->Visible());
    EXPECT_FALSE(Edit()->Visible());
    EXPECT_FALSE(Selector->SearchFormPageActive());

    // Nothing is chosen again here: all four hook values come back from what the selector kept
    // when the page was left.
    Front("StandartTabSheet");
    EXPECT_EQ(Hook().TableID, Cities);
    EXPECT_EQ(Hook().BaseTableID, Items);
    EXPECT_EQ(Hook().AdditionalFrom, ",\nLINK_OWNERS tab200");
    EXPECT_EQ(Hook().AdditionalCondition, CityCondition);
    EXPECT_TRUE(Edit()->Visible());
    EXPECT_TRUE(Has("Enabled_CITY_NAME"));
}

TEST_F(LinkSearch, ASearchThroughAChosenLinkSendsTheJoinAndShowsTheWindowTablesRows)
{
    ShowEmbedded();
    ChooseCity();
    Find<TcxCheckBox>("Enabled_CITY_NAME")->SetChecked(true);
    Find<TcxComboBox>("pkeCITY_NAME")->SetItemIndex(0);
    Find<TcxTextEdit>("edtCITY_NAME")->SetText("Казань");
    // Drops the requests made while opening the window and choosing, so that the count of one
    // below is the search's own.
    FServer.ClearJournal();
    Selector->Search(Find<TcxButton>("btnSearch"));

    EXPECT_TRUE(FPort.Calls(TUiCallKind::MessageBox).isEmpty());
    const QList<QJsonObject> requests = Requests("GetTableData");
    ASSERT_EQ(requests.size(), 1);
    const auto sent = [&](const char *name) { return JournalParameter(requests[0], name).toString(); };
    EXPECT_EQ(sent("Search_In_Table_ID"), "9820");
    EXPECT_EQ(sent("Sub_Table_ID"), "9810");
    EXPECT_EQ(sent("Dont_Use_Standart_Relation_Bool"), "1");
    EXPECT_EQ(sent("Additional_From"), ",\nLINK_OWNERS tab200");
    EXPECT_EQ(sent("Additional_Condition"), CityCondition);
    EXPECT_EQ(sent("CITY_NAME_Search_Value"), "Казань");

    auto *grid = Find<TcxGrid>("grdMain");
    TDataSource *source = grid->Views(0)->DataController().DataSource();
    ASSERT_TRUE(source && source->DataSet());
    TdxMemData &rows = *source->DataSet();
    QStringList titles;
    for (int row = 0; row < rows.RecordCount(); ++row)
        titles << rows.RowText(row, rows.FieldByName(u"TITLE"));
    // These are items 1 and 3 of the kept keys; the columns are still those of LINK_ITEMS, though
    // the cities were searched.
    EXPECT_EQ(titles, (QStringList{"Лодка", "Палатка"}));
    EXPECT_TRUE(grid->Visible());
}

// A search through a link keeps the link with its conditions: the window
// closed and opened again (its settings read from the file, as the next
// start reads them) searches through the same link with the conditions
// typed for it. A link removed before a search stays removed, and a kept
// path the tree no longer offers opens the window on its own table.
TEST_F(LinkSearch, AClosedWindowComesBackWithItsLinkAndTheLinksConditions)
{
    GetSettingsIniFile().EraseSection("LINK_ITEMS");
    GetSettingsIniFile().EraseSection("LINK_CITIES");
    ShowEmbedded();
    ChooseCity();
    Find<TcxCheckBox>("Enabled_CITY_NAME")->SetChecked(true);
    Find<TcxTextEdit>("edtCITY_NAME")->SetText("Казань");
    Selector->Search(Find<TcxButton>("btnSearch"));
    const QString view = Edit()->Text();
    const auto close = [&] {
        // QPointer turns null when the form is destroyed, which can come later than Close, so the
        // wait runs up to ten seconds. Window is cleared so that Find does not reach into a freed
        // form.
        QPointer<TForm> closing(Window);
        Window->Close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return closing.isNull(); }, 10000));
        Window = nullptr;
    };
    close();
    // A second reader loads the file from disk, so the check covers what was written out and not
    // just what the shared settings object holds.
    TMemIniFile saved(GetSettingsIniFile().FileName());
    const QString path = saved.ReadString("LINK_ITEMS", "LinkSearch.Path", {});
    EXPECT_FALSE(path.isEmpty());

    ShowEmbedded();
    EXPECT_EQ(Hook().TableID, Cities);
    EXPECT_EQ(Hook().BaseTableID, Items);
    EXPECT_EQ(Hook().AdditionalFrom, ",\nLINK_OWNERS tab200");
    EXPECT_EQ(Hook().AdditionalCondition, CityCondition);
    EXPECT_EQ(Edit()->Text(), view);
    ASSERT_TRUE(Has("Enabled_CITY_NAME"));
    EXPECT_TRUE(Find<TcxCheckBox>("Enabled_CITY_NAME")->Checked());
    EXPECT_EQ(Find<TcxTextEdit>("edtCITY_NAME")->Text(), "Казань");
    FServer.ClearJournal();
    Selector->Search(Find<TcxButton>("btnSearch"));
    const QList<QJsonObject> requests = Requests("GetTableData");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(JournalParameter(requests[0], "Search_In_Table_ID").toString(), "9820");
    EXPECT_EQ(JournalParameter(requests[0], "Additional_Condition").toString(), CityCondition);
    EXPECT_EQ(JournalParameter(requests[0], "CITY_NAME_Search_Value").toString(), "Казань");

    // Removed, the link stays removed, also after a trip to another page.
    QTest::keyClick(Edit(), Qt::Key_Delete);
    // The page change is the step that brings back a link set aside, so it must not revive one
    // that was deleted.
    Front("SimpleTabSheet");
    Front("StandartTabSheet");
    EXPECT_EQ(Hook().TableID, Items);
    EXPECT_EQ(Hook().BaseTableID, 0);
    Selector->Search(Find<TcxButton>("btnSearch"));
    close();
    ShowEmbedded();
    EXPECT_EQ(Hook().TableID, Items);
    EXPECT_EQ(Hook().BaseTableID, 0);
    EXPECT_TRUE(Edit()->Text().isEmpty());
    EXPECT_TRUE(Has("Enabled_TITLE"));
    close();

    // A path is a chain of steps split by slashes, with 9813:9810:0:9800 leading from field 9813
    // of the items to the owners. The first and third begin with that good step and break later;
    // no part of such a path may be applied.
    for (const char *kept :
         {"9813:9810:0:9800/0:9820:0:0", "not a path", "9813:9810:0:9800/9803:9800:0:9820/1"}) {
        GetSettingsIniFile().WriteString("LINK_ITEMS", "LinkSearch.Path", kept);
        ShowEmbedded();
        EXPECT_EQ(Hook().TableID, Items) << kept;
        EXPECT_EQ(Hook().BaseTableID, 0) << kept;
        EXPECT_TRUE(Edit()->Text().isEmpty()) << kept;
        close();
    }
}

// A modal chooser: the link found rows of the window's own table, and the
// choice is that table's key.
TEST_F(LinkSearch, AChoiceThroughALinkReturnsTheWindowTablesKey)
{
    Selector = &NewSelector();
    bool searched = false;
    // Registered first because ShowSearch does not return until the modal window closes; the
    // lambda works the window meanwhile.
    const TAwaitedWindow chooser =
        NextModal<TModalForm>("modal search window of items", [&](TModalForm &modal) {
            ASSERT_EQ(&modal, qobject_cast<TModalForm *>(Selector->Window()));
            EXPECT_TRUE(Selector->ModalShowing());
            // Set by hand since ShowEmbedded is not used, and the helpers look up their components
            // through Window.
            Window = &modal;
            Front("StandartTabSheet");
            ChooseCity();
            // Without a toolbar the page has its one button row.
            EXPECT_EQ(Find<TControl>("btnSearch")->Parent()->Parent(),
                      Find<TControl>("pnlAllSearchConditions"));
            EXPECT_TRUE(Has("btnClearSearchFields"));
            Find<TcxCheckBox>("Enabled_CITY_NAME")->SetChecked(true);
            Find<TcxTextEdit>("edtCITY_NAME")->SetText("Казань");
            QTest::mouseClick(Find<TcxButton>("btnSearch"), Qt::LeftButton);
            searched = Selector->ListDataSet() && Selector->ListDataSet()->RecordCount() == 2;
            // The rows found are items 1 and 3; moving to the last makes item 3 the choice that
            // mrOk confirms.
            Selector->ListDataSet()->Last();
            modal.SetModalResult(mrOk);
        });
    double key = 0;
    double linkKey = 0;
    QString text;
    const bool chosen = Selector->ShowSearch(
        {.Run = {.TableID = Items,
                 .Owner = &Host,
                 .Handlers = &Handlers,
                 .Buttons = ShellListButtons,
                 .Options = TSelectorOption::ShowHeader | TSelectorOption::ShowLinkSearch,
                 .DisplayFieldName = QStringLiteral("TITLE"),
                 .RecordId = &key,
                 .DisplayText = &text,
                 .LinkKeyValue = &linkKey}});
    Window = nullptr;
    EXPECT_TRUE(searched);
    EXPECT_TRUE(chosen);
    EXPECT_EQ(key, 3);
}

} // namespace
} // namespace vorn::test
