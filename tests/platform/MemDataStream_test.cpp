// The table stream against streams assembled by hand from its byte layout.
#include "CodePage.h"
#include "MemData.h"
#include "StreamBuilder.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace vorn;
using vorn::test::TStreamBuilder;

namespace {

// Source literals are UTF-8 while narrow text in the stream is in the ANSI code page, so non-ASCII
// memos and field names have to pass through here.
QByteArray Ansi(const char *utf8)
{
    return UnicodeToAnsi(QString::fromUtf8(utf8));
}

// Dates are stored as a day count in which 1 January of year 1 is day 1, hence the + 1. For
// example, 31 January 2020 gives 737455.
qint32 DayNumber(QDate date)
{
    return static_cast<qint32>(date.toJulianDay() - QDate(1, 1, 1).toJulianDay() + 1);
}

// Builds the 34-byte decimal: precision, a byte holding sign and scale, then 32 bytes with two
// decimal digits each. Precision 5, scale 2 and the bytes 12 34 50 (hex) read as 123.45. At most
// 32 digit bytes fit.
QByteArray Bcd(quint8 precision, quint8 signScale, std::initializer_list<quint8> digits)
{
    QByteArray bytes(34, '\0');
    bytes[0] = static_cast<char>(precision);
    bytes[1] = static_cast<char>(signScale);
    int i = 2;
    for (quint8 d : digits)
        bytes[i++] = static_cast<char>(d);
    return bytes;
}

// Loads a stream the way the table packets are read: fields first, then rows.
void Load(TdxMemData &table, const QByteArray &bytes)
{
    // Both calls get the whole stream: the first takes just the field descriptors, the second
    // parses from the start again and matches the rows to those fields.
    table.CreateFieldsFromStream(bytes);
    table.LoadFromStream(bytes);
}

// Every field type once, with the codes, sizes and names of the descriptors.
TStreamBuilder EveryTypeHeader()
{
    // Field takes size, type code and name; the codes run from 1 to 28 in order. The count given
    // to I32 must equal the number of Field calls, and the rows of the test below must follow this
    // same order. Fields written as blobs have size 0, because their length is stored in each row.
    TStreamBuilder s;
    s.Header().I32(28);
    s.Field(20, 1, "NAME").Field(2, 2, "SI").Field(4, 3, "I").Field(2, 4, "W").Field(2, 5, "B");
    s.Field(8, 6, "F").Field(8, 7, "C").Field(34, 8, "BCD").Field(4, 9, "D").Field(4, 10, "T");
    s.Field(8, 11, "DT").Field(4, 12, "AI").Field(0, 13, "BL").Field(0, 14, "M").Field(0, 15, "G");
    s.Field(0, 16, "FM").Field(0, 17, "PO").Field(0, 18, "DO").Field(0, 19, "TB").Field(10, 20, "WS");
    s.Field(8, 21, "L").Field(38, 22, "GU").Field(16, 23, "TS").Field(34, 24, "FB").Field(0, 25, "WM");
    s.Field(1, 26, "SH").Field(1, 27, "BY").Field(10, 28, "EX");
    return s;
}

} // namespace

