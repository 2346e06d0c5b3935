// Saving a template back to the server in the row format and the blob format.
#include "TemplateTest.h"

#include "StringUtils.h"

namespace vorn::test {
namespace {

// Loads templates from the test server, changes them, saves them and reads the server's journal to
// see which requests went out, in which order and under which keys. Template 3 is kept as rows, so
// its SQL data sets, texts, parameters, header, layout and roles travel separately; template 4 is
// one blob, written to a local file while the header and roles are sent. Loaded() prepares the
// model and the layout files and empties the journal, so what a test reads there comes from its
// own save. Faults set on the server make chosen writes fail, which SaveTemplate must report
// through its result.
class TemplateSaveTest : public TTemplateTest {
protected:
    // Template 3 (row format) loaded, with its layout files written.
    TdmQB &Loaded(double templateId = 3)
    {
        TdmQB &model = Model();
        // ASSERT cannot be used in a function that returns a value, so a failed load is reported
        // here and the test runs on.
        EXPECT_TRUE(Load(model, templateId));
        WriteLayoutFiles(model);
        // The load leaves requests of its own in the journal; without this they would mix with
        // those of the save.
        FServer.ClearJournal();
        return model;
    }
    // Makes the server refuse row writes to one table. The fault matches on the table id in the
    // request, so writes to other tables pass, and it applies to the given number of requests, by
    // default the first one.
    void RefuseSaves(const char *table, int times = 1)
    {
        TFault fault;
        fault.Action = "raise";
        fault.Error = {"", "DatabaseException", 20001, "refused", 0};
        fault.Times = times;
        fault.WhenParameter = "Set_In_Table_Id";
        fault.WhenValue = QString::number(GetTableIDByName(QLatin1String(table))).toStdString();
        FServer.SetFault("DynoformsIce", "SetTableRecords", fault);
    }
    // A missing or null parameter reads as an empty text here, so a test that must tell absent
    // from empty uses Has.
    static QString Param(const QJsonObject &entry, const char *name)
    {
        return JournalParameter(entry, QLatin1String(name)).toString();
    }
    // True for a parameter that was sent, even an empty one; false when it is missing or null.
    static bool Has(const QJsonObject &entry, const char *name)
    {
        return !JournalParameter(entry, QLatin1String(name)).isUndefined()
               && !JournalParameter(entry, QLatin1String(name)).isNull();
    }
};

TEST_F(TemplateSaveTest, RowFormatSendsRowsTextsHeaderLayoutAndRolesInOrder)
{
    TdmQB &model = Loaded();
    TdxMemData &sqls = *model.TemplateSQLs();
    // SQL data set 7 is stored under row key 303. SQL_ID numbers the data set inside the template,
    // while the row key belongs to the server's table.
    ASSERT_TRUE(sqls.Locate("SQL_ID", 7));
    sqls.Delete();
    sqls.Append(); // SQL_ID 8
    sqls.FieldByName(u"SQL").SetAsBytes(
        Utf8EncodeToAnsiString(QString::fromUtf8("select 'Новый' from dual")));
    sqls.Post();
    ASSERT_TRUE(model.SaveTemplate(3));

    // Stored rows go first, each followed by its text, then the deletion, then the new row.
    // Parameters have to wait for the SQL rows because they carry those rows' keys, and the layout
    // follows the header it belongs to. The roles come last.
    EXPECT_EQ(Writes(),
              (QStringList{"SetTableRecords QB_TEMPLATE_SQLS", "SetBlob QB_TEMPLATE_SQLS.BODY",
                           "SetTableRecords QB_TEMPLATE_SQLS", "SetBlob QB_TEMPLATE_SQLS.BODY",
                           "DelTableRecord QB_TEMPLATE_SQLS", "SetTableRecords QB_TEMPLATE_SQLS",
                           "SetBlob QB_TEMPLATE_SQLS.BODY", "SetTableRecords QB_TEMPLATE_PARAMETERS",
                           "SetTableRecords QB_TEMPLATE_PARAMETERS", "SetTableRecords QB_TEMPLATES",
                           "SetBlob QB_TEMPLATES.TEMPLATE_BODY", "SetTableRecords TEMPLATES_ROLES",
                           "SetTableRecords TEMPLATES_ROLES"}));
    const QList<QJsonObject> rows = Sent("SetTableRecords", "QB_TEMPLATE_SQLS");
    const QList<QJsonObject> bodies = Sent("SetBlob", "QB_TEMPLATE_SQLS");
    // The stored rows keep their keys; the texts go back as the texts they were.
    EXPECT_EQ(Param(rows[0], "QB_TEMPLATE_SQL_ID"), "302");
    // Stored rows are sent last first, so 302 leads with order 2. The numbers count the rows that
    // remain, which is why the new row gets 3 and not 4.
    EXPECT_EQ(Param(rows[0], "SQL_ORDER"), "2");
    EXPECT_EQ(Param(rows[0], "SQL_TYPE_ID"), "2");
    EXPECT_EQ(Param(bodies[0], "Key_Value"), "302");
    EXPECT_EQ(TSentPacket(bodies[0])->GetString("BLOB"),
              QString::fromUtf8("select 'Филиал' name from branches"));
    EXPECT_EQ(Param(Sent("DelTableRecord")[0], "QB_TEMPLATE_SQL_ID"), "303");
    // The new row has no key of its own; its text goes under the server's.
    EXPECT_TRUE(Param(rows[2], "QB_TEMPLATE_SQL_ID").isEmpty());
    EXPECT_EQ(Param(rows[2], "SQL_ID"), "8");
    EXPECT_EQ(Param(rows[2], "SQL_ORDER"), "3");
    EXPECT_FALSE(Has(rows[2], "Del_In_Table_Id"));
    // The save keeps the key the server answered with in ServerSQLRows. The text of the new row
    // must be sent under that same key.
    const double newKey = model.ServerSQLRows()->Lookup("SQL_ID", 8, "QB_TEMPLATE_SQL_ID").toDouble();
    EXPECT_GT(newKey, 500000);
    EXPECT_EQ(Param(bodies[2], "Key_Value").toDouble(), newKey);
    EXPECT_EQ(TSentPacket(bodies[2])->GetString("BLOB"), QString::fromUtf8("select 'Новый' from dual"));
    // A parameter of an SQL data set carries that data set's row key.
    const QList<QJsonObject> parameters = Sent("SetTableRecords", "QB_TEMPLATE_PARAMETERS");
    EXPECT_EQ(Param(parameters[1], "PARAMETER_ID"), "1");
    EXPECT_EQ(Param(parameters[1], "PARAMETER_TYPE_ID"), "13");
    // The link is the row key 302, not the SQL_ID 2 of the same data set.
    EXPECT_EQ(Param(parameters[1], "QB_TEMPLATE_SQL_ID"), "302");
    EXPECT_EQ(Param(parameters[1], "DONT_ASK_FROM_BROWSER_BOOL"), "1");
    EXPECT_EQ(Param(parameters[0], "PARAMETER_TYPE_ID"), "9");
    EXPECT_EQ(Param(parameters[0], "DIRECTORY_ID"), "20");
    const QJsonObject header = Sent("SetTableRecords", "QB_TEMPLATES")[0];
    // The row format is sent as version 2; the blob format test expects 1.
    EXPECT_EQ(Param(header, "Template_Version"), "2");
    EXPECT_EQ(Param(header, "QB_TEMPLATE_ID"), "3");
    EXPECT_FALSE(Has(header, "Template_revision"));
    const QJsonObject layout = Sent("SetBlob", "QB_TEMPLATES")[0];
    EXPECT_EQ(TSentPacket(layout)->GetBlob("BLOB"), "WORKBOOK-OF-3");
    EXPECT_EQ(Param(layout, "Key_Value"), "3");
    // The roles carry the template and take the keys the server gave.
    EXPECT_EQ(Param(Sent("SetTableRecords", "TEMPLATES_ROLES")[1], "QB_Template_Id"), "3");

    // What was deleted is done with: a second save deletes nothing again.
    EXPECT_TRUE(model.DeletedSQLIDs().isEmpty());
    EXPECT_FALSE(model.ServerSQLRows()->Locate("SQL_ID", 7));
    FServer.ClearJournal();
    ASSERT_TRUE(model.SaveTemplate(3));
    EXPECT_TRUE(Requests("DelTableRecord").isEmpty());
    // The row added by the first save now goes out under its server key. Sent without it, the row
    // would look new once more.
    EXPECT_EQ(Param(Sent("SetTableRecords", "QB_TEMPLATE_SQLS")[2], "QB_TEMPLATE_SQL_ID").toDouble(), newKey);

    // The server keeps what it was sent.
    TdmQB reloaded;
    // A fresh model sees only what the server stored, so nothing left in the first model can make
    // these checks pass.
    ASSERT_TRUE(Load(reloaded, 3));
    EXPECT_EQ(reloaded.TemplateSQLs()->RecordCount(), 3);
    ASSERT_TRUE(reloaded.TemplateSQLs()->Locate("SQL_ID", 8));
    EXPECT_EQ(DecodeUtf8IfValid(reloaded.TemplateSQLs()->FieldByName(u"SQL").AsBytes()),
              QString::fromUtf8("select 'Новый' from dual"));
}

TEST_F(TemplateSaveTest, ADataSetDeletedAndAddedAgainIsStoredAnewWithoutTheDeletionKey)
{
    TdmQB &model = Loaded();
    TdxMemData &sqls = *model.TemplateSQLs();
    ASSERT_TRUE(sqls.Locate("SQL_ID", 2));
    sqls.Delete();
    // Setting the counter back makes the next row take id 2 again, the id of the data set just
    // deleted.
    model.SQLLastID = 1;
    sqls.Append(); // SQL_ID 2 again
    sqls.Post();
    // Data set 7 is still in the template, so the counter returns to 7 before anything else could
    // take a used id.
    model.SQLLastID = 7;
    ASSERT_TRUE(model.SaveTemplate(3));

    const QList<QJsonObject> deletions = Requests("DelTableRecord");
    ASSERT_EQ(deletions.size(), 1);
    EXPECT_EQ(Param(deletions[0], "QB_TEMPLATE_SQL_ID"), "302");
    const QJsonObject again = Sent("SetTableRecords", "QB_TEMPLATE_SQLS")[0];
    EXPECT_EQ(Param(again, "SQL_ID"), "2");
    // The old key 302 goes to the deletion alone. The new row shares its SQL_ID but is sent with
    // key 0, so it is not written under the row being removed.
    EXPECT_EQ(Param(again, "QB_TEMPLATE_SQL_ID"), "0");
    EXPECT_FALSE(Has(again, "Del_In_Table_Id"));
    EXPECT_TRUE(model.DeletedSQLIDs().isEmpty());

    FServer.ClearJournal();
    ASSERT_TRUE(model.SaveTemplate(3));
    EXPECT_TRUE(Requests("DelTableRecord").isEmpty());
    // After the first save the row has a key of its own from the server, and the second save uses
    // it.
    EXPECT_GT(Param(Sent("SetTableRecords", "QB_TEMPLATE_SQLS")[0], "QB_TEMPLATE_SQL_ID").toDouble(), 500000);
}

TEST_F(TemplateSaveTest, DeletingTheLastStoredRowSendsEveryOtherRowOnce)
{
    TdmQB &model = Loaded();
    ASSERT_TRUE(model.TemplateSQLs()->Locate("SQL_ID", 7)); // row 303, the last the server sent
    model.TemplateSQLs()->Delete();
    ASSERT_TRUE(model.SaveTemplate(3));
    // Collecting the keys, and not just counting them, shows a row that was skipped or sent twice
    // while the deletion shifted the rows.
    QStringList sent;
    for (const QJsonObject &row : Sent("SetTableRecords", "QB_TEMPLATE_SQLS"))
        sent << Param(row, "QB_TEMPLATE_SQL_ID");
    EXPECT_EQ(sent, (QStringList{"302", "301"}));
    EXPECT_EQ(Requests("DelTableRecord").size(), 1);
    // The model's copy of the server rows drops 303 as well, leaving 301 and 302.
    EXPECT_EQ(model.ServerSQLRows()->RecordCount(), 2);
}

TEST_F(TemplateSaveTest, TheLayoutSentFollowsTheExportFormat)
{
    const struct {
        int Format;
        const char *Suffix; // empty: the template blob file itself
    } cases[] = {{0, ""}, {1, ".xls"}, {3, ".xls"}, {2, ".fr3"}, {5, ".fr3"}, {4, ".jrxml"}, {11, ".jrxml"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Format);
        TdmQB model;
        ASSERT_TRUE(Load(model, 3));
        WriteLayoutFiles(model);
        // Different contents for each file make a wrong choice visible: format 5 must send "FR",
        // format 4 "JRXML".
        WriteFile(model.TemplateFileName + ".fr3", "FR");
        WriteFile(model.TemplateFileName + ".jrxml", "JRXML");
        model.TemplateRow()->Edit();
        // The format is changed in the header row after the load, so the save has to read it from
        // there when it picks the file.
        model.TemplateRow()->FieldByName(u"ExportFormat").SetAsInteger(c.Format);
        model.TemplateRow()->Post();
        FServer.ClearJournal();
        ASSERT_TRUE(model.SaveTemplate(3));
        const QList<QJsonObject> layouts = Sent("SetBlob", "QB_TEMPLATES");
        ASSERT_EQ(layouts.size(), 1);
        EXPECT_EQ(TSentPacket(layouts[0])->GetBlob("BLOB"), ReadFile(model.TemplateFileName + c.Suffix));
        EXPECT_EQ(Param(Sent("SetTableRecords", "QB_TEMPLATES")[0], "TEMPLATE_TYPE_ID"),
                  QString::number(c.Format));
    }
}

TEST_F(TemplateSaveTest, BlobFormatWritesTheBlobByteForByteAndSendsOnlyTheHeaderAndRoles)
{
    TdmQB &model = Loaded(4);
    ASSERT_TRUE(model.SaveTemplate(4));
    // No SetBlob for the body: in this format SaveTemplate writes the blob to TemplateFileName,
    // and uploading it is a separate call.
    EXPECT_EQ(Writes(), (QStringList{"SetTableRecords QB_TEMPLATES", "SetTableRecords TEMPLATES_ROLES"}));
    const QJsonObject header = Sent("SetTableRecords", "QB_TEMPLATES")[0];
    EXPECT_EQ(Param(header, "Template_Version"), "1");
    EXPECT_FALSE(Has(header, "Template_revision"));

    // The blob the Windows clients wrote comes back unchanged.
    ASSERT_TRUE(FQubrix->GetTemplateBody(4, model.TemplateFileName + ".server"));
    const QByteArray server = ReadFile(model.TemplateFileName + ".server");
    // Two empty files would be equal too, so the comparison needs a body with content.
    ASSERT_FALSE(server.isEmpty());
    EXPECT_EQ(ReadFile(model.TemplateFileName), server);

    // The owner's upload, and a load of what it uploaded.
    ASSERT_TRUE(FQubrix->SetTemplateBody(4, model.TemplateFileName));
    TdmQB reloaded;
    ASSERT_TRUE(Load(reloaded, 4));
    EXPECT_EQ(reloaded.TemplateSQLs()->RecordCount(), 2);
    EXPECT_EQ(reloaded.ElementLastID(), 250);
}

TEST_F(TemplateSaveTest, TheResultTellsWhetherEverythingWasAccepted)
{
    // Template 3 is kept in rows, 4 in one blob with one role.
    const struct {
        const char *Name;
        double TemplateId;
        // Runs after the load and the layout files, so a fault set here can hit only the save.
        std::function<void(TdmQB &)> Arrange;
        QStringList Writes;
        int DeletedRolesLeft;
    } cases[] = {
        {"an SQL row refused: the rest of the tables is not sent, the roles are",
         3,
         [this](TdmQB &) { RefuseSaves("QB_TEMPLATE_SQLS"); },
         {"SetTableRecords QB_TEMPLATE_SQLS", "SetTableRecords TEMPLATES_ROLES",
          "SetTableRecords TEMPLATES_ROLES"},
         0},
        {"a refused role ends the roles",
         3,
         [this](TdmQB &) { RefuseSaves("TEMPLATES_ROLES"); },
         {"SetTableRecords QB_TEMPLATE_SQLS", "SetBlob QB_TEMPLATE_SQLS.BODY",
          "SetTableRecords QB_TEMPLATE_SQLS", "SetBlob QB_TEMPLATE_SQLS.BODY",
          "SetTableRecords QB_TEMPLATE_SQLS", "SetBlob QB_TEMPLATE_SQLS.BODY",
          "SetTableRecords QB_TEMPLATE_PARAMETERS", "SetTableRecords QB_TEMPLATE_PARAMETERS",
          "SetTableRecords QB_TEMPLATES", "SetBlob QB_TEMPLATES.TEMPLATE_BODY",
          "SetTableRecords TEMPLATES_ROLES"},
         0},
        {"a refused role deletion stays for the next save",
         4,
         [this](TdmQB &model) {
             // The role is put on the list by hand and its deletion refused once. The id must stay
             // listed, while the template's own role is still sent.
             model.DeletedRoleIDs << "32";
             Fault("DynoformsIce", "DelTableRecord", "DatabaseException", 20001, 1);
         },
         {"SetTableRecords QB_TEMPLATES", "DelTableRecord TEMPLATES_ROLES",
          "SetTableRecords TEMPLATES_ROLES"},
         1},
        {"a missing layout file: the blob file is not rewritten, the rest is sent",
         4,
         [](TdmQB &model) { QFile::remove(model.TemplateFileName + ".fr3"); },
         {"SetTableRecords QB_TEMPLATES", "SetTableRecords TEMPLATES_ROLES"},
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // A fault that was not used up would otherwise strike the load or save of the next case.
        FServer.ClearFaults();
        TdmQB model;
        ASSERT_TRUE(Load(model, c.TemplateId));
        WriteLayoutFiles(model);
        const QByteArray blobFile = ReadFile(model.TemplateFileName);
        c.Arrange(model);
        FServer.ClearJournal();
        // False means that something was refused or missing, not that nothing was stored: each
        // case still sends part of its data.
        EXPECT_FALSE(model.SaveTemplate(c.TemplateId));
        EXPECT_EQ(Writes(), c.Writes);
        EXPECT_EQ(model.DeletedRoleIDs.size(), c.DeletedRolesLeft);
        // The case is recognised by the start of its title, so rewording that title would silently
        // drop this check.
        if (QString(c.Name).startsWith("a missing")) {
            EXPECT_EQ(ReadFile(model.TemplateFileName), blobFile);
        }
    }
}

TEST_F(TemplateSaveTest, OnlyATemplateLoadedWholeIsSaved)
{
    TdmQB &model = Model();
    EXPECT_FALSE(model.SaveTemplate(3)); // nothing loaded
    ASSERT_TRUE(model.LoadTemplate(CreateTempFileName(".adtg"), 3));
    WriteLayoutFiles(model);
    // Loading takes two steps. LoadTemplate alone is not enough for a save, which would otherwise
    // send a template without its data sets.
    EXPECT_FALSE(model.SaveTemplate(3)); // the rows not yet turned into data sets
    EXPECT_TRUE(Writes().isEmpty()) << Writes().join(", ").toStdString();
    // One message for each of the two refused saves.
    EXPECT_EQ(Boxes().size(), 2);
    ASSERT_TRUE(model.LoadTemplateSQLsAndParameters());
    EXPECT_TRUE(model.SaveTemplate(3));
}

TEST_F(TemplateSaveTest, GrantingATemplateToRoleOne)
{
    // Works without a loaded template. The row goes out with key -1, role 1 and the template id
    // passed in.
    ASSERT_TRUE(Model().SaveTemplateRoles(15));
    // value(0) gives an empty object if nothing was sent, so the checks fail instead of reading
    // past the list.
    const QJsonObject row = Sent("SetTableRecords", "TEMPLATES_ROLES").value(0);
    EXPECT_EQ(Param(row, "TEMPLATE_ROLE_ID"), "-1");
    EXPECT_EQ(Param(row, "ROLE_ID"), "1");
    EXPECT_EQ(Param(row, "QB_TEMPLATE_ID"), "15");
    RefuseSaves("TEMPLATES_ROLES");
    EXPECT_FALSE(Model().SaveTemplateRoles(15));
}

} // namespace
} // namespace vorn::test
