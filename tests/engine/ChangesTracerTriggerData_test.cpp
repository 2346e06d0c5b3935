// The trigger data of the change tracer over Ice against the test server:
// trigger bodies fetched once and the tables they name, "--preload" chains
// of related tables loaded into the family's environment, the environment's
// data set of a table, and the checks of sub-table rows as they are packed
// (required fields, files, deleted rows, reply-marked keys).
#include "ChangesTracer.h"

#include "Journal.h"
#include "LoadedModuleTest.h"
#include "Minder.h"

#include "DBDescription.h"
#include "MemData.h"
#include "Packer.h"
#include "ScriptedUiPort.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

constexpr double Contracts = 30;
constexpr double Clients = 10;
constexpr double Risks = 40;
constexpr double Covers = 42;

// An element of a table id and its data set.
TEnvironmentElement Element(double tableId, TdxMemData *dataSet)
{
    TEnvironmentElement element;
    element.TableID = tableId;
    element.DataSet = dataSet;
    return element;
}

class TriggerData : public TModuleStoresTest {
protected:
    void SetUp() override
    {
        TModuleStoresTest::SetUp();
        FSession.UserID = 7;
        Load(Module);
        Root.ForTests().Module().DataModule = &Module;
        Root.ForTests().Record().TableID = Contracts;
        Root.ForTests().Helpers().Tracer = new TChangesTracer(&Root, Contracts, &Module, {}, nullptr, {}, nullptr);
        Root.ForTests().Helpers().Tracer->SetRecordForm(&Root);
        Cache.CreateField("System_Trigger_ID", ftFloat);
        Cache.CreateField("System_Trigger_Body", ftBlob);
        Cache.CreateField("Temp_Tables", ftString, 2000);
        Cache.Open();
        FServer.ClearJournal();
    }
    // A trigger whose body is known already, with the tables it names.
    void Known(double id, const QString &body, const QString &tables)
    {
        Cache.AppendRecord({id, body.toUtf8(), tables});
    }
    // Contracts 1 and 2 as a data set the form has.
    TdxMemData &ContractRows(const char *name = "DynamicMDContracts")
    {
        auto *rows = new TdxMemData(&Root);
        rows->SetName(QLatin1String(name));
        rows->CreateField("CONTRACT_ID", ftFloat);
        rows->CreateField("CLIENT_ID", ftFloat);
        rows->Open();
        rows->AppendRecord({1.0, 1.0});
        rows->AppendRecord({2.0, 2.0});
        Root.AddToEnvironment({.TableID = Contracts, .Alias = rows->Name(), .DataSet = rows});
        return *rows;
    }
    QString Loaded(double tableId)
    {
        const int at = TChangesTracer::FindEnvironmentIndex(Root.Environment(), tableId);
        if (at < 0)
            return QStringLiteral("(none)");
        TdxMemData &rows = *Root.Environment()[at].DataSet;
        QStringList keys;
        const TField &key = rows.FieldByName(GetPrimaryKeyField(tableId));
        for (int row = 0; row < rows.RowCount(); ++row)
            keys << rows.RowText(row, key);
        return rows.Name() + u':' + keys.join(u',');
    }

    TScriptedUiPort Port;
    TUiPortScope Scope{Port};
    TdmMain Module;
    TMinder Root;
    TdxMemData Cache;
};

// Bodies and table lists, one case a row.
TEST_F(TriggerData, BodiesAreFetchedOnceAndEachTableNamedOnce)
{
    QStringList tables;
    ASSERT_TRUE(Root.ForTests().Helpers().Tracer->GetTriggerData(Cache, QStringLiteral("9002"), tables));
    EXPECT_EQ(tables, QStringList{"REGIONS"});
    tables.clear();
    ASSERT_TRUE(Root.ForTests().Helpers().Tracer->GetTriggerData(Cache, QStringLiteral("9002"), tables));
    EXPECT_EQ(tables, QStringList{"REGIONS"});
    const QList<QJsonObject> blobs = Requests("GetBlob");
    ASSERT_EQ(blobs.size(), 1);
    EXPECT_EQ(JournalParameter(blobs[0], "Allow_String").toString(), "1");

    struct TCase {
        const char *Name;
        QStringList Before;
        QString Body;
        QString Tables;
        QStringList After;
    };
    const std::vector<TCase> cases = {
        {"a name met again keeps its last place", {"A", "B", "A"}, "null", "", {"B", "A"}},
        {"the kept names join the list", {"A"}, "T#B T#C", "B\nC", {"A", "B", "C"}},
        {"a kept name already listed stays once, last", {"B", "A"}, "T#B", "B", {"A", "B"}},
    };
    double id = 9150;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Known(++id, c.Body, c.Tables);
        QStringList list = c.Before;
        ASSERT_TRUE(Root.ForTests().Helpers().Tracer->GetTriggerData(Cache, QString::number(id), list));
        EXPECT_EQ(list, c.After);
    }
    // A body the server cannot deliver fails; nothing is kept for it.
    Fault("DynoformsIce", "GetBlob", "BaseException", 1);
    QStringList list;
    EXPECT_FALSE(Root.ForTests().Helpers().Tracer->GetTriggerData(Cache, QStringLiteral("9003"), list));
    EXPECT_FALSE(Cache.Locate(QStringLiteral("System_Trigger_ID"), 9003.0));
}

