// The sub-tables of a hooked contract form over Ice against the test server:
// which requests fill its grids, what child forms of grid rows take from
// their ancestor, and the sub-grid buttons (add, add to a nested level,
// edit, delete, double click) with what reaches the contract's changes.
#include "Minder.h"
#include "RecordFormTest.h"

#include "ChangesTracer.h"
#include "CxControls.h"
#include "DataSource.h"
#include "DynoformsFixtures.h"
#include "Grid.h"
#include "GridButtonAdd.h"
#include "Journal.h"
#include "LangResourceContainer.h"
#include "LateReplies.h"
#include "LoadedModuleTest.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "StdControls.h"
#include "StringUtils.h"
#include "TestOutput.h"
#include "Waiting.h"
#include "WindowsPanelManager.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QRegularExpression>
#include <QTableView>

#include <map>

namespace vorn::test {
namespace {

constexpr double Contracts = 30;
constexpr double Risks = 40;
constexpr double Covers = 42;
// User 15 may view, create and edit contracts, their risks, covers and agents.
constexpr double Underwriter = 15;

class SubTables : public TRecordFormTest {
protected:
    SubTables() { Setup.Height = 760; }
    void SetUp() override
    {
        TRecordFormTest::SetUp();
        LogOnAs(Underwriter);
    }

    // The contract's form as the shell opens it; its minder.
    TMinder *OpenContract(double key)
    {
        Open(Contracts, key);
        return FormMinder(QStringLiteral("frmCONTRACTS%1").arg(key));
    }

