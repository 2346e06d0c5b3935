/*
 * Checks helpers that replace, search, split, compare and convert text, along with date parsing,
 * command-line options, temporary files and state kept per thread. Tables of cases drive the
 * replacing and version tests; the others compare direct calls with literal results. Two of the
 * temporary-file tests point VORN_HOME at a fresh folder and put the saved value back at the end,
 * because the environment belongs to the whole process. The thread test likewise resets the flag
 * and layout it changed.
 */
#include "DataFolder.h"
#include "TextUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <thread>

#include <gtest/gtest.h>

using namespace vorn;

namespace {
// Decodes the literals explicitly as UTF-8, so the folding cases compare whole letters such as Я
// and not the two bytes each one takes.
QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}
} // namespace

TEST(ReplaceAll, Cases)
{
    struct TCase {
        const char *Source, *From, *To;
        bool IgnoreCase, WholeWord;
        const char *Result;
    };
    const TCase cases[] = {
        {"ab abc ab", "ab", "X", false, true, "X abc X"},
        {"ab abc ab", "ab", "X", false, false, "X Xc X"},
        {"aa", "a", "aa", false, false, "aaaa"}, // inserted text is not scanned again
        {"abc", "", "X", false, false, "abc"},
        {"Яблоко яблоко", "ЯБЛОКО", "1", true, false, "1 1"},
        {"Ёлка ёлка", "ЁЛКА", "1", true, false, "1 ёлка"}, // Ё and ё do not fold
        {"AbC abc", "ABC", "x", true, false, "x x"},
        {"a_b a.b", "a", "X", false, true, "a_b X.b"}, // underscore joins words
        {"x`y", "x", "Z", false, true, "x`y"},         // so does the backquote here
        {"aaa", "aa", "b", false, false, "ba"},        // occurrences never overlap
        {"none", "zz", "y", false, false, "none"},
    };
    // A failure prints the source text. The first two rows share theirs, so the expected value
    // tells them apart.
    for (const TCase &c : cases)
        EXPECT_EQ(ReplaceAll(U(c.Source), U(c.From), U(c.To), c.IgnoreCase, c.WholeWord), U(c.Result))
            << c.Source;
}

// The 8-bit variant keeps other rules than ReplaceAll: there Ё and ё stay different and a
// backquote joins words, so x`y is left alone, while here it becomes Z`y.
TEST(ReplaceAll, AnsiVariantUsesCodePageCasesAndBackquoteDelimits)
{
    // Windows-1251: "ёлка ЁЛКА" -- the 8-bit upper-casing folds ё to Ё.
    const QByteArray source("\xB8\xEB\xEA\xE0 \xA8\xCB\xCA\xC0");
    EXPECT_EQ(ReplaceAllAnsi(source, "\xA8\xCB\xCA\xC0", "1", true, false), "1 1");
    EXPECT_EQ(ReplaceAllAnsi("x`y", "x", "Z", false, true), "Z`y");
    EXPECT_EQ(ReplaceAllAnsi("ab abc ab", "AB", "X", true, true), "X abc X");
}

