/*
 * Checks a packer that turns a list of named, typed values into an XML text and back. Most tests
 * bind a TPacker to a byte buffer, then either parse a hand-written text and query it, or add
 * values and compare the text that appears in the buffer; round trips copy that text and give it
 * to a second packer. Tests built on the fixture share a fake millisecond clock, because the
 * packer's re-sorting depends on elapsed time, and they move it by hand. The remaining tests cover
 * the log: which parameter names count as secret, how their values are masked, and that no
 * password reaches the log file in several encodings.
 */
#include "CodePage.h"
#include "CompressUtils.h"
#include "Log.h"
#include "Packer.h"
#include "SystemSettings.h"

#include <QBuffer>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

using namespace vorn;

namespace {

// Decodes a UTF-8 literal, so Cyrillic and other non-Latin test values can stand in the source as
// readable text.
QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Builds the form in which a Unicode packer writes a plain String: base64 over the UTF-16 code
// units in memory order, without a terminator. Each unit takes two bytes, hence the doubled size:
// "Дом" is 3 units, 6 bytes, 8 base64 characters.
QByteArray Utf16Base64(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2).toBase64();
}

// The fake clock's reading in milliseconds. It stands still unless a test changes it, so the
// outcome of the time-based sorting does not depend on how fast the machine runs.
std::uint32_t FakeNow = 0;
// Handed over by address as a plain function, which has no object to carry state; that is why the
// time lives in a namespace variable.
std::uint32_t FakeTick()
{
    return FakeNow;
}

// Puts the packer on the fake clock for the length of one test. A test that depends on elapsed
// time must use this fixture, since a plain TEST leaves the tick source alone.
class PackerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests advance the clock, so each one starts again from 1000 and does not inherit the
        // time another has reached.
        FakeNow = 1000;
        SetPackerTickSource(&FakeTick);
    }
    // Takes FakeTick away again, because the PackerLog tests run in the same program without this
    // fixture.
    void TearDown() override { SetPackerTickSource(nullptr); }

    // A buffer for tests that bind a packer by address. As a fixture member it outlives the packer
    // local to the test body, which a bound buffer must do.
    QByteArray Packet;
};

} // namespace

// The input is already in the writer's own form: upper-case names, single quotes, the writer's
// attribute order, and names in sorted order from A_ to H_. Only so can the rewritten text be
// compared byte for byte, and only so is index 4 certain to be E_RAW.
TEST_F(PackerTest, HandWrittenUnicodePacketReadsAndWritesBackIdentically)
{
    // Holds each kind of value once. A plain String is base64 of UTF-16, a raw one is escaped
    // UTF-8, and in the CDATA one "]!]" stands for "]]" while "<" and "&" need no escape, so
    // "x]!]y<&" must read as "x]]y<&".
    const QByteArray text = "<Parameters unicode='1'>"
                            "<Parameter Type='String' Name='A_BLOB' Blob='1'>AAEC/w==</Parameter>"
                            "<Parameter Type='DateTime' Name='B_DATE'>42767.5729166667</Parameter>"
                            "<Parameter Type='Double' Name='C_DOUBLE'>-1234.5</Parameter>"
                            "<Parameter Type='Integer' Name='D_INT'>-42</Parameter>"
                            "<Parameter Type='String' Name='E_RAW' raw='1'>a &amp; b &lt;c&gt; "
                            "\xD0\x94\xD0\xBE\xD0\xBC</Parameter>"
                            "<Parameter Type='String' Name='F_STR'>"
                            + Utf16Base64(U("Привет, мир"))
                            + "</Parameter>"
                              "<Parameter Type='String' Name='G_CDATA' Blob='1' xml:space='preserve' "
                              "CData='1'><![CDATA[x]!]y<&]]>"
                              "</Parameter>"
                              "<Parameter Type='Unknown' Name='H_UNKNOWN'>7</Parameter>"
                              "</Parameters>";
    Packet = text;
    TPacker packer(&Packet);
    ASSERT_TRUE(packer.DeferredError().isEmpty()) << packer.DeferredError().toStdString();
    EXPECT_TRUE(packer.Unicode);
    EXPECT_EQ(packer.Count(), 8);
    // The explicit length is needed because the value starts with a zero byte, at which a
    // length-less constructor would stop. "AAEC/w==" decodes to 00 01 02 FF. The lower-case name
    // also checks that lookups ignore case.
    EXPECT_EQ(packer.GetBlob("a_blob"), QByteArray("\x00\x01\x02\xFF", 4));
    // The text says Type='String'; the Blob='1' flag is what turns the reported type into ptBlob.
    EXPECT_EQ(packer.GetParameterType("A_BLOB"), ptBlob);
    EXPECT_DOUBLE_EQ(packer.GetDateTime("B_DATE"), 42767.5729166667);
    EXPECT_DOUBLE_EQ(packer.GetDouble("c_double"), -1234.5);
    EXPECT_EQ(packer.GetInteger("D_INT"), -42);
    EXPECT_EQ(packer.GetString("E_RAW"), U("a & b <c> Дом"));
    EXPECT_EQ(packer.ParameterAt(4)->Flags, pfRaw);
    EXPECT_EQ(packer.GetString("F_Str"), U("Привет, мир"));
    EXPECT_EQ(packer.GetBlob("G_CDATA"), "x]]y<&");
    EXPECT_EQ(packer.GetParameterType("H_UNKNOWN"), ptUnknown);
    EXPECT_EQ(packer.GetString("H_UNKNOWN"), "7");
    // A missing name gives the same answer as a parameter of unknown type, so the type alone
    // cannot tell the two apart; HasParameter can.
    EXPECT_EQ(packer.GetParameterType("MISSING"), ptUnknown);

    // Writes the parsed list back into the bound buffer, replacing the text it was read from.
    packer.UpdatePacket();
    EXPECT_EQ(Packet, text);
}

