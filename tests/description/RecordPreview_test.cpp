#include "DescriptionFixture.h"
#include "RecordPreview.h"

namespace vorn::test {
namespace {

// Contracts preview as their client (CLIENT_ID, shown through the column
// CLIENT) and ", " number; clients by name (fixture mdRECORD_PREVIEW_FIELDS).
class TRecordPreviewTest : public TDescriptionTest {
protected:
    TdxMemData &Preview() { return Table("mdRECORD_PREVIEW_FIELDS"); }

    // A one-row record data set in the fixture text form.
    TdxMemData &Record(const QString &text)
    {
        FRecord = std::make_unique<TdxMemData>();
        LoadFixtureTable(*FRecord, text, "record");
        return *FRecord;
    }

private:
    std::unique_ptr<TdxMemData> FRecord;
};

TEST_F(TRecordPreviewTest, ShowsTheLinkByItsDisplayColumnAndThePrefixes)
{
    TdxMemData &record = Record("CONTRACT_ID:float\tCLIENT_ID:float\tCLIENT:string\tNUMBER:float\n"
                                "7\t11\tИванов Иван\t15\n");
    EXPECT_EQ(GetRecordPreviewText(record, Preview(), 30), "Иванов Иван, 15");
    EXPECT_EQ(GetPreviewFieldNames(Preview(), 30), "CLIENT;NUMBER");
}

TEST_F(TRecordPreviewTest, LeavesOutFieldsTheRecordLacks)
{
    // CLIENT_ID is there, its display column CLIENT is not.
    TdxMemData &record = Record("CLIENT_ID:float\tNUMBER:float\n11\t15\n");
    EXPECT_EQ(GetRecordPreviewText(record, Preview(), 30), ", 15");
}

TEST_F(TRecordPreviewTest, TrimsTheDefaultSeparatorAndNullValues)
{
    TdxMemData &record = Record("NAME:string\tCLIENT:string\n  Петров \t\n");
    EXPECT_EQ(GetRecordPreviewText(record, Preview(), 10), "Петров");
    EXPECT_EQ(GetRecordPreviewText(record, Preview(), 50), "");
}

TEST_F(TRecordPreviewTest, SkipsPreviewFieldsThatAreNotDescribed)
{
    TdxMemData &preview = Preview();
    preview.Locate("Table_Field_ID", 302);
    preview.Edit();
    preview.FieldByName(u"Table_Field_ID").SetAsFloat(777);
    preview.Post();
    TdxMemData &record = Record("CLIENT:string\tNUMBER:float\nИванов\t15\n");
    EXPECT_EQ(GetRecordPreviewText(record, preview, 30), "Иванов");
    EXPECT_EQ(GetPreviewFieldNames(preview, 30), "CLIENT");
}

TEST_F(TRecordPreviewTest, FormatOfTheFirstPreviewField)
{
    // NUMBER (format "0") first for contracts: swap the order numbers.
    TdxMemData &preview = Preview();
    for (preview.First(); !preview.Eof(); preview.Next())
        if (preview.FieldByName(u"Table_ID").AsFloat() == 30) {
            preview.Edit();
            preview.FieldByName(u"SEE_BY_ORDER_NUMBER")
                .SetAsFloat(3 - preview.FieldByName(u"SEE_BY_ORDER_NUMBER").AsFloat());
            preview.Post();
        }
    EXPECT_EQ(GetPreviewFieldFormat(preview, 30), "0");
    EXPECT_EQ(GetPreviewFieldFormat(preview, 10), "");
    // No preview field at all: a format without letters.
    EXPECT_EQ(GetPreviewFieldFormat(preview, 50), "0");
}

TEST_F(TRecordPreviewTest, KeepsThePreviewDataSetsRowAlsoAfterAnError)
{
    TdxMemData &preview = Preview();
    preview.Last();
    const int row = preview.RecNo();
    TdxMemData &record = Record("CLIENT:string\tNUMBER:float\nИванов\t15\n");
    GetRecordPreviewText(record, preview, 30);
    GetPreviewFieldNames(preview, 30);
    GetPreviewFieldFormat(preview, 30);
    EXPECT_EQ(preview.RecNo(), row);

    Replace("mdRECORD_PREVIEW_FIELDS", "Table_ID:float\tTable_Field_ID:float\n30\t303\n10\t102\n");
    preview.Last();
    EXPECT_THROW(GetRecordPreviewText(record, preview, 30), std::exception);
    EXPECT_EQ(preview.RecNo(), 2);
    EXPECT_FALSE(preview.ControlsDisabled());
}

TEST_F(TRecordPreviewTest, ReferenceIdByMasterAndForeignTable)
{
    TdxMemData &references = Table("mddirTABLES_REFERENCES");
    references.Last();
    const int row = references.RecNo();
    EXPECT_EQ(GetTableReferenceID(30, 40, references), 1002);
    EXPECT_EQ(GetTableReferenceID(30, 999, references), 0);
    // CONTRACTS reaches AGENTS by the link 1005 (listed first) and the bundle
    // 1004: the lower id is the first reference.
    EXPECT_EQ(GetTableReferenceID(30, 50, references), 1004);
    EXPECT_EQ(references.RecNo(), row);
}

} // namespace
} // namespace vorn::test