    template <class T = TComponent> static T *Find(TComponent *form, const QString &name)
    {
        return form ? form->FindComponent<T>(name) : nullptr;
    }
    // A risk's cell typed over, its row posted.
    static void SetCell(TdxMemData &rows, double key, const char16_t *field, const QString &value)
    {
        ASSERT_TRUE(rows.Locate("CONTRACT_RISK_ID", key));
        rows.Edit();
        rows.FieldByName(field).SetAsString(value);
        rows.Post();
    }
    // The keys of a data set's rows in their order, "," between.
    static QString Keys(TComponent *form, const QString &dataSet, const char *keyField)
    {
        auto *rows = Find<TdxMemData>(form, dataSet);
        if (!rows || !rows->Active())
            return QStringLiteral("(none)");
        QStringList keys;
        for (int row = 0; row < rows->RowCount(); ++row)
            keys << rows->RowText(row, rows->FieldByName(QString::fromLatin1(keyField)));
        return keys.join(u',');
    }
    // A sub-table request as "table[/sub table] field:type:value".
    // The record's and its sub-tables' requests: the branch drop-down's
    // list (table 70) is read as well, and is none of them.
    QList<QJsonObject> SubTableRequests() const
    {
        QList<QJsonObject> requests = Requests("GetTableData");
        requests.removeIf([](const QJsonObject &entry) {
            return JournalParameter(entry, "Search_In_Table_ID").toString() == u"70";
        });
        return requests;
    }
    static QString Search(const QJsonObject &entry, const char *keyField)
    {
        QString text = JournalParameter(entry, "Search_In_Table_ID").toString();
        if (!JournalParameter(entry, "Sub_Table_ID").isNull())
            text += u'/' + JournalParameter(entry, "Sub_Table_ID").toString();
        const QString field = QLatin1String(keyField);
        return text + u' ' + field + u':' + JournalParameter(entry, field + "_Search_Type").toString() + u':'
               + JournalParameter(entry, field + "_Search_Value").toString();
    }
    static void Click(TComponent *form, const QString &name)
    {
        auto *button = Find<TcxButton>(form, name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        ASSERT_TRUE(button->OnClick) << name.toStdString();
        button->OnClick(button);
    }
    // A row appended to the server's copy of a fixture table.
    void AddServerRow(const char *table, const QString &line)
    {
        QFile file(FFixtures.filePath(QStringLiteral("tables/") + QLatin1String(table) + ".tsv"));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(line.toUtf8() + '\n');
    }
    static const TManualParameter *Parameter(TMinder &minder, const QString &name)
    {
        for (const TManualParameter &parameter : minder.ForTests().Record().ManualParameters)
            if (parameter.Name == name)
                return &parameter;
        return nullptr;
    }
};

TEST_F(SubTables, OpeningAContractAsksOncePerShownSubTable)
{
    TMinder *minder = OpenContract(1);
    ASSERT_NE(minder, nullptr) << Messages().join(u'\n').toStdString();
    TComponent *form = minder->Form;
    const QList<QJsonObject> searches = SubTableRequests();
    QStringList sent;
    for (qsizetype i = 1; i < searches.size(); ++i) {
        sent << Search(searches[i], "CONTRACT_ID");
        EXPECT_EQ(JournalParameter(searches[i], "FORM_MODE").toString(), "1");
    }
    // In reference order: risks, agents through their bundle rows and the
    // bundle rows themselves, covers (a level of the risks grid), payments
    // (no rights, a grid to view). Reference 1019 has no grid.
    EXPECT_EQ(sent, (QStringList{"40 CONTRACT_ID:0:1", "60/50 CONTRACT_ID:0:1", "60 CONTRACT_ID:0:1",
                                 "42 CONTRACT_ID:0:1", "44 CONTRACT_ID:0:1"}));
    EXPECT_EQ(Keys(form, "DynamicMD1002", "CONTRACT_RISK_ID"), "11,12");
    EXPECT_EQ(Keys(form, "DynamicMD1004", "AGENT_ID"), "1,3") << "agents are not filtered by the contract";
    EXPECT_EQ(Keys(form, "DynamicBMD1004", "CONTRACT_AGENT_ID"), "31,32");
    EXPECT_EQ(Keys(form, "DynamicMD1016", "RISK_COVER_ID"), "111,112");
    auto *risks = Find<TcxGridDBTableView>(form, "DynamicGRDV1002");
    ASSERT_NE(risks, nullptr);
    EXPECT_GT(risks->ColumnCount(), 0);
    EXPECT_EQ(risks->ShownRows().size(), 2u);
    EXPECT_EQ(risks->Styles.StyleSheet, Module.MainGridBandedStyleScheet) << "the builder's banded style";
    // The view searches as the person types, by the column whose header
    // was clicked, and passes the window's shortcuts on.
    EXPECT_TRUE(risks->OptionsBehavior.IncSearch);
    EXPECT_TRUE(risks->OnKeyDown);
    ASSERT_NE(risks->Table(), nullptr);
    ASSERT_GT(risks->ColumnCount(), 1);
    emit risks->Table()->horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(risks->OptionsBehavior.IncSearchItem, risks->Columns(1));
    // The rows are registered with the tracer and kept for the family.
    QStringList kept;
    for (const TMinderDataSet &registered : minder->ForTests().Record().MinderDataSets)
        kept << FormatFloatGeneral(registered.TableID);
    EXPECT_EQ(kept, (QStringList{"40", "50", "60", "42", "44"}));
    for (const char *name : {"DynamicMD1002", "DynamicMD1004", "DynamicBMD1004", "DynamicMD1016"})
        EXPECT_NE(minder->ForTests().Helpers().Tracer->FindDataSet(Find<TdxMemData>(form, name)), nullptr)
            << name;
    // A form opened on no parent's rows names no parent table for them.
    for (const TMinderDataSet &registered : minder->ForTests().Record().MinderDataSets)
        EXPECT_EQ(registered.ParentAliasIndex, -1);
    for (const TManualParameter &parameter : minder->ForTests().Record().ManualParameters)
        EXPECT_FALSE(parameter.Name.contains("ParentTableAlias")) << parameter.Name.toStdString();

    FServer.ClearJournal();
    ASSERT_NE(OpenContract(3), nullptr);
    EXPECT_EQ(SubTableRequests().size(), 6) << "the record and five sub-tables, once each";
}

// A hand-laid form brings its own rows of a sub-table: none are asked for,
// and its view shows those of the record.
TEST_F(SubTables, AHandLaidFormsOwnRowsShowThoseOfTheRecord)
{
    TForm form;
    form.SetBounds(0, 0, 600, 400);
    auto *rows = new TdxMemData(&form);
    rows->SetName(QStringLiteral("Risks"));
    rows->CreateField("CONTRACT_RISK_ID", ftFloat);
    rows->CreateField("CONTRACT_ID", ftFloat);
    rows->CreateField("RISK_NAME", ftString, 50);
    rows->Open();
    rows->AppendRecord({11, 1, QStringLiteral("Пожар")});
    rows->AppendRecord({21, 2, QStringLiteral("Кража")});
    rows->AppendRecord({12, 1, QStringLiteral("Затопление")});
    auto *source = new TDataSource(&form);
    source->SetName(QStringLiteral("DynamicDS1002"));
    source->SetDataSet(rows);
    auto *grid = new TcxGrid(&form);
    grid->SetName(QStringLiteral("DynamicGRD1002"));
    grid->SetParent(&form);
    auto *view = grid->CreateView<TcxGridDBTableView>();
    view->SetName(QStringLiteral("DynamicGRDV1002"));
    grid->Levels()->Add()->SetGridView(view);
    view->DataController().SetDataSource(source);
    for (const char *field : {"RISK_NAME", "CONTRACT_ID"})
        view->CreateColumn()->SetFieldName(QLatin1String(field));
    form.Show();
    auto *minder = new TMinder(&form);
    form.InsertComponent(minder);
    minder->ForTests().Record().TableID = Contracts;
    minder->ForTests().Record().RecordKey = 1;
    ASSERT_TRUE(minder->HookForm());

    EXPECT_TRUE(SubTableRequests().isEmpty()) << "the form's own rows are not asked for";
    EXPECT_EQ(view->FilterFieldName(), "CONTRACT_ID");
    EXPECT_EQ(rows->RecordCount(), 3) << "its data set keeps every row";
    QStringList shown;
    for (int row : view->ShownRows())
        shown << rows->RowText(row, rows->FieldByName(u"RISK_NAME"));
    EXPECT_EQ(shown, (QStringList{"Пожар", "Затопление"}));
}

TEST_F(SubTables, AChildFormOfAGridRowTakesItsRowsFromItsAncestor)
{
    TMinder *minder = OpenContract(1);
    ASSERT_NE(minder, nullptr) << Messages().join(u'\n').toStdString();
    FServer.ClearJournal();
    Click(minder->Form, "btnDynamicGRD1002EditButton");
    TForm *child = FormNamed(QStringLiteral("frmCONTRACT_RISKS11"));
    ASSERT_NE(child, nullptr) << Messages().join(u'\n').toStdString();
    EXPECT_EQ(Keys(child, "DynamicMD1017", "RISK_COVER_ID"), "111,112");
    EXPECT_TRUE(Requests("GetTableData").isEmpty());
}

// A contract form that keeps no covers of its own: the first child form of
// a risk asks once for the covers of every risk, its sibling asks nothing.
TEST_F(SubTables, SiblingChildFormsShareOneKeyListRequest)
{
    AddServerRow("RISK_COVERS", QStringLiteral("121\t1\t12\tОтделка\t100000"));
    TMinder *minder = OpenContract(1);
    ASSERT_NE(minder, nullptr) << Messages().join(u'\n').toStdString();
    std::erase_if(minder->ForTests().Record().MinderDataSets,
                  [](const TMinderDataSet &kept) { return kept.TableID == Covers; });
    FServer.ClearJournal();
    Click(minder->Form, "btnDynamicGRD1002EditButton");
    TForm *first = FormNamed(QStringLiteral("frmCONTRACT_RISKS11"));
    ASSERT_NE(first, nullptr) << Messages().join(u'\n').toStdString();
    const QList<QJsonObject> searches = Requests("GetTableData");
    ASSERT_EQ(searches.size(), 1);
    EXPECT_EQ(Search(searches[0], "CONTRACT_RISK_ID"), "42 CONTRACT_RISK_ID:4:11,12");
    EXPECT_EQ(Keys(first, "DynamicMD1017", "RISK_COVER_ID"), "111,112");
    TMinderDataSet *shared = minder->FindDataSetByTableID(Covers);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->DataSet->Name(), "mdStorage42");
    EXPECT_EQ(shared->DataSet->Owner(), minder);
    EXPECT_EQ(shared->DataSet->RecordCount(), 3);
    // Its rows travel with the contract's save as the covers of the risks
    // (the risks are the contract's table 0).
    EXPECT_EQ(shared->ParentAliasIndex, 0);
    const TManualParameter *alias =
        Parameter(*minder, QStringLiteral("Table%1.ParentTableAlias0").arg(shared->Index));
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(alias->TypeCode, 5);
    EXPECT_EQ(alias->Value.toInt(), 0);