TEST(Search, FoldingAndPositions)
{
    EXPECT_EQ(FoldCase(QChar(u'Я')), QChar(u'я'));
    // Folding goes to lower case but leaves Ё unchanged, in keeping with the replacement table.
    // FoldCaseAnsi leaves its byte 0xA8 alone too, although ReplaceAllAnsi matches that letter in
    // both cases.
    EXPECT_EQ(FoldCase(QChar(u'Ё')), QChar(u'Ё'));
    EXPECT_EQ(FoldCase(QChar(u'Q'), false), QChar(u'Q'));
    EXPECT_EQ(FoldCaseAnsi('\xC0'), '\xE0');
    EXPECT_EQ(FoldCaseAnsi('\xA8'), '\xA8');
    EXPECT_EQ(UpperCaseAscii(U("abc_яz")), U("ABC_яZ"));

    EXPECT_EQ(PosText("Hello World", "WORLD", 0, true), 6);
    EXPECT_EQ(PosText("Hello World", "WORLD", 0, false), -1);
    // Positions count from zero and from the start of the text, not from the offset: starting at
    // 2, the bc at 1 is passed over and the one at 4 is found.
    EXPECT_EQ(PosText("abcabc", "bc", 2), 4);
    // A negative start means the beginning. An empty needle is found at the start position itself,
    // limited to the text length, so 7 becomes 3 for abc.
    EXPECT_EQ(PosText("abc", "b", -5), 1);
    EXPECT_EQ(PosText("abc", "", 1), 1);
    EXPECT_EQ(PosText("abc", "", 7), 3);
    EXPECT_EQ(PosText("abc", "a", 3), -1);

    // The flags here are whole word, then ignore case, the reverse of their order in ReplaceAll.
    // The letter ы after the match fails the whole-word test but not the plain one.
    EXPECT_TRUE(MatchAt(U("Клиент"), U("КЛИЕНТ"), 0, true, true));
    EXPECT_FALSE(MatchAt(U("Клиенты"), U("КЛИЕНТ"), 0, true, true));
    EXPECT_TRUE(MatchAt(U("Клиенты"), U("КЛИЕНТ"), 0, false, true));
    EXPECT_FALSE(MatchAtCase(U("abc"), U("B"), 1, false));
    EXPECT_TRUE(MatchAtAnsi("xABC", "abc", 1, true));
    // A pattern that runs past the end of the text is no match, even though its first two letters
    // agree.
    EXPECT_FALSE(MatchAt(U("abc"), U("bcd"), 1, false, false));
    EXPECT_TRUE(EndsWith(U("report.xls"), U(".xls")));
    EXPECT_FALSE(EndsWith(U("report.XLS"), U(".xls")));
    EXPECT_TRUE(EndsWithText(U("report.XLS"), U(".xls")));
}

TEST(SplitText, Pieces)
{
    // A delimiter at the end adds no empty piece, while one at the start or two in a row do. Empty
    // text still gives one empty piece, so the list is not empty even then.
    EXPECT_EQ(SplitText("1.2.", '.'), QStringList({"1", "2"}));
    EXPECT_EQ(SplitText(".1", '.'), QStringList({"", "1"}));
    EXPECT_EQ(SplitText("1..2", '.'), QStringList({"1", "", "2"}));
    EXPECT_EQ(SplitText("", '.'), QStringList({""}));
    EXPECT_EQ(SplitText("abc", '.'), QStringList({"abc"}));
}

TEST(CompareVersions, OrderHoldsBothWays)
{
    struct TCase {
        const char *A, *B;
        int Result;
    };
    // Parts compare as numbers, so 1.10 is above 1.9 and 01 equals 1. A missing part counts as
    // zero, parts that are not numbers compare equal, and spaces around a number are ignored.
    const TCase cases[] = {
        {"1.2.3", "1.2.3.4", -1}, {"1.2.3.4", "1.2.3", 1}, {"1.2", "1.2.0", 0}, {"1.10", "1.9", 1},
        {"1.a", "1.b", 0},        {"1.01", "1.1", 0},      {" 2 .0", "1.5", 1}, {"3.0.0.1", "3.0.0.1", 0},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(CompareVersions(c.A, c.B), c.Result) << c.A << " vs " << c.B;
}

TEST(ParseDateTime, DayMonthYearForms)
{
    EXPECT_DOUBLE_EQ(ParseDateTime("01.02.2017"), EncodeDateTime(2017, 2, 1));
    EXPECT_DOUBLE_EQ(ParseDateTime("01.02.2017 13:45"), EncodeDateTime(2017, 2, 1, 13, 45));
    EXPECT_DOUBLE_EQ(ParseDateTime("01.02.2017 13:45:10"), EncodeDateTime(2017, 2, 1, 13, 45, 10));
    EXPECT_DOUBLE_EQ(ParseDateTime("01.02.17"), EncodeDateTime(2017, 2, 1));
    EXPECT_EQ(ParseDateTime("1.1.17"), 0);     // shorter than 8 characters
    EXPECT_EQ(ParseDateTime("31.02.2017"), 0); // no such day
    EXPECT_EQ(ParseDateTime("2017-02-01"), 0); // not day-month-year
    EXPECT_EQ(ParseDateTime("01.02.2017 25:00"), 0);
    EXPECT_EQ(ParseDateTime(""), 0);
    // This text gives the present moment, neither cut to midnight nor moved back a day. It has no
    // fixed value, so two clock readings bracket it.
    const TDateTime before = NowDays();
    const TDateTime now = ParseDateTime("trunc(sysdate) - 1");
    EXPECT_GE(now, before);
    EXPECT_LE(now, NowDays());
    // Days count from 30 December 1899, so the zero returned for unreadable text is also that
    // day's midnight. 1 January 1900 is two days later and noon adds half a day: 2.5.
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 30), 0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(1900, 1, 1, 12), 2.5);
}

