// Tables and records in parameter packets, and back.
#include "CodePage.h"
#include "PacketUtils.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vorn;

namespace {

// One column is created per entry, named after its type, in both tests that use this list. The
// entry ftAutoInc must stay, because the second row of the first test is told apart by its
// F_AutoInc column.
const TFieldType AllTypes[] = {ftString,      ftSmallint,   ftInteger,  ftWord,    ftBoolean,    ftFloat,
                               ftCurrency,    ftBCD,        ftDate,     ftTime,    ftDateTime,   ftAutoInc,
                               ftBlob,        ftMemo,       ftGraphic,  ftFmtMemo, ftParadoxOle, ftDBaseOle,
                               ftTypedBinary, ftWideString, ftLargeint, ftGuid,    ftTimeStamp,  ftFMTBcd,
                               ftWideMemo,    ftShortint,   ftByte,     ftExtended};

// Gives each type a value that a careless conversion would damage. Types without a case of their
// own get 100, which fits even a signed byte, so the same default serves ftShortint and ftInteger.
QVariant SampleValue(TFieldType type)
{
    // The 250 milliseconds make a loss of fractions of a second visible. Date and time columns
    // take the two halves of this same moment.
    const QDateTime moment(QDate(2020, 1, 31), QTime(13, 45, 30, 250), Qt::UTC);
    switch (type) {
    case ftString:
    case ftMemo:
    case ftFmtMemo:
        return QString::fromUtf8("Иванов 'И.' \\ 100%");
    case ftWideString:
    case ftWideMemo:
        return QString::fromUtf8("Ωμέγα and 日本");
    case ftGuid:
        return QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    case ftBlob:
    case ftGraphic:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
        // The length is given because the first byte is zero: without it the constructor would
        // stop there and yield an empty array. Three escaped bytes and the seven characters of "
        // binary" make 10.
        return QByteArray("\x00\xFF\x01 binary", 10);
    case ftBoolean:
        return true;
    case ftLargeint:
        // Above 2^53 a double no longer holds every integer. Near 2^60 its steps are 256 wide, so
        // the trailing 7 would vanish if the value passed through one.
        return (qint64(1) << 60) + 7;
    case ftFloat:
    case ftCurrency:
    case ftExtended:
        // The fraction is 9/16, exact in binary and four decimals long, so equality can be tested
        // without a tolerance.
        return -1234.5625;
    case ftBCD:
    case ftFMTBcd:
        return 98765.4321;
    case ftDate:
        return moment.date();
    case ftTime:
        return moment.time();
    case ftDateTime:
    case ftTimeStamp:
        return moment;
    case ftByte:
        // 250 lies above 127, so a byte read back as signed would show as -6.
        return 250;
    default:
        return 100;
    }
}

// Returns the text of a raised EDatabaseError, or an empty string when the action ends normally.
// Comparing the result with an expected text therefore fails both on a wrong message and on no
// error at all; exceptions of other types pass through.
QString Message(const std::function<void()> &action)
{
    try {
        action();
    } catch (const EDatabaseError &error) {
        return error.Message();
    }
    return {};
}

} // namespace