    FServer.ClearJournal();
    auto *risks = Find<TdxMemData>(minder->Form, "DynamicMD1002");
    ASSERT_TRUE(risks->Locate("CONTRACT_RISK_ID", 12));
    Click(minder->Form, "btnDynamicGRD1002EditButton");
    TForm *second = FormNamed(QStringLiteral("frmCONTRACT_RISKS12"));
    ASSERT_NE(second, nullptr) << Messages().join(u'\n').toStdString();
    EXPECT_EQ(Keys(second, "DynamicMD1017", "RISK_COVER_ID"), "121");
    EXPECT_TRUE(Requests("GetTableData").isEmpty());
}

// A risk saved in its child form lives in the family's record data set with
// its covers; opened again it shows them as they were saved.
TEST_F(SubTables, AWorkOnlyChildShowsItsPacketsRowsWithoutARequest)
{
    TMinder *minder = OpenContract(1);
    ASSERT_NE(minder, nullptr) << Messages().join(u'\n').toStdString();
    TdxMemData covers;
    covers.CreateField("RISK_COVER_ID", ftFloat);
    covers.CreateField("CONTRACT_RISK_ID", ftFloat);
    covers.CreateField("COVER_NAME", ftWideString, 100);
    covers.Open();
    covers.AppendRecord({111, 11, QStringLiteral("Строение и отделка")});
    QByteArray saved;
    TPacker packet(&saved);
    packet.AddDouble("CONTRACT_RISK_ID", 11);
    packet.AddDouble("CONTRACT_ID", 1);
    packet.AddString("RISK_NAME", QStringLiteral("Пожар"));
    packet.AddDouble("Table0.TableID", Covers);
    MemoryDataToPacket(covers, nullptr, &packet, {}, false, 0);
    packet.UpdatePacket();
    TdxMemData *records = minder->ForTests().Record().DynamicDataSet;
    ASSERT_NE(records, nullptr);
    records->AppendRecord({Risks, 11, 11, 1, saved});
    FServer.ClearJournal();

    Click(minder->Form, "btnDynamicGRD1002EditButton");
    TForm *child = FormNamed(QStringLiteral("frmCONTRACT_RISKS11"));
    ASSERT_NE(child, nullptr) << Messages().join(u'\n').toStdString();
    EXPECT_TRUE(Requests("GetTableData").isEmpty());
    auto *rows = Find<TdxMemData>(child, "DynamicMD1017");
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->RecordCount(), 1);
    EXPECT_EQ(rows->FieldByName(u"COVER_NAME").AsString(), "Строение и отделка");
    auto *childMinder = dynamic_cast<TMinder *>(FindMinder(child));
    EXPECT_NE(childMinder->ForTests().Helpers().Tracer->FindDataSet(rows), nullptr);
}

TEST_F(SubTables, ABundleRowGetsTheNewRowsKey)
{
    TMinder *minder = OpenContract(1);
    ASSERT_NE(minder, nullptr) << Messages().join(u'\n').toStdString();
    auto *agents = Find<TdxMemData>(minder->Form, "DynamicMD1004");
    auto *bundle = Find<TdxMemData>(minder->Form, "DynamicBMD1004");
    agents->Append();
    agents->FieldByName(u"AGENT_NAME").SetValue(QStringLiteral("Новиков Павел"));
    agents->Post();
    agents->Last();
    const double key = agents->FieldByName(u"AGENT_ID").AsFloat();
    EXPECT_LT(key, 0) << "a temporary key";
    ASSERT_EQ(bundle->RecordCount(), 3);
    bundle->Last();
    EXPECT_EQ(bundle->FieldByName(u"AGENT_ID").AsFloat(), key);
    EXPECT_LT(bundle->FieldByName(u"CONTRACT_AGENT_ID").AsFloat(), 0);
    EXPECT_TRUE(minder->ForTests().Helpers().Tracer->IsDataSetChanged(bundle));
}

// ---- the sub-grid buttons ----

TEST_F(SubTables, TheAddMenuOfATwoLevelGridAddsANestedRowWithBothKeys)
{
    TMinder *minder = OpenContract(1);
    ASSERT_NE(minder, nullptr) << Messages().join(u'\n').toStdString();
    auto *risks = Find<TdxMemData>(minder->Form, "DynamicMD1002");
    ASSERT_TRUE(risks->Locate("CONTRACT_RISK_ID", 12));
    FPort.AnswerPopupMenu(QStringLiteral("Покрытия рисков"));
    Click(minder->Form, "btnDynamicGRD1002AddButton");
    const QList<TUiCall> menus = FPort.Calls(TUiCallKind::PopupMenu);
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0].Answer, (QStringList{"Риски договора", "Покрытия рисков", "Отмена"}));
    EXPECT_NE(Find<TGridButtonAdd>(minder->Form, "MenuGridbtnDynamicGRD1002AddButton"), nullptr);
    ASSERT_FALSE(minder->Children().empty());
    auto *child = dynamic_cast<TMinder *>(minder->Children().back());
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->ForTests().Record().TableID, Covers);
    EXPECT_LT(child->ForTests().Record().RecordKey, 0);
    EXPECT_TRUE(child->ForTests().Record().WorkOnlyWithDataSet);
    ASSERT_NE(Parameter(*child, "CONTRACT_ID"), nullptr);
    EXPECT_EQ(Parameter(*child, "CONTRACT_ID")->Value.toDouble(), 1);
    ASSERT_NE(Parameter(*child, "CONTRACT_RISK_ID"), nullptr);
    EXPECT_EQ(Parameter(*child, "CONTRACT_RISK_ID")->Value.toDouble(), 12) << "the focused risk";
    EXPECT_TRUE(child->ForTests().Record().HiddenFields.contains("CONTRACT_ID"));

    // Cancelled: nothing opens; the menu is made once.
    const size_t children = minder->Children().size();
    FPort.AnswerPopupMenu(QStringLiteral("Отмена"));
    Click(minder->Form, "btnDynamicGRD1002AddButton");
    EXPECT_EQ(minder->Children().size(), children);
    EXPECT_EQ(FPort.Calls(TUiCallKind::PopupMenu).size(), 2);
}

