// First checks of the log and the settings store; the thorough ones live
// beside them in their own test files.
#include "CodePage.h"
#include "Log.h"
#include "SystemSettings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vorn;

TEST(CodePage, EveryByteSurvivesARoundTrip)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(UnicodeToAnsi(AnsiToUnicode(all)), all);
    EXPECT_EQ(AnsiToUnicode(QByteArray("\xC0\xFF\xA8\xB8")), QString::fromUtf8("АяЁё"));
    EXPECT_EQ(UnicodeToAnsi(QString::fromUtf8("a€日")), QByteArray("a\x88?"));
}

TEST(SettingsSmoke, WritesThroughAndCaches)
{
    QTemporaryDir dir;
    TSystemSettings settings(dir.filePath("s.ini"), ClientKeyPath);
    EXPECT_EQ(settings.GetValue("LogLevel"), "");
    TSystemSettings other(dir.filePath("s.ini"), ClientKeyPath);
    other.SetValue("LogLevel", "4\nx=y");
    EXPECT_EQ(settings.GetValue("LogLevel"), "");               // cached empty
    EXPECT_EQ(settings.ReadValue("loglevel", false), "4\nx=y"); // from the file
}

TEST(LogSmoke, InfoLineReachesTodaysFile)
{
    InitLog(0);
    WriteLog("Smoke::Test", QString::fromUtf8("привет"), llInfo);
    WriteLog("Smoke::Test", "hidden", llError);
    QFile file(GetLogFileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("|inf|"));
    EXPECT_TRUE(text.contains("|Smoke::Test\t" + UnicodeToAnsi(QString::fromUtf8("привет")) + "\r\n"));
    EXPECT_FALSE(text.contains("hidden"));
}