// A preload line walks the references from a table the form has, loading
// each next table's rows that belong to the previous table's rows.
TEST_F(TriggerData, PreloadLinesLoadChainsOfRelatedTables)
{
    const QString chain =
        QStringLiteral("begin\n  --preload T#CONTRACTS T#CONTRACT_RISKS T#RISK_COVERS\nend;");
    struct TCase {
        const char *Name;
        bool Contracts;   // the form has contracts 1 and 2
        bool RisksBefore; // and risk 11 already
        QString Risks;
        QString Covers;
        qsizetype Searches;
    };
    const std::vector<TCase> cases = {
        {"the first table is not the form's: nothing", false, false, "(none)", "(none)", 0},
        {"A, B and C: B by A's keys, C by B's", true, false, "mdStorage40:11,12,21",
         "mdStorage42:111,112,211", 2},
        {"B there already: only C, by B's keys", true, true, "mdRisks:11", "mdStorage42:111,112", 1},
    };
    double id = 9160;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh family for each case.
        for (TComponent *owned : std::vector<TComponent *>(Root.Components()))
            if (dynamic_cast<TdxMemData *>(owned))
                delete owned;
        Root.ForTests().Record().MinderDataSets.clear();
        Root.Environment().clear();
        if (c.Contracts)
            ContractRows();
        if (c.RisksBefore) {
            auto *risks = new TdxMemData(&Root);
            risks->SetName(QStringLiteral("mdRisks"));
            risks->CreateField("CONTRACT_RISK_ID", ftFloat);
            risks->CreateField("CONTRACT_ID", ftFloat);
            risks->Open();
            risks->AppendRecord({11.0, 1.0});
            Root.AddToEnvironment({.TableID = Risks, .Alias = risks->Name(), .DataSet = risks});
        }
        Known(++id, chain, QStringLiteral("CONTRACTS\nCONTRACT_RISKS\nRISK_COVERS"));
        FServer.ClearJournal();
        QStringList tables;
        ASSERT_TRUE(Root.ForTests().Helpers().Tracer->GetTriggerData(Cache, QString::number(id), tables));
        EXPECT_EQ(Loaded(Risks), c.Risks);
        EXPECT_EQ(Loaded(Covers), c.Covers);
        EXPECT_EQ(Requests("GetTableData").size(), c.Searches);
    }
    // The loaded tables are the family's: registered once, with their
    // alias parameter.
    EXPECT_NE(Root.FindDataSetByTableID(Covers), nullptr);
    bool alias = false;
    for (const TManualParameter &parameter : Root.ForTests().Record().ManualParameters)
        alias = alias || parameter.Name.contains(QLatin1String(".ParentTableAlias0"));
    EXPECT_TRUE(alias);
}

// A table the form shows comes before a preloaded stand-in of it.
TEST_F(TriggerData, TheFormsOwnDataSetIsFoundBeforeAPreloadedOne)
{
    TdxMemData preloaded;
    preloaded.SetName(QStringLiteral("mdStorage40"));
    TdxMemData shown;
    shown.SetName(QStringLiteral("DynamicMD1002"));
    TEnvironment environment;
    environment.push_back(Element(Risks, &preloaded));
    environment.push_back(Element(Contracts, &shown));
    EXPECT_EQ(TChangesTracer::FindEnvironmentIndex(environment, Risks), 0) << "only a preloaded one";
    environment.push_back(Element(Risks, &shown));
    EXPECT_EQ(TChangesTracer::FindEnvironmentIndex(environment, Risks), 2);
    EXPECT_EQ(TChangesTracer::FindEnvironmentIndex(environment, Clients), -1);
    environment.push_back(Element(Clients, nullptr));
    EXPECT_EQ(TChangesTracer::FindEnvironmentIndex(environment, Clients), -1) << "no data set";
}