TEST_F(SubTables, AddingToABundleGridSetsNoForeignKey)
{
    TMinder *minder = OpenContract(1);
    ASSERT_NE(minder, nullptr) << Messages().join(u'\n').toStdString();
    Click(minder->Form, "btnDynamicGRD1004AddButton");
    EXPECT_TRUE(FPort.Calls(TUiCallKind::PopupMenu).isEmpty()) << "one level: no menu";
    ASSERT_FALSE(minder->Children().empty());
    auto *child = dynamic_cast<TMinder *>(minder->Children().back());
    EXPECT_EQ(child->ForTests().Record().TableID, 50);
    EXPECT_EQ(Parameter(*child, "AGENT_ID"), nullptr);
    EXPECT_EQ(Parameter(*child, "CONTRACT_ID"), nullptr);
}

TEST_F(SubTables, AnUnsavedRowOpensReadOnlyAndIsNotDeleted)
{
    TMinder *minder = OpenContract(1);
    ASSERT_NE(minder, nullptr) << Messages().join(u'\n').toStdString();
    auto *risks = Find<TdxMemData>(minder->Form, "DynamicMD1002");
    risks->Append();
    risks->FieldByName(u"RISK_NAME").SetValue(QStringLiteral("Град"));
    risks->Post();
    risks->Last();
    const double key = risks->FieldByName(u"CONTRACT_RISK_ID").AsFloat();
    Click(minder->Form, "btnDynamicGRD1002EditButton");
    auto *child = dynamic_cast<TMinder *>(minder->Children().back());
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->ForTests().Record().RecordKey, key);
    ASSERT_NE(child->Form, nullptr) << Messages().join(u'\n').toStdString();
    // What the person sees: read-only editors and no save button.
    auto *name = Find<TcxCustomEdit>(child->Form, "edtRISK_NAME");
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->Properties()->ReadOnly());
    EXPECT_FALSE(Find<TControl>(child->Form, "btnSave")->Visible());
    // And why, on the form's bar.
    auto *notice = Find<TLabel>(child->Form, "lblReadOnly");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->Visible());
    EXPECT_EQ(notice->Caption(),
              QStringLiteral(
                  "Только просмотр: строка ещё не сохранена, её можно изменить после сохранения записи"));

    // The delete asks nothing and deletes nothing, and says why.
    Click(minder->Form, "btnDynamicGRD1002DelButton");
    ASSERT_EQ(Boxes().size(), 1) << Messages().join(u'\n').toStdString();
    EXPECT_EQ(Boxes()[0].Text,
              QStringLiteral("Строка ещё не сохранена: её можно удалить после сохранения записи."));
    EXPECT_EQ(Boxes()[0].Flags & MB_ICONINFORMATION, MB_ICONINFORMATION);
    EXPECT_EQ(risks->RecordCount(), 3);
}

// A sub-grid offers delete only with the delete right on the table of its
// rows: the underwriter deletes a contract's risks, but not the rows of
// its agents' bundle table, whose button stays in place, disabled, saying
// why, and deletes nothing when pressed.
TEST_F(SubTables, DeleteIsOfferedOnlyWithTheRightOnTheGridsOwnTable)
{
    TMinder *minder = OpenContract(1);
    ASSERT_NE(minder, nullptr) << Messages().join(u'\n').toStdString();
    auto *risks = Find<TControl>(minder->Form, "btnDynamicGRD1002DelButton");
    auto *agents = Find<TControl>(minder->Form, "btnDynamicGRD1004DelButton");
    ASSERT_NE(risks, nullptr);
    ASSERT_NE(agents, nullptr);
    EXPECT_TRUE(risks->Enabled());
    EXPECT_TRUE(agents->Visible());
    EXPECT_FALSE(agents->Enabled());
    EXPECT_EQ(agents->Hint(), QStringLiteral("Нет прав на выполнение данного действия"));

    auto *rows = Find<TdxMemData>(minder->Form, "DynamicMD1004");
    ASSERT_NE(rows, nullptr);
    const int before = rows->RecordCount();
    FPort.AnswerMessageBox(IDYES);
    Click(minder->Form, "btnDynamicGRD1004DelButton");
    EXPECT_EQ(rows->RecordCount(), before);
    EXPECT_TRUE(Boxes().isEmpty());
}