// Packs a table of two rows, one filled and one empty but for its auto-increment value, and
// compares the unpacked copy with it cell by cell.
TEST(TablePacket, EveryTypeSurvivesTheBinaryForm)
{
    TdxMemData table;
    // A GUID column needs 38 characters: 36 for the digits and hyphens and two for the braces.
    for (TFieldType type : AllTypes)
        table.CreateField(QStringLiteral("F_%1").arg(FieldTypeName(type)), type, type == ftGuid ? 38 : 30);
    table.Open();
    table.Append();
    // Counting starts at 1 because field 0 is the RecId column, which the table adds and numbers
    // by itself.
    for (int i = 1; i < table.FieldCount(); ++i)
        table.Fields(i).SetValue(SampleValue(table.Fields(i).DataType()));
    table.Post();
    table.Append();
    table.FieldByName(u"F_AutoInc").SetAsInteger(11); // the only value of the second row
    table.Post();

    QByteArray packet;
    // The cursor still stands on the second row here, and that position is what the copy is later
    // expected to have.
    MemoryDataToPacket(table, &packet, nullptr);
    EXPECT_TRUE(packet.startsWith("<Parameters unicode='1'>"));
    EXPECT_TRUE(packet.contains("Name='TABLEFORMAT'"));

    // The copy starts without columns: names, types and sizes have to come out of the packet.
    TdxMemData copy;
    PacketToTable(&packet, copy);
    ASSERT_EQ(copy.FieldCount(), table.FieldCount());
    ASSERT_EQ(copy.RecordCount(), 2);
    EXPECT_EQ(copy.RecNo(), 2); // the focused row travels too
    // Both cursors must start at the first row, since the loop moves them in step and compares the
    // current records.
    copy.First();
    table.First();
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < table.FieldCount(); ++i) {
            const TField &from = table.Fields(i);
            const TField &to = copy.Fields(i);
            SCOPED_TRACE(from.FieldName().toStdString());
            EXPECT_EQ(to.FieldName(), from.FieldName());
            EXPECT_EQ(to.DataType(), from.DataType());
            // Size comes back for string kinds only. The 30 passed when an integer column was
            // created, for example, is not expected in the copy, which reports 0.
            EXPECT_EQ(to.Size(), from.TypeInfo().Kind == TValueKind::String ? from.Size() : 0);
            EXPECT_EQ(to.Value(), from.Value());
        }
        copy.Next();
        table.Next();
    }
}

// Rows written straight from a data set with added columns and rows after
// them give the packet of the copy they stand for, byte for byte: every type,
// a column of another type (converted), a narrower string (cut), and the
// focused row the copy would have.
TEST(TablePacket, AppendedRowsGiveTheCopysPacket)
{
    TdxMemData source;
    for (TFieldType type : AllTypes)
        source.CreateField(QStringLiteral("F_%1").arg(FieldTypeName(type)), type, type == ftGuid ? 38 : 30);
    source.Open();
    for (int row = 0; row < 3; ++row) {
        source.Append();
        for (int i = 1; i < source.FieldCount(); ++i)
            if ((i + row) % 4 != 0) // some nulls in every column
                source.Fields(i).SetValue(SampleValue(source.Fields(i).DataType()));
        source.Post();
    }
    // These two columns exist only in the target, so the rows taken from the source get their
    // values from here. ONLY_HERE has neither a source column nor a constant, which covers the
    // remaining case.
    const QVariantMap constants{{QStringLiteral("NewID"), 0.0}, {QStringLiteral("Gone"), false}};

    // The four combinations include a packet with no rows at all and packets where only one of the
    // two sides supplies rows, the cases in which the focused row is easiest to get wrong.
    for (const int sourceRows : {0, 3})
        for (const int ownRows : {0, 2}) {
            SCOPED_TRACE(testing::Message() << sourceRows << " source rows, " << ownRows << " own rows");
            // Gives both targets identical columns; without that, comparing their packets byte for
            // byte would mean nothing. RecId is left out because each table creates its own.
            const auto shape = [&](TdxMemData &target) {
                for (int i = 1; i < source.FieldCount(); ++i) {
                    const TField &field = source.Fields(i);
                    // An auto-increment column would number the added rows
                    // after the rows before them only in the copy.
                    if (field.FieldName() == u"F_Float" || field.DataType() == ftAutoInc)
                        target.CreateField(field.FieldName(), ftInteger); // converted
                    else if (field.FieldName() == u"F_String")
                        target.CreateField(field.FieldName(), ftString, 5); // cut
                    else
                        target.CreateField(field.FieldName(), field.DataType(), field.Size());
                }
                target.CreateField("NewID", ftFloat);
                target.CreateField("Gone", ftBoolean);
                target.CreateField("ONLY_HERE", ftString, 10);
                target.Open();
            };
            // The columns are made even when no rows are loaded, so the case of zero source rows
            // still has a structure to read.
            TdxMemData rows;
            rows.CreateFieldsFromDataSet(source);
            rows.Open();
            if (sourceRows)
                rows.LoadFromDataSet(source);

            // This table takes the long way: it loads the source rows with the constants and then
            // gets the added rows. The other, own, holds nothing but the added rows, and the
            // function under test has to put the source rows before them.
            TdxMemData copy;
            shape(copy);
            copy.LoadFromDataSet(rows, constants);
            TdxMemData own;
            shape(own);
            for (TdxMemData *target : {&copy, &own})
                for (int row = 0; row < ownRows; ++row) {
                    target->Append();
                    target->FieldByName(u"F_Integer").SetAsInteger(100 + row);
                    target->FieldByName(u"Gone").SetAsBoolean(true);
                    target->Post();
                }
            QByteArray expected;
            // The last argument closes the table once it is packed, which FocusedRowAndClosing
            // checks directly.
            MemoryDataToPacket(copy, &expected, nullptr, QString(), true);

            QByteArray streamed;
            TPacker packer(&streamed);
            // With automatic updating off, the byte array is filled by the UpdatePacket call after
            // all parameters have been added.
            packer.AutoUpdate = false;
            AppendedRowsToPacket(rows, own, constants, packer);
            packer.UpdatePacket();
            // The parts are compared before the whole, so that a mismatch shows whether the
            // focused row, the structure or the data differs. Hex keeps the binary data readable
            // in the failure message.
            TPacker wrote(&streamed), would(&expected);
            EXPECT_EQ(wrote.GetInteger("Table1.FocusedRow"), would.GetInteger("Table1.FocusedRow"));
            EXPECT_EQ(wrote.GetString("Table1.Struct"), would.GetString("Table1.Struct"));
            EXPECT_EQ(wrote.GetBlob("Table1.Data").toHex(), would.GetBlob("Table1.Data").toHex());
            EXPECT_EQ(streamed, expected);
            // The streaming call closes the table of added rows, as the long way closes its copy.
            EXPECT_FALSE(own.Active());
        }
}

