#include "SystemSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <thread>

#include <gtest/gtest.h>

using namespace vorn;

namespace {

QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

class SettingsTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    QString Path() const { return Dir.filePath("settings.ini"); }
};

} // namespace

TEST_F(SettingsTest, CachedReadsKeepTheirValueUncachedReadsSeeTheFile)
{
    TSystemSettings settings(Path(), ClientKeyPath);
    EXPECT_EQ(settings.GetValue("ServerType"), "");
    TSystemSettings other(Path(), ClientKeyPath); // another program writing the key
    other.SetValue("ServerType", "RIVID5");
    EXPECT_EQ(settings.GetValue("servertype"), ""); // still the cached empty text
    EXPECT_EQ(settings.ReadValue("SERVERTYPE", false), "RIVID5");
    EXPECT_EQ(settings.GetValue("ServerType"), ""); // the uncached read left the cache alone

    // A value set before any read is cached under its upper-case name and
    // served from the cache, even when the file has gone.
    settings.SetValue("ConnectTimeout", "5000");
    QFile::remove(Path());
    EXPECT_EQ(settings.GetValue("connecttimeout"), "5000");
    EXPECT_EQ(settings.ReadValue("ConnectTimeout", false), "");
}

TEST_F(SettingsTest, NamesFoldLatinAndCyrillicCapitalsButNotYo)
{
    TSystemSettings settings(Path(), ClientKeyPath);
    settings.SetValue(U("ПапкаA"), "1");
    settings.SetValue(U("Ёлка"), "2");
    TSystemSettings fresh(Path(), ClientKeyPath);
    EXPECT_EQ(fresh.GetValue(U("папкаa")), "1");
    EXPECT_EQ(fresh.GetValue(U("ёлка")), "");
    EXPECT_EQ(fresh.GetValue(U("Ёлка")), "2");
    settings.SetValue(U("ПАПКАA"), "3"); // one value: replaced, not added
    QFile file(Path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().count("=3"), 1);
}

TEST_F(SettingsTest, ValuesSurviveLineBreaksAndEqualSignsAndKeysStaySeparate)
{
    TSystemSettings client(Path(), ClientKeyPath);
    TSystemSettings crypto(Path(), CryptoProviderKeyPath);
    client.SetValue("Image Path", "user's");
    crypto.SetValue("Image Path", "/opt/csp/lib.so");
    client.SetValue("Odd=Name", "a\nb\\c\r=d");
    TSystemSettings reread(Path(), ClientKeyPath);
    EXPECT_EQ(reread.GetValue("Odd=Name"), "a\nb\\c\r=d");
    EXPECT_EQ(reread.GetValue("Image Path"), "user's");
    EXPECT_EQ(TSystemSettings(Path(), CryptoProviderKeyPath).GetValue("image path"), "/opt/csp/lib.so");
}

TEST_F(SettingsTest, ReadersDefaultsAreWrittenBackOrOnlyUsed)
{
    enum TKind { None, WrittenBack, Used };
    const struct {
        const char *Name;
        const char *Default;
        TKind Kind;
    } values[] = {
        {"LogLevel", "0", WrittenBack},
        {"ConnectTimeout", "600000", WrittenBack},
        {"ServerType", "RIVID4", WrittenBack},
        {"DistinguishedName", "", None},
        {"Language", "", None},
        {"ENABLE_ALERTING", "0", WrittenBack},
        {"ALERTING_INTERVAL", "10000", WrittenBack},
        {"AutomaticGetNewVersion", "1", WrittenBack},
        {"NetworkUpdatePath", "", None},
        {"SHOW_IDS", "", None},
        {"SaveDup", "", None},
        {"TUMAR_PROFILE", "", None},
        {"TablesToExportFolder", "", None},
        {"TablesToExportArchiveFolder", "", None},
        {"SERVER_CERTIFICATE_NAME", "", None},
        {"VANTEL_HOST", "", None},
        {"VANTEL_PORT", "62222", Used},
        {"CERT_STORE_NAME", "MY", Used},
        {"KEY_EXCHAGE_ALGID", "1.3.6.1.4.1.6801.1.8.8", Used},
        {"DNPrefix", "C=KZ;O=QRN;CN=", Used},
    };
    TSystemSettings settings(Path(), ClientKeyPath);
    for (const auto &v : values) {
        SCOPED_TRACE(v.Name);
        for (const bool useCache : {false, true})
            EXPECT_EQ(ReadSettingOrDefault(settings, v.Name, useCache), v.Default);
        EXPECT_EQ(TSystemSettings(Path(), ClientKeyPath).ReadValue(v.Name, false),
                  v.Kind == WrittenBack ? v.Default : "");
    }
    // A value that is set wins over the default; the port only when it is a number.
    settings.SetValue("ServerType", "OTHER");
    EXPECT_EQ(ReadSettingOrDefault(settings, "ServerType", true), "OTHER");
    settings.SetValue("VANTEL_PORT", "abc");
    EXPECT_EQ(ReadSettingOrDefault(settings, "VANTEL_PORT", false), "62222");
    settings.SetValue("VANTEL_PORT", "389");
    EXPECT_EQ(ReadSettingOrDefault(settings, "VANTEL_PORT", false), "389");
    // The provider's library path has no default.
    EXPECT_EQ(ReadSettingOrDefault(settings, "Image Path", true), "");
}

