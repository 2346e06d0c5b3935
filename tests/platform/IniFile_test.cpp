/*
 * Checks an INI store that reads a file into memory, changes it there and writes it back when
 * UpdateFile is called. Each fixture test has its own temporary folder: raw bytes go in through
 * WriteRaw, TMemIniFile parses or edits them, and the result is read back through ReadRaw, Text or
 * a second TMemIniFile on the same path. Names match without regard to case, and failures surface
 * as EIniFileError. The last test needs no fixture and looks at the shared settings object.
 */
#include "IniFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

using namespace vorn;

namespace {

class IniFile : public ::testing::Test {
protected:
    QString Path(const QString &name = "settings.ini") const { return FDir.filePath(name); }

    void WriteRaw(const QByteArray &bytes, const QString &name = "settings.ini")
    {
        // QFile closes in its destructor, so the bytes are on disk when the helper returns.
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray ReadRaw(const QString &name = "settings.ini") const
    {
        QFile file(Path(name));
        // A file that cannot be opened gives the same empty array as an empty file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir FDir;
};

TEST_F(IniFile, WritesTheWindowsTextFormOnlyOnUpdate)
{
    TMemIniFile ini(Path());
    ini.WriteInteger("grdPolicies", "AMOUNT.Width", 120);
    ini.WriteString("grdPolicies", "Caption", "Сумма премии");
    ini.WriteBool("Search", "InHistory", true);
    ini.WriteInteger("grdpolicies", "amount.width", 90); // same key, other case
    EXPECT_FALSE(QFile::exists(Path()));

    ini.UpdateFile();
    // The second write replaced 120 by 90 in place: the line keeps its position and the first
    // spelling of its name. A blank line ends the last section too.
    EXPECT_EQ(ReadRaw(), QString("[grdPolicies]\r\nAMOUNT.Width=90\r\nCaption=Сумма премии\r\n\r\n"
                                 "[Search]\r\nInHistory=1\r\n\r\n")
                             .toUtf8());

    const TMemIniFile again(Path());
    EXPECT_EQ(again.ReadInteger("GRDPOLICIES", "Amount.Width", -1), 90);
    EXPECT_EQ(again.ReadString("grdPolicies", "Caption", ""), "Сумма премии");
    EXPECT_TRUE(again.ReadBool("Search", "InHistory", false));
    EXPECT_EQ(again.ReadSections(), (QStringList{"grdPolicies", "Search"}));
    EXPECT_EQ(again.ReadSection("grdPolicies"), (QStringList{"AMOUNT.Width", "Caption"}));
}

TEST_F(IniFile, IsWrittenForItsOwnerOnlyAlsoWhenItWasThereBefore)
{
    WriteRaw("[Search]\r\nName=Иванов\r\n");
    // The file starts out readable by group and others, so a rewrite that kept the old mode would
    // fail the check below.
    ASSERT_TRUE(QFile::setPermissions(Path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                  | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    TMemIniFile ini(Path());
    ini.WriteString("Search", "Name", "Петров");
    ini.UpdateFile();
    // permissions() also reports the current user's rights; they are masked out to compare the
    // owner, group and other bits.
    EXPECT_EQ(QFile::permissions(Path()) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(IniFile, ReadsWhatWindowsProgramsWrite)
{
    WriteRaw("\xEF\xBB\xBF"
             "stray=before any section\r\n"
             "; comment\r\n"
             "[ Layout ]\r\n"
             "  Width  =  77  \r\n"
             "Hex=$1F\r\n"
             "Hex2=0x10\r\n"
             "Bad=12abc\r\n"
             "Text=a=b\r\n"
             "bare line\r\n"
             "\r\n"
             "[Other]\n"
             "Rate=0.125\n");
    TMemIniFile ini(Path());
    EXPECT_EQ(ini.ReadInteger("layout", "WIDTH", 0), 77);
    // Both $ and 0x mark hexadecimal: $1F is 1*16+15 = 31. A value with trailing letters, 12abc,
    // is not cut to 12 but yields the default.
    EXPECT_EQ(ini.ReadInteger("Layout", "Hex", 0), 31);
    EXPECT_EQ(ini.ReadInteger("Layout", "Hex2", 0), 16);
    EXPECT_EQ(ini.ReadInteger("Layout", "Bad", -1), -1);
    EXPECT_EQ(ini.ReadInteger("Layout", "Missing", -2), -2);
    EXPECT_EQ(ini.ReadString("Layout", "Text", ""), "a=b");
    EXPECT_EQ(ini.ReadString("Nowhere", "stray", "none"), "none");
    EXPECT_EQ(ini.ReadSection("Layout"), (QStringList{"Width", "Hex", "Hex2", "Bad", "Text"}));

    // Numbers never follow the locale's decimal comma.
    const QLocale previous;
    // The default locale is process-wide, so it is put back before later tests run.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Other", "Rate", 0), 0.125);
    ini.WriteFloat("Other", "Rate", 2.5);
    QLocale::setDefault(previous);
    EXPECT_TRUE(ini.Text().contains("Rate=2.5\r\n"));
    EXPECT_TRUE(ini.Text().contains("bare line\r\n"));
}

TEST_F(IniFile, EraseAndDelete)
{
    TMemIniFile ini(Path());
    ini.WriteString("A", "x", "1");
    ini.WriteString("A", "y", "2");
    ini.WriteString("A", "w", "4");
    ini.WriteString("B", "z", "3");
    ini.WriteString("Поиск", "Поле", "5");
    ini.DeleteKey("a", "X");
    ini.EraseSection("b");
    EXPECT_FALSE(ini.ValueExists("A", "x"));
    EXPECT_EQ(ini.ReadString("A", "y", ""), "2");
    EXPECT_EQ(ini.ReadString("A", "W", ""), "4");
    EXPECT_FALSE(ini.SectionExists("B"));
    // What follows an erased section or key is still found, and rewriting
    // it changes it in place rather than adding a second line.
    EXPECT_EQ(ini.ReadString("ПОИСК", "поле", ""), "5");
    ini.WriteString("поиск", "ПОЛЕ", "6");
    ini.WriteString("a", "W", "7");
    EXPECT_EQ(ini.Text(), "[A]\r\ny=2\r\nw=7\r\n\r\n[Поиск]\r\nПоле=6\r\n\r\n");
}

TEST_F(IniFile, RefusesTextThatWouldForgeLines)
{
    TMemIniFile ini(Path());
    // Written as it stands, this value would end its line and add a section [Admin] with Role=1.
    EXPECT_THROW(ini.WriteString("Search", "Name", "x\r\n[Admin]\r\nRole=1"), EIniFileError);
    EXPECT_THROW(ini.WriteString("Search", "Na=me", "x"), EIniFileError);
    EXPECT_THROW(ini.WriteString("Sec]tion", "Name", "x"), EIniFileError);
    EXPECT_THROW(ini.WriteString("", "Name", "x"), EIniFileError);
    // A refused write leaves nothing behind, not even an empty [Search].
    EXPECT_TRUE(ini.Text().isEmpty());
}

TEST_F(IniFile, AFailedUpdateRaisesAndKeepsTheOldFile)
{
    // blocker is an ordinary file used as a folder name, so nothing can be created below it
    // whatever the user's rights.
    WriteRaw("[A]\r\nx=1\r\n\r\n", "blocker");
    TMemIniFile inside(FDir.filePath("blocker/settings.ini"));
    inside.WriteString("A", "x", "2");
    EXPECT_THROW(inside.UpdateFile(), EIniFileError);
    EXPECT_EQ(ReadRaw("blocker"), QByteArray("[A]\r\nx=1\r\n\r\n"));
}

TEST(SettingsIniFile, IsOneFileInTheDataFolderNamedAfterTheProgram)
{
    TMemIniFile &ini = GetSettingsIniFile();
    EXPECT_EQ(&ini, &GetSettingsIniFile());
    // canonicalPath is empty for a folder that does not exist, so VORN_HOME must name an existing
    // one.
    const QString home = QDir(qEnvironmentVariable("VORN_HOME")).canonicalPath();
    EXPECT_EQ(QFileInfo(ini.FileName()).absolutePath(), home);
    EXPECT_EQ(QFileInfo(ini.FileName()).fileName(), "vorn_platform_tests.ini");
}

} // namespace