// Covers the form without unicode='1', in which a String is base64 of code page bytes instead of
// UTF-16, and may be compressed before the base64 step.
TEST_F(PackerTest, HandWrittenEightBitPacketWithCompressedValue)
{
    // The phrase has 17 characters, one byte each in the code page, so 40 copies make 680 bytes.
    // That is above the 512-byte threshold, so the writer will compress the value again when asked
    // to.
    const QByteArray value = UnicodeToAnsi(U("Длинное значение ")).repeated(40);
    const QByteArray text = "<Parameters><Parameter Type='String' Name='LONG' Compressed='1'>"
                            + CompressAnsiString(value).toBase64()
                            + "</Parameter><Parameter Type='String' Name='SHORT'>"
                            + UnicodeToAnsi(U("Дом")).toBase64() + "</Parameter></Parameters>";
    Packet = text;
    TPacker packer(&Packet);
    EXPECT_FALSE(packer.Unicode);
    EXPECT_EQ(packer.GetString("LONG"), AnsiToUnicode(value));
    EXPECT_EQ(packer.GetString("SHORT"), U("Дом"));
    // An 8-bit packer writes 8-bit Strings, compressing long ones when asked.
    packer.Compress = true;
    // Equality here also shows that the writer's compressed bytes are the same as those of
    // CompressAnsiString, and that the three-byte SHORT stays uncompressed although Compress is
    // on.
    packer.UpdatePacket();
    EXPECT_EQ(Packet, text);
    packer.AddString("NEW", U("Ёж"));
    const QByteArray written = *packer.GetPacket();
    // LONG comes first whether NEW is appended at the end or sorted in between LONG and SHORT, so
    // these checks do not depend on the position of NEW.
    EXPECT_TRUE(written.startsWith("<Parameters><Parameter Type='String' Name='LONG' Compressed='1'>"));
    EXPECT_TRUE(written.contains("<Parameter Type='String' Name='NEW'>" + UnicodeToAnsi(U("Ёж")).toBase64()
                                 + "</Parameter>"));
    // The reader gets its own copy, so nothing it does to its buffer can touch the text under
    // test.
    QByteArray again = written;
    TPacker reader(&again);
    EXPECT_EQ(reader.GetString("long"), AnsiToUnicode(value));
    EXPECT_EQ(reader.GetString("new"), U("Ёж"));
}

