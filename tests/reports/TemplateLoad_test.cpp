// Loading a template from the server in the row format and the blob format.
#include "TemplateTest.h"

#include "UiPort.h"

namespace vorn::test {
namespace {

// Loads templates from the fixture server and checks the datasets, counters and layout streams of
// the model. A load has two steps: LoadTemplate fetches the header and, for the blob format, the
// blob, which it writes to the given path; LoadTemplateSQLsAndParameters then fills the SQL and
// parameter datasets. Template 3 is stored as rows and template 4 as a blob, so the two show where
// the formats differ. The last test makes single requests fail and checks that such a model
// refuses to save.
class TemplateLoadTest : public TTemplateTest {
protected:
    // Joins one field of all rows with spaces, in the order of the dataset. An empty value still
    // takes its place: " REGIONS" means that the first of two rows has none.
    static QString Column(TdxMemData &dataSet, const char16_t *field)
    {
        QStringList values;
        TKeptPlace place(dataSet);
        for (dataSet.First(); !dataSet.Eof(); dataSet.Next())
            values << dataSet.FieldByName(field).AsString();
        return values.join(u' ');
    }
    // Like Column(), but for a value the model looks up for the row instead of a field stored in
    // it.
    static QString Lookups(TdmQB &model, TdxMemData &dataSet, const char *lookup)
    {
        QStringList values;
        TKeptPlace place(dataSet);
        for (dataSet.First(); !dataSet.Eof(); dataSet.Next())
            values << model.LookupValue(dataSet, lookup);
        return values.join(u' ');
    }
    // Puts a file where a load will write the blob, as an earlier load would
    // have left it.
    QString PathWithOldFile()
    {
        const QString path = CreateTempFileName(".adtg");
        TdmQB other;
        other.TemplateRow()->Open();
        // The id 99 and this name belong to none of the templates loaded here, so a load that took
        // the old file would show it.
        other.TemplateRow()->AppendRecord({99.0, QString::fromUtf8("Старый шаблон")});
        other.TemplateRow()->SaveToBinaryFile(path);
        return path;
    }
};

// Template 3 is put together from separate tables, and its SQL texts and layout are fetched one by
// one.
TEST_F(TemplateLoadTest, RowFormatTakesTheRowsInSqlOrderWithTheirTextsAndLayout)
{
    TdmQB &model = Model();
    const QString base = CreateTempFileName(".adtg");
    ASSERT_TRUE(model.LoadTemplate(base, 3));
    EXPECT_EQ(model.TemplateVersion, "2");
    EXPECT_EQ(model.LoadedTemplateVersion(), "2");
    EXPECT_EQ(model.TemplateDescription, "Договоры и риски по филиалам");
    EXPECT_EQ(model.TemplateRevision(), 1.0); // the row has none
    EXPECT_EQ(model.TemplateRoles()->RecordCount(), 2);
    EXPECT_TRUE(Requests("GetTemplateBody").isEmpty());
    ASSERT_TRUE(model.LoadTemplateSQLsAndParameters());

    TdxMemData &sqls = *model.TemplateSQLs();
    // The rows follow their SQL order, not their ids.
    EXPECT_EQ(Column(sqls, u"SQL_ID"), "5 2 7");
    EXPECT_EQ(model.SQLLastID, 7);
    EXPECT_EQ(Column(sqls, u"SQL_Type"), "0 1 0");
    EXPECT_EQ(Lookups(model, sqls, "SQL_Type_txt"), "запрос скрипт запрос");
    // The first query has no master, which gives the leading space; the other two both point to
    // the first.
    EXPECT_EQ(Lookups(model, sqls, "Master_Lookup"), QString::fromUtf8(" Договоры Договоры"));
    const QString name30 = QString::fromUtf8("Риски договоров по филиалам ТО");
    EXPECT_EQ(sqls.Lookup("SQL_ID", 7, "SQL_Name").toString(), name30);
    // The lookup list keeps only 20 characters of a name. The 30 of this one are cut to "Риски
    // договоров по ф", while the SQL row keeps them all.
    EXPECT_EQ(model.SQLNames()->Lookup("SQL_ID", 7, "SQL_Name").toString(), name30.left(20));
    EXPECT_EQ(model.SQLNames()->RecordCount(), 3);
    // The text in its UTF-8 form: two characters for each Cyrillic letter,
    // the ASCII ones as they are.
    ASSERT_TRUE(sqls.Locate("SQL_ID", 2));
    const QString cyrillic = QString::fromUtf8("select 'Филиал' name from branches");
    EXPECT_EQ(sqls.FieldByName(u"SQL").AsBytes(), cyrillic.toUtf8());
    // AsString() gives one character per byte here, and the six letters of Филиал take two bytes
    // each, hence 6 more.
    EXPECT_EQ(sqls.FieldByName(u"SQL").AsString().size(), cyrillic.size() + 6);
    ASSERT_TRUE(sqls.Locate("SQL_ID", 5));
    EXPECT_EQ(sqls.FieldByName(u"SQL").AsString(), "select * from contracts where branch_id = :BRANCH");

    TdxMemData &parameters = *model.TemplateParameters();
    EXPECT_EQ(Column(parameters, u"Parameter_ID"), "1 3");
    EXPECT_EQ(model.ParameterLastID, 3);
    EXPECT_EQ(Column(parameters, u"Parameter_Type"), "12 8");
    // Two values, not three: type 12 reads "SQL запрос" and type 8 "справочник".
    EXPECT_EQ(Lookups(model, parameters, "Parameter_Type_Txt"), "SQL запрос справочник");
    EXPECT_EQ(Column(parameters, u"Directory"), " REGIONS");
    EXPECT_EQ(Lookups(model, parameters, "Directory_Lookup"), " REGIONS");
    // The trailing space is the second parameter, which has no SQL.
    EXPECT_EQ(Lookups(model, parameters, "SQL_Lookup"), QString::fromUtf8("Филиалы "));
    EXPECT_EQ(Column(parameters, u"Dont_Ask_From_Browser_Bool"), "1 0");

    TdxMemData &t = *model.TemplateRow();
    EXPECT_EQ(t.FieldByName(u"TemplateID").AsFloat(), 3);
    EXPECT_EQ(t.FieldByName(u"TemplateName").AsString(), "Договоры по филиалам");
    EXPECT_EQ(t.FieldByName(u"LiveTime").AsInteger(), 30);
    EXPECT_EQ(t.FieldByName(u"ExportFormat").AsInteger(), 3);
    EXPECT_EQ(t.FieldByName(u"SQLLastID").AsFloat(), 7);
    EXPECT_EQ(model.TemplateCategoryID, 2);
    EXPECT_EQ(model.XLSTemplateStream(), "WORKBOOK-OF-3");
    // The row format stores one layout, and with export format 3 it goes to the workbook stream,
    // so the report stream has only the default.
    EXPECT_TRUE(model.FRTemplateStream().contains("TfrxReport")); // the default
    const QList<QJsonObject> bodies = Requests("GetBlob");
    // Three SQL texts and then the layout. The first text is asked for with Allow_String 1, the
    // layout with 0.
    ASSERT_EQ(bodies.size(), 4);
    EXPECT_EQ(JournalParameter(bodies[0], "Allow_String").toString(), "1");
    EXPECT_EQ(JournalParameter(bodies[3], "Blob_Field_Name").toString(), "TEMPLATE_BODY");
    EXPECT_EQ(JournalParameter(bodies[3], "Allow_String").toString(), "0");
}

TEST_F(TemplateLoadTest, RevisionsAndTheLastSqlIdFollowTheRows)
{
    TdmQB &model = Model();
    ASSERT_TRUE(Load(model, 6));
    EXPECT_EQ(Column(*model.TemplateSQLs(), u"SQL_ID"), "7 2 5");
    EXPECT_EQ(Column(*model.TemplateSQLs(), u"SQL_Name"), "A B C");
    // The id of the last row in SQL order, not the highest one: 7 comes first here.
    EXPECT_EQ(model.SQLLastID, 5);
    EXPECT_EQ(model.TemplateRevision(), 3);

    // A description of QB_TEMPLATES rows without the revision column.
    const QString rows = FFixtures.filePath("tables/QB_TEMPLATES.tsv");
    QByteArray text = ReadFile(rows);
    // Takes the column out of the heading and the last value, empty, 0 or 3, out of the rows.
    // Empty values go first: a row ending in an empty field and a 0 would be left with a bare tab
    // at its end and then lose a second field.
    text.replace("\tTemplate_revision:float", "")
        .replace("\t\n", "\n")
        .replace("\t0\n", "\n")
        .replace("\t3\n", "\n");
    WriteFile(rows, text);
    TdmQB other;
    ASSERT_TRUE(Load(other, 6));
    EXPECT_EQ(other.TemplateRevision(), 1.0);
    // Shows that the 1.0 above stands for a missing column and not for a stored value.
    EXPECT_EQ(other.ServerTemplateRows()->FindField(u"Template_revision"), nullptr);
}

// Template 4 brings its counters and all three layouts in the blob, so they are checked before the
// second step has run.
TEST_F(TemplateLoadTest, BlobFormatTakesEverythingFromTheBlob)
{
    TdmQB &model = Model();
    const QString base = CreateTempFileName(".adtg");
    ASSERT_TRUE(model.LoadTemplate(base, 4));
    EXPECT_EQ(model.TemplateVersion, "1");
    EXPECT_EQ(model.TemplateRevision(), 1.0); // stored as 0
    EXPECT_EQ(model.SQLLastID, 3);
    EXPECT_EQ(model.ParameterLastID, 5);
    EXPECT_EQ(model.ElementLastID(), 250);
    EXPECT_EQ(model.XLSTemplateStream(), "XLS-OF-4");
    EXPECT_EQ(model.FRTemplateStream(), "<TfrxReport/>");
    EXPECT_EQ(model.PlaintextTemplateStream(), "<jasperReport/>");
    ASSERT_TRUE(model.LoadTemplateSQLsAndParameters());
    EXPECT_EQ(model.SQLLastID, 3); // the rows do not touch the counters

    TdxMemData &sqls = *model.TemplateSQLs();
    EXPECT_EQ(Column(sqls, u"SQL_ID"), "1 3");
    EXPECT_EQ(Lookups(model, sqls, "Master_Lookup"), QString::fromUtf8(" Договоры"));
    EXPECT_EQ(Column(*model.SQLNames(), u"SQL_Name"), QString::fromUtf8("Договоры Риски"));
    sqls.First();
    EXPECT_EQ(sqls.FieldByName(u"SQL").AsBytes(), QString::fromUtf8("select 'Дом' from dual").toUtf8());
    TdxMemData &parameters = *model.TemplateParameters();
    EXPECT_EQ(Column(parameters, u"Parameter_Name"), "DATE_FROM RISK");
    // The second parameter has both an SQL and a directory, the first has neither.
    EXPECT_EQ(Lookups(model, parameters, "SQL_Lookup"), QString::fromUtf8(" Риски"));
    EXPECT_EQ(Lookups(model, parameters, "Directory_Lookup"), " REGIONS");
}

// Id 0 means a template that is not on the server yet.
TEST_F(TemplateLoadTest, ANewTemplateStartsEmptyWithTheDefaults)
{
    TdmQB &model = Model();
    const QString base = PathWithOldFile();
    ASSERT_TRUE(model.LoadTemplate(base, 0));
    EXPECT_TRUE(model.TemplateVersion.isEmpty());
    EXPECT_TRUE(model.TemplateRow()->Active());
    EXPECT_TRUE(model.TemplateRow()->IsEmpty());
    // The file of the earlier load is emptied, so its row 99 cannot come back as the new template.
    EXPECT_EQ(ReadFile(base), QByteArray());
    EXPECT_EQ(model.SQLLastID, 0);
    EXPECT_EQ(model.ParameterLastID, 0);
    EXPECT_EQ(model.ElementLastID(), 100);
    EXPECT_TRUE(model.XLSTemplateStream().startsWith(QByteArray::fromHex("D0CF11E0")));
    EXPECT_TRUE(model.PlaintextTemplateStream().contains("report_default_A4"));
    // The SQL dataset is open after the first step alone, ready for rows to be added.
    EXPECT_TRUE(model.TemplateSQLs()->Active());
    EXPECT_TRUE(Requests("GetTemplateBody").isEmpty());
}

// Puts a blob of its own in place of template 4's, with the counter at 0, and loads it back.
TEST_F(TemplateLoadTest, AnElementCounterOfZeroBecomesAHundred)
{
    TdmQB writer;
    writer.TemplateRow()->Open();
    writer.TemplateRow()->Append();
    writer.TemplateRow()->FieldByName(u"TemplateID").SetAsFloat(4);
    writer.TemplateRow()->FieldByName(u"ElementLastID").SetAsFloat(0);
    // The row must be posted before the dataset is saved, so that the file holds it.
    writer.TemplateRow()->Post();
    const QString blob = CreateTempFileName(".adtg");
    writer.TemplateRow()->SaveToBinaryFile(blob);
    ASSERT_TRUE(FQubrix->SetTemplateBody(4, blob));

    ASSERT_TRUE(Model().LoadTemplate(CreateTempFileName(".adtg"), 4));
    // The same start value a new template gets.
    EXPECT_EQ(Model().ElementLastID(), 100);
}

// Without a piece of the template the model must not pass for loaded: a
// save would put the empty copy in place of the server's.
TEST_F(TemplateLoadTest, WhatCannotBeFetchedFailsTheLoadAndTheSave)
{
    // The operations fit the formats: template 4 needs GetTemplateBody for its blob, template 3
    // needs GetBlob for its SQL texts.
    struct TCase {
        const char *Name;
        double TemplateId;
        const char *Operation;
        bool FirstStep; // fails in LoadTemplate, else in LoadTemplateSQLsAndParameters
    } cases[] = {
        {"the template blob", 4, "GetTemplateBody", true},
        {"the header row", 4, "GetTableData", true},
        {"an SQL text", 3, "GetBlob", false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Drops the message boxes of the previous case, so that the last box checked below comes
        // from this one.
        FPort.ClearCalls();
        // Only GetTemplateBody belongs to QubrixIce; the other two operations are served by
        // DynoformsIce.
        Fault(c.Operation == std::string("GetTemplateBody") ? "QubrixIce" : "DynoformsIce", c.Operation,
              "DatabaseException", 20001);
        TdmQB model;
        const QString base = PathWithOldFile();
        // The owner goes on with the second step whatever the first gave.
        model.LoadTemplate(base, c.TemplateId);
        EXPECT_FALSE(model.LoadTemplateSQLsAndParameters());
        EXPECT_TRUE(Boxes().last().Text.startsWith("Шаблон отчета не загружен"))
            << Boxes().last().Text.toStdString();
        // The old file is not taken for the template.
        EXPECT_FALSE(model.TemplateRow()->Active() && !model.TemplateRow()->IsEmpty());

        // The load has filled the journal; from here on it shows only what the save sends.
        FServer.ClearJournal();
        WriteLayoutFiles(model);
        EXPECT_FALSE(model.SaveTemplate(c.TemplateId));
        EXPECT_TRUE(Writes().isEmpty()) << Writes().join(", ").toStdString();
        // Without this the next case would run with this fault as well as its own.
        FServer.ClearFaults();
    }
}

} // namespace
} // namespace vorn::test
