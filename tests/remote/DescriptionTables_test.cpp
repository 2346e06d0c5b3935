// The description's own tables as the table designer searches and saves
// them on the test server: a saved definition shows in the next
// description, and DATA_TYPES comes as a reference book.
#include "ClientStoreDirectories.h"
#include "ClientStoreDynoforms.h"
#include "FixtureStoreTest.h"
#include "Packer.h"
#include "PacketUtils.h"

using namespace vorn;
using namespace vorn::test;

namespace {

// Searches and saves table definitions through one store and reads them back through another, so a
// change has to reach the test server to be seen. FRows sends the searches and the saves, FBooks
// loads the description, and Column turns rows into lists of texts to compare. Rows builds the
// sub-tables that go into a save packet. The constants are ids, held as doubles because the
// packets carry ids that way; Sample is the table the tests search and change.
constexpr double Tables = 1;
constexpr double TablesReferences = 84;
constexpr double TablesFields = 5110;
constexpr double RecordPreviewFields = 5111;
constexpr double Sample = 5100;

class DescriptionTablesTest : public TFixtureStoreTest {
protected:
    void SetUp() override
    {
        // The base goes up before the stores are made, and TearDown takes it down after they are
        // gone.
        TFixtureStoreTest::SetUp();
        FRows = MakeStore<TClientStoreDynoforms>();
        FBooks = MakeStore<TClientStoreDirectories>();
    }
    void TearDown() override
    {
        FRows.reset();
        FBooks.reset();
        // Dropping the fixture's pointers is not enough, since the class-wide instances could
        // still lead the next test to a store of this one.
        TClientStoreDynoforms::SetInstance(nullptr);
        TClientStoreDirectories::SetInstance(nullptr);
        TFixtureStoreTest::TearDown();
    }

    // The rows of a system table whose field `field` holds `value`.
    std::unique_ptr<TdxMemData> Search(double tableId, const QString &field, double value)
    {
        QByteArray packet;
        TPacker request(&packet);
        request.AddDouble("Search_In_Table_ID", tableId);
        // The keys are built from the field's name: "Table_ID" gives Table_ID_Search_Type,
        // Table_ID_Search_Data_Type and Table_ID_Search_Value.
        request.AddInteger(field + "_Search_Type", 0);
        request.AddInteger(field + "_Search_Data_Type", 6);
        request.AddDouble(field + "_Search_Value", value);
        auto rows = std::make_unique<TdxMemData>();
        // An ASSERT cannot stand in a function that returns a value, so a failed search is
        // recorded here and the rows are still handed back.
        EXPECT_TRUE(FRows->GetTableData(request, *rows));
        return rows;
    }

    // The description as a fresh start of the client loads it.
    TdxMemData &Description(const char *table)
    {
        // The new owner replaces the one from the last call, and the tables loaded under that one
        // go with it. Finish with a returned reference before calling again.
        FDescription = std::make_unique<TComponent>();
        EXPECT_TRUE(FBooks->GetDBDescription(*FDescription));
        return *FDescription->FindComponent<TdxMemData>(table);
    }

    static QStringList Column(const TdxMemData &rows, const char16_t *field, const char16_t *where = nullptr,
                              double value = 0)
    {
        // Without a filter field the rows are taken as they come; with one, those whose number
        // equals the value exactly, which suits whole-number ids. The row order is kept, so lists
        // made with the same filter can be compared place by place.
        QStringList texts;
        for (int row = 0; row < rows.RowCount(); ++row)
            if (!where || rows.RowFloat(row, rows.FieldByName(where)) == value)
                texts << rows.RowText(row, rows.FieldByName(field));
        return texts;
    }

