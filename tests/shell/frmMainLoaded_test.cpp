// The main window over the central data module as the start-up loads it from
// the test application server: the menu the server sends, cut to the roles
// of the user, and the cache reset that loads everything again.
#include "BarManager.h"
#include "ClientStoreDirectories.h"
#include "ClientStoreDynoforms.h"
#include "DBDescription.h"
#include "LoadedModuleTest.h"
#include "MainMenuText.h"
#include "Printers.h"
#include "ScriptedInput.h"
#include "SystemSettings.h"
#include "dmMain.h"
#include "frmMain.h"

#include <QDir>
#include <QMenu>
#include <QMenuBar>

using namespace vorn;
using namespace vorn::test;

namespace {

class MainWindowLoaded : public TLoadedModuleTest {
protected:
    void TearDown() override
    {
        FMain.reset();
        TLoadedModuleTest::TearDown();
    }

    QString Menu() const { return MainMenuText(*FMain->bm); }

    std::unique_ptr<TfrmMain> FMain;
};

TEST_F(MainWindowLoaded, ShowsTheServersMenuForTheUsersRoles)
{
    FMain = std::make_unique<TfrmMain>(QStringList{"vorn"}, &FModule);
    FMain->Show();
    // User 7's roles grant the two tables; their sub-menu comes with them,
    // captioned by the description.
    EXPECT_EQ(Menu(), "Справочники[Регионы Клиенты]");
}

TEST_F(MainWindowLoaded, ResettingTheCacheLoadsTheDescriptionAndTheBooksAgain)
{
    FModule.mddirMAIN_MENU_ITEMS->AppendRecord({4, QVariant(), 1, 2, 6, "Обновить справочники"});
    FModule.mdUserRolesMenuAccess->AppendRecord({99, 5, 4});
    FMain = std::make_unique<TfrmMain>(QStringList{"vorn"}, &FModule);
    FMain->Show();
    ASSERT_EQ(Menu(), "Справочники[Регионы Клиенты] Обновить справочники");
    const QString cache = FDirectories->DirectoriesDir();
    ASSERT_FALSE(QDir(cache).isEmpty(QDir::Files));
    const int descriptions = Requests("GetDBDescription").size();
    const int lists = Requests("GetDirectories").size();

    FMain->bm->ItemByName("mimc4")->Click();
    EXPECT_EQ(Requests("GetDBDescription").size(), descriptions + 1);
    EXPECT_EQ(Requests("GetDirectories").size(), lists + 1);
    // The menu as the server sends it again: the added item is gone.
    EXPECT_EQ(Menu(), "Справочники[Регионы Клиенты]");
    EXPECT_TRUE(Boxes().isEmpty());
}

// The reset clicked in its menu opened by the mouse, as a person does: the
// reset rebuilds the menu while the menu still handles the click, and Qt's
// menu goes on with that click after the item's handler. Freed inside it,
// the menu's memory was written after it was freed, and the program ended
// later ("malloc(): unaligned tcache chunk detected").
TEST_F(MainWindowLoaded, ResettingTheCacheFromItsMenuOpenedByTheMouseKeepsTheMenuUntilTheClickIsOver)
{
    FModule.mddirMAIN_MENU_ITEMS->AppendRecord({4, 1, 2, 3, 6, "Обновить справочники"});
    FModule.mdUserRolesMenuAccess->AppendRecord({99, 5, 4});
    FMain = std::make_unique<TfrmMain>(QStringList{"vorn"}, &FModule);
    FMain->Show();
    ASSERT_EQ(Menu(), "Справочники[Регионы Клиенты Обновить справочники]");
    const int descriptions = Requests("GetDBDescription").size();

    auto *books = FMain->bm->FindComponent<TdxBarSubItem>("mimc1");
    ASSERT_TRUE(books);
    QMenuBar *bar = FMain->bm->Bar(0)->Widget();
    const QPointer<QMenu> menu = books->Menu();
    menu->popup(bar->mapToGlobal(bar->actionGeometry(books->Action()).bottomLeft()));
    ASSERT_TRUE(menu->isVisible());
    scripted::ClickAt(*menu, menu->actionGeometry(FMain->bm->ItemByName("mimc4")->Action()).center());
    ASSERT_TRUE(menu) << "the menu is freed while it handles the click";
    EXPECT_FALSE(menu->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(menu) << "the menu replaced is freed once the click is over";

    EXPECT_EQ(Requests("GetDBDescription").size(), descriptions + 1);
    EXPECT_EQ(Menu(), "Справочники[Регионы Клиенты]");
    EXPECT_TRUE(Boxes().isEmpty());
}

} // namespace
