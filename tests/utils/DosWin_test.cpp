/*
 * Pins, byte for byte, the conversions between the DOS code page 866 and Windows-1251 and the
 * Cyrillic text helpers that work on single-byte strings. Expected values pass through W, so a
 * Cyrillic letter is one byte and can be compared or indexed by position.
 */
#include "CodePage.h"
#include "DosWin.h"

#include <gtest/gtest.h>

using namespace vorn;

namespace {
QByteArray W(const char *utf8)
{
    return UnicodeToAnsi(QString::fromUtf8(utf8));
}
} // namespace

TEST(DosWin, CodePageConversions)
{
    // CP866 "Привет Ёё №" and its Windows-1251 form.
    const QByteArray dos("\x8F\xE0\xA8\xA2\xA5\xE2 \xF0\xF1 \xFC");
    EXPECT_EQ(DosWin(dos), W("Привет Ёё №"));
    EXPECT_EQ(WinToDos(W("Привет Ёё №")), dos);
    EXPECT_EQ(DosWin("\xFE"), "|");
    EXPECT_EQ(DosWin("   "), "");
    EXPECT_EQ(WinToDos("  "), "");
    EXPECT_EQ(WinToDos(W("[Привет")), W("[Привет")); // a leading bracket: unchanged
    // The pair is not symmetric for Ё: F0 becomes A8 here, but A8 stays A8 on the way back.
    EXPECT_EQ(StrCoder("\x80\xAF\xE0\xEF\xF0\xF1\xB3"), QByteArray("\xC0\xEF\xF0\xFF\xA8\xF1\xB3"));
    EXPECT_EQ(StrCoder2Dos("\xC0\xEF\xF0\xFF\xA8"), QByteArray("\x80\xAF\xE0\xEF\xA8"));
    // А to я only; Ё and ё lie outside this range, at A8 and B8.
    for (int b = 0xC0; b <= 0xFF; ++b)
        EXPECT_EQ(DosWin(WinToDos(QByteArray(1, char(b)))), QByteArray(1, char(b)));
}

TEST(DosWin, ClassesAndCase)
{
    EXPECT_TRUE(RusK('\xA8') && RusK('\xB8') && RusK('\xC0') && RusK('\xFF'));
    EXPECT_FALSE(RusK('a') || RusK('\xB9'));
    EXPECT_TRUE(RusKZ('\xDF') && !RusKZ('\xE0') && RusKm('\xE0'));
    // The underscore counts as a letter; '{' is the character right after 'z'.
    EXPECT_TRUE(NumK('7') && !NumK('a') && EngK('z') && EngK('_') && !EngK('{'));
    EXPECT_TRUE(NumKs("0123"));
    EXPECT_FALSE(NumKs(""));
    EXPECT_FALSE(NumKs("12a"));
    EXPECT_EQ(UpperStr(W("ёаяzЁ")), W("ЁАЯzЁ"));
    // The first letter is kept and later Cyrillic capitals are lowered, while the Latin Z stays.
    EXPECT_EQ(UpSt(W("ЁАЯZ")), W("ЁаяZ"));
    EXPECT_EQ(UpSt(""), "\x1B");
    EXPECT_EQ(UpSOne(W("пЕТРОВ")), W("Петров"));
    EXPECT_EQ(UpSOne("   "), "");
    EXPECT_EQ(InvertStr("abc"), "cba");
}

TEST(DosWin, BlanksLookAlikesKeysAndTheCyrillicCheck)
{
    // Mode 2 keeps the leading blanks and drops the rest, 0 drops all, 1 only the leading ones; 9
    // changes nothing.
    EXPECT_EQ(DelSp("  a b  c ", 2), "  abc");
    EXPECT_EQ(DelSp("  a b  c ", 0), "abc");
    EXPECT_EQ(DelSp("  a b  c ", 1), "a b  c ");
    EXPECT_EQ(DelSp("  a b ", 9), "  a b ");
    EXPECT_EQ(GetRSChar("ABCEHKMOPTXy ax"), W("АВСЕНКМОРТХу ax"));
    const QByteArray latin = "qwertyuiop[]asdfghjkl;'zxcvbnm,./QWERTYUIOP{ASDFGHJKL:\"ZXCVBNM<>?@^&`~#$}1";
    const QByteArray russian =
        W("йцукенгшщзхъфывапролджэячсмитьбю.ЙЦУКЕНГШЩЗХФЫВАПРОЛДЖЭЯЧСМИТЬБЮ,\":?`~#$}1");
    // The loop indexes both strings by one position, so unequal lengths must stop the test first.
    ASSERT_EQ(latin.size(), russian.size());
    for (qsizetype i = 0; i < latin.size(); ++i)
        EXPECT_EQ(GetEngRuskey(latin[i]), russian[i]) << latin[i];

    QString message;
    EXPECT_TRUE(GetRusText(W("Дом"), message));
    EXPECT_TRUE(message.isEmpty());
    EXPECT_TRUE(GetRusText("", message));
    EXPECT_FALSE(GetRusText(W("Д") + "o" + W("м"), message));
    EXPECT_EQ(message, QString::fromUtf8("Буква \"o\" - латинская"));
    // The blank is named, not the later 1: the check stops at the first character that is not
    // Cyrillic.
    EXPECT_FALSE(GetRusText(W("Дом 1"), message));
    EXPECT_EQ(message, QString::fromUtf8("Буква \" \" - латинская"));
}