// Pins the exact text of single additions. Other programs may parse this text, so a changed byte
// in an expected element is a change of format, not of style.
TEST_F(PackerTest, WrittenForms)
{
    // One addition and the element it must produce. Add is a callable so that each row can use a
    // different method of the packer; two rows capture the blobs by reference.
    struct TCase {
        const char *Name;
        std::function<void(TPacker &)> Add;
        QByteArray Element;
    };
    // The two sizes lie on either side of a line break. 57 bytes give exactly 76 base64
    // characters, and the full line ends with CR LF even though nothing follows. 58 bytes give 80
    // characters: one break after the 76th, then the last four with no break at the end.
    const QByteArray b57 = QByteArray(57, 'q'), b58 = QByteArray(58, 'q');
    // Names come out in upper case. Doubles carry at most 15 significant digits, so
    // 123456789012345678 becomes 1.23456789012346E17; 0.00001 is still written in fixed form while
    // -1.5e-6 takes an exponent. Noon on 1 February 2017 is day 42767.5, and a date of zero or
    // below is written as an empty value. In names, tab, line feed and carriage return become
    // numeric references. A type code without a known name is written as Unknown.
    const TCase cases[] = {
        {"integer", [](TPacker &p) { p.AddInteger("n", -7); },
         "<Parameter Type='Integer' Name='N'>-7</Parameter>"},
        {"double", [](TPacker &p) { p.AddDouble("d", 0.1); },
         "<Parameter Type='Double' Name='D'>0.1</Parameter>"},
        {"big double", [](TPacker &p) { p.AddDouble("d", 1e20); },
         "<Parameter Type='Double' Name='D'>1E20</Parameter>"},
        {"small double", [](TPacker &p) { p.AddDouble("d", -1.5e-6); },
         "<Parameter Type='Double' Name='D'>-1.5E-6</Parameter>"},
        {"15 digits", [](TPacker &p) { p.AddDouble("d", 1.0 / 3); },
         "<Parameter Type='Double' Name='D'>0.333333333333333</Parameter>"},
        {"rounded", [](TPacker &p) { p.AddDouble("d", 123456789012345678.0); },
         "<Parameter Type='Double' Name='D'>1.23456789012346E17</Parameter>"},
        {"fixed low end", [](TPacker &p) { p.AddDouble("d", 0.00001); },
         "<Parameter Type='Double' Name='D'>0.00001</Parameter>"},
        {"date", [](TPacker &p) { p.AddDateTime("t", EncodeDateTime(2017, 2, 1, 12)); },
         "<Parameter Type='DateTime' Name='T'>42767.5</Parameter>"},
        {"zero date", [](TPacker &p) { p.AddDateTime("t", 0); },
         "<Parameter Type='DateTime' Name='T'></Parameter>"},
        {"negative date", [](TPacker &p) { p.AddDateTime("t", -3); },
         "<Parameter Type='DateTime' Name='T'></Parameter>"},
        {"empty", [](TPacker &p) { p.AddEmpty("e", ptInteger); },
         "<Parameter Type='Integer' Name='E'></Parameter>"},
        {"unicode string", [](TPacker &p) { p.AddString("s", U("Дом")); },
         "<Parameter Type='String' Name='S'>" + Utf16Base64(U("Дом")) + "</Parameter>"},
        {"raw string", [](TPacker &p) { p.AddString("s", U("<a&b> Дом"), pfRaw); },
         "<Parameter Type='String' Name='S' raw='1'>&lt;a&amp;b&gt; \xD0\x94\xD0\xBE\xD0\xBC</Parameter>"},
        {"cdata string", [](TPacker &p) { p.AddString("s", U("x]]>y Дом"), pfCData); },
         "<Parameter Type='String' Name='S' xml:space='preserve' CData='1'><![CDATA[x]!]>y "
         "\xD0\x94\xD0\xBE\xD0\xBC]]>"
         "</Parameter>"},
        {"blob of 57 bytes", [&](TPacker &p) { p.AddBlob("b", b57); },
         "<Parameter Type='String' Name='B' Blob='1'>" + b57.toBase64() + "\r\n</Parameter>"},
        {"blob of 58 bytes", [&](TPacker &p) { p.AddBlob("b", b58); },
         "<Parameter Type='String' Name='B' Blob='1'>" + b58.toBase64().insert(76, "\r\n") + "</Parameter>"},
        {"quote in name", [](TPacker &p) { p.AddInteger("a'b<c&", 1); },
         "<Parameter Type='Integer' Name='A&apos;B&lt;C&amp;'>1</Parameter>"},
        {"references all along a long name",
         [](TPacker &p) { p.AddInteger("abcd<efgh>ijkl&mnop'q\"r\ts\nt\ru", 2); },
         "<Parameter Type='Integer' "
         "Name='ABCD&lt;EFGH&gt;IJKL&amp;MNOP&apos;Q&quot;R&#9;S&#10;T&#13;U'>2</Parameter>"},
        {"long plain name", [](TPacker &p) { p.AddDouble("table1.field_with_a_long_name_2", 1.5); },
         "<Parameter Type='Double' Name='TABLE1.FIELD_WITH_A_LONG_NAME_2'>1.5</Parameter>"},
        {"unknown type code", [](TPacker &p) { p.AddEmpty("u", 17); },
         "<Parameter Type='Unknown' Name='U'></Parameter>"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh empty buffer gives a Unicode packer, which is why the expected root carries
        // unicode='1'.
        QByteArray packet;
        TPacker packer(&packet);
        c.Add(packer);
        // Neither UpdatePacket nor GetPacket is called before this, so the addition itself must
        // already have written the buffer; that is what AutoUpdate, left on here, does.
        EXPECT_EQ(packet, "<Parameters unicode='1'>" + c.Element + "</Parameters>");
    }
}

// Pins the threshold at both sides: a value of exactly 512 bytes stays as it is and one of 513 is
// compressed.
TEST_F(PackerTest, CompressionStartsAbove512Bytes)
{
    for (int size : {512, 513}) {
        SCOPED_TRACE(size);
        QByteArray packet;
        TPacker packer(&packet);
        packer.Compress = true;
        // A single repeated byte shrinks well, so the 513-byte case cannot stay plain merely
        // because compressing gained nothing.
        const QByteArray bytes(size, 'z');
        packer.AddBlob("b", bytes);
        EXPECT_EQ(packet.contains("Compressed='1'"), size == 513);
        QByteArray copy = packet;
        // Compress is not set on the reader: the Compressed attribute in the text is enough for it
        // to inflate the value.
        TPacker reader(&copy);
        EXPECT_EQ(reader.GetBlob("B"), bytes);
    }
    // A String of a Unicode packer is never compressed.
    QByteArray packet;
    TPacker packer(&packet);
    packer.Compress = true;
    // 2000 characters are 4000 bytes in UTF-16, far above the threshold, so length cannot be the
    // reason the value stays uncompressed.
    packer.AddString("s", QString(2000, 'x'));
    EXPECT_FALSE(packet.contains("Compressed"));
}

// The flags pfCData and pfRaw are requests. Where the asked form would damage a value, another
// must be used, and the test demands only that the value comes back the same.
TEST_F(PackerTest, ValuesThatCannotTravelInCDataOrRawTakeThePlainForm)
{
    // A literal "]!]" would be read back as "]]". Replacing the "]]" of "]]]>" leaves "]!]]>",
    // which still contains the end of the section. XML parsing turns CR LF into LF, XML 1.0 does
    // not allow the bell character, and the code page has no Japanese letters. "ok]]>fine" needs
    // only the ordinary escape.
    const QString values[] = {U("a]!]b"),    U("ends with ]"), U("]]]>"),     U("line\r\nend"),
                              U("bell\x07"), U("日本"),        U("ok]]>fine")};
    for (const QString &value : values) {
        for (int flags : {int(pfCData), int(pfRaw)}) {
            SCOPED_TRACE(value.toStdString() + (flags == pfCData ? " cdata" : " raw"));
            QByteArray packet;
            TPacker packer(&packet);
            packer.AddString("v", value, flags);
            QByteArray copy = packet;
            TPacker reader(&copy);
            // A deferred error makes the getters throw, so it is checked first and printed with
            // its text.
            ASSERT_TRUE(reader.DeferredError().isEmpty()) << reader.DeferredError().toStdString();
            EXPECT_EQ(reader.GetString("V"), value);
        }
    }
    // A Blob with "]!]" in its bytes comes back unchanged too.
    QByteArray packet;
    TPacker packer(&packet);
    QBuffer stream;
    stream.setData("a]!]b]]c");
    // The buffer must be open for reading before the packer is asked to take the blob from it.
    stream.open(QIODevice::ReadOnly);
    packer.AddBlobStream("b", stream, pfCData);
    // The request for CDATA is turned down because the bytes themselves contain the escape
    // sequence "]!]".
    EXPECT_FALSE(packet.contains("CDATA"));
    QByteArray copy = packet;
    EXPECT_EQ(TPacker(&copy).GetBlob("B"), "a]!]b]]c");
}

// The inflated sizes of a packet's values are added up, so many small compressed values cannot
// together exceed what a single one may not.
TEST_F(PackerTest, CompressedValuesOfAPacketInflateWithinOneLimit)
{
    QTemporaryDir dir;
    TSystemSettings settings(dir.filePath("settings.ini"), ClientKeyPath);
    settings.SetValue("MaxInflatedSizeMB", "1");
    // The installed pointer refers to a local object, so it has to be cleared before this function
    // ends.
    SetSystemSettings(&settings);
    // Each value alone is within the limit of 1 MiB; the three together are not.
    const QByteArray value = CompressRawString(QByteArray(400 * 1024, 'a')).toBase64();
    // Builds one compressed blob element; the elements differ only in their names and share the
    // same 400 KiB of inflated content.
    const auto element = [&value](const char *name) {
        return "<Parameter Type='String' Name='" + QByteArray(name) + "' Blob='1' Compressed='1'>" + value
               + "</Parameter>";
    };
    // Two values inflate to 800 KiB, below the 1024 KiB limit; the third brings the sum to 1200
    // KiB, and the packet is refused.
    QByteArray two = "<Parameters>" + element("A") + element("B") + "</Parameters>";
    QByteArray three = "<Parameters>" + element("A") + element("B") + element("C") + "</Parameters>";
    QByteArray target;
    TPacker packer(&target);
    EXPECT_NO_THROW(packer.SetPacket(&two));
    EXPECT_EQ(packer.GetBlob("B").size(), 400 * 1024);
    EXPECT_THROW(packer.SetPacket(&three), EPackerError);
    // The checks above are EXPECT and not ASSERT, so a failed one still reaches this line. An
    // ASSERT would return early and leave the global pointing at destroyed settings.
    SetSystemSettings(nullptr);
}

// The first half shows what the reader tolerates, the second what it must refuse. Tightening the
// former or loosening the latter changes which packets are accepted.
TEST_F(PackerTest, ReaderRules)
{
    {
        // Type in any case, unknown types, duplicates, any element name.
        QByteArray packet = "<Parameters><Parameter Type='integer' Name='a'>5</Parameter>"
                            "<P Type='Boolean' Name='b'>x&lt;y</P>"
                            "<P Type='Note' Name='c'>0123456789&gt;abcdef&lt;&amp;&#13;z</P>"
                            "<Parameter Type='Integer' Name='A'>6</Parameter>\r\n"
                            // A flag written with spaces, an empty element with
                            // an attribute no reader knows before its type, and
                            // a value in pieces.
                            "<Parameter Type='String' Name='d' Blob=' 1 '/>"
                            "<Parameter Kind='x' Type='Integer' Name='e'></Parameter>"
                            "<Parameter Type='Note' Name='f'>ab<![CDATA[c<d]]>e</Parameter></Parameters>";
        TPacker packer(&packet);
        ASSERT_TRUE(packer.DeferredError().isEmpty()) << packer.DeferredError().toStdString();
        // Both "a" and "A" are counted: reading keeps duplicates, unlike adding, which replaces
        // the parameter of that name.
        EXPECT_EQ(packer.Count(), 7);
        EXPECT_EQ(packer.GetParameterType("D"), ptBlob);
        EXPECT_TRUE(packer.IsParameterEmpty("D"));
        EXPECT_TRUE(packer.IsParameterEmpty("E"));
        EXPECT_EQ(packer.GetString("F"), "abc<de");
        EXPECT_EQ(packer.GetParameterType("A"), ptInteger);
        // Either of the duplicates is accepted here; which one a lookup finds is pinned by the
        // test of the list order.
        const int first = packer.GetInteger("a");
        EXPECT_TRUE(first == 5 || first == 6);
        EXPECT_EQ(packer.GetParameterType("B"), ptUnknown);
        EXPECT_EQ(packer.GetString("B"), "x<y");
        // Unknown values are escaped when written back, so the text stays well formed.
        EXPECT_EQ(packer.GetString("C"), "0123456789>abcdef<&\rz");
        packer.UpdatePacket();
        // On writing, the element P and the type Boolean are not kept: the parameter comes out as
        // an ordinary Parameter element of type Unknown.
        EXPECT_TRUE(packet.contains("<Parameter Type='Unknown' Name='B'>x&lt;y</Parameter>"));
        EXPECT_TRUE(packet.contains(
            "<Parameter Type='Unknown' Name='C'>0123456789&gt;abcdef&lt;&amp;&#13;z</Parameter>"));
    }
    // Error is the full expected message, or null where only the common prefix is checked.
    struct TBad {
        QByteArray Text;
        const char *Error;
    };
    // The rows cover a root name in the wrong case, a missing Type or Name, a flag value that is
    // not accepted, text that is no XML, text cut short, two roots, and a Compressed value whose
    // bytes, three zeros, do not inflate.
    const TBad bad[] = {
        {"<parameters></parameters>", "Ошибка обработки пакета - Wrong root node - parameters"},
        {"<Parameters><Parameter Name='A'>1</Parameter></Parameters>", nullptr},
        {"<Parameters><Parameter>1</Parameter></Parameters>", nullptr},
        {"<Parameters><Parameter Type='String'>1</Parameter></Parameters>", nullptr},
        {"<Parameters><Parameter Type='String' Name='A' Blob='yes'>1</Parameter></Parameters>", nullptr},
        {"not xml at all", nullptr},
        {"<Parameters><Parameter Type='String' Name='A'>", nullptr},
        {"<Parameters/><Parameters/>", nullptr},
        {"<Parameters><Parameter Type='String' Name='A' Blob='1' "
         "Compressed='1'>AAAA</Parameter></Parameters>",
         nullptr},
    };
    for (const TBad &c : bad) {
        SCOPED_TRACE(c.Text.toStdString());
        QByteArray packet;
        // Starts on an empty buffer so that construction succeeds and the fault arises in
        // SetPacket, which throws at once, whereas the constructor would only store the error.
        TPacker packer(&packet);
        QByteArray text = c.Text;
        try {
            packer.SetPacket(&text);
            // Reached only if SetPacket accepted the text. FAIL returns from the test, so the
            // remaining rows are then not run.
            FAIL() << "no error";
        } catch (const EPackerError &e) {
            const QString message = QString::fromUtf8(e.what());
            EXPECT_TRUE(message.startsWith(U("Ошибка обработки пакета - "))) << e.what();
            if (c.Error) {
                EXPECT_EQ(message, U(c.Error));
            }
        }
    }
}

// A constructor that cannot parse its buffer keeps the error and leaves an empty packer; lookups
// and additions then throw, while Count and DeferredError can still be called.
TEST_F(PackerTest, FailedFirstParseIsDeferredUntilANewPacketIsBound)
{
    QByteArray garbage = "<<<not xml";
    TPacker packer(&garbage); // constructing never raises
    EXPECT_FALSE(packer.DeferredError().isEmpty());
    EXPECT_THROW(packer.HasParameter("A"), EPackerError);
    EXPECT_THROW(packer.GetString("A"), EPackerError);
    EXPECT_THROW(packer.AddInteger("A", 1), EPackerError);
    EXPECT_EQ(packer.Count(), 0);
    QByteArray good = "<Parameters><Parameter Type='Integer' Name='A'>1</Parameter></Parameters>";
    // Binding a readable packet clears the stored error, so the same object becomes usable again.
    packer.SetPacket(&good);
    EXPECT_TRUE(packer.DeferredError().isEmpty());
    EXPECT_EQ(packer.GetInteger("A"), 1);
}

// Two rules about state that survives SetPacket: an empty buffer does not change the Unicode mode,
// and a failing parse keeps what it had read up to the fault.
TEST_F(PackerTest, EmptyBufferKeepsUnicodeAndParametersReadBeforeAFaultStay)
{
    QByteArray eight = "<Parameters></Parameters>";
    TPacker packer(&eight);
    EXPECT_FALSE(packer.Unicode);
    QByteArray empty;
    // An empty buffer has no root to state the mode, so the 8-bit mode of the previous packet
    // stays. A new packer on an empty buffer would be Unicode.
    packer.SetPacket(&empty);
    EXPECT_FALSE(packer.Unicode);
    EXPECT_EQ(packer.Count(), 0);

    QByteArray partial = "<Parameters><Parameter Type='Integer' Name='A'>1</Parameter>"
                         "<Parameter Name='B'>2</Parameter></Parameters>";
    // The second parameter lacks a Type. The error is thrown here and not stored, so the lookups
    // that follow still work and find A but not B.
    EXPECT_THROW(packer.SetPacket(&partial), EPackerError);
    EXPECT_EQ(packer.Count(), 1);
    EXPECT_EQ(packer.GetInteger("A"), 1);
}

TEST_F(PackerTest, NumbersIgnoreTheLocale)
{
    // A default-constructed QLocale is the current default, so this must be taken before the next
    // line replaces it.
    const QLocale saved;
    // German uses a decimal comma, so any conversion that followed the default locale would
    // misread "1.5" or write "2,25".
    QLocale::setDefault(QLocale(QLocale::German));
    // Both the comma and the point are accepted as decimal separator. "True" counts as 1 for an
    // Integer only in exactly this spelling; "true" gives 0. "12x" gives 0, not 12 and not an
    // exception, and a DateTime does not take "True" at all.
    QByteArray packet = "<Parameters>"
                        "<Parameter Type='Double' Name='A'>1,5</Parameter>"
                        "<Parameter Type='Double' Name='B'>1.5</Parameter>"
                        "<Parameter Type='Integer' Name='C'>True</Parameter>"
                        "<Parameter Type='Integer' Name='D'>true</Parameter>"
                        "<Parameter Type='Double' Name='E'>False</Parameter>"
                        "<Parameter Type='Integer' Name='F'>12x</Parameter>"
                        "<Parameter Type='DateTime' Name='G'>True</Parameter>"
                        "</Parameters>";
    TPacker packer(&packet);
    EXPECT_DOUBLE_EQ(packer.GetDouble("A"), 1.5);
    EXPECT_DOUBLE_EQ(packer.GetDouble("B"), 1.5);
    EXPECT_EQ(packer.GetInteger("C"), 1);
    EXPECT_EQ(packer.GetInteger("D"), 0);
    EXPECT_DOUBLE_EQ(packer.GetDouble("E"), 0);
    EXPECT_EQ(packer.GetInteger("F"), 0);
    EXPECT_DOUBLE_EQ(packer.GetDateTime("G"), 0);
    EXPECT_DOUBLE_EQ(packer.GetDateTime("MISSING"), 0);
    packer.AddDouble("H", 2.25);
    EXPECT_TRUE(packer.GetPacket()->contains("<Parameter Type='Double' Name='H'>2.25</Parameter>"));
    // The default locale is shared by the whole process, so it is put back for the tests that run
    // later.
    QLocale::setDefault(saved);
}

// Follows one list through additions, a replacement, the delayed sort, writing and deletion.
// Additions are appended unsorted; a lookup sorts them only when more than 30 ms have passed since
// the last one, so a burst of additions does not cause a sort each time.
TEST_F(PackerTest, AddingReplacesInPlaceAndTheThirtyMillisecondRuleOrdersTheText)
{
    QByteArray packet = "<Parameters unicode='1'><Parameter Type='Integer' Name='M'>1</Parameter>"
                        "<Parameter Type='Integer' Name='Z'>2</Parameter></Parameters>";
    TPacker packer(&packet);
    // Without this the additions would write the buffer themselves; now the text is written when
    // GetPacket asks for it, and Modified can be observed before that.
    packer.AutoUpdate = false;
    packer.AddInteger("y", 3); // the list becomes unsorted at tick 1000
    packer.AddInteger("b", 4);
    packer.AddString("m", "replaced"); // already there: same count, same place
    EXPECT_EQ(packer.Count(), 4);
    // The replaced M keeps index 0 although its type changes from Integer to String.
    EXPECT_EQ(packer.ParameterAt(0)->Name, "M");
    EXPECT_EQ(packer.GetParameterType("M"), ptString);
    EXPECT_EQ(packer.GetString("m"), "replaced");
    // The clock reads 1030 and the last addition was at 1000. The difference must be greater than
    // 30, so the lookup below leaves the order alone.
    FakeNow += 30; // not yet 30 ms of quiet
    EXPECT_TRUE(packer.HasParameter("Y"));
    QStringList order;
    for (int i = 0; i < packer.Count(); ++i)
        order << packer.ParameterAt(i)->Name;
    EXPECT_EQ(order, QStringList({"M", "Z", "Y", "B"}));
    FakeNow += 1; // 31 ms: the next lookup sorts once
    EXPECT_TRUE(packer.HasParameter("b"));
    order.clear();
    for (int i = 0; i < packer.Count(); ++i)
        order << packer.ParameterAt(i)->Name;
    EXPECT_EQ(order, QStringList({"B", "M", "Y", "Z"}));
    EXPECT_TRUE(packer.Modified());
    // Writes the pending changes into the bound buffer and thereby clears Modified.
    packer.GetPacket();
    EXPECT_FALSE(packer.Modified());
    EXPECT_TRUE(
        packet.startsWith("<Parameters unicode='1'><Parameter Type='Integer' Name='B'>4</Parameter>"));

    packer.DeleteParameter("Y");
    EXPECT_FALSE(packer.HasParameter("y"));
    EXPECT_EQ(packer.Count(), 3);
    // An absent parameter counts as empty, just like one that is present without a value.
    EXPECT_TRUE(packer.IsParameterEmpty("y"));
    packer.AddEmpty("E", ptBlob);
    EXPECT_TRUE(packer.IsParameterEmpty("E"));
}

// Writes random parameters of each type and reads them back, in both text modes, with and without
// compression, while the clock moves. The expected values are kept beside the packer in a map
// under the upper-case name.
TEST_F(PackerTest, RandomisedRoundTripGivesBackEveryValue)
{
    // The seed is fixed, so a failing round and parameter can be reproduced exactly.
    std::mt19937 random(20240611);
    auto randomText = [&](int maxLength) {
        // Chosen for trouble: markup characters, brackets that can form the end of a CDATA
        // section, tab and line feed, and letters that the code page may lack, such as "日".
        static const char16_t Alphabet[] = u"abcXYZ 019_<>&'\"]]!\n\tДомЁё€日ҚӨҰҮҺІҒҢӘқөұүһіғңә";
        QString text;
        const int length = int(random() % (maxLength + 1));
        // The size of the array includes the terminating zero, which is left out so that no null
        // character enters a text.
        for (int i = 0; i < length; ++i)
            text += QChar(Alphabet[random() % (std::size(Alphabet) - 1)]);
        return text;
    };
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        // Even rounds are Unicode. Odd ones start from a root without the unicode attribute, which
        // puts the writer into 8-bit mode.
        const bool unicode = round % 2 == 0;
        QByteArray packet = unicode ? "" : "<Parameters></Parameters>";
        TPacker writer(&packet);
        writer.AutoUpdate = false;
        // Every third round compresses, and since 3 is odd these rounds fall on both modes.
        writer.Compress = round % 3 == 0;
        struct TExpected {
            int Type;
            QString Text;
            QByteArray Bytes;
            int Integer = 0;
            double Number = 0;
        };
        QMap<QString, TExpected> expected;
        const int count = int(random() % 40);
        for (int i = 0; i < count; ++i) {
            // A step of 0 to 49 ms lands on either side of the 30 ms limit, so additions meet both
            // a list that is due for sorting and one that is not.
            FakeNow += random() % 50;
            // The index makes each name unique, so the count can be compared with the size of the
            // map; the random suffix is reduced to A-Z, 0-9 and the underscore.
            const QString name = QString("p%1_%2").arg(i).arg(
                randomText(5).toUpper().remove(QRegularExpression("[^A-Z0-9_]")));
            // Kinds 4 and 5 both fall to the default case: blobs of arbitrary bytes, and blobs of
            // the values 0 to 3 only, which compress well.
            const int kind = int(random() % 6);
            TExpected e{};
            switch (kind) {
            case 0: {
                e.Type = ptString;
                // In 8-bit rounds the maximum is 0 and the text starts empty; it is then filled
                // from single code page bytes between 32 and 255, so it holds only what that mode
                // can carry.
                e.Text = randomText(unicode ? 700 : 0);
                if (!unicode)
                    for (int k = 0, n = int(random() % 700); k < n; ++k)
                        e.Text += AnsiToUnicode(QByteArray(1, char(32 + random() % 224)));
                writer.AddString(name, e.Text, int(random() % 3));
                break;
            }
            case 1:
                e.Type = ptInteger;
                e.Integer = int(random());
                writer.AddInteger(name, e.Integer);
                break;
            case 2:
                e.Type = ptDouble;
                // Gives numbers of both signs, scaled by powers of two from -20 to 19, so that
                // large and small magnitudes both occur.
                e.Number = std::ldexp(double(random()) - 2e9, int(random() % 40) - 20);
                writer.AddDouble(name, e.Number);
                break;
            case 3:
                e.Type = ptDateTime;
                e.Number = double(random() % 60000) + double(random() % 86400) / 86400;
                writer.AddDateTime(name, e.Number);
                break;
            default: {
                e.Type = ptBlob;
                e.Bytes.resize(int(random() % 1500));
                for (char &c : e.Bytes)
                    c = char(random() % (kind == 4 ? 256 : 4));
                writer.AddBlob(name, e.Bytes);
                break;
            }
            }
            expected[name.toUpper()] = e;
        }
        QByteArray copy = *writer.GetPacket();
        TPacker reader(&copy);
        ASSERT_TRUE(reader.DeferredError().isEmpty()) << reader.DeferredError().toStdString();
        EXPECT_EQ(reader.Count(), expected.size());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            const TExpected &e = it.value();
            switch (e.Type) {
            case ptString: {
                // A CDATA String comes back as 8-bit text; everything else as written.
                const auto p = reader.FindParameter(it.key());
                ASSERT_TRUE(p.has_value());
                // The flags come from the parsed text and so show the form the writer really used,
                // which may differ from the one requested. A CDATA value passes through the code
                // page, so letters missing there are lost, and the expected text takes the same
                // way.
                if (p->Flags & pfCData)
                    EXPECT_EQ(reader.GetString(it.key()), AnsiToUnicode(UnicodeToAnsi(e.Text)));
                else
                    EXPECT_EQ(reader.GetString(it.key()),
                              unicode ? e.Text : AnsiToUnicode(UnicodeToAnsi(e.Text)));
                break;
            }
            case ptInteger:
                EXPECT_EQ(reader.GetInteger(it.key()), e.Integer);
                break;
            case ptDouble:
                // Fifteen significant digits leave a relative error of up to 5e-15, so exact
                // equality cannot be asked for; the tolerance is twice that.
                EXPECT_NEAR(reader.GetDouble(it.key()), e.Number, std::fabs(e.Number) * 1e-14);
                break;
            case ptDateTime:
                // The days have at most five digits before the point, which leaves ten after it;
                // the error of about 5e-11 is well within the tolerance.
                EXPECT_NEAR(reader.GetDateTime(it.key()), e.Number, 1e-9);
                break;
            default:
                EXPECT_EQ(reader.GetBlob(it.key()), e.Bytes);
            }
        }
    }
}