// Covers writing a structure text, building fields from one and applying one to fields that
// already exist.
TEST(TablePacket, StructTexts)
{
    TdxMemData table;
    TField &name = table.CreateField("NAME", ftString, 20);
    name.SetDisplayLabel(QString::fromUtf8("Имя клиента"));
    // 200 exceeds the 128 that the written text allows, so the expected structure below has 128 in
    // this place.
    name.SetDisplayWidth(200);
    table.CreateField("SUM", ftFloat);
    table.CreateField("IS_VIP_BOOL", ftBoolean).SetVisible(false);
    // Each field takes seven items: name, label, type code, size, precision, display width and
    // visibility. A field without a label of its own repeats its name, and the hidden RecId comes
    // first.
    EXPECT_EQ(FieldsToStruct(table), QString::fromUtf8("RecId$RecId$3$0$0$10$0$"
                                                       "NAME$Имя клиента$1$20$0$128$1$"
                                                       "SUM$SUM$6$0$15$10$1$"
                                                       "IS_VIP_BOOL$IS_VIP_BOOL$5$0$0$5$0$"));

    // A "$" in a label would shift every item after it: such a text is
    // written in the "|" form, and the table comes back whole.
    table.FieldByName(u"SUM").SetDisplayLabel("Sum, $");
    EXPECT_EQ(FieldsToStruct(table), QString::fromUtf8("RecId|RecId|3|0|0|10|0|"
                                                       "NAME|Имя клиента|1|20|0|128|1|"
                                                       "SUM|Sum, $|6|0|15|10|1|"
                                                       "IS_VIP_BOOL|IS_VIP_BOOL|5|0|0|5|0|"));
    table.Open();
    QByteArray packet;
    MemoryDataToPacket(table, &packet, nullptr);
    TdxMemData back;
    PacketToTable(&packet, back);
    EXPECT_EQ(back.FieldByName(u"SUM").DisplayLabel(), "Sum, $");
    EXPECT_FALSE(back.FieldByName(u"IS_VIP_BOOL").Visible());

    // With "|" anywhere the text is split at "|" only.
    TdxMemData built;
    // The closing "tail" does not fill a group of seven items, and it must be dropped without an
    // error.
    StructToFields(QString::fromUtf8("RecId|RecId|3|0|0|10|0|ID|Номер|3|0|0|10|1|PRICE|Цена, $|6|0|2|12|1|"
                                     "IS_ACTIVE_BOOL|Активен|3|0|0|5|1|ACTIVE|Флаг|3|0|0|5|0|"
                                     "NOTE|Примечание|1|100|0|300|1|CREATED|Создан|9|0|0|18|1|tail"),
                   built);
    // Six new fields and RecId make seven: the RecId group in the text does not add a second such
    // column.
    ASSERT_EQ(built.FieldCount(), 7);
    EXPECT_EQ(built.FieldByName(u"PRICE").DisplayLabel(), QString::fromUtf8("Цена, $"));
    EXPECT_EQ(built.FieldByName(u"PRICE").Precision(), 2);
    EXPECT_EQ(built.FieldByName(u"PRICE").DisplayWidth(), 12);
    // This column and ACTIVE have the same type code 3 in the text. The name alone makes this one
    // boolean, while ACTIVE stays an integer.
    EXPECT_EQ(built.FieldByName(u"IS_ACTIVE_BOOL").DataType(), ftBoolean);
    EXPECT_EQ(built.FieldByName(u"ACTIVE").DataType(), ftInteger);
    EXPECT_FALSE(built.FieldByName(u"ACTIVE").Visible());
    EXPECT_EQ(built.FieldByName(u"NOTE").Size(), 100);
    // Building fields keeps a width of 300; the limit of 128 applies when a structure is written
    // or applied.
    EXPECT_EQ(built.FieldByName(u"NOTE").DisplayWidth(), 300);
    EXPECT_EQ(built.FieldByName(u"CREATED").DataType(), ftDateTime);
    EXPECT_EQ(built.FindField(u"tail"), nullptr);

    // A bad Struct raises and leaves the fields as they were.
    EXPECT_EQ(Message([&] { StructToFields("A$A$3$x$0$10$1$", built); }), "'x' — неверное целое число");
    EXPECT_EQ(Message([&] { StructToFields("B$B$12$0$0$10$1$", built); }),
              "Поле 'B': для типа данных 12 нет класса поля");
    // After both failures the count is still seven, so the old fields were not cleared and no part
    // of the bad text was added.
    EXPECT_EQ(built.FieldCount(), 7);

    // Applying a Struct renames, labels and caps widths, and hides RecId.
    TdxMemData applied;
    applied.CreateField("PRICE", ftFloat);
    // The applied text does not mention RecId, so it is shown first to prove that applying a
    // structure hides it anyway.
    applied.RecIdField()->SetVisible(true);
    // "Price" finds the column PRICE regardless of case and replaces its spelling. UNKNOWN matches
    // no column and is passed over, and the width of 500 is cut to 128.
    ApplyStructToFields("Price$Цена$6$0$4$500$0$UNKNOWN$U$1$10$0$10$1$", applied);
    const TField &price = applied.Fields(1);
    EXPECT_EQ(price.FieldName(), "Price");
    EXPECT_EQ(price.DisplayWidth(), 128);
    EXPECT_EQ(price.Precision(), 4);
    EXPECT_FALSE(price.Visible());
    EXPECT_FALSE(applied.RecIdField()->Visible());
}

