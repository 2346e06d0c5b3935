// The template model's data sets, handlers and default layouts.
#include "TemplateTest.h"

#include "DataSource.h"
#include "dmMain.h"

#include <QDir>

namespace vorn::test {
namespace {

class TemplateModelTest : public TTemplateTest {
protected:
    // Opens the data sets as a load leaves them.
    TdmQB &Opened()
    {
        TdmQB &model = Model();
        model.TemplateSQLs()->Open();
        model.TemplateParameters()->Open();
        return model;
    }
    static QString Text(TdxMemData &dataSet, const char16_t *field)
    {
        return dataSet.FieldByName(field).AsString();
    }
    // A lookup text of the row whose id field holds id.
    static QString Looked(TdmQB &model, TdxMemData &dataSet, const char *idField, double id,
                          const char *lookup)
    {
        // Locate moves the current row. The keeper puts it back on return, and the RecNo check in
        // the rename test relies on that.
        TKeptPlace place(dataSet);
        // LookupValue reads the current row, so the row must be found first. An unknown id gives
        // "(no row)", which cannot be mistaken for an empty lookup.
        return dataSet.Locate(idField, id) ? model.LookupValue(dataSet, lookup) : "(no row)";
    }
};

TEST_F(TemplateModelTest, NewRowsTakeTheirIdsNamesAndTypesFromTheCounters)
{
    TdmQB &model = Opened();
    // The counter holds the last id given, so 2 makes the next row number 3, named SQL3, and
    // leaves the counter at 3.
    model.SQLLastID = 2;
    model.TemplateSQLs()->Append();
    model.TemplateSQLs()->Post();
    EXPECT_EQ(model.SQLLastID, 3);
    EXPECT_EQ(model.TemplateSQLs()->FieldByName(u"SQL_ID").AsFloat(), 3);
    EXPECT_EQ(Text(*model.TemplateSQLs(), u"SQL_Name"), "SQL3");
    EXPECT_EQ(Text(*model.TemplateSQLs(), u"SQL_Type"), "0");
    // A new row is in the name list as soon as it is posted, unlike a rename, which waits for the
    // next edit.
    EXPECT_EQ(model.SQLNames()->Lookup("SQL_ID", 3, "SQL_Name").toString(), "SQL3");

    // Parameters count on their own: 4 leads to id 5, whatever the SQL counter says. The caption
    // and the name are both built from that id.
    model.ParameterLastID = 4;
    model.TemplateParameters()->Append();
    model.TemplateParameters()->Post();
    EXPECT_EQ(model.TemplateParameters()->FieldByName(u"Parameter_ID").AsFloat(), 5);
    EXPECT_EQ(Text(*model.TemplateParameters(), u"Parameter_Caption"), "Параметр5");
    EXPECT_EQ(Text(*model.TemplateParameters(), u"Parameter_Name"), "Parameter5");
    EXPECT_EQ(model.TemplateParameters()->FieldByName(u"Parameter_Type").AsInteger(), 1);
}

TEST_F(TemplateModelTest, RenamesReachTheLookupsThroughTheHandlers)
{
    TdmQB &model = Opened();
    TdxMemData &sqls = *model.TemplateSQLs();
    sqls.Append();
    sqls.Post(); // SQL1
    sqls.Append();
    sqls.FieldByName(u"Master_ID").SetAsFloat(1);
    sqls.Post(); // SQL2, a detail of SQL1
    model.TemplateParameters()->Append();
    model.TemplateParameters()->FieldByName(u"SQL_ID").SetAsFloat(1);
    model.TemplateParameters()->Post();

    // A post renames the details' masters at once; the name list and the
    // parameters follow when the row next enters editing.
    const QString longName = QString::fromUtf8("Договоры по всем филиалам ТОО"); // 29
    // After the appends SQL2 is current, so the rename of SQL1 has to move back first.
    sqls.First();
    sqls.Edit();
    // The name becomes 30 characters long. The field holds it whole, while the lookup texts keep
    // the first 20, "Договоры по всем фил".
    sqls.FieldByName(u"SQL_Name").SetAsString(longName + "Х");
    sqls.Post();
    EXPECT_EQ(Looked(model, sqls, "SQL_ID", 2, "Master_Lookup"), longName.left(20));
    EXPECT_EQ(model.SQLNames()->Lookup("SQL_ID", 1, "SQL_Name").toString(), "SQL1");
    EXPECT_EQ(model.LookupValue(*model.TemplateParameters(), "SQL_Lookup"), "SQL1"); // from entering the edit
    // Neither the handler's work on the detail rows nor the lookup above may leave another row
    // current.
    EXPECT_EQ(sqls.RecNo(), 1);

    // Entering the edit is what carries the posted name over. Cancelling it shows that no second
    // post is needed.
    sqls.Edit();
    sqls.Cancel();
    EXPECT_EQ(Text(sqls, u"SQL_Name").size(), 30);
    EXPECT_EQ(model.SQLNames()->Lookup("SQL_ID", 1, "SQL_Name").toString(), longName.left(20));
    EXPECT_EQ(model.LookupValue(*model.TemplateParameters(), "SQL_Lookup"), longName.left(20));

    // Tag 333 marks a bulk change: neither handler runs.
    sqls.SetTag(TdmQB::BulkChangeTag);
    sqls.Edit();
    sqls.FieldByName(u"SQL_Name").SetAsString("Bulk");
    sqls.Post();
    sqls.SetTag(0);
    // The row itself now says "Bulk", but the detail's master text and the name list still hold
    // the earlier name.
    EXPECT_EQ(Looked(model, sqls, "SQL_ID", 2, "Master_Lookup"), longName.left(20));
    EXPECT_EQ(model.SQLNames()->Lookup("SQL_ID", 1, "SQL_Name").toString(), longName.left(20));

    // Rows of a data set opened again are numbered anew and hold no text.
    sqls.Close();
    sqls.Open();
    sqls.AppendRecord({});
    sqls.AppendRecord({});
    EXPECT_EQ(model.LookupValue(sqls, "Master_Lookup"), "");
    // SQL_Name is a stored field and not a lookup, so setting it as one throws.
    EXPECT_THROW(model.SetLookupValue(sqls, "SQL_Name", "x"), std::runtime_error);
}

TEST_F(TemplateModelTest, DeletionsAreRecordedForTheNextSave)
{
    TdmQB &model = Opened();
    for (int i = 0; i < 3; ++i) {
        model.TemplateSQLs()->Append();
        model.TemplateSQLs()->Post();
        model.TemplateParameters()->Append();
        model.TemplateParameters()->Post();
    }
    model.TemplateSQLs()->Delete(); // the last, SQL3
    // Deleting a row makes the next one current, so two deletions from the top remove parameters 1
    // and 2 with no move between them.
    model.TemplateParameters()->First();
    model.TemplateParameters()->Delete();
    model.TemplateParameters()->Delete();
    EXPECT_EQ(model.DeletedSQLIDs(), QStringList{"3"});
    EXPECT_EQ(model.DeletedParameterIDs(), (QStringList{"1", "2"}));
}

TEST_F(TemplateModelTest, StreamsKeepTheFieldOrderTypesAndSizesWithoutTheLookups)
{
    TdmQB &model = Opened();
    // Rebuilds the fields from the saved bytes in an empty table, so the text describes what the
    // stream carries and not the live data set.
    const auto described = [](TdxMemData &dataSet) {
        TdxMemData copy;
        copy.CreateFieldsFromStream(dataSet.SaveToBytes());
        QStringList fields;
        // Field 0 is the memory table's own record id, which is no part of the template.
        for (int i = 1; i < copy.FieldCount(); ++i)
            fields << QStringLiteral("%1:%2:%3")
                          .arg(copy.Fields(i).FieldName(), FieldTypeName(copy.Fields(i).DataType()))
                          .arg(copy.Fields(i).Size());
        return fields.join(u' ');
    };
    // Each entry reads name:type:size, with size 0 for types that have no length. Master_Lookup is
    // missing from the list because lookups are not streamed.
    EXPECT_EQ(described(*model.TemplateSQLs()),
              "SQL_ID:Float:0 SQL_Name:String:255 SQL_Type:String:20 SQL:Memo:0 Master_ID:Float:0 "
              "Link_Field_Name:String:40 Master_Link_Field_Name:String:40");
    EXPECT_EQ(described(*model.TemplateParameters()),
              "Parameter_ID:Float:0 Parameter_Caption:String:255 Parameter_Name:String:20 "
              "Parameter_Type:Integer:0 Directory_List_Fields:String:1000 Directory:String:35 SQL_ID:Float:0 "
              "SQL_Key_Field:String:50 SQL_Display_Fields:String:255 Default_Value:String:500 "
              "Field_Format:String:15 Dont_Ask_From_Browser_Bool:Integer:0");
    // Opened() leaves the header table closed, so it is opened here.
    model.TemplateRow()->Open();
    EXPECT_EQ(described(*model.TemplateRow()),
              "TemplateID:Float:0 TemplateName:String:255 LiveTime:Integer:0 Portrait:Boolean:0 "
              "TemplateElements:Blob:0 TemplateRows:Blob:0 TemplateColumns:Blob:0 TemplateSQLs:Blob:0 "
              "TemplateParameters:Blob:0 SQLLastID:Float:0 ParameterLastID:Float:0 ElementLastID:Float:0 "
              "XLSTemplate:Blob:0 TemplateRoles:Blob:0 FRTemplate:Blob:0 ExportFormat:Integer:0 "
              "PlaintextTemplate:Blob:0 RunOnceForGroup:Integer:0");
}

TEST_F(TemplateModelTest, TheFixedListsAndTheRolesSource)
{
    // The roles table must exist under this name before the model is built, since the model looks
    // it up. Declared first, the owner is also destroyed after the model that points at its table.
    TdmMain central;
    auto *roles = new TdxMemData(&central);
    roles->SetName("mddirROLES");
    TdmQB model;
    EXPECT_EQ(model.RolesSource()->DataSet(), roles);
    EXPECT_EQ(model.TemplateSQLsSource()->DataSet(), model.TemplateSQLs());
    EXPECT_EQ(model.ParametersTypes()->RecordCount(), 11);
    // Type ids have gaps: 12 is valid although there are 11 rows, so types must be found by id and
    // not by position.
    EXPECT_EQ(model.ParametersTypes()->Lookup("Parameter_Type", 12, "Parameter_Type_Txt").toString(),
              "SQL запрос");
    EXPECT_EQ(model.SQLTypes()->Lookup("SQL_Type", 1, "SQL_Type_Txt").toString(), "скрипт");
    EXPECT_EQ(model.TemplateParameters()->FieldByName(u"Field_Format").DisplayLabel(), "Формат");
}

TEST_F(TemplateModelTest, DefaultLayoutsStandInForMissingOnes)
{
    TdmQB &model = Model();
    model.TemplateFileName = CreateTempFileName(".adtg");
    // Leftover layout files of an earlier template; loading the defaults has to remove them, as
    // checked below.
    for (const char *suffix : {".xls", ".fr3", ".jrxml"})
        WriteFile(model.TemplateFileName + suffix, "old");
    model.LoadDefaultLayouts();

    // An Excel 97-2003 workbook: a compound file with the three sheets and
    // its title in the document properties.
    const QByteArray &book = model.XLSTemplateStream();
    EXPECT_TRUE(book.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")));
    for (const char *sheet : {"Лист1", "Лист2", "Лист3"}) {
        const QString name = QString::fromUtf8(sheet);
        // The workbook keeps sheet names as UTF-16, so the search compares raw two-byte units:
        // "Лист1" is 5 characters and 10 bytes.
        EXPECT_TRUE(book.contains(QByteArray(reinterpret_cast<const char *>(name.utf16()), name.size() * 2)))
            << sheet;
    }
    EXPECT_TRUE(book.contains("ReportTemplate"));
    EXPECT_TRUE(model.FRTemplateStream().contains("Version=\"3.20\""));
    EXPECT_TRUE(model.FRTemplateStream().contains("Name=\"Page1\""));
    EXPECT_TRUE(model.FRTemplateStream().contains("PaperSize=\"9\""));
    EXPECT_TRUE(model.PlaintextTemplateStream().contains("name=\"report_default_A4\""));
    EXPECT_TRUE(model.PlaintextTemplateStream().contains("pdfEncoding=\"Cp1251\""));
    for (const char *suffix : {".xls", ".fr3", ".jrxml"})
        EXPECT_FALSE(QFile::exists(model.TemplateFileName + suffix)) << suffix;

    // A layout the template holds wins; the others stay defaults.
    model.TemplateRow()->Open();
    model.TemplateRow()->Append();
    // Just one of the three layouts is filled, so the same call has to keep this one and fall back
    // for the others.
    model.TemplateRow()->FieldByName(u"FRTemplate").SetAsBytes("<TfrxReport/>");
    model.TemplateRow()->Post();
    // A copy taken before LoadDefaults, so the last check compares with the earlier bytes and not
    // with the stream itself.
    const QByteArray workbook = model.XLSTemplateStream();
    model.LoadDefaults();
    EXPECT_EQ(model.FRTemplateStream(), "<TfrxReport/>");
    EXPECT_EQ(model.XLSTemplateStream(), workbook);
}

} // namespace
} // namespace vorn::test
