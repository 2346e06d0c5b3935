/*
 * Checks the text helpers against fixed answers: Base64 both ways, numbers as text, UTF-8 carried
 * in single-byte strings, amounts in Russian words, and small padding, search, builder and stream
 * helpers. For Base64 characters Qt's own encoder is the reference, so line breaks and foreign
 * characters are tested apart from it. The tests share no state and may run in any order.
 */
#include "CodePage.h"
#include "MyStringBuilder.h"
#include "StringMemoryStream.h"
#include "StringUtils.h"

#include <QBuffer>

#include <cmath>
#include <random>

#include <gtest/gtest.h>

using namespace vorn;

TEST(Base64, LineBreaksAfterEvery76Characters)
{
    struct TCase {
        int Bytes;
        int Characters;
        bool EndsWithLineBreak;
    };
    // Each started group of 3 bytes gives 4 characters, so 56 bytes (padded) and 57 bytes both
    // make 19 groups and exactly fill a line. A full last line gets its break too; 58 bytes make
    // 80 characters, and the second line stays open.
    for (const TCase &c : {TCase{0, 0, false}, TCase{1, 4, false}, TCase{54, 72, false}, TCase{56, 76, true},
                           TCase{57, 76, true}, TCase{58, 80, false}, TCase{114, 152, true}}) {
        SCOPED_TRACE(c.Bytes);
        QByteArray bytes(c.Bytes, '\0');
        // 37 is odd, so the bytes repeat only after 256 of them and a lost or swapped group would
        // show.
        for (int i = 0; i < c.Bytes; ++i)
            bytes[i] = char(i * 37);
        const QByteArray text = EncodeBase64Bytes(bytes);
        const QByteArray plain = QByteArray(text).replace("\r\n", "");
        EXPECT_EQ(plain, bytes.toBase64());
        EXPECT_EQ(plain.size(), c.Characters);
        EXPECT_EQ(text.endsWith("\r\n"), c.EndsWithLineBreak);
        // Integer division counts full lines only: 152 / 76 is 2, 80 / 76 is 1.
        EXPECT_EQ(text.count("\r\n"), c.Characters / 76);
        EXPECT_EQ(DecodeBase64Bytes(text), bytes);
    }
    // 58 bytes: one full line, CR LF, and four more characters without a line end.
    const QByteArray text = EncodeBase64Bytes(QByteArray(58, 'x'));
    EXPECT_EQ(text.indexOf("\r\n"), 76);
    EXPECT_EQ(text.size(), 76 + 2 + 4);
}

// Whole groups are decoded in one step; a character outside the alphabet
// anywhere, even inside a group, must still only be passed over.
TEST(Base64, CharactersOutsideTheAlphabetAnywhereInAGroup)
{
    std::mt19937 random(11);
    const char junk[] = "\r\n \t*!=";
    // Sizes 1, 2, 4 and 1000 end in a padded group, 3 and 57 in a whole one.
    for (int size : {1, 2, 3, 4, 57, 1000}) {
        QByteArray bytes(size, '\0');
        for (char &c : bytes)
            c = char(random());
        QByteArray text = bytes.toBase64();
        // About one foreign character per group. The position may equal the size, which appends,
        // and the - 1 keeps the array's closing NUL out of the choice. The list includes '=', so a
        // pad sign in mid-text must not end the decoding.
        for (int i = 0; i < size / 3 + 1; ++i)
            text.insert(qsizetype(random() % (text.size() + 1)), junk[random() % (sizeof junk - 1)]);
        EXPECT_EQ(DecodeBase64Bytes(text), bytes) << text.constData();
    }
}

TEST(Base64, DecoderPassesOverCharactersOutsideTheAlphabet)
{
    EXPECT_EQ(DecodeBase64Bytes(QByteArray("QU\r\nJD !*")), "ABC");
    EXPECT_EQ(DecodeBase64Bytes(QByteArray("QQ==")), "A");
    EXPECT_EQ(DecodeBase64Bytes(QByteArray("QUI=")), "AB");
    EXPECT_EQ(DecodeBase64Bytes(QByteArray("")), "");
}

TEST(Base64, StringFormsAndStreams)
{
    const QString text = QString::fromUtf8("Дом A");
    // UTF-16 with the low byte first, two bytes for each of the 5 characters. The length is given
    // because the bytes contain NULs, and the literal is split because "\x00A" would read A as a
    // hex digit.
    EXPECT_EQ(EncodeBase64String(text, true), QString::fromLatin1(QByteArray("\x14\x04>\x04<\x04 \x00"
                                                                             "A\x00",
                                                                             10)
                                                                      .toBase64()));
    EXPECT_EQ(EncodeBase64String(text, false), QString::fromLatin1(UnicodeToAnsi(text).toBase64()));
    EXPECT_EQ(DecodeBase64String(EncodeBase64String(text, true), true), text);
    EXPECT_EQ(DecodeBase64String(EncodeBase64String(text, false), false), text);

    QBuffer in;
    in.setData("0123456789");
    in.open(QIODevice::ReadOnly);
    in.seek(4);
    // With a stream the text argument is ignored, and reading runs from the current position to
    // the end, hence the seek to 4.
    EXPECT_EQ(EncodeBase64String("ignored", true, &in), QString::fromLatin1(QByteArray("456789").toBase64()));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // With an output stream the decoded bytes go there and the returned string is empty.
    EXPECT_EQ(DecodeBase64String("NDU2", false, &out), QString());
    EXPECT_EQ(out.data(), "456");
}