TEST(CommandLine, FirstMatchingOptionWins)
{
    const QStringList arguments = {"/usr/bin/vorn", "/XML:a.xml", "/xml:b.xml", "/TABLEID:5"};
    EXPECT_EQ(GetCommandLineParam("xml", arguments), "a.xml");
    EXPECT_EQ(GetCommandLineParam("TableId", arguments), "5");
    // The whole option name has to match: the id at the end of TABLEID does not count, and an
    // option not found gives empty text.
    EXPECT_EQ(GetCommandLineParam("id", arguments), "");
    // The value is cut to 99 of its 150 characters. The option is the first entry here, so the
    // search does not skip that place as the program's path.
    EXPECT_EQ(GetCommandLineParam("xml", {"/xml:" + QString(150, 'x')}).size(), 99);
}

TEST(TempFiles, NamesAreNewPrivateFiles)
{
    // The prefix is brought to exactly three characters: report is cut to rep, and re is filled up
    // with an underscore.
    const QString a = CreateTempFileName("report"), b = CreateTempFileName("re");
    EXPECT_NE(a, b);
    EXPECT_TRUE(QFileInfo(a).fileName().startsWith("rep"));
    EXPECT_TRUE(QFileInfo(b).fileName().startsWith("re_"));
    EXPECT_TRUE(a.endsWith(".tmp"));
    EXPECT_EQ(QFileInfo(a).absolutePath(), QFileInfo(PrivateTempFolder()).absoluteFilePath());
    // The name comes with an empty file already created under it, which keeps the name taken until
    // the caller writes there.
    EXPECT_TRUE(QFileInfo::exists(a));
    EXPECT_EQ(QFileInfo(a).size(), 0);
    EXPECT_EQ(QFileInfo(PrivateTempFolder()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
}

TEST(TempFiles, AFolderThatTakesNoFileEndsTheRequestWithAnError)
{
    // A plain file stands where the private temporary folder belongs.
    QTemporaryDir home;
    QFile blocker(home.filePath("tmp"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QByteArray saved = qgetenv("VORN_HOME");
    qputenv("VORN_HOME", QFile::encodeName(home.path()));
    EXPECT_THROW(CreateTempFileName("rep"), std::runtime_error);
    qputenv("VORN_HOME", saved);
}

// What earlier runs left in the private folder goes once it is a day old:
// a report and an empty template file of yesterday, not this morning's
// report, another folder, a socket-like entry or what a link points to.
TEST(TempFiles, TheSweepRemovesOnlyFilesWrittenBeforeTheMoment)
{
    QTemporaryDir home, outside;
    const QByteArray saved = qgetenv("VORN_HOME");
    // This has to come before PrivateTempFolder is called, or the sweep below would work on the
    // real private folder.
    qputenv("VORN_HOME", QFile::encodeName(home.path()));
    const QDir folder(PrivateTempFolder());
    const QDateTime now = QDateTime::currentDateTime();
    const auto write = [&](const QString &name, const QDateTime &written) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        // Written out first: a write the closing flushes would stamp it now.
        EXPECT_TRUE(file.flush());
        EXPECT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
    };
    write("Платежи за месяц_2026121509050705.out.pdf", now.addDays(-2));
    // Just an hour past the one-day limit, and its leading dot makes it hidden, so the sweep has
    // to look at hidden files as well.
    write(".adTEMPLATE.tmp", now.addSecs(-25 * 3600));
    write("Договоры за период_2026121709050705.out.xlsx", now.addSecs(-3600));
    ASSERT_TRUE(folder.mkdir("kept-folder"));
    QFile target(outside.filePath("theirs.txt"));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    // At three days old the target is past the limit, so only the rule about links keeps it. The
    // time is set while the file is open, as setFileTime requires.
    ASSERT_TRUE(target.setFileTime(now.addDays(-3), QFileDevice::FileModificationTime));
    target.close();
    ASSERT_TRUE(QFile::link(target.fileName(), folder.filePath("link")));

    SweepPrivateTempFolder(now.addDays(-1));
    // Hidden and System are asked for so that a dot file or special entry left behind would show
    // up in the comparison.
    QStringList left =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    left.sort();
    EXPECT_EQ(left, QStringList({"kept-folder", "link", "Договоры за период_2026121709050705.out.xlsx"}));
    EXPECT_TRUE(QFileInfo::exists(target.fileName()));
    qputenv("VORN_HOME", saved);
}

TEST(ThreadFlags, CryptoCallAndLayoutArePerThread)
{
    SetInCryptoCall(true);
    SwitchToRussianLayout();
    // Starts as true so that the false expected later can only come from the new thread. The join
    // ends that thread before its results are read.
    bool otherFlag = true;
    QString otherLayout;
    std::thread([&] {
        otherFlag = IsInCryptoCall();
        otherLayout = GetKeyboardLayoutId();
    }).join();
    EXPECT_TRUE(IsInCryptoCall());
    EXPECT_FALSE(otherFlag);
    EXPECT_EQ(GetKeyboardLayoutId(), "00000419");
    // A new thread starts with this layout whatever the thread that created it has chosen.
    EXPECT_EQ(otherLayout, "00000409");
    SetInCryptoCall(false);
    SwitchToEnglishLayout();
    EXPECT_FALSE(IsInCryptoCall());
    EXPECT_EQ(GetKeyboardLayoutId(), GetEnglishLayoutName());
}

TEST(Conversions, HexAndUtf8)
{
    // The last byte comes first, with two upper-case digits for each: 01 AB gives AB01.
    EXPECT_EQ(BytesToHexReversed(QByteArray("\x01\xAB")), "AB01");
    EXPECT_EQ(BytesToHexReversed(QByteArray()), "");
    EXPECT_EQ(UnicodeToUtf8String(U("Дом")), QByteArray("\xD0\x94\xD0\xBE\xD0\xBC"));
    EXPECT_EQ(Utf8ToUnicodeString("\xD0\x94\xD0\xBE\xD0\xBC"), U("Дом"));
    // Three characters of two, three and three bytes become one byte each; the last has no place
    // in the code page and turns into a question mark.
    EXPECT_EQ(Utf8ToAnsiString("\xD0\x94\xE2\x82\xAC\xE6\x97\xA5"), QByteArray("\xC4\x88?"));
    // The round trip shows only that the two calls agree when given the same flag, not what the
    // encoded text looks like.
    EXPECT_EQ(DecodeBase64(EncodeBase64(U("тест"), true), true), U("тест"));
}
