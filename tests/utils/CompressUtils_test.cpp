#include "CompressUtils.h"

#include <random>

#include <gtest/gtest.h>

using namespace vorn;

TEST(Compression, RoundTripsAndStreamFormat)
{
    std::mt19937 random(7);
    for (int size : {0, 1, 100, 513, 70000}) {
        QByteArray bytes(size, '\0');
        for (char &c : bytes)
            c = char(random() % 8); // compressible
        const QByteArray stream = CompressRawString(bytes);
        ASSERT_GE(stream.size(), 2);
        EXPECT_EQ(stream.left(2), QByteArray("\x78\xDA")); // zlib header, level 9, 32 KiB window
        EXPECT_EQ(DecompressRawString(stream), bytes);
        EXPECT_EQ(DecompressAnsiString(CompressAnsiString(bytes)), bytes);
    }
    EXPECT_EQ(CompressRawString({}).size(), 8); // an empty deflate block and the trailer
    EXPECT_EQ(DecompressRawString({}), QByteArray());
}

TEST(Compression, BadStreamsRaiseInsteadOfReturningPart)
{
    const QByteArray bytes(100000, 'x');
    const QByteArray stream = CompressRawString(bytes);
    // Cut short: no partial result is handed back as success.
    EXPECT_THROW(DecompressRawString(stream.left(stream.size() - 4)), EZlibError);
    EXPECT_THROW(DecompressRawString(stream.left(stream.size() / 2)), EZlibError);
    try {
        DecompressRawString("not a zlib stream");
        FAIL();
    } catch (const EZlibError &e) {
        EXPECT_STREQ(e.what(), "data error"); // zlib's text for its error code
    }
    QByteArray corrupt = stream;
    corrupt[5] = char(corrupt[5] ^ 0x55);
    corrupt[6] = char(corrupt[6] ^ 0x55);
    EXPECT_THROW(DecompressRawString(corrupt), EZlibError);
}

TEST(Compression, InflationStopsAtTheLimit)
{
    const QByteArray stream = CompressRawString(QByteArray(1 << 20, 'a')); // about 1 KiB inflating to 1 MiB
    EXPECT_EQ(DecompressRawString(stream, 1 << 20).size(), 1 << 20);
    EXPECT_THROW(DecompressRawString(stream, (1 << 20) - 1), EZlibError);
    EXPECT_EQ(MaxInflatedSize(), 512LL * 1024 * 1024); // no settings store: the default
}

// The size a sender announces only sizes the first buffer: a wrong one gives
// the same bytes and leaves no oversized buffer behind.
TEST(Compression, AnAnnouncedSizeIsOnlyAHint)
{
    QByteArray bytes(300000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i % 251 < 200 ? 'a' : i % 7); // inflates to far more than four times the stream
    const QByteArray stream = CompressRawString(bytes);
    for (const qint64 announced :
         {qint64(0), qint64(bytes.size()), qint64(10), qint64(bytes.size()) * 3, qint64(1) << 40}) {
        const QByteArray inflated = DecompressRawString(stream, -1, announced);
        EXPECT_EQ(inflated, bytes) << announced;
        EXPECT_LE(inflated.capacity(), inflated.size() + inflated.size() / 4 + 4096) << announced;
    }
    EXPECT_THROW(DecompressRawString(stream, bytes.size() - 1, bytes.size()), EZlibError);
}

TEST(Adler32, BothSumsStartAtZero)
{
    EXPECT_EQ(Adler32OfString("abc"), 0x024A0126u); // the standard sum would be 0x024D0127
    EXPECT_EQ(Adler32OfString({}), 0u);
    EXPECT_EQ(Adler32OfString("a"), 0x00610061u);
}