// Required fields of sub-table rows, on lines of a small table of their
// own: "_ID" fields count 0 as empty, other fields hold "0" as a value;
// virtual fields, fields nobody may edit and the key are not checked.
TEST_F(TriggerData, RequiredFieldsOfSubTableRows)
{
    TTableInfo lines;
    lines.Table_ID = 601;
    lines.Table_Name = QStringLiteral("LINES");
    lines.Table_Caption = QStringLiteral("Строки");
    lines.Primary_Key_Field = QStringLiteral("LINE_ID");
    double id = 6100;
    for (const auto &[name, caption, nullable, editable, isVirtual] :
         {std::tuple{"LINE_ID", "Строка", 1, true, false},
          {"PRODUCT_ID", "Товар", 1, true, false},
          {"NAME", "Название", 3, true, false},
          {"NOTE", "Примечание", 2, true, false},
          {"TOTAL", "Итого", 1, true, true},
          {"CODE", "Код", 1, false, false}}) {
        TFldInfo field;
        field.Table_Field_ID = id++;
        field.Table_ID = 601;
        field.Field_Name = QLatin1String(name);
        field.Field_Caption = QString::fromUtf8(caption);
        field.Field_NULLable_Type_ID = nullable;
        field.User_Can_Edit_Bool = editable;
        field.Virtual_Bool = isVirtual;
        lines.Fields.push_back(field);
    }
    SetDBDescription(
        std::make_shared<TDBDescription>(std::vector<TTableInfo>{lines}, std::vector<TTableReference>{}));
    TdxMemData rows;
    for (const char *name : {"LINE_ID", "PRODUCT_ID"})
        rows.CreateField(QLatin1String(name), ftFloat);
    for (const char *name : {"NAME", "NOTE", "TOTAL", "CODE"})
        rows.CreateField(QLatin1String(name), ftString, 20);
    rows.CreateField("Sys_Is_Deleted_Row", ftBoolean);
    rows.Open();
    TTracingDataSet traced;
    traced.DataSet = &rows;
    traced.TableID = 601;
    traced.KeyField = QStringLiteral("line_id");
    struct TCase {
        const char *Name;
        QVariantList Row; // LINE_ID, PRODUCT_ID, NAME, NOTE, TOTAL, CODE, deleted
        QString Missing;  // the caption told; empty: passes
    };
    const QVariant none;
    for (const TCase &c :
         {TCase{"filled", {1.0, 5.0, "болт", none, none, none, false}, ""},
          {"an _ID field holding 0", {1.0, 0.0, "болт", none, none, none, false}, "Товар"},
          {"an empty _ID field", {1.0, none, "болт", none, none, none, false}, "Товар"},
          {"a text 0 is a value", {1.0, 5.0, "0", none, none, none, false}, ""},
          {"an empty text", {1.0, 5.0, "", none, none, none, false}, "Название"},
          {"a key left empty is not checked", {none, 5.0, "болт", none, none, none, false}, ""},
          {"a deleted row passes", {1.0, none, none, none, none, none, true}, ""}}) {
        SCOPED_TRACE(c.Name);
        Port.ClearCalls();
        rows.EmptyTable();
        rows.AppendRecord(c.Row);
        EXPECT_EQ(Root.ForTests().Helpers().Tracer->CheckRequiredFields(traced, rows), c.Missing.isEmpty());
        const QList<TUiCall> boxes = Port.Calls(TUiCallKind::MessageBox);
        ASSERT_EQ(boxes.size(), c.Missing.isEmpty() ? 0 : 1);
        if (!c.Missing.isEmpty()) {
            EXPECT_EQ(
                boxes[0].Text,
                QStringLiteral("Не указано обязательное поле \"%1\" в таблице \"Строки\"").arg(c.Missing));
        }
    }
}