TEST(FormatFloatGeneral, FifteenDigitsPointAndExponentAsPacketsCarryThem)
{
    // Plain notation holds up to 15 digits before the point and down to 0.00001; 1e15 and 0.000001
    // are past those limits and take an exponent. Rounding to 15 digits turns 0.30000000000000004
    // into 0.3, and negative zero loses its sign.
    const struct {
        double Value;
        const char *Text;
    } cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {std::nan(""), "NAN"},
        {-INFINITY, "-INF"},
        {100, "100"},
        {-123456.75, "-123456.75"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {999999999999999.0, "999999999999999"},
        {1e15, "1E15"},
        {0.00001, "0.00001"},
        {0.000025, "0.000025"},
        {0.000001, "1E-6"},
        {123456789012345678.0, "1.23456789012346E17"},
        {5e-324, "4.94065645841247E-324"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(FormatFloatGeneral(c.Value), QLatin1String(c.Text));
        char buffer[FloatTextSize];
        // This overload returns the length written, so the check doesn't rely on a closing NUL.
        EXPECT_EQ(QByteArray(buffer, FormatFloatGeneral(c.Value, buffer)), c.Text);
    }
}

TEST(Utf8, CarriedInAnsiTexts)
{
    const QString text = QString::fromUtf8("Ёж € 日本");
    const QString carried = EncodeUtf8String(text);
    EXPECT_EQ(UnicodeToAnsi(carried), text.toUtf8());
    EXPECT_EQ(DecodeUtf8String(carried), text);
    // The same word comes back from its UTF-8 and its single-byte form, so the decoder must tell
    // them apart by the bytes alone.
    EXPECT_EQ(DecodeAnsiOrUtf8String(QString::fromUtf8("Дом").toUtf8()), QString::fromUtf8("Дом"));
    EXPECT_EQ(DecodeAnsiOrUtf8String(UnicodeToAnsi(QString::fromUtf8("Дом"))), QString::fromUtf8("Дом"));
    EXPECT_EQ(DecodeAnsiOrUtf8String("plain"), "plain");
    // The SQL texts of report templates: the UTF-8 form is the exact bytes
    // of the carried text, and both held forms read back as the text.
    const QString sql = QString::fromUtf8("select 'Ёж' from dual");
    EXPECT_EQ(Utf8EncodeToAnsiString(sql), UnicodeToAnsi(EncodeUtf8String(sql)));
    EXPECT_EQ(DecodeUtf8IfValid(Utf8EncodeToAnsiString(sql)), sql);
    EXPECT_EQ(DecodeUtf8IfValid(UnicodeToAnsi(sql)), sql);
}

TEST(ValueToString, AmountsInWords)
{
    struct TCase {
        const char *Amount;
        const char *Words;
    };
    // A fraction counts in hundredths, so ",5" is 50 tiyn; "1,999" rounds up into the whole part
    // and still prints "00". Without a fraction the text ends in a space. More than 15 whole
    // digits, a sign, letters or no text give an empty result.
    const TCase cases[] = {
        {"1000", "Одна тысяча тенге "},
        {"21,5", "Двадцать один тенге 50 тиын"},
        {"21.5", "Двадцать один тенге 50 тиын"},
        {"2000000", "Два миллиона тенге "},
        {"11", "Одиннадцать тенге "},
        {"1,999", "Два тенге 00 тиын"},
        {"1 000 000", "Один миллион тенге "},
        {"  342 ", "Триста сорок два тенге "},
        {"2002", "Две тысячи два тенге "},
        {"15000", "Пятнадцать тысяч тенге "},
        {"999999999999999", "Девятьсот девяносто девять триллионов девятьсот девяносто девять миллиардов "
                            "девятьсот девяносто девять миллионов девятьсот девяносто девять тысяч "
                            "девятьсот девяносто девять тенге "},
        {"0", "Ноль тенге "},
        {"0,07", "07 тиын"}, // no words for a whole part of 0 beside tiyn
        {"0,00", "00 тиын"},
        {"1000000000000000", ""},
        {"12abc", ""},
        {"-5", ""},
        {"", ""},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(ValueToString(QString::fromUtf8(c.Amount)), QString::fromUtf8(c.Words)) << c.Amount;
}

TEST(StringHelpers, PadPositionsBuilderAndStream)
{
    EXPECT_EQ(ZeroLPad("7", "0", 3), "007");
    // The pad is added whole until the length is reached, so it may overshoot: "7", "ab7",
    // "abab7".
    EXPECT_EQ(ZeroLPad("7", "ab", 4), "abab7");
    EXPECT_EQ(ZeroLPad("", "0", 3), "");
    // Positions count from 1, both in the argument and the result; 0 means not found.
    EXPECT_EQ(StrPosEx("b", "abcb", 1), 2);
    EXPECT_EQ(StrPosEx("b", "abcb", 3), 4);
    EXPECT_EQ(StrPosEx("x", "abcb", 1), 0);
    EXPECT_EQ(AnsiPosEx("cb", "abcb", 2), 3);
    EXPECT_EQ(CreateVarArray(3).size(), 3);

    TMyStringBuilder builder("b");
    // Put inserts at a position counted from 0: "bcde" becomes "abcde", then two dashes go in at
    // 1.
    builder.Add("c").Add(QChar('d')).Add(u"e").Put(0, "a").Put(1, "-", 2);
    EXPECT_EQ(builder.ToString(), "a--bcde");

    TStringMemoryStream stream;
    EXPECT_EQ(stream.WriteString("hello"), 5);
    stream.seek(1);
    QByteArray read;
    // Four bytes remain after position 1. The result is the count read, while the buffer keeps the
    // requested size of 10, so only its start is compared.
    EXPECT_EQ(stream.ReadString(read, 10), 4);
    EXPECT_EQ(read.size(), 10);
    EXPECT_TRUE(read.startsWith("ello"));
}