// A table number whose data is empty or absent still has to yield an open table with the columns
// of its structure.
TEST(TablePacket, MissingDataGivesStructFieldsAndNoRows)
{
    // The empty array stands for a Data parameter that is present without content. The other value
    // is just a marker: with it the parameter is not added at all.
    for (const QByteArray &data : {QByteArray(), QByteArray("<absent>")}) {
        QByteArray packet;
        TPacker packer(&packet);
        packer.AddString("TableFormat", "");
        packer.AddString("Table3.Struct", "ID$ID$3$0$0$10$1$NAME$Имя$1$40$0$40$1$");
        if (data.isEmpty())
            packer.AddBlob("Table3.Data", data);
        // Row 5 cannot be reached in a table without rows, and reading must neither fail nor add
        // rows because of it.
        packer.AddInteger("Table3.FocusedRow", 5);
        TdxMemData table;
        PacketToMemoryData(packer, table, 3, true);
        EXPECT_TRUE(table.Active());
        // RecId counts here next to ID and NAME.
        EXPECT_EQ(table.FieldCount(), 3);
        EXPECT_EQ(table.FieldByName(u"NAME").Size(), 40);
        EXPECT_TRUE(table.IsEmpty());
    }
}

// Follows the focused row through a caller's packer, and shows how the table number keeps the
// parameters of several tables apart.
TEST(TablePacket, FocusedRowAndClosing)
{
    TdxMemData table;
    table.CreateField("ID", ftInteger);
    table.Open();
    for (int i = 1; i <= 3; ++i)
        table.AppendRecord({i});
    table.SetRecNo(2);

    QByteArray packet;
    TPacker packer(&packet);
    packer.AutoUpdate = false;
    // The number 7 becomes part of the parameter names, as in Table7.Data. The row has to be noted
    // before the table is closed, because a closed table has no current record.
    MemoryDataToPacket(table, nullptr, &packer, {}, true, 7);
    EXPECT_FALSE(table.Active());
    EXPECT_TRUE(packet.isEmpty()); // a caller's packer writes when the caller says
    // Written as Table7.FocusedRow and asked for in capitals: parameter names are found regardless
    // of case.
    EXPECT_EQ(packer.GetInteger("TABLE7.FOCUSEDROW"), 2);

    TdxMemData copy;
    PacketToMemoryData(packer, copy, 7);
    EXPECT_EQ(copy.FieldByName(u"ID").AsInteger(), 2);
    // Adding a parameter under an existing name replaces its value. A focused row of 0 puts the
    // reader on the first row.
    packer.AddInteger("Table7.FocusedRow", 0);
    PacketToMemoryData(packer, copy, 7);
    EXPECT_EQ(copy.FieldByName(u"ID").AsInteger(), 1);

    // Several tables share one packet under their numbers.
    QByteArray two;
    TPacker both(&two);
    copy.Last();
    // Here the table must stay open after packing, since it is packed a second time under another
    // number.
    MemoryDataToPacket(copy, nullptr, &both, {}, false, 1);
    MemoryDataToPacket(copy, nullptr, &both, {}, false, 2);
    EXPECT_TRUE(both.HasParameter("Table1.Data") && both.HasParameter("Table2.Data"));

    // Markup that breaks off in the middle has to raise an error and not pass for an empty table.
    QByteArray broken("<Parameters><Param");
    EXPECT_THROW(PacketToTable(&broken, copy), EPackerError);
}