TEST_F(SubTables, DeletingTheLastRowFocusesTheNewLast)
{
    TMinder *minder = OpenContract(1);
    ASSERT_NE(minder, nullptr) << Messages().join(u'\n').toStdString();
    auto *risks = Find<TdxMemData>(minder->Form, "DynamicMD1002");
    risks->Last();
    FPort.AnswerMessageBox(IDNO);
    Click(minder->Form, "btnDynamicGRD1002DelButton");
    EXPECT_EQ(risks->RecordCount(), 2) << "No keeps the row";
    FPort.AnswerMessageBox(IDYES);
    Click(minder->Form, "btnDynamicGRD1002DelButton");
    ASSERT_EQ(Boxes().size(), 2);
    EXPECT_EQ(Boxes()[1].Text, GetLangText("are_you_sure"));
    EXPECT_EQ(Boxes()[1].Caption, GetLangText("record_deleting"));
    EXPECT_EQ(Boxes()[1].Flags, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    EXPECT_EQ(Keys(minder->Form, "DynamicMD1002", "CONTRACT_RISK_ID"), "11");
    EXPECT_EQ(risks->FieldByName(u"CONTRACT_RISK_ID").AsFloat(), 11);
}

TEST_F(SubTables, ASecondEditClickWhileOpeningDoesNothing)
{
    TMinder *minder = OpenContract(1);
    ASSERT_NE(minder, nullptr) << Messages().join(u'\n').toStdString();
    auto *edit = Find<TcxButton>(minder->Form, "btnDynamicGRD1002EditButton");
    edit->SetTag(1); // an open from this button is running
    Click(minder->Form, "btnDynamicGRD1002EditButton");
    EXPECT_EQ(FormNamed(QStringLiteral("frmCONTRACT_RISKS11")), nullptr);
    edit->SetTag(0);
    // A double click goes through the Edit button, which is free again
    // once the open is done.
    auto *view = Find<TcxGridDBTableView>(minder->Form, "DynamicGRDV1002");
    ASSERT_TRUE(view->OnDblClick);
    view->OnDblClick(view);
    EXPECT_NE(FormNamed(QStringLiteral("frmCONTRACT_RISKS11")), nullptr);
    EXPECT_EQ(edit->Tag(), 0);
}

// Existing records are added through a list only for tables shown as a
// list or an edit with a selection button; the risks have no link
// presentation (0), so their button offers nothing.
TEST_F(SubTables, AddingExistingRowsOfATableWithoutALinkPresentationOffersNothing)
{
    TMinder *minder = OpenContract(1);
    ASSERT_NE(minder, nullptr) << Messages().join(u'\n').toStdString();
    FServer.ClearJournal();
    Click(minder->Form, "btnDynamicGRD1002AddExistsButton");
    EXPECT_TRUE(minder->ForTests().Helpers().Selectors.empty());
    EXPECT_EQ(FormNamed("frmCONTRACT_RISKS"), nullptr);
    EXPECT_TRUE(Requests("GetTableData").isEmpty());
}

// The parent's change packet as text: the sub-table rows with their table
// ids, temporary keys as new1, new2 ...
QString SubTableChanges(TChangesTracer &tracer)
{
    QByteArray text;
    TPacker packet(&text);
    tracer.PutChangesToPacket(packet, nullptr, false, cpmOnlyChangedRows);
    packet.UpdatePacket();
    QStringList lines;
    for (int n = 0; packet.HasParameter(QStringLiteral("Table%1.TableID").arg(n)); ++n) {
        TdxMemData table;
        PacketToMemoryData(packet, table, n);
        lines << QStringLiteral("table %1 (%2)")
                     .arg(n)
                     .arg(packet.GetDouble(QStringLiteral("Table%1.TableID").arg(n)));
        for (int row = 0; row < table.RowCount(); ++row) {
            QStringList values;
            for (int i = 0; i < table.FieldCount(); ++i)
                if (&table.Fields(i) != table.RecIdField())
                    values << table.Fields(i).FieldName() + u'='
                                  + (table.RowIsNull(row, table.Fields(i))
                                         ? QStringLiteral("null")
                                         : table.RowText(row, table.Fields(i)));
            lines << QStringLiteral("  ") + values.join(u' ');
        }
    }
    const QString joined = lines.join(u'\n') + u'\n';
    static const QRegularExpression temporary(QStringLiteral("-\\d{4,}"));
    std::map<QString, QString> names;
    QString renamed;
    qsizetype at = 0;
    for (QRegularExpressionMatchIterator it = temporary.globalMatch(joined); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        auto [name, inserted] = names.try_emplace(match.captured(), QString());
        if (inserted)
            name->second = QStringLiteral("new%1").arg(names.size());
        renamed += joined.mid(at, match.capturedStart() - at) + name->second;
        at = match.capturedEnd();
    }
    return renamed + joined.mid(at);
}

// What the contract's save will carry: a deleted risk, a new agent with its
// bundle row.
TEST_F(SubTables, TheParentsChangesCarryTheSubTableRows)
{
    TMinder *minder = OpenContract(1);
    ASSERT_NE(minder, nullptr) << Messages().join(u'\n').toStdString();
    auto *risks = Find<TdxMemData>(minder->Form, "DynamicMD1002");
    ASSERT_TRUE(risks->Locate("CONTRACT_RISK_ID", 12));
    FPort.AnswerMessageBox(IDYES);
    Click(minder->Form, "btnDynamicGRD1002DelButton");
    auto *agents = Find<TdxMemData>(minder->Form, "DynamicMD1004");
    agents->Append();
    agents->FieldByName(u"AGENT_NAME").SetValue(QStringLiteral("Новиков Павел"));
    agents->Post();

    const QString text = SubTableChanges(*minder->ForTests().Helpers().Tracer);
    QFile golden(QStringLiteral(VORN_ENGINE_GOLDEN_DIR "/contract_subtables.txt"));
    if (qEnvironmentVariableIntValue("VORN_UPDATE_GOLDEN") == 1) {
        ASSERT_TRUE(golden.open(QIODevice::WriteOnly));
        golden.write(text.toUtf8());
        return;
    }
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    EXPECT_EQ(text, QString::fromUtf8(golden.readAll()));
}

// ---- two people on one contract ----

// Another person saves or deletes a risk of the contract while it is open
// here, then this form changes the risk's name and saves. A risk changed
// meanwhile keeps the sum saved elsewhere and takes the name given here; a
// risk deleted meanwhile (alone, or with a save of the contract) is not
// brought back: the save is refused in words, and the form keeps what was
// typed.
struct TMeanwhileCase {
    const char *Name;
    enum { SumChanged, Deleted, DeletedWithContract } Meanwhile;
};

std::ostream &operator<<(std::ostream &out, const TMeanwhileCase &c)
{
    return out << c.Name;
}

class RiskMeanwhile : public SubTables, public ::testing::WithParamInterface<TMeanwhileCase> {
protected:
    // The risk as the server keeps it, read as the contract's grid reads it:
    // "name sum", or empty when the server no longer holds it.
    QString ServerRisk(double key)
    {
        TdxMemData rows;
        ServerRows(Risks, "CONTRACT_RISK_ID", key, rows);
        if (rows.IsEmpty())
            return {};
        return rows.FieldByName(u"RISK_NAME").AsString() + u' ' + rows.FieldByName(u"SUM_INSURED").AsString();
    }
};

TEST_P(RiskMeanwhile, KeepsWhatTheOtherSavedAndNeverBringsBackADeletedRow)
{
    const TMeanwhileCase &c = GetParam();
    TMinder *minder = OpenContract(1);
    ASSERT_NE(minder, nullptr) << Messages().join(u'\n').toStdString();
    auto *risks = Find<TdxMemData>(minder->Form, "DynamicMD1002");
    ASSERT_NE(risks, nullptr);

    QByteArray text;
    TPacker other(&text);
    if (c.Meanwhile == TMeanwhileCase::SumChanged) {
        other.AddDouble("Set_In_Table_ID", Risks);
        other.AddDouble("CONTRACT_RISK_ID", 12);
        other.AddDouble("SUM_INSURED", 300000);
        ASSERT_TRUE(FDynoforms->SetTableRecords(text, false));
    } else if (c.Meanwhile == TMeanwhileCase::Deleted) {
        other.AddDouble("Del_In_Table_ID", Risks);
        other.AddDouble("CONTRACT_RISK_ID", 12);
        ASSERT_TRUE(FDynoforms->DelTableRecord(text));
    } else {
        TdxMemData gone;
        gone.CreateField("CONTRACT_RISK_ID", ftFloat);
        gone.CreateField("Sys_Is_Deleted_Row", ftBoolean);
        gone.Open();
        gone.Append();
        gone.FieldByName(u"CONTRACT_RISK_ID").SetAsFloat(12);
        gone.FieldByName(u"Sys_Is_Deleted_Row").SetAsBoolean(true);
        gone.Post();
        other.AddDouble("Set_In_Table_ID", Contracts);
        other.AddDouble("CONTRACT_ID", 1);
        other.AddDouble("Table0.TableID", Risks);
        MemoryDataToPacket(gone, nullptr, &other, QString(), true, 0);
        ASSERT_TRUE(FDynoforms->SetTableRecords(text, false));
    }
    ASSERT_EQ(ServerRisk(12), c.Meanwhile == TMeanwhileCase::SumChanged ? "Затопление 300000" : "");

    SetCell(*risks, 12, u"RISK_NAME", QStringLiteral("Наводнение"));
    minder->ForTests().Operation().CloseAfterSave = false;
    FPort.ClearCalls();

    if (c.Meanwhile == TMeanwhileCase::SumChanged) {
        ASSERT_TRUE(minder->Save()) << Messages().join(u'\n').toStdString();
        EXPECT_EQ(ServerRisk(12), "Наводнение 300000");
        EXPECT_EQ(ServerRisk(11), "Пожар 1000000") << "a risk nobody changed";
        return;
    }
    EXPECT_FALSE(minder->Save());
    const QStringList told = Messages();
    ASSERT_EQ(told.size(), 2) << told.join(u'\n').toStdString();
    EXPECT_EQ(told[0], GoneRowText.arg("12", "Риски договора"));
    EXPECT_TRUE(told[1].contains(QStringLiteral("«Риски договора»: Наводнение"))) << told[1].toStdString();
    EXPECT_EQ(ServerRisk(12), "") << "the deleted risk came back";
    ASSERT_TRUE(minder->Form->Visible());
    EXPECT_TRUE(minder->ChangedMark());
    ASSERT_TRUE(risks->Locate("CONTRACT_RISK_ID", 12));
    EXPECT_EQ(risks->FieldByName(u"RISK_NAME").AsString(), "Наводнение");
}

INSTANTIATE_TEST_SUITE_P(TwoPeople, RiskMeanwhile,
                         ::testing::Values(TMeanwhileCase{"ChangedElsewhere", TMeanwhileCase::SumChanged},
                                           TMeanwhileCase{"DeletedElsewhere", TMeanwhileCase::Deleted},
                                           TMeanwhileCase{"DeletedWithASaveOfTheContract",
                                                          TMeanwhileCase::DeletedWithContract}),
                         [](const auto &info) { return std::string(info.param.Name); });

// ---- a save refused for rows deleted meanwhile ----

// This form changes the contract's premium and risk 11, and risk 12 or a
// cover it adds under risk 12; meanwhile another person deletes risk 12.
// The save is refused in words naming the risks' caption, and the form
// names the risk gone and offers to take it out. "Да" takes it out, with
// the cover added under it; "Нет" leaves it, and it opens read-only saying
// why and goes with its delete button. Either way the next save keeps all
// else she typed: the contract opened again shows it, and neither the
// deleted risk nor the cover.
struct TGoneRowCase {
    const char *Name;
    bool CoverAdded; // else risk 12 renamed
    bool TakenOut;   // "Да" to the offer, else "Нет" and the delete button
};

std::ostream &operator<<(std::ostream &out, const TGoneRowCase &c)
{
    return out << c.Name;
}

class RowGoneMeanwhile : public SubTables, public ::testing::WithParamInterface<TGoneRowCase> {
protected:
    // The digits of an editor's text, whatever separators it shows.
    static QString Digits(const TControl *editor)
    {
        QString digits;
        for (const QChar c : editor ? editor->Text() : QString())
            if (c.isDigit())
                digits += c;
        return digits;
    }
    // A column's texts of the rows shown, "," between.
    static QString Cells(TComponent *form, const char *dataSet, const char16_t *field)
    {
        auto *rows = Find<TdxMemData>(form, QLatin1String(dataSet));
        QStringList texts;
        for (int row = 0; rows && rows->Active() && row < rows->RowCount(); ++row)
            texts << rows->RowText(row, rows->FieldByName(field));
        return texts.join(u',');
    }
};

TEST_P(RowGoneMeanwhile, TheRestIsSavedAndReadBack)
{
    const TGoneRowCase &c = GetParam();
    TMinder *minder = OpenContract(1);
    ASSERT_NE(minder, nullptr) << Messages().join(u'\n').toStdString();
    auto *risks = Find<TdxMemData>(minder->Form, "DynamicMD1002");
    auto *covers = Find<TdxMemData>(minder->Form, "DynamicMD1016");
    auto *premium = Find<TControl>(minder->Form, "curPREMIUM");
    ASSERT_TRUE(risks && covers && premium);
    premium->SetText(QStringLiteral("13750,25"));
    SetCell(*risks, 11, u"RISK_NAME", QStringLiteral("Пожар и взрыв"));
    if (c.CoverAdded) {
        covers->Append();
        covers->FieldByName(u"CONTRACT_RISK_ID").SetAsFloat(12);
        covers->FieldByName(u"COVER_NAME").SetAsString(QStringLiteral("Внутренняя отделка"));
        covers->Post();
    } else {
        SetCell(*risks, 12, u"RISK_NAME", QStringLiteral("Наводнение"));
    }
    QByteArray text;
    TPacker other(&text);
    other.AddDouble("Del_In_Table_ID", Risks);
    other.AddDouble("CONTRACT_RISK_ID", 12);
    ASSERT_TRUE(FDynoforms->DelTableRecord(text));
    minder->ForTests().Operation().CloseAfterSave = false;
    FPort.ClearCalls();
    FPort.AnswerMessageBox(IDOK);
    FPort.AnswerMessageBox(c.TakenOut ? IDYES : IDNO);

    EXPECT_FALSE(minder->Save());
    const QStringList told = Messages();
    ASSERT_EQ(told.size(), 2) << told.join(u'\n').toStdString();
    EXPECT_EQ(told[0], c.CoverAdded ? QStringLiteral("Изменения не сохранены: поле «Риск» таблицы «Покрытия "
                                                     "рисков» указывает на запись таблицы «Риски договора» "
                                                     "(№ 12), которой больше нет: её удалили.")
                                    : GoneRowText.arg("12", "Риски договора"));
    EXPECT_TRUE(told[1].contains(c.CoverAdded ? QStringLiteral("«Риски договора»: Затопление")
                                              : QStringLiteral("«Риски договора»: Наводнение")))
        << told[1].toStdString();
    EXPECT_FALSE(told[1].contains(QLatin1String("CONTRACT_RISKS"))) << "the table's caption, not its name";
    EXPECT_EQ(Digits(premium), "1375025") << "what she typed stays";

    if (c.TakenOut) {
        EXPECT_EQ(Keys(minder->Form, "DynamicMD1002", "CONTRACT_RISK_ID"), "11");
    } else {
        EXPECT_EQ(Keys(minder->Form, "DynamicMD1002", "CONTRACT_RISK_ID"), "11,12") << "kept as it was";
        ASSERT_TRUE(risks->Locate("CONTRACT_RISK_ID", 12));
        Click(minder->Form, "btnDynamicGRD1002EditButton");
        TForm *gone = FormNamed(QStringLiteral("frmCONTRACT_RISKS12"));
        ASSERT_NE(gone, nullptr) << Messages().join(u'\n').toStdString();
        EXPECT_EQ(Find<TLabel>(gone, "lblReadOnly")->Caption(),
                  QStringLiteral("Только просмотр: строку удалили, пока запись была открыта; удалите её из "
                                 "формы, чтобы сохранить запись"));
        EXPECT_FALSE(Find<TControl>(gone, "btnSave")->Visible());
        delete gone;
        ASSERT_TRUE(risks->Locate("CONTRACT_RISK_ID", 12));
        FPort.AnswerMessageBox(IDYES);
        Click(minder->Form, "btnDynamicGRD1002DelButton");
        EXPECT_EQ(Keys(minder->Form, "DynamicMD1002", "CONTRACT_RISK_ID"), "11");
    }
    EXPECT_FALSE(Cells(minder->Form, "DynamicMD1016", u"COVER_NAME").contains(QStringLiteral("отделка")))
        << "the cover went with its risk";
    FPort.ClearCalls();
    ASSERT_TRUE(minder->Save()) << Messages().join(u'\n').toStdString();
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'\n').toStdString();

    // The contract opened again, as a person would.
    QPointer<TForm> first = dynamic_cast<TForm *>(minder->Form);
    ASSERT_TRUE(first && first->Close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(first.isNull());
    TMinder *again = OpenContract(1);
    ASSERT_NE(again, nullptr) << Messages().join(u'\n').toStdString();
    EXPECT_EQ(Digits(Find<TControl>(again->Form, "curPREMIUM")), "1375025");
    EXPECT_EQ(Keys(again->Form, "DynamicMD1002", "CONTRACT_RISK_ID"), "11");
    EXPECT_EQ(Cells(again->Form, "DynamicMD1002", u"RISK_NAME"), "Пожар и взрыв");
    EXPECT_EQ(Cells(again->Form, "DynamicMD1016", u"COVER_NAME"), "Строение,Имущество");
}

INSTANTIATE_TEST_SUITE_P(TwoPeople, RowGoneMeanwhile,
                         ::testing::Values(TGoneRowCase{"ChangedRowTakenOut", false, true},
                                           TGoneRowCase{"ChangedRowKeptThenDeleted", false, false},
                                           TGoneRowCase{"CoverUnderItTakenOut", true, true},
                                           TGoneRowCase{"CoverUnderItKeptThenDeleted", true, false}),
                         [](const auto &info) { return std::string(info.param.Name); });

// ---- a contract's save the server is slow to answer ----

// Every request of a contract's save (the check before it, the risks read
// for it, the save itself) that the server holds shows the save's wait
// window naming the server; answered, the save goes through. One the
// server never answers in time leaves the form with what was typed and
// says the record was not saved (or, for the save itself, that nobody can
// tell).
struct TSlowSaveCase {
    const char *Name;
    const char *Operation;
    const char *WhenParameter;
    const char *WhenValue;
    bool Answered;
    const char *Told; // part of the one box, when not answered
};

std::ostream &operator<<(std::ostream &out, const TSlowSaveCase &c)
{
    return out << c.Name;
}

class SlowContractSave : public SubTables, public ::testing::WithParamInterface<TSlowSaveCase> {};

TEST_P(SlowContractSave, ShowsItsWaitAndSaysWhatWasNotDone)
{
    const TSlowSaveCase &c = GetParam();
    TMinder *minder = OpenContract(1);
    ASSERT_NE(minder, nullptr) << Messages().join(u'\n').toStdString();
    auto *risks = Find<TdxMemData>(minder->Form, "DynamicMD1002");
    SetCell(*risks, 12, u"RISK_NAME", QStringLiteral("Наводнение"));
    minder->ForTests().Operation().CloseAfterSave = false;

    FSession.ServerTitle = QStringLiteral("Центральный");
    if (!c.Answered) {
        FParams.SetParam("ConnectTimeout", ShortCallTimeout);
        FDynoforms = MakeStore<TClientStoreDynoforms>();
    }
    TFault held;
    held.DelayMs = HeldReplyMs;
    held.Times = 1;
    held.WhenParameter = c.WhenParameter;
    held.WhenValue = c.WhenValue;
    FServer.SetFault("DynoformsIce", c.Operation, held);
    QStringList heard;
    const TWaitWatcher before = SetWaitWatcher([&](const QString &what) {
        heard << what;
        if (c.Answered)
            FServer.ReleaseHeld();
    });
    FPort.ClearCalls();

    const bool saved = minder->Save();
    SetWaitWatcher(before);
    FServer.ClearFaults();
    AnswerInTimeAgain();

    EXPECT_EQ(heard, QStringList{
                         QStringLiteral("Запись сохраняется: программа ждёт ответа сервера «Центральный»…")});
    if (c.Answered) {
        EXPECT_TRUE(saved) << Messages().join(u'\n').toStdString();
        EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'\n').toStdString();
        EXPECT_FALSE(minder->ChangedMark());
        return;
    }
    EXPECT_FALSE(saved);
    ASSERT_EQ(Messages().size(), 1) << Messages().join(u'\n').toStdString();
    EXPECT_TRUE(Messages()[0].contains(QString::fromUtf8(c.Told))) << Messages()[0].toStdString();
    EXPECT_TRUE(Messages()[0].contains(QStringLiteral("«Центральный»"))) << Messages()[0].toStdString();
    ASSERT_TRUE(minder->Form->Visible());
    EXPECT_TRUE(minder->ChangedMark());
    ASSERT_TRUE(risks->Locate("CONTRACT_RISK_ID", 12));
    EXPECT_EQ(risks->FieldByName(u"RISK_NAME").AsString(), "Наводнение");
}