// Files of rows: only a file the person picked in this session is read.
TEST_F(TriggerData, OnlyFilesPickedInThisSessionAreLoaded)
{
    // CLAIMS has a file field.
    const double claims = 120;
    const TTableInfo *table = GetTableInfo(claims);
    ASSERT_NE(table, nullptr);
    QString fileField;
    for (const TFldInfo &field : table->Fields)
        if (field.Data_Type_ID == 8 && fileField.isEmpty())
            fileField = field.Field_Name;
    ASSERT_FALSE(fileField.isEmpty());
    QTemporaryDir folder;
    const QString picked = folder.filePath("акт.txt");
    const QString notPicked = folder.filePath("passwd.txt");
    for (const QString &path : {picked, notPicked}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("содержимое");
    }
    ForgetPickedFiles();
    RememberPickedFile(picked);
    TdxMemData rows;
    rows.CreateField("CLAIM_ID", ftFloat);
    rows.CreateField("FILE_NAME", ftString, 255);
    rows.CreateField(fileField, ftBlob);
    rows.Open();
    rows.AppendRecord({1.0, picked, QVariant()});
    rows.AppendRecord({2.0, notPicked, QVariant()});
    rows.AppendRecord({3.0, QStringLiteral("акт.txt"), QVariant()});
    TTracingDataSet traced;
    traced.TableID = claims;
    traced.KeyField = QStringLiteral("CLAIM_ID");
    EXPECT_TRUE(Root.ForTests().Helpers().Tracer->LoadFileFields(traced, rows));
    const TField &content = rows.FieldByName(fileField);
    EXPECT_EQ(rows.RowValue(0, content).toByteArray(), QByteArray("содержимое"));
    EXPECT_TRUE(rows.RowIsNull(1, content)) << "a path that came with the rows is never read";
    EXPECT_TRUE(rows.RowIsNull(2, content));
    // A picked file gone since: the save stops after a message.
    QFile::remove(picked);
    EXPECT_THROW(Root.ForTests().Helpers().Tracer->LoadFileFields(traced, rows), std::runtime_error);
    EXPECT_EQ(Port.Calls(TUiCallKind::MessageBox).size(), 1);
    ForgetPickedFiles();
}

// Rows deleted on the client stay deleted in a freshly loaded copy; marked
// keys are kept once; a text is replaced without overlap.
TEST_F(TriggerData, DeletedRowsMarkedKeysAndReplacedTexts)
{
    auto *rows = new TdxMemData(&Root);
    rows->SetName(QStringLiteral("DynamicMD1002"));
    rows->CreateField("CONTRACT_RISK_ID", ftFloat);
    rows->Open();
    for (double key : {1.0, 2.0, 3.0})
        rows->AppendRecord({key});
    Root.ForTests().Helpers().Tracer->AddDataSet(rows, QStringLiteral("CONTRACT_RISK_ID"), Risks, 0, false);
    Root.ForTests().Helpers().Tracer->StartTracing(nullptr, 1);
    rows->Locate(QStringLiteral("CONTRACT_RISK_ID"), 2.0);
    rows->Delete();
    TdxMemData reloaded;
    reloaded.CreateField("CONTRACT_RISK_ID", ftFloat);
    reloaded.Open();
    for (double key : {1.0, 2.0, 3.0})
        reloaded.AppendRecord({key});
    Root.ForTests().Helpers().Tracer->RemoveDeletedRows(reloaded, Risks);
    EXPECT_EQ(reloaded.RowCount(), 2);
    EXPECT_FALSE(reloaded.Locate(QStringLiteral("CONTRACT_RISK_ID"), 2.0));

    TTracingDataSet &traced = *Root.ForTests().Helpers().Tracer->FindDataSet(rows);
    TChangesTracer::AddMarkedKey(traced, 5);
    TChangesTracer::AddMarkedKey(traced, 6);
    TChangesTracer::AddMarkedKey(traced, 5);
    EXPECT_EQ(traced.MarkedKeys, (std::vector<double>{5, 6}));
    EXPECT_EQ(TChangesTracer::FindMarkedKey(traced, 6), 1);
    TChangesTracer::RemoveMarkedKey(traced, 5);
    EXPECT_EQ(TChangesTracer::FindMarkedKey(traced, 5), -1);
    EXPECT_EQ(TChangesTracer::FindMarkedKey(traced, 6), 0);

    EXPECT_EQ(TChangesTracer::ReplaceText("aaaa", "aa", "b"), "bb");
    EXPECT_EQ(TChangesTracer::ReplaceText("T#A T#a", "T#A", "x"), "x T#a");
    EXPECT_EQ(TChangesTracer::ReplaceText("abc", "", "x"), "abc");
}

} // namespace
} // namespace vorn::test