    std::shared_ptr<TClientStoreDynoforms> FRows;
    std::shared_ptr<TClientStoreDirectories> FBooks;
    std::unique_ptr<TComponent> FDescription;
};

// A table of rows with these columns, all numbers but the named texts.
std::unique_ptr<TdxMemData> Rows(const QStringList &columns, const QList<QVariantList> &values)
{
    auto rows = std::make_unique<TdxMemData>();
    // The column's name decides its type: "Field_Caption" and "Prefix" become texts of up to 100
    // characters, "Data_Type_ID" a number. The match is case-sensitive, so "TABLE_NAME" would
    // become a number.
    for (const QString &column : columns)
        rows->CreateField(column, column.contains(u"Name") || column.contains(u"Caption") || column == u"Prefix"
                                      ? ftWideString
                                      : ftFloat,
                          column.contains(u"Name") || column.contains(u"Caption") || column == u"Prefix" ? 100 : 0);
    // Fields are created before the table is opened and records added after. The values of a
    // record must follow the order of the columns.
    rows->Open();
    for (const QVariantList &row : values)
        rows->AppendRecord(row);
    return rows;
}

TEST_F(DescriptionTablesTest, FieldsComeInTheirOrderWithTheirNumbers)
{
    const auto fields = Search(TablesFields, "Table_ID", Sample);
    // Stops the test on a wrong count, because first and last below need lists that are not empty.
    ASSERT_EQ(fields->RowCount(), 18);
    EXPECT_EQ(Column(*fields, u"Field_Name").first(), "DESIGN_SAMPLE_ID");
    EXPECT_EQ(Column(*fields, u"Field_Order_Number").mid(0, 3), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(Column(*fields, u"Field_Order_Number").last(), "18");
    // Between them, these twelve fields cover every type id from 0 to 9.
    EXPECT_EQ(Column(*fields, u"Data_Type_ID").mid(0, 12),
              (QStringList{"6", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "1"}));
}

TEST_F(DescriptionTablesTest, ReferencesNameTheirForeignTableAndPreviewRowsTheirField)
{
    const auto references = Search(TablesReferences, "Master_Table_ID", Sample);
    // The search takes one condition, so the reference type is filtered here. The three lists
    // share their row order: 519006 goes with the first table name, 519007 with the second.
    EXPECT_EQ(Column(*references, u"Table_Reference_ID", u"Reference_Type_ID", 1),
              (QStringList{"519006", "519007"}));
    EXPECT_EQ(Column(*references, u"Foreign_Table", u"Reference_Type_ID", 1),
              (QStringList{"Строки образца", "Заметки образца"}));
    EXPECT_EQ(Column(*references, u"Foreign_Field", u"Reference_Type_ID", 1),
              (QStringList{"DESIGN_SAMPLE_ID", "DESIGN_SAMPLE_ID"}));

    const auto previews = Search(RecordPreviewFields, "Table_ID", Sample);
    EXPECT_EQ(Column(*previews, u"Record_Preview_Field_ID"), QStringList{"510002"});
    EXPECT_EQ(Column(*previews, u"Table_Field"), QStringList{"Наименование"});
}

TEST_F(DescriptionTablesTest, ASavedDefinitionShowsInTheNextDescription)
{
    QByteArray packet;
    {
        TPacker save(&packet);
        // This names the system table the record goes to, and TABLE_ID below the row in it.
        // Sub-tables follow by number: the last argument of MemoryDataToPacket has to agree with
        // the number in the "TableN.TableID" key written after it.
        save.AddDouble("Set_In_Table_Id", Tables);
        save.AddDouble("TABLE_ID", Sample);
        save.AddString("TABLE_CAPTION", "Образцы");
        save.AddDouble("LINK_OBJECT_CLASS_ID", 1);
        // A new field, the sub-tables exchanged, a preview row replaced.
        auto fields = Rows({"Table_Field_ID", "Table_ID", "Field_Name", "Field_Caption", "Data_Type_ID"},
                           {{-1, Sample, "CODE", "Код", 1}});
        MemoryDataToPacket(*fields, nullptr, &save, {}, false, 0);
        save.AddDouble("Table0.TableID", TablesFields);
        // Exchanges the order of two existing rows: 519006 moves to place 2 and 519007 to place 1.
        // The rows carry just their key and the new number.
        auto references = Rows({"Table_Reference_ID", "Reference_Order_Number"}, {{519006, 2}, {519007, 1}});
        MemoryDataToPacket(*references, nullptr, &save, {}, false, 1);
        save.AddDouble("Table1.TableID", TablesReferences);
        // The first row is marked deleted by its last column. The second has a negative key, which
        // stands for a row not yet stored, so the server must add it.
        auto previews = Rows({"Record_Preview_Field_ID", "Table_ID", "Table_Field_ID", "Prefix",
                              "See_By_Order_Number", "Sys_Is_Deleted_Row"},
                             {{510002, Sample, 510002, "", 1, 1}, {-3, Sample, 510007, "на ", 1, 0}});
        MemoryDataToPacket(*previews, nullptr, &save, {}, false, 2);
        save.AddDouble("Table2.TableID", RecordPreviewFields);
    }
    // The packer's block has ended by now, so nothing more is written to the packet while it is
    // sent.
    ASSERT_TRUE(FRows->SetTableRecords(packet, false));

    TdxMemData &tables = Description("mddirTABLES");
    ASSERT_TRUE(tables.Locate("Table_ID", Sample));
    EXPECT_EQ(tables.FieldByName(u"Table_Caption").AsString(), "Образцы");
    EXPECT_EQ(tables.FieldByName(u"Link_Object_Class_ID").AsFloat(), 1);
    TdxMemData &fields = Description("mddirTABLES_FIELDS");
    EXPECT_EQ(Column(fields, u"Field_Name", u"Table_ID", Sample).last(), "CODE");
    // The row was sent with the key -1, and the server must have given it a positive one.
    EXPECT_GT(Column(fields, u"Table_Field_ID", u"Table_ID", Sample).last().toDouble(), 0) << "a key of its own";
    TdxMemData &references = Description("mddirTABLES_REFERENCES");
    EXPECT_EQ(references.Lookup("Table_Reference_ID", 519006, "Reference_Order_Number").toDouble(), 2);
    EXPECT_EQ(references.Lookup("Table_Reference_ID", 519007, "Reference_Order_Number").toDouble(), 1);
    TdxMemData &previewRows = Description("mdRECORD_PREVIEW_FIELDS");
    // One row is left: 510002 is gone, and the new row points to field 510007.
    EXPECT_EQ(Column(previewRows, u"Table_Field_ID", u"Table_ID", Sample), QStringList{"510007"});
    EXPECT_EQ(Column(previewRows, u"Prefix", u"Table_ID", Sample), QStringList{"на "});
}

TEST_F(DescriptionTablesTest, ANewTablesFieldsTakeItsNewKey)
{
    QByteArray packet;
    {
        TPacker save(&packet);
        save.AddDouble("Set_In_Table_Id", Tables);
        // Zero asks for a new table. The field row below has the same zero as its Table_ID, since
        // the real key is not known until the save.
        save.AddDouble("TABLE_ID", 0);
        save.AddString("TABLE_NAME", "POLICY_NOTES");
        save.AddString("PRIMARY_KEY_FIELD", "POLICY_NOTES_ID");
        auto fields = Rows({"Table_Field_ID", "Table_ID", "Field_Name", "Data_Type_ID"},
                           {{-1, 0, "POLICY_NOTES_ID", 6}});
        MemoryDataToPacket(*fields, nullptr, &save, {}, false, 0);
        save.AddDouble("Table0.TableID", TablesFields);
    }
    ASSERT_TRUE(FRows->SetTableRecords(packet, false));
    // The save uses the packet both ways: the request went in, and the reply with the new key is
    // read from the same array.
    const double key = TPacker(&packet).GetDouble("ID");
    ASSERT_GT(key, 0);

    EXPECT_EQ(Description("mddirTABLES").Lookup("Table_ID", key, "Table_Name").toString(), "POLICY_NOTES");
    // Found under the new key, so the server has put it in place of the zero the field row was
    // sent with.
    EXPECT_EQ(Column(Description("mddirTABLES_FIELDS"), u"Field_Name", u"Table_ID", key),
              QStringList{"POLICY_NOTES_ID"});
}

TEST_F(DescriptionTablesTest, DataTypesIsAReferenceBook)
{
    TComponent owner;
    // The description goes first, into the same owner that the reference books are then loaded
    // into.
    ASSERT_TRUE(FBooks->GetDBDescription(owner));
    ASSERT_TRUE(FBooks->GetDirectories(owner, 0));
    const TdxMemData *types = owner.FindComponent<TdxMemData>("mddirDATA_TYPES");
    ASSERT_TRUE(types);
    EXPECT_EQ(types->Lookup("Data_Type_ID", 7, "Data_Type").toString(), "Да/Нет");
}

} // namespace