TEST_F(SettingsTest, ConcurrentWritersLoseNoValue)
{
    constexpr int Threads = 8, Values = 40;
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t)
        writers.emplace_back([this, t] {
            TSystemSettings settings(Path(), ClientKeyPath); // a store each, like separate programs
            for (int v = 0; v < Values; ++v)
                settings.SetValue(QString("T%1_V%2").arg(t).arg(v), QString::number(t * 1000 + v));
        });
    TSystemSettings shared(Path(), ClientKeyPath);
    std::thread sharedWriter([&] {
        for (int v = 0; v < Values; ++v)
            shared.SetValue(QString("SHARED_%1").arg(v), "x");
    });
    for (int v = 0; v < Values; ++v)
        shared.SetValue(QString("MAIN_%1").arg(v), "y"); // one store from two threads
    sharedWriter.join();
    for (std::thread &w : writers)
        w.join();
    TSystemSettings check(Path(), ClientKeyPath);
    for (int t = 0; t < Threads; ++t)
        for (int v = 0; v < Values; ++v)
            ASSERT_EQ(check.ReadValue(QString("t%1_v%2").arg(t).arg(v), false),
                      QString::number(t * 1000 + v));
    for (int v = 0; v < Values; ++v) {
        EXPECT_EQ(check.ReadValue(QString("SHARED_%1").arg(v), false), "x");
        EXPECT_EQ(check.ReadValue(QString("MAIN_%1").arg(v), false), "y");
    }
}

TEST_F(SettingsTest, MissingOrUnreadableFile)
{
    // Missing: reads are empty, the first write creates it.
    TSystemSettings missing(Dir.filePath("sub/dir/settings.ini"), ClientKeyPath);
    EXPECT_EQ(missing.GetValue("LogLevel"), "");
    missing.SetValue("LogLevel", "4");
    EXPECT_EQ(missing.ReadValue("LogLevel", false), "4");

    // Unreadable (here: a folder stands where the file should be): reads are
    // empty, a write fails with the registry error and rewrites nothing, and
    // the cache keeps the new value.
    ASSERT_TRUE(QDir().mkpath(Dir.filePath("blocked.ini")));
    TSystemSettings blocked(Dir.filePath("blocked.ini"), ClientKeyPath);
    EXPECT_EQ(blocked.ReadValue("LogLevel", false), "");
    EXPECT_THROW(blocked.SetValue("LogLevel", "8"), ERegistryException);
    EXPECT_EQ(blocked.GetValue("LogLevel"), "8");
    EXPECT_TRUE(QFileInfo(Dir.filePath("blocked.ini")).isDir());

    // A folder that cannot be created: the write fails too.
    QFile plain(Dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    TSystemSettings impossible(Dir.filePath("plain/settings.ini"), ClientKeyPath);
    EXPECT_THROW(impossible.SetValue("LogLevel", "1"), ERegistryException);
}

// A lock file that cannot be opened (a folder in its place) is named, not
// the settings file beside it, with the reason in words.
TEST_F(SettingsTest, ALockThatCannotBeOpenedIsNamed)
{
    const QString lock = Dir.filePath("locked.ini.lock");
    ASSERT_TRUE(QDir().mkpath(lock));
    TSystemSettings locked(Dir.filePath("locked.ini"), ClientKeyPath);
    try {
        locked.SetValue("LogLevel", "8");
        FAIL() << "the write went on without its lock";
    } catch (const ERegistryException &error) {
        EXPECT_EQ(
            QString::fromUtf8(error.what()),
            QString::fromUtf8("Не удается открыть файл блокировки настроек «%1»: на месте файла — папка")
                .arg(lock));
    }
}

TEST(SettingsGlobal, ProcessWideStoreIsSetOnce)
{
    EXPECT_EQ(SystemSettings(), nullptr);
    QTemporaryDir dir;
    TSystemSettings settings(dir.filePath("s.ini"), ClientKeyPath);
    SetSystemSettings(&settings);
    EXPECT_EQ(SystemSettings(), &settings);
    SetSystemSettings(nullptr);
}
