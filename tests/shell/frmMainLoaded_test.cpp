// The main window over the central data module as the start-up loads it from
// the test application server: the menu the server sends, cut to the roles
// of the user, and the cache reset that loads everything again.
#include "BarManager.h"
#include "ClientStoreDirectories.h"
#include "ClientStoreDynoforms.h"
#include "DBDescription.h"
#include "FixtureStoreTest.h"
#include "Printers.h"
#include "SystemSettings.h"
#include "dmMain.h"
#include "frmMain.h"

#include <QDir>

using namespace vorn;
using namespace vorn::test;

namespace {

class MainWindowLoaded : public TFixtureStoreTest {
protected:
    void SetUp() override
    {
        TFixtureStoreTest::SetUp();
        FSettings = std::make_unique<TSystemSettings>(FHome.filePath("settings.ini"), QString(ClientKeyPath));
        SetSystemSettings(FSettings.get());
        FDirectories = MakeStore<TClientStoreDirectories>();
        FDynoforms = MakeStore<TClientStoreDynoforms>();
        ASSERT_TRUE(FDirectories->GetMessages(*FModule.mdMESSAGES, *FModule.mdLANGUAGES));
        ASSERT_TRUE(FDirectories->GetDBDescription(FModule));
        ASSERT_TRUE(FDirectories->GetDirectories(FModule, 0));
        ASSERT_TRUE(FDynoforms->GetUserRights(FModule));
    }
    void TearDown() override
    {
        FMain.reset();
        FDirectories.reset();
        FDynoforms.reset();
        TClientStoreDirectories::SetInstance(nullptr);
        TClientStoreDynoforms::SetInstance(nullptr);
        SetDBDescription(nullptr);
        SetSystemSettings(nullptr);
        TFixtureStoreTest::TearDown();
    }

    QString Menu() const
    {
        QStringList parts;
        TdxBarItemLinks &links = FMain->bm->Bar(0)->ItemLinks();
        for (int i = 0; i < links.Count(); ++i) {
            QString part = links[i]->Item()->Caption();
            if (auto *sub = dynamic_cast<TdxBarSubItem *>(links[i]->Item())) {
                QStringList items;
                for (int j = 0; j < sub->ItemLinks().Count(); ++j)
                    items << sub->ItemLinks()[j]->Item()->Caption();
                part += '[' + items.join(' ') + ']';
            }
            parts << part;
        }
        return parts.join(' ');
    }

    std::unique_ptr<TSystemSettings> FSettings;
    std::shared_ptr<TClientStoreDirectories> FDirectories;
    std::shared_ptr<TClientStoreDynoforms> FDynoforms;
    TdmMain FModule;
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

} // namespace
