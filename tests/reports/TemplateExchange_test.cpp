// Template export files and the import of both file formats.
#include "TemplateTest.h"

#include "StringUtils.h"

#include <QDir>
#include <QTemporaryDir>

namespace vorn::test {
namespace {

// Sends templates through export files and back, and checks both what the model holds and what the
// fixture server's journal shows was sent. Files reach the import either from ExportTemplate or
// from a packet built in the test, and lie in a directory that lasts as long as the fixture. Round
// trips are compared as parsed name and value maps, so the order of parameters in a file does not
// count. The refusal tests expect an exception and an empty journal. A template id of -1 asks for
// a new template; other ids name the one to import over.
class TemplateExchangeTest : public TTemplateTest {
protected:
    QString Path(const char *name) const { return FFiles.filePath(QLatin1String(name)); }

    // Every parameter of a packet text by name: type and value (Blob bytes
    // in hexadecimal).
    static QMap<QString, QString> Parsed(QByteArray text, const QStringList &leftOut = {})
    {
        // The packer works on the array whose address it is given, so it gets this function's own
        // copy and the caller's text stays out of it.
        TPacker packer(&text);
        QMap<QString, QString> parameters;
        for (int i = 0; i < packer.Count(); ++i) {
            const TPackerParameter p = *packer.ParameterAt(i);
            if (leftOut.contains(p.Name))
                continue;
            // The map is keyed by name, so order is lost and a repeated name would leave one
            // entry. The type goes into the value, so a number exported as a string counts as a
            // difference. The blob bytes "AB" would appear as 4142 after their type.
            parameters[p.Name] =
                TPacker::TypeToName(p.Type) + u':'
                + (p.Type == ptBlob ? QString::fromLatin1(p.Bytes().toHex()) : packer.GetString(p.Name));
        }
        return parameters;
    }
    // Imports a file into a new template and hands back its id.
    double ImportNew(const QString &file, const QString &category = "2")
    {
        QByteArray text = ReadFile(file);
        TPacker packer(&text);
        // -1 asks for a new template; the import takes the variable by reference and puts the id
        // from the server into it.
        double id = -1;
        TdmQB model;
        // An ASSERT cannot stand in a function that returns a value, so a failed import is only
        // recorded here and callers have to check the id themselves.
        EXPECT_TRUE(model.ImportTemplateV2(packer, id, category));
        return id;
    }
    // A hand-made export file of format version 2.
    static QByteArray V2File(const std::function<void(TPacker &)> &fill)
    {
        QByteArray text;
        TPacker packer(&text);
        packer.AutoUpdate = false;
        packer.AddDouble("REPORT_EXPORT", 2);
        packer.AddString("TEMPLATE_NAME", QString::fromUtf8("Из файла"), pfRaw);
        packer.AddInteger("LIVE_TIME", 12);
        packer.AddInteger("EXPORT_FORMAT", 2);
        packer.AddBlob("TEMPLATE_BODY", "<TfrxReport Name=\"file\"/>");
        // Runs after the defaults, so a test can override them: adding a name that is already
        // there replaces its value. The refusal cases depend on this when they add EXPORT_FORMAT
        // or TEMPLATE_NAME again.
        fill(packer);
        return *packer.GetPacket();
    }

