/*
 * Checks the loader that turns tab-separated text with a name:type header into an in-memory table:
 * typed cells, nulls and escapes, then error messages that name the source and line. The last test
 * loads the fixture files of the description directory, sends each table through the table stream
 * and compares the copy with it as text.
 */
#include "FixtureTable.h"
#include "MemData.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>

namespace vorn::test {
namespace {

TEST(FixtureTableTest, ReadsTypedColumnsNullsAndEscapes)
{
    TdxMemData table;
    // The comment and the blank line before the header yield no record, and the header's \r\n
    // ending does not spoil the type of AT. The two data lines give two records.
    LoadFixtureTable(table,
                     "# a comment\n"
                     "\n"
                     "ID:float\tNAME:string(5):Имя: полное\tNOTE:widememo\tFLAG:boolean\tAT:datetime\r\n"
                     "1.5\tАбвгдеж\ta\\tb\\nc\\\\\t1\t02.01.2024 10:30:00\n"
                     "\t\t\t\t\n");
    ASSERT_EQ(table.RecordCount(), 2);
    table.First();
    EXPECT_EQ(table.FieldByName(u"ID").AsFloat(), 1.5);
    // The limit of 5 counts characters and not UTF-8 bytes: seven Cyrillic letters, two bytes
    // each, are cut to five letters.
    EXPECT_EQ(table.FieldByName(u"NAME").AsString(), "Абвгд");
    EXPECT_EQ(table.FieldByName(u"NOTE").AsString(), "a\tb\nc\\");
    EXPECT_TRUE(table.FieldByName(u"FLAG").AsBoolean());
    EXPECT_EQ(table.FieldByName(u"AT").AsString(), "02.01.2024 10:30:00");
    // A caption after the type is the field's display label.
    EXPECT_EQ(table.FieldByName(u"NAME").DisplayLabel(), QString::fromUtf8("Имя: полное"));
    EXPECT_EQ(table.FieldByName(u"ID").DisplayLabel(), "ID");
    table.Next();
    for (const char *name : {"ID", "NAME", "NOTE", "FLAG", "AT"})
        EXPECT_TRUE(table.FieldByName(QString::fromLatin1(name)).IsNull()) << name;
}

TEST(FixtureTableTest, NamesTheLineOfMalformedText)
{
    const struct {
        const char *Text;
        const char *Error;
    } cases[] = {
        {"ID:float\n1\t2\n", "t:2: 2 cells for 1 columns"},
        {"ID\n", "t:1: column \"ID\" is not name:type"},
        {"ID:number\n", "t:1: unknown type \"number\""},
        {"NAME:string\nab\\x\n", "t:2: unknown escape \\x"},
        {"ID:float\n1\nx\n", "t:3: "},
        {"# only a comment\n", "t:0: no column line"},
    };
    for (const auto &c : cases) {
        TdxMemData table;
        try {
            LoadFixtureTable(table, QString::fromUtf8(c.Text), "t");
            ADD_FAILURE() << c.Text;
        } catch (const std::runtime_error &error) {
            // Only the start is compared, so the bad float's case fixes the source and line, "t:3:
            // ", and leaves the rest open.
            EXPECT_TRUE(std::string(error.what()).starts_with(c.Error)) << error.what();
        }
    }
}

// The test application server sends these tables as they are, so each must
// travel through the table stream unchanged.
TEST(FixtureTableTest, EveryFixtureTableLoadsAndTravelsInTheTableStream)
{
    const QDir dir(FixturesDir() + "/description");
    const QStringList files = dir.entryList({"*.tsv"}, QDir::Files);
    // Fatal, since with no files the loop would pass without checking anything.
    ASSERT_FALSE(files.isEmpty());
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        const auto table = ReadFixtureTable(dir.filePath(file));
        ASSERT_GT(table->RecordCount(), 0);
        TdxMemData copy;
        const QByteArray stream = table->SaveToBytes();
        // The stream carries the column definitions as well as the rows; the copy takes its fields
        // from it before being opened and filled.
        copy.CreateFieldsFromStream(stream);
        copy.Open();
        copy.LoadFromStream(stream);
        ASSERT_EQ(copy.RecordCount(), table->RecordCount());
        ASSERT_EQ(copy.FieldCount(), table->FieldCount());
        for (int row = 0; row < table->RecordCount(); ++row)
            for (int i = 1; i < table->FieldCount(); ++i)
                EXPECT_EQ(copy.RowText(row, copy.Fields(i)), table->RowText(row, table->Fields(i)));
    }
}

} // namespace
} // namespace vorn::test