// Checks each direction on its own terms: the values prove the reading, and the final byte
// comparison proves that saving loses nothing a getter would hide, such as the fraction of a time
// stamp.
TEST(TableStream, EveryTypeLoadsToItsValueAndSavesBackByteIdentical)
{
    const QDate day(2020, 1, 31);
    // 13:45:30.250 as milliseconds since midnight, 49530250.
    const qint32 ms = ((13 * 60 + 45) * 60 + 30) * 1000 + 250;
    const QString wideMemo = QString::fromUtf8("Текст\nдва");
    // Row 1: a value in every field, in descriptor order.
    TStreamBuilder r1;
    r1.Str("abc").Ordinal(r1.LE<qint16>(-2)).Ordinal(r1.LE<qint32>(123456)).Ordinal(r1.LE<quint16>(65535));
    // A boolean takes two bytes, low byte first, so true is 01 00.
    r1.Ordinal(QByteArray("\x01\x00", 2)).Ordinal(r1.LE<double>(1.5)).Ordinal(r1.LE<double>(12.34));
    r1.Ordinal(Bcd(5, 2, {0x12, 0x34, 0x50}))
        .Ordinal(r1.LE<qint32>(DayNumber(day)))
        .Ordinal(r1.LE<qint32>(ms));
    // Date and time together are one double of milliseconds: day number times 86400000 plus the
    // time of day. The floating-point literal keeps the product out of 32-bit integer arithmetic,
    // which it would overflow.
    r1.Ordinal(r1.LE<double>(DayNumber(day) * 86400000.0 + ms)).Ordinal(r1.LE<qint32>(7));
    // The explicit length of 3 keeps the leading zero byte; built from a plain literal, the array
    // would end before it.
    r1.Blob(QByteArray("\x00\x01\xFF", 3)).Blob(Ansi("Привет\r\nмир")).Blob("png").Blob("{\\rtf}");
    r1.Blob("p").Blob("d").Blob("t").WideStr(QString::fromUtf8("Жёлтый"));
    // 2^62 + 1 needs 63 significant bits and a double holds 53, so a value passed through floating
    // point on the way would lose the final 1.
    r1.Ordinal(r1.LE<qint64>((qint64(1) << 62) + 1)).Str("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    // Six 16-bit parts from year to second and a 32-bit fraction make the 16 bytes the descriptor
    // declares.
    r1.Ordinal(r1.LE<qint16>(2021) + r1.LE<quint16>(12) + r1.LE<quint16>(31) + r1.LE<quint16>(23)
               + r1.LE<quint16>(59) + r1.LE<quint16>(58) + r1.LE<quint32>(123));
    // In 0x81 the high bit is the minus sign and the rest is scale 1, so the two digits 05 read as
    // -0.5.
    r1.Ordinal(Bcd(2, 0x81, {0x05}));
    // The memo's length counts bytes, not characters: 9 UTF-16 units make 18 bytes.
    r1.Blob(QByteArray(reinterpret_cast<const char *>(wideMemo.utf16()), wideMemo.size() * 2));
    // Single bytes that tell signed from unsigned: read the wrong way round, -5 would come out as
    // 251 and 200 as -56.
    r1.Ordinal(QByteArray(1, static_cast<char>(-5))).Ordinal(QByteArray(1, static_cast<char>(200)));
    // An 80-bit extended number, mantissa before exponent. The exponent 0x3FFF is the bias,
    // meaning 2^0, and the mantissa starts with the bits 101, which is 1.01 in binary, or 1.25.
    r1.Ordinal(r1.LE<quint64>(0xA000000000000000ull) + r1.LE<quint16>(0x3FFF));
    // Row 2: nulls everywhere but in the AutoInc field, which the data set
    // would otherwise number.
    TStreamBuilder r2;
    r2.NullStr();
    // The sizes of the ten fields from SI to DT. A null still takes up its full width, so a wrong
    // size here would shift everything after it.
    for (int size : {2, 4, 2, 2, 8, 8, 34, 4, 4, 8})
        r2.NullOrdinal(size);
    r2.Ordinal(r2.LE<qint32>(9));
    // The seven fields from BL to TB; an empty blob is how their null is written.
    for (int i = 0; i < 7; ++i)
        r2.Blob("");
    r2.NullStr().NullOrdinal(8).NullStr().NullOrdinal(16).NullOrdinal(34).Blob("");
    r2.NullOrdinal(1).NullOrdinal(1).NullOrdinal(10);
    const QByteArray bytes = EveryTypeHeader().Bytes + r1.Bytes + r2.Bytes;

    TdxMemData table;
    Load(table, bytes);
    ASSERT_TRUE(table.Active());
    ASSERT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(table.FieldCount(), 29); // RecId and the 28

    table.First();
    EXPECT_EQ(table.FieldByName(u"NAME").AsString(), "abc");
    EXPECT_EQ(table.FieldByName(u"NAME").Size(), 20);
    EXPECT_EQ(table.FieldByName(u"SI").AsInteger(), -2);
    EXPECT_EQ(table.FieldByName(u"I").AsInteger(), 123456);
    EXPECT_EQ(table.FieldByName(u"W").AsInteger(), 65535);
    EXPECT_TRUE(table.FieldByName(u"B").AsBoolean());
    EXPECT_EQ(table.FieldByName(u"F").AsFloat(), 1.5);
    EXPECT_EQ(table.FieldByName(u"C").AsString(), "12.34");
    EXPECT_EQ(table.FieldByName(u"BCD").AsString(), "123.45");
    EXPECT_EQ(table.FieldByName(u"D").Value().toDate(), day);
    // The text form drops the 250 milliseconds, while the date-time field below is compared as a
    // value and must keep them.
    EXPECT_EQ(table.FieldByName(u"T").AsString(), "13:45:30");
    EXPECT_EQ(table.FieldByName(u"DT").Value().toDateTime(), QDateTime(day, QTime(13, 45, 30, 250), Qt::UTC));
    EXPECT_EQ(table.FieldByName(u"AI").AsInteger(), 7);
    EXPECT_EQ(table.FieldByName(u"BL").AsBytes(), QByteArray("\x00\x01\xFF", 3));
    EXPECT_EQ(table.FieldByName(u"M").AsString(), QString::fromUtf8("Привет\r\nмир"));
    EXPECT_EQ(table.FieldByName(u"WS").AsString(), QString::fromUtf8("Жёлтый"));
    EXPECT_EQ(table.FieldByName(u"L").AsLargeInt(), (qint64(1) << 62) + 1);
    EXPECT_EQ(table.FieldByName(u"GU").AsString(), "{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    EXPECT_EQ(table.FieldByName(u"TS").AsString(), "31.12.2021 23:59:58");
    EXPECT_EQ(table.FieldByName(u"FB").AsString(), "-0.5");
    EXPECT_EQ(table.FieldByName(u"WM").AsString(), wideMemo);
    EXPECT_EQ(table.FieldByName(u"SH").AsInteger(), -5);
    EXPECT_EQ(table.FieldByName(u"BY").AsInteger(), 200);
    EXPECT_EQ(table.FieldByName(u"EX").AsFloat(), 1.25);

    table.Next();
    // Starts at 1 to pass over RecId, which is numbered for every row and so is not null.
    for (int i = 1; i < table.FieldCount(); ++i)
        EXPECT_EQ(table.Fields(i).IsNull(), table.Fields(i).FieldName() != "AI")
            << table.Fields(i).FieldName().toStdString();

    // The stream has 28 descriptors though the table has 29 fields, so this also shows that RecId
    // is not written.
    EXPECT_EQ(table.SaveToBytes(), bytes);
}

TEST(TableStream, WritesValuesAsTheLayoutSays)
{
    TdxMemData table;
    table.CreateField("NAME", ftString, 20);
    table.CreateField("FLAG", ftBoolean);
    table.CreateField("N", ftInteger);
    table.Open();
    table.AppendRecord({"abc", true, QVariant()});
    // An empty string is a value and must be told from a null: it is saved as a has-value byte and
    // a count of 0, the null in the next row by NullStr.
    table.AppendRecord({"", QVariant(), 5});
    table.AppendRecord({QVariant(), false, -1});

    TStreamBuilder s;
    s.Header().I32(3).Field(20, 1, "NAME").Field(2, 5, "FLAG").Field(4, 3, "N");
    s.Str("abc").Ordinal(QByteArray("\x01\x00", 2)).NullOrdinal(4);
    s.Str("").NullOrdinal(2).Ordinal(s.LE<qint32>(5));
    s.NullStr().Ordinal(QByteArray("\x00\x00", 2)).Ordinal(s.LE<qint32>(-1));
    EXPECT_EQ(table.SaveToBytes(), s.Bytes);
    // "abc": the byte 1, the count 3 and three bytes.
    EXPECT_EQ(s.Bytes.mid(s.Bytes.indexOf("abc") - 5, 8), QByteArray("\x01\x03\x00\x00\x00"
                                                                     "abc",
                                                                     8));
}

TEST(TableStream, EmptyTablesAndClosedDataSets)
{
    TStreamBuilder header;
    header.Header().I32(1).Field(4, 3, "ID");
    TdxMemData table;
    // A stream that ends right after its descriptors is a valid table of no rows, not a truncated
    // one.
    Load(table, header.Bytes);
    EXPECT_TRUE(table.Active());
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_EQ(table.SaveToBytes(), header.Bytes);

    table.Close();
    // A closed table saves nothing at all, whereas the open, empty one above saved its header.
    EXPECT_TRUE(table.SaveToBytes().isEmpty());
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    table.SaveToStream(buffer);
    EXPECT_EQ(buffer.size(), 0);

    // No bytes at all open the table without rows. A stream of two bytes, by contrast, is refused
    // as cut off in DamagedTablesRaiseClearErrors.
    table.LoadFromStream(QByteArray());
    EXPECT_TRUE(table.Active());
    EXPECT_TRUE(table.IsEmpty());
}

TEST(TableStream, Version190DescribesStringsWithTheirTerminatingZero)
{
    TStreamBuilder s;
    // Narrow string sizes lose one on loading, 21 to 20, but wide ones do not: 10 stays 10.
    s.Header(1.90).I32(2).Field(21, 1, "NAME").Field(10, 20, "WIDE");
    // The text has 21 characters, one more than Size. The excess must still be consumed, or the
    // wide string after it would be read from the wrong place.
    s.Str("twenty-one characters").WideStr("wide");
    TdxMemData table;
    Load(table, s.Bytes);
    EXPECT_EQ(table.FieldByName(u"NAME").Size(), 20);
    EXPECT_EQ(table.FieldByName(u"WIDE").Size(), 10);
    EXPECT_EQ(table.FieldByName(u"NAME").AsString(), "twenty-one character"); // cut to Size
    EXPECT_EQ(table.FieldByName(u"WIDE").AsString(), "wide");
}

TEST(TableStream, TablesWithoutHeaderAndOldStrings)
{
    // No "Ver": no has-value bytes before ordinals; strings as count L
    // (present when more than 1) and L characters; String sizes count the zero.
    TStreamBuilder s;
    s.I32(3).Field(11, 1, "NAME").Field(4, 3, "N").Field(5, 20, "WIDE");
    const QString wide = QStringLiteral("ab");
    const QByteArray wideChars(reinterpret_cast<const char *>(wide.utf16()), 4);
    // NAME: the count 4 includes the zero after abc. WIDE: the count 3 covers ab and its zero, six
    // bytes in all, and one extra byte stands between count and characters; its 0x7F leaves no
    // trace in the value read.
    s.I32(4)
        .Raw(QByteArray("abc\0", 4))
        .Raw(s.LE<qint32>(42))
        .I32(3)
        .I8(0x7F)
        .Raw(wideChars + QByteArray(2, '\0'));
    // A count of 1, just the terminating zero, and a count of 0 both load as null, so this form
    // cannot tell an empty string from a null. The wide string of count 0 has no extra byte.
    s.I32(1).Raw(QByteArray(1, '\0')).Raw(s.LE<qint32>(-7)).I32(0);
    TdxMemData table;
    Load(table, s.Bytes);
    EXPECT_EQ(table.FieldByName(u"NAME").Size(), 10);
    EXPECT_EQ(table.FieldByName(u"WIDE").Size(), 5);
    ASSERT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(table.FieldByName(u"NAME").AsString(), "abc");
    EXPECT_EQ(table.FieldByName(u"N").AsInteger(), 42);
    EXPECT_EQ(table.FieldByName(u"WIDE").AsString(), "ab");
    table.Next();
    EXPECT_TRUE(table.FieldByName(u"NAME").IsNull());
    EXPECT_EQ(table.FieldByName(u"N").AsInteger(), -7);
    EXPECT_TRUE(table.FieldByName(u"WIDE").IsNull());

    // Version 1.80 has the header but still the old strings.
    TStreamBuilder old;
    old.Header(1.80).I32(2).Field(6, 1, "NAME").Field(4, 3, "N");
    // The string has no has-value byte but the integer does: the two rules changed at different
    // versions, so a reader cannot decide both by the mere presence of the header.
    old.I32(3).Raw(QByteArray("xy\0", 3)).Ordinal(old.LE<qint32>(1));
    TdxMemData older;
    Load(older, old.Bytes);
    EXPECT_EQ(older.FieldByName(u"NAME").Size(), 5);
    EXPECT_EQ(older.FieldByName(u"NAME").AsString(), "xy");
    EXPECT_EQ(older.FieldByName(u"N").AsInteger(), 1);
}

TEST(TableStream, FieldsMissingOnEitherSide)
{
    TStreamBuilder s;
    // The table below has ID but not the other three, and type code 99 is unknown. Each must still
    // be stepped over by its own layout; a wrong step over EXTRA, PIC or ODD would spoil the ID of
    // this row or the next.
    s.Header().I32(4).Field(10, 1, "EXTRA").Field(4, 3, "ID").Field(0, 13, "PIC").Field(4, 99, "ODD");
    s.Str("skip me").Ordinal(s.LE<qint32>(1)).Blob("xyz").Ordinal(s.LE<qint32>(0));
    s.NullStr().Ordinal(s.LE<qint32>(2)).Blob("").NullOrdinal(4);

    TdxMemData table;
    table.CreateField("ID", ftInteger);
    table.CreateField("NOTE", ftString, 10);
    table.LoadFromStream(s.Bytes);
    ASSERT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(table.FindField(u"EXTRA"), nullptr);
    EXPECT_EQ(table.FieldByName(u"ID").AsInteger(), 1);
    // NOTE has no column in the stream, so it stays null instead of making the load fail.
    EXPECT_TRUE(table.FieldByName(u"NOTE").IsNull());
    table.Next();
    EXPECT_EQ(table.FieldByName(u"ID").AsInteger(), 2);

    // Creating fields from it skips the unknown type code.
    TdxMemData created;
    created.CreateFieldsFromStream(s.Bytes);
    EXPECT_NE(created.FindField(u"PIC"), nullptr);
    EXPECT_EQ(created.FindField(u"ODD"), nullptr);
}

TEST(TableStream, FieldNameLimit)
{
    // With its terminating zero this name has a stored length of 255, the largest accepted.
    const QByteArray longest(254, 'N');
    TStreamBuilder ok;
    ok.Header().I32(1).Field(4, 3, longest).Ordinal(ok.LE<qint32>(1));
    TdxMemData table;
    Load(table, ok.Bytes);
    EXPECT_EQ(table.RecordCount(), 1);

    // Refused as damaged data: the data set stays open and empty.
    const auto refused = [](const QByteArray &bytes, const char *what) {
        // The table has no fields of its own, so the descriptor is checked even when nothing would
        // be loaded from it.
        TdxMemData other;
        try {
            other.LoadFromStream(bytes);
            ADD_FAILURE() << what << " loaded";
        } catch (const EDatabaseError &error) {
            EXPECT_TRUE(error.Message().startsWith("Данные таблицы повреждены")) << error.what();
        }
        EXPECT_TRUE(other.Active()) << what;
        EXPECT_TRUE(other.IsEmpty()) << what;
    };
    TStreamBuilder tooLong;
    tooLong.Header().I32(1).Field(4, 3, longest + "N").Ordinal(tooLong.LE<qint32>(1));
    refused(tooLong.Bytes, "a name of 255 characters");
    // The longest length, its zero missing: 255 characters would load and
    // then not save.
    TStreamBuilder unterminated;
    // The descriptor is spelled out to leave the zero off: size 4, type 3, name length 255, then
    // 255 characters. The length is the same as for the longest valid name, so checking the length
    // alone would let it through.
    unterminated.Header()
        .I32(1)
        .I32(4)
        .I16(3)
        .I16(255)
        .Raw(longest + "N")
        .Ordinal(unterminated.LE<qint32>(1));
    refused(unterminated.Bytes, "a name of 255 characters without its zero");
}

// Damaged tables must raise a clear error, keep the rows read before the
// damage, and never allocate by a length the stream only claims.
TEST(TableStream, DamagedTablesRaiseClearErrors)
{
    // good is built in two stages so that header marks where its rows begin. A row takes 13 bytes:
    // 1 + 4 for ID, and 1 + 4 + 3 for NAME.
    TStreamBuilder good;
    good.Header().I32(2).Field(4, 3, "ID").Field(10, 1, "NAME");
    const QByteArray header = good.Bytes;
    good.Ordinal(good.LE<qint32>(1)).Str("one").Ordinal(good.LE<qint32>(2)).Str("two");

    // Message is a fragment the error text must contain, and RowsKept is the number of complete
    // rows read before the damage.
    struct TCase {
        const char *Name;
        QByteArray Bytes;
        int RowsKept;
        const char *Message;
    };
    // Cuts are measured on good: 2 bytes off the end fall inside the second name, leaving one
    // whole row, while 3 bytes past the header fall inside the first ID. Fields B, S and X do not
    // exist in the table, so skipped columns are checked as strictly as loaded ones. In the last
    // case a row takes no bytes while 4 remain, so without the check reading rows would never
    // reach the end.
    const TCase cases[] = {
        {"two bytes", "Ve", 0, "оборваны"},
        {"version cut", QByteArray("Ver\0\0", 5), 0, "оборваны"},
        {"field list cut", good.Bytes.left(header.size() - 3), 0, "оборваны"},
        {"second row cut", good.Bytes.left(good.Bytes.size() - 2), 1, "оборваны: строка 2"},
        {"first row cut", good.Bytes.left(header.size() + 3), 0, "оборваны: строка 1"},
        {"negative field count", TStreamBuilder().Header().I32(-1).Bytes, 0, "отрицательное число полей"},
        {"field count beyond the stream", TStreamBuilder().Header().I32(0x7FFFFFFF).Bytes, 0,
         "больше, чем вмещают"},
        {"negative blob length", TStreamBuilder().Header().I32(1).Field(0, 13, "B").I32(-5).Bytes, 0,
         "отрицательная длина"},
        {"blob length beyond the stream",
         TStreamBuilder().Header().I32(1).Field(0, 13, "B").I32(0x7FFFFFF0).Raw("x").Bytes, 0, "оборваны"},
        {"negative string count", header + TStreamBuilder().Ordinal(good.LE<qint32>(1)).I8(1).I32(-3).Bytes,
         0, "отрицательная длина"},
        {"string count beyond the stream",
         header + TStreamBuilder().Ordinal(good.LE<qint32>(1)).I8(1).I32(0x7FFFFFFF).Bytes, 0, "оборваны"},
        {"ordinal of the wrong size", TStreamBuilder().Header().I32(1).Field(8, 3, "ID").Bytes, 0,
         "имеет размер 8"},
        {"negative size", TStreamBuilder().Header().I32(1).Field(-1, 1, "S").Bytes, 0, "размер -1"},
        {"negative name length", TStreamBuilder().Header().I32(1).I32(4).I16(3).I16(-2).Bytes, 0,
         "повреждены"},
        {"rows of no bytes", TStreamBuilder().I32(1).Field(0, 99, "X").I32(0).Bytes, 0, "пустая строка"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // A new table for every case, so rows kept by one case cannot count towards the next.
        TdxMemData table;
        table.CreateField("ID", ftInteger);
        table.CreateField("NAME", ftString, 10);
        try {
            table.LoadFromStream(c.Bytes);
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError &error) {
            EXPECT_TRUE(error.Message().contains(QString::fromUtf8(c.Message))) << error.what();
        }
        // An error leaves the table open and usable with the rows it kept, rather than closed.
        EXPECT_TRUE(table.Active());
        EXPECT_EQ(table.RecordCount(), c.RowsKept);
    }
}

TEST(TableStream, RowsAreNumberedAndAutoIncFillsGaps)
{
    TStreamBuilder s;
    s.Header().I32(1).Field(4, 12, "AI");
    // Gaps are filled from the highest number so far: 5 is stored, the null becomes 6, 3 is kept
    // as it is, and the last null becomes 7, not 4.
    s.Ordinal(s.LE<qint32>(5)).NullOrdinal(4).Ordinal(s.LE<qint32>(3)).NullOrdinal(4);
    TdxMemData table;
    Load(table, s.Bytes);
    QList<int> ids, numbers;
    for (table.First(); !table.Eof(); table.Next()) {
        ids << table.RecIdField()->AsInteger();
        numbers << table.FieldByName(u"AI").AsInteger();
    }
    EXPECT_EQ(ids, QList<int>({1, 2, 3, 4}));
    EXPECT_EQ(numbers, QList<int>({5, 6, 3, 7}));
    // Both counters go on from the loaded rows: RecId after 4, AI after its highest value, 7.
    table.Append();
    table.Post();
    EXPECT_EQ(table.RecIdField()->AsInteger(), 5);
    EXPECT_EQ(table.FieldByName(u"AI").AsInteger(), 8);
}

TEST(TableStream, LoadsIntoFieldsOfAnotherTypeByConverting)
{
    TStreamBuilder s;
    s.Header().I32(3).Field(4, 3, "N").Field(10, 1, "S").Field(10, 1, "NUM");
    s.Ordinal(s.LE<qint32>(-12)).Str("abc").Str("2.5");
    TdxMemData table;
    table.CreateField("N", ftLargeint);
    // The table's own type and Size win over the stream's: abc from a column of size 10 is cut to
    // the 2 characters that fit here.
    table.CreateField("S", ftWideString, 2);
    table.CreateField("NUM", ftFloat);
    table.LoadFromStream(s.Bytes);
    EXPECT_EQ(table.FieldByName(u"N").AsLargeInt(), -12);
    EXPECT_EQ(table.FieldByName(u"S").AsString(), "ab");
    EXPECT_EQ(table.FieldByName(u"NUM").AsFloat(), 2.5);
}

TEST(TableStream, BinaryFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("_dirTEST.md");
    TdxMemData table;
    table.CreateField("ID", ftInteger);
    table.Open();
    table.SaveToBinaryFile(path); // an open, empty table still writes its header
    EXPECT_TRUE(QFile::exists(path));
    table.AppendRecord({7});
    // Saving again replaces the file; the copy below reads the row, not the header-only table
    // written before.
    table.SaveToBinaryFile(path);

    TdxMemData copy;
    copy.CreateField("ID", ftInteger);
    copy.LoadFromBinaryFile(path);
    EXPECT_EQ(copy.FieldByName(u"ID").AsInteger(), 7);
    // A missing file is an error and not an empty table.
    EXPECT_THROW(copy.LoadFromBinaryFile(dir.filePath("missing.md")), EDatabaseError);

    table.Close();
    // The old file has to go first: a closed table writes no file, and that shows only if none is
    // there.
    QFile::remove(path);
    table.SaveToBinaryFile(path);
    EXPECT_FALSE(QFile::exists(path));
}

TEST(TableStream, CreatedFieldsGetComponentNames)
{
    TComponent owner;
    auto *table = new TdxMemData(&owner);
    table->SetName("mddirTABLES");
    auto *clash = new TComponent(&owner);
    // Takes the name the first field would get, table name plus field name, so that field has to
    // add a 0.
    clash->SetName("mddirTABLESTable_ID");
    TStreamBuilder s;
    s.Header().I32(3).Field(4, 3, "Table_ID").Field(10, 1, Ansi("Имя поля")).Field(10, 1, "TABLE$NAME");
    table->CreateFieldsFromStream(s.Bytes);
    EXPECT_EQ(table->FieldByName(u"Table_ID").Name(), "mddirTABLESTable_ID0");
    // Each character that cannot stand in an identifier becomes one underscore: seven Cyrillic
    // letters and a space give eight. The field is still found by its original name.
    EXPECT_EQ(table->FieldByName(QString::fromUtf8("Имя поля")).Name(), "mddirTABLES________");
    EXPECT_EQ(table->FieldByName(u"TABLE$NAME").Name(), "mddirTABLESTABLE_NAME");
    EXPECT_EQ(owner.FindComponent<TdxMemData>("MDDIRtables"), table);
    EXPECT_EQ(table->ClassName(), "TdxMemData");

    TdxMemData unnamed;
    TStreamBuilder digits;
    // With no table name in front, the component name would begin with a digit, so an underscore
    // goes first.
    digits.Header().I32(1).Field(4, 3, "1ST");
    unnamed.CreateFieldsFromStream(digits.Bytes);
    EXPECT_EQ(unnamed.FieldByName(u"1ST").Name(), "_1ST");
}

TEST(TableStream, StreamPositionsOfDevices)
{
    TStreamBuilder s;
    s.Header().I32(1).Field(4, 3, "ID").Ordinal(s.LE<qint32>(3));
    QBuffer buffer;
    buffer.setData(s.Bytes);
    buffer.open(QIODevice::ReadOnly);
    TdxMemData table;
    // Reads the descriptors and puts the device back where it was; LoadFromStream starts at the
    // current position and needs them again.
    table.CreateFieldsFromStream(buffer);
    EXPECT_EQ(buffer.pos(), 0);
    table.LoadFromStream(buffer);
    EXPECT_TRUE(buffer.atEnd());
    EXPECT_EQ(table.FieldByName(u"ID").AsInteger(), 3);
}

// Float and money columns are summed as the rows are read, the way other
// programs write them: a null keeps its bytes in the stream but adds
// nothing, nor does a value that is no number. The sums hold while the data
// set shows the rows as read, and are forgotten once a row changes.
TEST(TableStream, FloatAndMoneyColumnsAreSummedAsTheyAreRead)
{
    TStreamBuilder s;
    s.Header().I32(3).Field(8, 6, "F").Field(8, 7, "C").Field(4, 3, "N");
    // Only 1.5 counts for F: the second row carries the bytes of 5 behind a has-value byte of 0,
    // and the third holds a NaN, which would turn the whole sum into NaN. C adds up to 10 + 20 +
    // 0.25 = 30.25.
    s.Ordinal(s.LE<double>(1.5)).Ordinal(s.LE<double>(10)).Ordinal(s.LE<qint32>(1));
    s.I8(0).Raw(s.LE<double>(5)).Ordinal(s.LE<double>(20)).Ordinal(s.LE<qint32>(2));
    s.Ordinal(s.LE<double>(std::nan(""))).Ordinal(s.LE<double>(0.25)).Ordinal(s.LE<qint32>(3));
    TdxMemData table;
    Load(table, s.Bytes);
    const TField &f = table.FieldByName(u"F");
    const TField &c = table.FieldByName(u"C");
    ASSERT_TRUE(table.StoredSum(f) && table.StoredSum(c));
    EXPECT_EQ(double(table.StoredSum(f)->Sum), 1.5);
    EXPECT_EQ(table.StoredSum(f)->Values, 1);
    EXPECT_EQ(double(table.StoredSum(c)->Sum), 30.25);
    EXPECT_EQ(table.StoredSum(c)->Values, 3);
    EXPECT_FALSE(table.StoredSum(table.FieldByName(u"N"))) << "integers are read from their rows";

    // A stream cut inside its third row keeps the rows before the cut, and
    // the sums are theirs; a table of no rows sums to nothing.
    TdxMemData cut;
    cut.CreateFieldsFromStream(s.Bytes);
    // Six bytes remove the five of the last N and one of the 0.25 before it, so the third row is
    // dropped and C keeps 10 + 20.
    EXPECT_THROW(cut.LoadFromStream(s.Bytes.left(s.Bytes.size() - 6)), EDatabaseError);
    ASSERT_EQ(cut.RecordCount(), 2);
    ASSERT_TRUE(cut.StoredSum(cut.FieldByName(u"C")));
    EXPECT_EQ(double(cut.StoredSum(cut.FieldByName(u"C"))->Sum), 30);
    EXPECT_EQ(cut.StoredSum(cut.FieldByName(u"C"))->Values, 2);
    TStreamBuilder empty;
    empty.Header().I32(1).Field(8, 7, "C");
    TdxMemData none;
    Load(none, empty.Bytes);
    // A sum over no values is known and has a count of 0, unlike the missing result for an integer
    // column.
    ASSERT_TRUE(none.StoredSum(none.FieldByName(u"C")));
    EXPECT_EQ(none.StoredSum(none.FieldByName(u"C"))->Values, 0);

    // The same field as f, but writable. Both references are used across all the reloads below,
    // which relies on LoadFromStream keeping the field objects.
    TField &amount = table.FieldByName(u"F");
    // Act runs on a freshly loaded table; Known says whether the sums must still be there
    // afterwards.
    struct TCase {
        const char *What;
        std::function<void()> Act;
        bool Known;
    };
    // In the first case the edit is left open on purpose: the sums must be gone before anything is
    // posted, as soon as the row differs from what was read.
    const std::vector<TCase> cases = {
        {"a row being edited",
         [&] {
             table.Edit();
             amount.SetValue(7.0);
         },
         false},
        {"the edit cancelled", [&] { table.Cancel(); }, true},
        {"an edit posted",
         [&] {
             table.Edit();
             amount.SetValue(7.0);
             table.Post();
         },
         false},
        {"a row deleted", [&] { table.Delete(); }, false},
        {"a row appended",
         [&] {
             table.AppendRecord({2.0, 2.0, 4});
         },
         false},
        {"rows filtered out", [&] { table.SetFiltered(true); }, false},
        {"filtered, then every row shown again",
         [&] {
             table.SetFiltered(true);
             table.SetFiltered(false);
         },
         true},
        {"emptied", [&] { table.EmptyTable(); }, false},
    };
    // Hides the second row, whose F is null. The total of F would not change, yet its sum must be
    // withdrawn, since the rows shown are no longer the rows read.
    table.OnFilterRecord = [](TdxMemData &rows, bool &accept) { accept = !rows.FieldByName(u"F").IsNull(); };
    for (const TCase &step : cases) {
        SCOPED_TRACE(step.What);
        // Lifts a filter left on by the previous step, so that each step starts with every loaded
        // row shown.
        table.SetFiltered(false);
        table.LoadFromStream(s.Bytes);
        step.Act();
        EXPECT_EQ(table.StoredSum(f).has_value(), step.Known);
    }
}
