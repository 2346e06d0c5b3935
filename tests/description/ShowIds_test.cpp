/*
 * Checks when ids are shown: the dynamic-forms store must exist, its session must be a system
 * administrator's, and SHOW_IDS in the settings file must be exactly "1". Tests set up the
 * session, write the setting through a second settings object on the same file, then ask.
 */
#include "ShowIds.h"

#include "ClientStoreDynoforms.h"
#include "SystemSettings.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace vorn::test {
namespace {

class TShowIdsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FSettings = std::make_unique<TSystemSettings>(FDir.filePath("user.ini"), ClientKeyPath);
        SetSystemSettings(FSettings.get());
    }
    void TearDown() override
    {
        // The store was given the address of FSession, and the global settings point at the object
        // FSettings owns, so both are unregistered before the members are destroyed.
        TClientStoreDynoforms::SetInstance(nullptr);
        SetSystemSettings(nullptr);
    }

    // Another writer of the same settings file, as another instance of the program would be.
    void WriteShowIds(const QString &value)
    {
        TSystemSettings(FDir.filePath("user.ini"), ClientKeyPath).SetValue("SHOW_IDS", value);
    }

    // The dynamic-forms store made on the session record, or no store at all.
    void SetSession(bool hasStore, bool administrator)
    {
        FSession.SystemAdministrator = administrator;
        if (hasStore)
            TClientStoreDynoforms::Create(nullptr, nullptr, &FSession, nullptr);
        else
            TClientStoreDynoforms::SetInstance(nullptr);
    }

    TConnectionInformation FSession;
    QTemporaryDir FDir;
    std::unique_ptr<TSystemSettings> FSettings;
};

TEST_F(TShowIdsTest, ShowsIdsOnlyToASystemAdministratorWhoSwitchedThemOn)
{
    struct TCase {
        bool HasStore;
        bool Administrator;
        const char *ShowIds;
        bool Expected;
    } const cases[] = {
        {false, true, "1", false}, {true, false, "1", false}, {true, true, "1", true},
        {true, true, "0", false},  {true, true, "", false},   {true, true, " 1", false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.HasStore << c.Administrator << '"' << c.ShowIds << '"');
        SetSession(c.HasStore, c.Administrator);
        WriteShowIds(c.ShowIds);
        // CanShowIds does not depend on the setting: in the " 1" row it is true while
        // IsShowIdsEnabled is false, because the value is not trimmed.
        EXPECT_EQ(CanShowIds(), c.HasStore && c.Administrator);
        EXPECT_EQ(IsShowIdsEnabled(), c.Expected);
    }
}

TEST_F(TShowIdsTest, ReadsTheSettingPastTheCache)
{
    SetSession(true, true);
    WriteShowIds("1");
    EXPECT_EQ(FSettings->GetValue("SHOW_IDS"), "1"); // now in the cache
    // Another object makes this write, so FSettings still holds the cached "1"; the answer is
    // false only if the file is read again.
    WriteShowIds("0");
    EXPECT_FALSE(IsShowIdsEnabled());
}

TEST_F(TShowIdsTest, HidesIdsWithoutSettings)
{
    SetSession(true, true);
    SetSystemSettings(nullptr);
    EXPECT_FALSE(IsShowIdsEnabled());
}

} // namespace
} // namespace vorn::test