INSTANTIATE_TEST_SUITE_P(
    Waits, SlowContractSave,
    ::testing::Values(TSlowSaveCase{"TheCheckAnsweredLate", "ExecInputCheckingTriggers", "", "", true, ""},
                      // The first save of a session reads its trigger's body.
                      TSlowSaveCase{"TheTriggersBodyAnsweredLate", "GetBlob", "Blob_Field_Name",
                                    "System_Trigger_Body", true, ""},
                      TSlowSaveCase{"TheRisksReadAnsweredLate", "GetTableData", "Search_In_Table_ID", "40",
                                    true, ""},
                      TSlowSaveCase{"TheSaveAnsweredLate", "SetTableRecords", "", "", true, ""},
                      TSlowSaveCase{"TheCheckNeverAnswered", "ExecInputCheckingTriggers", "", "", false,
                                    "Запись не сохранена"},
                      TSlowSaveCase{"TheRisksReadNeverAnswered", "GetTableData", "Search_In_Table_ID", "40",
                                    false, "Запись не сохранена"},
                      TSlowSaveCase{"TheSaveNeverAnswered", "SetTableRecords", "", "", false,
                                    "сохранена ли запись, неизвестно"}),
    [](const auto &info) { return std::string(info.param.Name); });

// The save's request fails on its way with nothing told of it (the server
// broke off the call): the save says that it may not be done, and the form
// keeps what was typed.
TEST_F(SubTables, ASaveThatFailsUntoldSaysSoAndKeepsTheTyping)
{
    TMinder *minder = OpenContract(1);
    ASSERT_NE(minder, nullptr) << Messages().join(u'\n').toStdString();
    auto *risks = Find<TdxMemData>(minder->Form, "DynamicMD1002");
    SetCell(*risks, 12, u"RISK_NAME", QStringLiteral("Наводнение"));
    minder->ForTests().Operation().CloseAfterSave = false;
    FSession.ServerTitle = QStringLiteral("Центральный");
    TFault broken;
    broken.Action = "raise";
    broken.Error = {"", "BaseException", 0, "соединение с базой данных разорвано", 0};
    broken.Times = 1;
    FServer.SetFault("DynoformsIce", "SetTableRecords", broken);
    FPort.ClearCalls();

    EXPECT_FALSE(minder->Save());

    ASSERT_EQ(Messages().size(), 1) << "told once";
    EXPECT_EQ(Messages()[0].toStdString(),
              "Сервер «Центральный» не ответил на сохранение (соединение с базой данных разорвано): "
              "сохранена ли запись, неизвестно. Введённое остаётся в форме; откройте запись заново, "
              "чтобы проверить.");
    ASSERT_TRUE(minder->Form->Visible());
    EXPECT_TRUE(minder->ChangedMark());
    ASSERT_TRUE(risks->Locate("CONTRACT_RISK_ID", 12));
    EXPECT_EQ(risks->FieldByName(u"RISK_NAME").AsString(), "Наводнение");
}