// After parsing, the list is sorted by the UTF-16 units of the upper-case names, and the sort is
// stable. Lookups depend on this order, and the first of equal names must win.
TEST_F(PackerTest, AReadListIsInCodeUnitOrderWithEqualNamesInTheirTextOrder)
{
    struct TCase {
        const char *Name;
        std::vector<QByteArray> Names; // in the text's code page
        std::vector<int> Order;        // the positions in the text, in list order
    };
    // In the first row the sorted names are A, A, AB, B, B, Ё, А, €, №, which gives the positions
    // 6, 8, 7, 1, 4, 2, 5, 3, 0. Sorting by bytes would have put the euro sign, 88, before "Ё",
    // A8. In the second, "0" sorts before "X", so position 3 precedes position 2.
    const TCase cases[] = {
        // "№" U+2116, "Ё" U+0401, "€" U+20AC, "А" U+0410: the order of their
        // characters, not of their bytes; "a" and "A" are one name.
        {"code page names and duplicates",
         {"\xB9", "B", "\xA8", "\x88", "B", "\xC0", "a", "AB", "A"},
         {6, 8, 7, 1, 4, 2, 5, 3, 0}},
        // The prefix all names share shrinks only at the last name, and names
        // differ only beyond the first four characters after it.
        {"late short name and long ties",
         {"PREFIX_LONG_0002", "PREFIX_LONG_0001", "PREFIX_LONG_0001X", "PREFIX_LONG_00010", "P"},
         {4, 1, 3, 2, 0}},
        {"already in order", {"A1", "A2", "B", "B"}, {0, 1, 2, 3}},
        // Four Cyrillic letters after the shared prefix, above a Latin "Z",
        // and two names whose first four such letters tie.
        {"wide letters after the prefix",
         {"X_\xC1\xC2\xC3\xC4", "X_\xC0\xC1\xC2\xC3", "X_\xC0\xC1\xC2\xC3\xC4", "X_\xDF\xDF\xDF\xDF",
          "X_ZZZZ"},
         {4, 1, 2, 0, 3}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        QByteArray text = "<Parameters>";
        // Each parameter's value is its own position in the text, so reading the values in list
        // order gives the permutation directly.
        for (std::size_t i = 0; i < c.Names.size(); ++i)
            text += "<Parameter Type='Integer' Name='" + c.Names[i] + "'>" + QByteArray::number(int(i))
                    + "</Parameter>";
        text += "</Parameters>";
        TPacker packer(&text);
        ASSERT_TRUE(packer.DeferredError().isEmpty()) << packer.DeferredError().toStdString();
        std::vector<int> order;
        for (int i = 0; i < packer.Count(); ++i)
            order.push_back(packer.ParameterAt(i)->Value.toInt());
        EXPECT_EQ(order, c.Order);
        // Of equal names, a lookup finds the first in the text.
        for (std::size_t i = 0; i < c.Names.size(); ++i) {
            const QString name = AnsiToUnicode(c.Names[i]);
            // A linear search serves as the reference for the lookup. For "a" and "A" in the first
            // row it gives 6 both times, never 8.
            const int first = int(std::find_if(c.Names.begin(), c.Names.end(),
                                               [&](const QByteArray &other) {
                                                   return AnsiToUnicode(other).toUpper() == name.toUpper();
                                               })
                                  - c.Names.begin());
            EXPECT_EQ(packer.GetInteger(name), first) << name.toStdString();
        }
    }
}

// Names are upper-cased and widened in pieces of several characters, the
// last piece taken together with characters already done: every length, with
// a Cyrillic letter or a character the text must escape at every place, read
// from a text and added, keeps its letters, is found in either case, and is
// written again escaped where it must be.
TEST_F(PackerTest, NamesOfEveryLengthKeepEveryLetter)
{
    for (int size = 1; size <= 40; ++size) {
        // Values from 0 to size - 1 put the Cyrillic byte at that place, and those from size up
        // put "<" at odd - size: with size 5, odd 7 marks index 2. From length 2 up, -1 matches no
        // place and leaves the name plain.
        for (int odd = -1; odd < 2 * size; ++odd) {
            QByteArray name;
            // The other places follow a fixed pattern, a letter at each third index and digits
            // between, as in "a12d", so a misplaced or repeated piece shows up as a wrong name.
            for (int i = 0; i < size; ++i)
                name += i == odd % size ? (odd < size ? '\xE6' : '<')
                                        : char(i % 3 == 0 ? 'a' + i % 26 : '0' + i % 10);
            const QString expected = AnsiToUnicode(QByteArray(name).toUpper()); // a-z alone
            SCOPED_TRACE(expected.toStdString());
            // The "<" must be written as a reference here, or the text would not be well formed;
            // the parsed name holds the single character again.
            QByteArray text = "<Parameters><Parameter Type='Integer' Name='"
                              + QByteArray(name).replace("<", "&lt;") + "'>7</Parameter></Parameters>";
            TPacker read(&text);
            ASSERT_EQ(read.Count(), 1);
            EXPECT_EQ(read.ParameterAt(0)->Name, expected);
            EXPECT_EQ(read.GetInteger(AnsiToUnicode(name)), 7);
            read.UpdatePacket();
            // The packet has no unicode attribute, so the rewritten name is expected in code page
            // bytes, and the upper-casing touches a-z alone.
            EXPECT_TRUE(text.contains("Name='" + QByteArray(name).toUpper().replace("<", "&lt;") + "'"))
                << text.toStdString();

            // The same name now enters as a QString through AddInteger on an empty buffer, that
            // is, by the adding path and in Unicode mode.
            QByteArray written;
            TPacker added(&written);
            added.AddInteger(AnsiToUnicode(name), 7);
            EXPECT_EQ(added.ParameterAt(0)->Name, expected);
            EXPECT_EQ(added.GetInteger(expected), 7);
        }
    }
}

// Thousands of parameters added, replaced and removed in bursts, with the
// clock now standing and now passing the re-sort, agree with a plain map at
// every check, and the text they make reads back to the same map.
TEST_F(PackerTest, ManyParametersAgreeWithAMapThroughAdditionsRemovalsAndReads)
{
    std::mt19937 random(77);
    // The prefixes mix upper and mixed case, Cyrillic, characters that need escaping, one very
    // short prefix and one long shared one.
    const QString prefixes[] = {U("PARAMETER_"), U("Table1."),
                                U("поле_"),      U("a<b&c'd\"e_"),
                                U("x"),          U("A_VERY_LONG_PREFIX_THAT_ALL_THESE_NAMES_SHARE_")};
    // Raises a-z alone, as the packer does. QString::toUpper would also raise the Cyrillic
    // "поле_", and the keys of the model would no longer match.
    const auto upper = [](QString name) {
        for (QChar &c : name)
            if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                c = QChar(c.unicode() - 32);
        return name;
    };
    // What the model knows of one parameter. Integers are kept as decimal text, because GetString
    // is used to compare everything but blobs.
    struct TValue {
        int Type;
        QString Text;
        QByteArray Bytes;
    };
    QMap<QString, TValue> model; // by the upper-case name
    // Compares the whole packer with the model. The names are sorted first, since the packer may
    // still hold them in order of addition. ASSERT inside a lambda leaves only the lambda, so
    // after a failure the calling test goes on.
    const auto agree = [&](TPacker &packer) {
        ASSERT_EQ(packer.Count(), model.size());
        QStringList names;
        for (int i = 0; i < packer.Count(); ++i)
            names << packer.ParameterAt(i)->Name;
        names.sort();
        ASSERT_EQ(names, model.keys());
        for (auto it = model.cbegin(); it != model.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            ASSERT_EQ(packer.GetParameterType(it.key()), it->Type);
            if (it->Type == ptBlob)
                EXPECT_EQ(packer.GetBlob(it.key()), it->Bytes);
            else
                EXPECT_EQ(packer.GetString(it.key()), it->Text);
        }
    };
    QByteArray packet;
    TPacker packer(&packet);
    packer.AutoUpdate = false;
    for (int step = 0; step < 20000; ++step) {
        // About one step in 700 passes the limit and one in 40 moves the clock by 0 to 4 ms;
        // otherwise it stands still, so long bursts of additions share one tick.
        if (random() % 700 == 0)
            FakeNow += 31; // a pause: the next lookup sorts the list
        else if (random() % 40 == 0)
            FakeNow += random() % 5;
        // Six prefixes with 2500 numbers make 15000 names for 20000 steps, so replacements,
        // deletions of present names and deletions of absent ones all occur.
        QString name = prefixes[random() % std::size(prefixes)] + QString::number(random() % 2500);
        if (random() % 4 == 0)
            name = name.toLower();
        const QString key = upper(name);
        switch (random() % 10) {
        case 0:
        case 1:
        case 2: {
            const int value = int(random());
            packer.AddInteger(name, value);
            model[key] = {ptInteger, QString::number(value), {}};
            break;
        }
        case 3: {
            const QString value = U("Значение ") + QString::number(step);
            packer.AddString(name, value);
            model[key] = {ptString, value, {}};
            break;
        }
        case 4: {
            const QString value(250 + int(random() % 20), QChar(u'a' + step % 26));
            packer.AddString(name, value);
            model[key] = {ptString, value, {}};
            break;
        }
        case 5: {
            QByteArray value(int(random() % 40), Qt::Uninitialized);
            for (char &b : value)
                b = char(random());
            packer.AddBlob(name, value);
            model[key] = {ptBlob, {}, value};
            break;
        }
        case 6:
            packer.AddEmpty(name, ptDouble);
            model[key] = {ptDouble, {}, {}};
            break;
        case 7:
            // The name may be absent; both the packer and the model must then stay as they were.
            packer.DeleteParameter(name);
            model.remove(key);
            break;
        default:
            // Two of ten steps are lookups. The first one after a pause is also what sorts the
            // list, so the additions that follow work on a sorted list.
            ASSERT_EQ(packer.HasParameter(name), model.contains(key)) << name.toStdString();
            if (model.contains(key) && model[key].Type == ptInteger) {
                ASSERT_EQ(packer.GetInteger(name), model[key].Text.toInt());
            }
        }
        // The full comparison walks all parameters, so it runs only at steps 0, 4999, 9998, 14997
        // and 19996.
        if (step % 4999 == 0)
            agree(packer);
    }
    agree(packer);

    QByteArray text = *packer.GetPacket();
    TPacker reader(&text);
    ASSERT_TRUE(reader.DeferredError().isEmpty()) << reader.DeferredError().toStdString();
    agree(reader);
    for (int i = 1; i < reader.Count(); ++i)
        ASSERT_LE(QString::compare(reader.ParameterAt(i - 1)->Name, reader.ParameterAt(i)->Name), 0);
    // The reader writes its sorted list, which reads back to the same text.
    reader.UpdatePacket();
    QByteArray again = text;
    TPacker(&again).UpdatePacket();
    EXPECT_EQ(again, text);
}

// Runs real packets through writing, reading and a failed parse with logging on, then searches the
// log file for the passwords in each form a packet could give them.
TEST(PackerLog, NoPasswordOfALogonOrPasswordChangeReachesTheLog)
{
    InitLog(llWarning | llError | llDebug | llPacket | llThread | llDatabase);
    // The four values differ, so a failure names the one that leaked, and they mix Latin and
    // Cyrillic, so their UTF-8 and code page bytes are not the same.
    const QString secrets[] = {U("Logon-Пароль-1"), U("New-Пароль-2"), U("Changed-Пароль-3"),
                               U("Old-Пароль-4")};
    {
        // The logon's second step and a password change, written and read.
        QByteArray logon;
        TPacker packer(&logon);
        // The names Parameter and Parameter2 do not say that they hold passwords, yet in a logon
        // their values must be hidden as well.
        packer.AddString("Parameter", secrets[0]);
        packer.AddString("Parameter2", secrets[1]);
        packer.AddInteger("Step", 1);
        QByteArray copy = *packer.GetPacket();
        TPacker(&copy).GetString("Parameter");

        QByteArray change;
        TPacker writer(&change);
        // The second packet is 8-bit and uses the raw and the CDATA form, so masking is tried on
        // text that stands readable in the packet and not only on base64.
        writer.Unicode = false;
        writer.AddDouble("User_ID", 7);
        writer.AddString("Distinguished_Name", "CN=Someone");
        writer.AddString("Password", secrets[2], pfRaw);
        writer.AddString("Old_Password", secrets[3], pfCData);
        QByteArray again = *writer.GetPacket();
        TPacker(&again).GetString("Password");
        // A damaged packet is logged as an error with its text.
        QByteArray broken = again;
        // Cuts "</Parameters>" down to "</Parame". The packet no longer parses, but the passwords
        // are still in its text when the error is logged.
        broken.chop(5);
        QByteArray target;
        TPacker failing(&target);
        EXPECT_THROW(failing.SetPacket(&broken), EPackerError);
    }
    // Logging is turned off before the file is opened for reading.
    InitLog(0);
    QFile file(GetLogFileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray log = file.readAll();
    EXPECT_TRUE(log.contains("Name='STEP'")); // the packets were logged
    // Shows that the password element was logged with its name and attributes and only its value
    // replaced; without this check, a log that left the packet out would pass as well.
    EXPECT_TRUE(log.contains("Name='PASSWORD' raw='1'>***</Parameter>"));
    EXPECT_TRUE(log.contains(U("Ошибка обработки пакета - ").toUtf8()));
    for (const QString &secret : secrets) {
        SCOPED_TRACE(secret.toStdString());
        // Four forms are searched: plain code page bytes, UTF-8, base64 of UTF-16 and base64 of
        // the code page bytes. A new way of writing Strings needs its own check here.
        EXPECT_FALSE(log.contains(UnicodeToAnsi(secret)));
        EXPECT_FALSE(log.contains(secret.toUtf8()));
        EXPECT_FALSE(log.contains(Utf16Base64(secret)));
        EXPECT_FALSE(log.contains(UnicodeToAnsi(secret).toBase64()));
    }
}

// Tests the two helpers directly: the rule for names, and the replacement of values in a packet's
// text.
TEST(PackerLog, SecretNamesAndMasking)
{
    for (const char *name : {"Password", "OLD_PASSWORD", "pin", "Parameter2", "USER_PWD", "PrivateKey"})
        EXPECT_TRUE(IsSecretParameterName(name)) << name;
    // Near misses that must stay visible: "PINCODE_HINT" merely begins with "PIN", and
    // "Parameter1.Value" is not secret by its name alone.
    for (const char *name : {"Parameter1.Value", "STEP", "PINCODE_HINT", "User_ID"})
        EXPECT_FALSE(IsSecretParameterName(name)) << name;
    // An attribute in double quotes is recognised too, neighbouring elements stay unchanged, and
    // an element without a value gets no asterisks.
    EXPECT_EQ(
        MaskPacketSecrets("<Parameters><Parameter Type='String' Name=\"PIN\">abc</Parameter>"
                          "<Parameter Type='Integer' Name='N'>1</Parameter><x Name='pass'/></Parameters>"),
        "<Parameters><Parameter Type='String' Name=\"PIN\">***</Parameter>"
        "<Parameter Type='Integer' Name='N'>1</Parameter><x Name='pass'/></Parameters>");
    // With no closing tag the mask runs to the end of the text, so a packet cut off inside a
    // secret value does not show its beginning.
    EXPECT_EQ(MaskPacketSecrets("<Parameter Name='PIN'>cut"), "<Parameter Name='PIN'>***");
}

// A trigger's parameter named "..._PWD" sends its value beside its name: as
// "ParameterN.Value", and as the bind value "ParameterNBeg".
TEST(PackerLog, PasswordParametersOfTriggersAreMasked)
{
    QByteArray text;
    TPacker packet(&text);
    // Parameters 1 and 2 use the ".Name" and ".Value" pair, 3 and 4 the bind form, and each form
    // has one harmless and one secret case. The harmless ones show that masking depends on the
    // name sent, not on the position.
    packet.AddString("Parameter1.Name", "NOTE");
    packet.AddString("Parameter1.Value", "visible");
    packet.AddString("Parameter2.Name", "Archive_pwd");
    packet.AddString("Parameter2.Value", "hidden-one");
    packet.AddString("Parameter3", "USER_PWD");
    packet.AddString("Parameter3Beg", "hidden-two");
    packet.AddString("Parameter4", "NOTE");
    packet.AddString("Parameter4Beg", "shown-too");
    const QByteArray masked = MaskPacketSecrets(*packet.GetPacket());
    // The packer is Unicode here, so the values are searched as base64 of UTF-16; the plain words
    // would not occur in the text in any case.
    EXPECT_TRUE(masked.contains(Utf16Base64("visible")));
    EXPECT_TRUE(masked.contains(Utf16Base64("shown-too")));
    EXPECT_FALSE(masked.contains(Utf16Base64("hidden-one")));
    EXPECT_FALSE(masked.contains(Utf16Base64("hidden-two")));
    EXPECT_TRUE(masked.contains(Utf16Base64("Archive_pwd"))) << "the name itself is no secret";
    // Names and values in the raw form, as a reader may send them.
    EXPECT_EQ(MaskPacketSecrets("<Parameter Type='String' Name='Parameter1.Name' raw='1'>A_PWD</Parameter>"
                                "<Parameter Type='String' Name='Parameter1.Value' raw='1'>x</Parameter>"),
              "<Parameter Type='String' Name='Parameter1.Name' raw='1'>A_PWD</Parameter>"
              "<Parameter Type='String' Name='Parameter1.Value' raw='1'>***</Parameter>");
}

// A lookup 30 ms after the last addition sorts the parameters; a walk that
// looks names up on the way still meets every parameter once.
TEST_F(PackerTest, AWalkThatLooksNamesUpMeetsEveryParameterOnce)
{
    // Repeats the conditions in which a lookup re-sorts the list, but in the middle of a walk over
    // Parameters().
    TPacker packer(&Packet);
    packer.AutoUpdate = false;
    for (const char *name : {"Z_LAST", "M_MIDDLE", "A_FIRST", "K_KEY"})
        packer.AddString(QString::fromLatin1(name), QStringLiteral("v"));
    // 31 ms after the last addition, so the first HasParameter inside the loop is the one that
    // sorts.
    FakeNow += 31;
    QStringList met;
    // The lookup must not disturb the walk: if entries moved under it, some names would be met
    // twice and others missed. The reference is used again after the lookup, so it must stay valid
    // as well.
    for (const TPackerParameter &parameter : packer.Parameters()) {
        EXPECT_TRUE(packer.HasParameter(parameter.Name));
        met << parameter.Name;
    }
    // The test does not prescribe the order of the walk, so the names are sorted before they are
    // compared.
    met.sort();
    EXPECT_EQ(met, QStringList({"A_FIRST", "K_KEY", "M_MIDDLE", "Z_LAST"}));
}