// The JSON form quotes with apostrophes, so the column name, the label and the text of this table
// all contain one.
TEST(TablePacket, JsonForm)
{
    TdxMemData table;
    table.CreateField("ID", ftInteger);
    table.CreateField("NAME'S", ftString, 30).SetDisplayLabel("It's");
    table.CreateField("SUM", ftFloat);
    table.CreateField("DAY", ftDate);
    table.CreateField("OK", ftBoolean);
    table.Open();
    // The value holds what needs escaping: the apostrophe and the backslash get a backslash in
    // front, and the line break of two characters comes out as a single \n.
    table.AppendRecord({1, "O'Brien\r\nline \\ two", 1.5, QDate(2020, 1, 31), true});
    table.AppendRecord({2, QVariant(), QVariant(), QVariant(), false});

    // Splitting at ", {" and taking part 2 selects the third column, after RecId and ID. The
    // separator swallows the opening brace, which is why the expected text lacks it.
    EXPECT_EQ(FieldsToJsonStruct(table).section(", {", 2, 2),
              "'name': 'NAME\\'S', 'label': 'It\\'s', 'datatype': '1', 'datatypeid': '1', 'size': '30', "
              "'precision': '0', 'width': '30', 'visible': '1'}");
    // Nulls come out as '' whatever the column type, even for numbers, and a plain date carries a
    // zero time.
    EXPECT_EQ(TableDataToJson(table, "JSON"),
              "{'TableData': [{'RecId': 1, 'ID': 1, 'NAME\\'S': 'O\\'Brien\\nline \\\\ two', 'SUM': 1.5, "
              "'DAY': '31.01.2020 00:00:00', 'OK': true}, "
              "{'RecId': 2, 'ID': 2, 'NAME\\'S': '', 'SUM': '', 'DAY': '', 'OK': false}]}");
    // Writing the rows moves the table's own cursor to the end. The second call below starts there
    // and still gives both rows, so it rewinds by itself.
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(TableDataToJson(table, "JSON2"),
              "{'TableData': [[1, 1, 'O\\'Brien\\nline \\\\ two', 1.5, '31.01.2020 00:00:00', true], "
              "[2, 2, '', '', '', false]]}");

    // Without this the table would still stand at its end, and the focused row checked below would
    // not be the first.
    table.First();
    QByteArray packet;
    MemoryDataToPacket(table, &packet, nullptr, "json");
    TPacker reader(&packet);
    EXPECT_EQ(reader.GetString("TableFormat"), "json");
    EXPECT_EQ(reader.GetInteger("Table1.FocusedRow"), 1);
    // JSON travels as a text parameter, whereas the binary form is read with GetBlob.
    EXPECT_EQ(reader.GetParameterType("Table1.Data"), ptString);

    // Read back, the JSON form leaves fields and rows as they are.
    TdxMemData other;
    other.CreateField("X", ftInteger);
    other.Open();
    other.AppendRecord({5});
    PacketToTable(&packet, other);
    EXPECT_EQ(other.FieldCount(), 2);
    EXPECT_EQ(other.FieldByName(u"X").AsInteger(), 5);
}