    // A new directory for each test, removed together with the fixture.
    QTemporaryDir FFiles;
};

// Exports a template, imports the file as a new one and exports that again. Whatever the import
// drops or alters shows up as a difference between the two files.
TEST_F(TemplateExchangeTest, ExportImportExportGivesTheSamePacket)
{
    // The export format decides which layout becomes the body. Template 3 has format 3 and gives
    // its workbook, template 4 has format 2 and gives its XML report, which is written as a CDATA
    // section.
    const struct {
        double TemplateId;
        const char *Version;
        const char *Body; // the layout of its export format
        bool CData;
    } cases[] = {{3, "2", "WORKBOOK-OF-3", false}, {4, "1", "<TfrxReport/>", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.TemplateId);
        const QString first = Path("first.xml"), second = Path("second.xml");
        TdmQB exporter;
        exporter.ExportTemplate(first, c.TemplateId);
        QByteArray file = ReadFile(first);
        ASSERT_TRUE(file.startsWith("<Parameters")) << file.left(80).toStdString();
        TPacker packer(&file);
        EXPECT_EQ(packer.GetDouble("REPORT_EXPORT"), 2);
        EXPECT_EQ(packer.GetString("TEMPLATE_VERSION"), c.Version);
        EXPECT_EQ(packer.GetBlob("TEMPLATE_BODY"), c.Body);
        // Looks for the body directly behind a CDATA opening, and for template 3 requires that it
        // is not there.
        EXPECT_EQ(file.contains(QByteArray("<![CDATA[") + c.Body), c.CData);

        const double id = ImportNew(first);
        ASSERT_GT(id, 0);
        TdmQB again;
        again.ExportTemplate(second, id);
        // The display text of the category is the server's; it is not imported.
        const QStringList leftOut{"QB_TEMPLATE_ID", "TEMPLATE_CATEGORY"};
        // The id is left out as well, because the import made a new row with an id of its own.
        EXPECT_EQ(Parsed(ReadFile(second), leftOut), Parsed(file, leftOut));
        // The journal is not cleared between the two cases, so the last role request is the one
        // that belongs to this import.
        EXPECT_EQ(JournalParameter(Sent("SetTableRecords", "TEMPLATES_ROLES").last(), "ROLE_ID").toString(),
                  "1");
    }
}

// Template 4 has the SQLs 1 and 3. The blocks are numbered from 0, so QUERY0 stands for SQL 1 and
// QUERY1 for SQL 3.
TEST_F(TemplateExchangeTest, TheExportFileHoldsTheTemplatesPartsInReadableForm)
{
    Model().ExportTemplate(Path("t.xml"), 4);
    QByteArray file = ReadFile(Path("t.xml"));
    TPacker packer(&file);
    EXPECT_EQ(packer.GetString("TEMPLATE_NAME"), "Портфель договоров");
    EXPECT_EQ(packer.GetInteger("LIVE_TIME"), 7);
    EXPECT_EQ(packer.GetInteger("EXPORT_FORMAT"), 2);
    EXPECT_EQ(packer.GetInteger("TEMPLATE_TYPE_ID"), 2);
    EXPECT_EQ(packer.GetString("TEMPLATE_CATEGORY"), "Договоры");
    EXPECT_EQ(packer.GetDouble("QUERY1"), 3);
    EXPECT_EQ(packer.GetDouble("QUERY1ORDER"), 2);
    // Types in the file are one higher than in the model: 2 here is SQL_Type 1, and 13 for the
    // parameter below is Parameter_Type 12. The hand-written import checks the way back.
    EXPECT_EQ(packer.GetDouble("QUERY1TYPE"), 2);
    // The master is given by its SQL id, not by its block number: the first query is QUERY0 but
    // has the id 1.
    EXPECT_EQ(packer.GetDouble("QUERY1MASTER"), 1);
    EXPECT_FALSE(packer.HasParameter("QUERY2"));
    EXPECT_EQ(packer.GetDouble("PARAM1TYPE"), 13);
    // The directory goes out by name and by id. The import accepts either one, as the next test
    // shows with REGIONS and 20.
    EXPECT_EQ(packer.GetString("PARAM1TABLE"), "REGIONS");
    EXPECT_EQ(packer.GetDouble("PARAM1TABLE_ID"), 20);
    EXPECT_EQ(packer.GetInteger("PARAM1DONT_ASK_FROM_BROWSER_BOOL"), 1);
    // Cyrillic SQL as readable UTF-8 whichever form the model held it in.
    for (const char *sql : {"<![CDATA[select 'Дом' from dual]]>", "<![CDATA[select 'Риск' from dual]]>"})
        EXPECT_TRUE(file.contains(sql)) << sql;
}

// Imports one file twice, first as a new template and then over template 3, and checks the model
// after the first import and the requests after both.
TEST_F(TemplateExchangeTest, AHandWrittenExportFileImports)
{
    // Numbers with a gap: the block ends at the first missing one. One
    // parameter names its table, the older one only its id.
    const QString sql = QString::fromUtf8("select 'Клиент' from clients");
    WriteFile(Path("v2.xml"), V2File([&](TPacker &p) {
                  p.AddString("TEMPLATE_VERSION", "2", pfRaw);
                  p.AddDouble("QUERY0", 4);
                  p.AddDouble("QUERY0TYPE", 2);
                  p.AddString("QUERY0NAME", QString::fromUtf8("Клиенты"), pfRaw);
                  p.AddString("QUERY0SQL", sql, pfCData);
                  // Unreachable behind the missing QUERY1. Were it read, there would be two
                  // records and SQLLastID would be 9 instead of 4.
                  p.AddDouble("QUERY2", 9);
                  p.AddDouble("PARAM0", 6);
                  p.AddDouble("PARAM0TYPE", 9);
                  p.AddString("PARAM0TABLE", "REGIONS");
                  // A lower id after a higher one: ParameterLastID must stay at 6 although 2 is
                  // read last.
                  p.AddDouble("PARAM1", 2);
                  p.AddDouble("PARAM1TYPE", 1);
                  p.AddDouble("PARAM1TABLE_ID", 20);
                  p.AddInteger("PARAM1DONT_ASK_FROM_BROWSER_BOOL", 1);
              }));
    QByteArray text = ReadFile(Path("v2.xml"));
    TPacker packer(&text);
    double id = -1;
    TdmQB &model = Model();
    ASSERT_TRUE(model.ImportTemplateV2(packer, id, "5"));
    EXPECT_GT(id, 500000);
    EXPECT_EQ(model.TemplateSQLs()->RecordCount(), 1);
    EXPECT_EQ(model.SQLLastID, 4);
    EXPECT_EQ(model.ParameterLastID, 6);
    model.TemplateSQLs()->First();
    // Type 2 of the file less one, just as the parameter type 9 becomes 8 below.
    EXPECT_EQ(model.TemplateSQLs()->FieldByName(u"SQL_Type").AsString(), "1");
    EXPECT_EQ(model.TemplateSQLs()->FieldByName(u"SQL").AsBytes(), sql.toUtf8());
    TdxMemData &parameters = *model.TemplateParameters();
    // Parameter 6 named its table, parameter 2 gave only the id 20; both must end with the same
    // directory name.
    EXPECT_EQ(parameters.Lookup("Parameter_ID", 6, "Directory").toString(), "REGIONS");
    EXPECT_EQ(parameters.Lookup("Parameter_ID", 2, "Directory").toString(), "REGIONS");
    EXPECT_EQ(parameters.Lookup("Parameter_ID", 6, "Parameter_Type").toInt(), 8);
    EXPECT_EQ(model.TemplateVersion, "2");
    EXPECT_EQ(model.TemplateCategoryID, 5);
    // EXPORT_FORMAT 2 puts the body into the FR stream.
    EXPECT_EQ(model.FRTemplateStream(), "<TfrxReport Name=\"file\"/>");

    // The row first, role 1 for the new template, then the model's save in
    // the row format and the blob.
    const QStringList writes = Writes();
    // Stops the test before the list is indexed below.
    ASSERT_GE(writes.size(), 4);
    EXPECT_EQ(writes.mid(0, 2),
              (QStringList{"SetTableRecords QB_TEMPLATES", "SetTableRecords TEMPLATES_ROLES"}));
    EXPECT_EQ(writes[2], "SetTableRecords QB_TEMPLATE_SQLS");
    EXPECT_EQ(writes.last(), "SetTemplateBody");
    const QJsonObject first = Sent("SetTableRecords", "QB_TEMPLATES")[0];
    // The row goes out with -1 and the server gives the real id, so it has to be saved before the
    // role and the SQL rows that belong to it.
    EXPECT_EQ(JournalParameter(first, "QB_Template_Id").toString(), "-1");
    EXPECT_EQ(JournalParameter(first, "Template_Category_ID").toString(), "5");
    const QJsonObject body = Sent("SetBlob", "QB_TEMPLATE_SQLS")[0];
    EXPECT_EQ(TSentPacket(body)->GetString("BLOB"), sql);

    // Over an existing template its roles stay as they are.
    FServer.ClearJournal();
    TdmQB over;
    double existing = 3;
    text = ReadFile(Path("v2.xml"));
    // Binds the packer to the text just read again, so the second import starts from the file's
    // contents.
    packer.SetPacket(&text);
    ASSERT_TRUE(over.ImportTemplateV2(packer, existing, ""));
    EXPECT_EQ(existing, 3);
    // A role row sent with -1 would be a new one. Sending no role rows at all passes too.
    for (const QJsonObject &role : Sent("SetTableRecords", "TEMPLATES_ROLES"))
        EXPECT_NE(JournalParameter(role, "TEMPLATE_ROLE_ID").toString(), "-1");
    // Template 3 has three SQLs (5, 2, 7) and two parameters (1, 3), which makes five deletions.
    EXPECT_EQ(Requests("DelTableRecord").size(), 5); // the old SQL and parameter rows
}

// The older format keeps the whole template in one blob. Its file may carry parameters named like
// those of the server requests, and these must not steer the requests of the import.
TEST_F(TemplateExchangeTest, ASingleBlobFileForwardsOnlyTheRowFields)
{
    QByteArray text;
    {
        TPacker p(&text);
        p.AddString("TEMPLATE_NAME", QString::fromUtf8("Блоб"));
        p.AddDouble("LIVE_TIME", 4);
        // The id of an existing template. The request must carry -1 instead, or the import would
        // write over template 4.
        p.AddDouble("QB_TEMPLATE_ID", 4);
        // Names a different table than the import writes to; the request below must hold 110, not
        // this 101.
        p.AddDouble("Set_In_Table_Id", 101);
        p.AddDouble("Del_In_Table_Id", 110);
        p.AddDouble("Table_ID", 101);
        p.AddDouble("Key_Value", 1);
        p.AddDouble("Search_In_Table_ID", 101);
        p.AddString("ROLE_ID_Search_Value", "1");
        p.AddBlob("Template_Blob", "BLOB-BYTES");
    }
    WriteFile(Path("v1.bin"), text);
    ASSERT_TRUE(Model().ImportTemplate(Path("v1.bin"), "2", -1));

    // No SQL or parameter rows are written, since this format holds them inside the blob.
    EXPECT_EQ(Writes(), (QStringList{"SetTableRecords QB_TEMPLATES", "SetTableRecords TEMPLATES_ROLES",
                                     "SetBlob QB_TEMPLATES.TEMPLATE"}));
    const QJsonObject row = Requests("SetTableRecords")[0];
    QStringList names;
    for (const QJsonValue &parameter : row["params"].toArray())
        names << parameter["name"].toString();
    // Sorted, so that the check covers which names are sent and not their order.
    names.sort();
    EXPECT_EQ(names, (QStringList{"LIVE_TIME", "QB_TEMPLATE_ID", "SET_IN_TABLE_ID", "TEMPLATE_CATEGORY_ID",
                                  "TEMPLATE_NAME"}));
    EXPECT_EQ(JournalParameter(row, "Set_In_Table_Id").toString(), "110");
    EXPECT_EQ(JournalParameter(row, "QB_TEMPLATE_ID").toString(), "-1");
    const QJsonObject blob = Requests("SetBlob")[0];
    TSentPacket upload(blob);
    EXPECT_EQ(upload->GetBlob("BLOB"), "BLOB-BYTES");
    // The upload needs the id the server gave the new row, not the Key_Value 1 of the file, so the
    // row has to be saved first.
    EXPECT_GT(upload->GetDouble("Key_Value"), 500000);
}

// Each file is imported over template 3, so a refusal that came too late would show as requests
// concerning an existing template.
TEST_F(TemplateExchangeTest, FilesThatCannotBeImportedAreRefusedBeforeAnythingIsSent)
{
    QByteArray noBlob;
    {
        TPacker p(&noBlob);
        p.AddString("TEMPLATE_NAME", "x");
        p.AddBlob("Template_Blob", "");
    }
    // Message is compared as the beginning of the error text, so an error may go on with details.
    // The counts in the messages are characters: 1 << 20 gives the 1048576 of the long
    // description.
    const struct {
        const char *Name;
        QByteArray File;
        const char *Message;
    } cases[] = {
        {"no packet", "this is no packet", "Ошибка обработки пакета"},
        {"an empty file", "", "Файл не содержит шаблона отчета."},
        {"an empty template blob", noBlob, "Файл не содержит шаблона отчета."},
        {"no export format", V2File([](TPacker &p) { p.AddInteger("EXPORT_FORMAT", 0); }),
         "Не указан формат отчета"},
        {"export format 12", V2File([](TPacker &p) { p.AddInteger("EXPORT_FORMAT", 12); }),
         "Не указан формат отчета"},
        // The template's row keeps 8-bit text of at most 255 characters.
        {"a name beyond the code page",
         V2File([](TPacker &p) { p.AddString("TEMPLATE_NAME", QStringLiteral("Отчёт 😀"), pfRaw); }),
         "Название шаблона в файле содержит знаки, которых нет в кодировке Windows-1251: «😀» (U+1F600). "
         "Шаблон не импортирован."},
        {"a name of 300", V2File([](TPacker &p) { p.AddString("TEMPLATE_NAME", QString(300, u'я'), pfRaw); }),
         "Название шаблона в файле длиннее 255 знаков (в нём 300). Шаблон не импортирован."},
        {"a description of a megabyte",
         V2File([](TPacker &p) { p.AddString("TEMPLATE_DESCRIPTION", QString(1 << 20, u'о'), pfRaw); }),
         "Описание шаблона в файле длиннее 255 знаков (в нём 1048576). Шаблон не импортирован."},
        {"an old file's name of 300",
         [] {
             // A file of the single-blob format, to show that the limit on names holds there too.
             // The inner block ends the packer before the array is returned.
             QByteArray file;
             {
                 TPacker p(&file);
                 p.AddString("TEMPLATE_NAME", QString(300, u'я'));
                 p.AddBlob("Template_Blob", "WORKBOOK");
             }
             return file;
         }(),
         "Название шаблона в файле длиннее 255 знаков (в нём 300). Шаблон не импортирован."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFile(Path("bad"), c.File);
        TdmQB model;
        try {
            model.ImportTemplate(Path("bad"), "", 3);
            ADD_FAILURE() << "imported";
        } catch (const std::exception &error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(QString::fromUtf8(c.Message)))
                << error.what();
        }
        // The journal also records reads, so an empty one means the file was judged before the
        // server was asked for anything.
        EXPECT_TRUE(FServer.Journal().isEmpty());
    }
}

// A server that keeps the templates' names in Unicode: a name edited in an
// exported file into letters Windows-1251 has not is still refused in
// words, for the template file the import makes keeps its name in 8-bit
// text; nothing reaches the server.
TEST_F(TemplateExchangeTest, AnExchangeFilesNameTheTemplateFileCannotKeepIsRefused)
{
    const QString rows = FFixtures.filePath("tables/QB_TEMPLATES.tsv");
    QByteArray table = ReadFile(rows);
    // The replacement below would silently do nothing if the column were described differently,
    // and the test would then run against an 8-bit column.
    ASSERT_TRUE(table.contains("TEMPLATE_NAME:string(255)"));
    table.replace("TEMPLATE_NAME:string(255)", "TEMPLATE_NAME:widestring(255)");
    WriteFile(rows, table);
    Model().ExportTemplate(Path("t.xml"), 3);
    QByteArray file = ReadFile(Path("t.xml"));
    {
        TPacker packer(&file);
        // Replaces the exported name. The block ends the packer before the text is written to
        // disk.
        packer.AddString("TEMPLATE_NAME", QStringLiteral("Импорт Қ😀"), pfRaw);
    }
    WriteFile(Path("t.xml"), file);
    // The export above has read template 3 from the server; only requests of the import may count.
    FServer.ClearJournal();

    TdmQB model;
    try {
        model.ImportTemplate(Path("t.xml"), "2", -1);
        ADD_FAILURE() << "imported";
    } catch (const std::exception &error) {
        // Both characters are listed with their code points, in the order they have in the name;
        // the Cyrillic letters before them are in the code page and are not named.
        EXPECT_STREQ(error.what(), "Название шаблона в файле содержит знаки, которых нет в кодировке "
                                   "Windows-1251: «Қ» (U+049A), «😀» (U+1F600). Шаблон не импортирован.");
    }
    EXPECT_TRUE(FServer.Journal().isEmpty()) << JournalOperations(FServer.Journal()).join(' ').toStdString();
}

TEST_F(TemplateExchangeTest, AnExportWithoutALayoutLeavesTheFileAsItWas)
{
    const QString rows = FFixtures.filePath("tables/QB_TEMPLATES.tsv");
    QByteArray text = ReadFile(rows);
    // Changing this 1 to 0 leaves the row of template 6 without an export format. If the text were
    // not found, the export would succeed and the test would fail below.
    text.replace(QString::fromUtf8("Обратный порядок\t0\t2\t\t1\t").toUtf8(),
                 QString::fromUtf8("Обратный порядок\t0\t2\t\t0\t").toUtf8());
    WriteFile(rows, text);
    // Contents the failing export must neither truncate nor replace.
    WriteFile(Path("t.xml"), "OLD");
    try {
        Model().ExportTemplate(Path("t.xml"), 6);
        ADD_FAILURE() << "exported";
    } catch (const std::exception &error) {
        EXPECT_STREQ(error.what(), "Не указан формат отчета");
    }
    EXPECT_EQ(ReadFile(Path("t.xml")), "OLD");
    // Nor may a half-written file remain beside the target.
    EXPECT_EQ(QDir(FFiles.path()).entryList(QDir::Files), QStringList{"t.xml"});
}

} // namespace
} // namespace vorn::test