// A picture of a contract with its risks and agents, the first risk opened
// to its covers inside the risks grid.
TEST_F(SubTables, APictureOfAContractWithItsGrids)
{
    TMinder *minder = OpenContract(1);
    ASSERT_NE(minder, nullptr) << Messages().join(u'\n').toStdString();
    auto *risks = Find<TcxGridDBTableView>(minder->Form, "DynamicGRDV1002");
    ASSERT_NE(risks, nullptr);
    ASSERT_EQ(risks->InRowDetailView(), Find<TcxGridDBTableView>(minder->Form, "DynamicGRDV1016"));
    TdxMemData *riskRows = risks->DataController().DataSet();
    ASSERT_TRUE(riskRows->Locate("CONTRACT_RISK_ID", 11));
    risks->SetRowExpanded(riskRows->CurrentRow(), true);
    EXPECT_TRUE(risks->RowExpanded(riskRows->CurrentRow()));
    const QList<QTableView *> inner = risks->Table()->viewport()->findChildren<QTableView *>();
    ASSERT_EQ(inner.size(), 1);
    const int name = risks->InRowDetailView()->GetColumnByFieldName("COVER_NAME")->Index();
    QStringList covers;
    for (int row = 0; row < inner[0]->model()->rowCount(); ++row)
        covers << inner[0]->model()->index(row, name).data().toString();
    EXPECT_EQ(covers, (QStringList{"Строение", "Имущество"}));
    auto *pages = Find<TcxPageControl>(minder->Form, "pnlPageControl");
    ASSERT_NE(pages, nullptr);
    // The risks and agents sit on the tab of group 2.
    for (int i = 0; i < pages->PageCount(); ++i)
        if (pages->Pages(i)->Name() == "extraSheet2")
            pages->SetActivePage(pages->Pages(i));
    QCoreApplication::processEvents();
    const QString file = QDir(TestOutputFolder()).filePath("contract-risks-agents.png");
    const QString risksFile = QDir(TestOutputFolder()).filePath("contract-risk-covers.png");
    ASSERT_TRUE(risks->Control()->grab().save(risksFile));
    ASSERT_TRUE(minder->Form->Widget()->grab().save(file));
    EXPECT_FALSE(QImage(file).isNull());
}

} // namespace
} // namespace vorn::test