// Packs one record with a parameter per field, first from a table without rows and then from a
// record under a prefix.
TEST(RecordPacket, FieldsBecomeParameters)
{
    TdxMemData table;
    table.CreateField("NAME", ftString, 20);
    table.CreateField("BIG", ftLargeint);
    table.CreateField("FLAG", ftBoolean);
    table.CreateField("SUM", ftFloat);
    table.CreateField("DAY", ftDateTime);
    table.CreateField("PIC", ftBlob);
    table.Open();

    QByteArray empty;
    // Without a current record every column, the blob included, is still named, as an empty string
    // parameter.
    RecordToPacket(table, &empty, nullptr);
    TPacker none(&empty);
    for (const char *name : {"RECID", "NAME", "BIG", "FLAG", "SUM", "DAY", "PIC"}) {
        EXPECT_EQ(none.GetParameterType(name), ptString) << name;
        EXPECT_TRUE(none.IsParameterEmpty(name)) << name;
    }

    table.AppendRecord({QVariant(), (qint64(1) << 40) + 3, false, 2.5,
                        QDateTime(QDate(2020, 1, 31), QTime(12, 0), Qt::UTC), QByteArray("x")});
    QByteArray packet;
    RecordToPacket(table, &packet, nullptr, "REC");
    TPacker p(&packet);
    EXPECT_EQ(p.GetParameterType("REC.NAME"), ptString);
    EXPECT_TRUE(p.IsParameterEmpty("REC.NAME"));
    EXPECT_EQ(p.GetParameterType("REC.BIG"), ptInteger);
    // 2^40 + 3 needs more than 32 bits. Comparing the stored text checks each digit and avoids any
    // narrowing in a getter.
    EXPECT_EQ(p.FindParameter("REC.BIG")->Value, "1099511627779");
    // A boolean is sent as an integer, 0 or 1, and so false differs from an empty value.
    EXPECT_EQ(p.GetParameterType("REC.FLAG"), ptInteger);
    EXPECT_EQ(p.GetInteger("REC.FLAG"), 0);
    EXPECT_EQ(p.GetDouble("REC.SUM"), 2.5);
    EXPECT_EQ(p.GetDateTime("REC.DAY"),
              QDateTimeToDateTime(QDateTime(QDate(2020, 1, 31), QTime(12, 0), Qt::UTC)));
    // A filled blob is left out of the packet, although the table without rows did name the
    // column.
    EXPECT_FALSE(p.HasParameter("REC.PIC"));
    EXPECT_EQ(p.GetInteger("REC.RECID"), 1);
}

