/*
 * Asks the system about files, network interfaces, memory, host and thread. Real values differ
 * between machines, so most checks test form and consistency rather than fixed answers.
 */
#include "SystemQueries.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <gtest/gtest.h>

using namespace vorn;

TEST(SystemQueries, FileVersionOfTheProgramAndOfOtherFiles)
{
    // The program's own file carries the build's version in four parts.
    QString expected = QStringLiteral(VORN_VERSION);
    while (expected.count('.') < 3)
        expected += ".0";
    EXPECT_EQ(GetFileVersion(QCoreApplication::applicationFilePath()), expected);
    // Any other file has no version here.
    QTemporaryFile other;
    // A temporary file has no name until it is opened.
    ASSERT_TRUE(other.open());
    EXPECT_EQ(GetFileVersion(other.fileName()), "0.0.0.0");
    EXPECT_EQ(GetFileVersion("/no/such/file"), "0.0.0.0");
    EXPECT_EQ(GetFileVersion(""), "0.0.0.0");
}

TEST(SystemQueries, MacAddressesMemoryAndHost)
{
    // The old entry must be cleared, or it would fail the pattern below.
    QStringList addresses{"stale"};
    const int interfaces = GetMacAddresses("", addresses);
    ASSERT_GE(interfaces, 0); // Linux always lists its network interfaces
    // Interfaces without a usable address are counted but not listed.
    EXPECT_LE(addresses.size(), interfaces);
    QString joined;
    const QRegularExpression form("^[0-9A-F]{2}(-[0-9A-F]{2}){5}$");
    for (const QString &address : addresses) {
        EXPECT_TRUE(form.match(address).hasMatch()) << address.toStdString();
        EXPECT_NE(address, "00-00-00-00-00-00");
        // The comma also follows the last address.
        joined += address + ',';
    }
    EXPECT_EQ(GetMACAdress(), joined);

    EXPECT_GT(GetCurrentMemorySize(), 0u);
    EXPECT_FALSE(GetLocalName().isEmpty());
    EXPECT_GT(CurrentThreadId(), 0u);
}