// The key in the packet decides: a matching record is edited, and without a match a new one is
// appended.
TEST(RecordPacket, PacketToRecordEditsOrAppendsByKey)
{
    TdxMemData table;
    table.CreateField("ID", ftLargeint);
    table.CreateField("NAME", ftString, 20);
    table.CreateField("FLAG", ftBoolean);
    table.CreateField("SMALL", ftSmallint);
    table.CreateField("SYS_ROW_PACKET", ftBlob);
    table.Open();
    // The first two keys, 2^60 and 2^60 + 1, become equal when turned into doubles. A key compared
    // that way would edit "first" in place of "second".
    const qint64 big = (qint64(1) << 60) + 1;
    table.AppendRecord({big - 1, "first"});
    table.AppendRecord({big, "second"});
    table.AppendRecord({3, "third"});
    table.First();
    int scrolls = 0;
    // Finding the record moves the cursor. The counter shows that this stays hidden from the
    // handler, which must be in place again afterwards.
    table.AfterScroll = [&scrolls](TdxMemData &) { ++scrolls; };

    QByteArray packet;
    TPacker p(&packet);
    p.AutoUpdate = false;
    TPackerParameter id;
    id.Type = ptInteger;
    id.Name = "ID";
    id.Value = QString::number(big);
    p.AddParameter(std::move(id));
    p.AddString("NAME", "edited");
    p.AddInteger("FLAG", 2);
    // An empty parameter, whatever its declared type, is to leave the field null and not zero.
    p.AddEmpty("SMALL", ptInteger);
    p.AddString("SYS_ROW_PACKET", "");
    PacketToRecord(table, "ID", p);
    EXPECT_EQ(scrolls, 0);
    EXPECT_TRUE(table.AfterScroll);
    EXPECT_EQ(table.RecNo(), 1); // back where it was
    table.Locate("ID", big);
    EXPECT_EQ(table.FieldByName(u"NAME").AsString(), "edited");
    EXPECT_FALSE(table.FieldByName(u"FLAG").AsBoolean()); // only 1 is true
    EXPECT_TRUE(table.FieldByName(u"SMALL").IsNull());
    // This column is compared with the packet itself, not with the empty text that was added under
    // its name.
    EXPECT_EQ(table.FieldByName(u"SYS_ROW_PACKET").AsBytes(), packet);
    EXPECT_EQ(table.RecordCount(), 3);

    // Replaces the key in the same packet. No record has 9, so this call appends one, and the
    // count goes from three to four.
    p.AddInteger("ID", 9);
    p.AddInteger("FLAG", 1);
    PacketToRecord(table, "ID", p);
    EXPECT_EQ(table.RecordCount(), 4);
    table.Last();
    EXPECT_EQ(table.FieldByName(u"ID").AsInteger(), 9);
    EXPECT_TRUE(table.FieldByName(u"FLAG").AsBoolean());

    // A failure is raised; the record is left as it was and the handler back.
    table.First();
    p.AddInteger("ID", 3);
    // 70000 does not fit a 16-bit column, whose maximum is 32767, so the assignment fails while
    // the record with key 3 is being edited.
    p.AddInteger("SMALL", 70000);
    EXPECT_THROW(PacketToRecord(table, "ID", p), EDatabaseError);
    // The edit must have been cancelled. The packet still carries the name "edited", yet the
    // record has to keep "third".
    EXPECT_EQ(table.State(), dsBrowse);
    EXPECT_TRUE(table.Locate("ID", 3));
    EXPECT_EQ(table.FieldByName(u"NAME").AsString(), "third");
    EXPECT_TRUE(table.AfterScroll);

    // A prefix names the parameters as RecordToPacket does.
    QByteArray withPrefix;
    // The current record is the one with key 3, found just above, so R.ID already holds 3 before
    // the plain ID is added with the same value.
    RecordToPacket(table, &withPrefix, nullptr, "R");
    TPacker r(&withPrefix);
    r.AddString("R.NAME", "via prefix");
    r.AddInteger("ID", 3);
    PacketToRecord(table, "ID", r, "R");
    EXPECT_EQ(table.FieldByName(u"NAME").AsString(), "via prefix");
}
