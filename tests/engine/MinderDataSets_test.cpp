// The sub-table data sets of a minder family: the ancestor that holds them,
// finding and indexing them, keeping and joining rows by a field's text,
// writing a child's saved rows back, clearing a form for a further record,
// and the small operations the minder hands to others.
#include "Minder.h"

#include "EngineDescription.h"

#include "ChangesTracer.h"
#include "CxEditors.h"
#include "DataSource.h"
#include "Form.h"
#include "Grid.h"
#include "GridHelpers.h"
#include "IniFile.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "ScriptedUiPort.h"
#include "SowerReaper.h"
#include "StdControls.h"
#include "WindowHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vorn;
using namespace vorn::test;

namespace {

// A table of lines (LINE_ID, NAME) with the given keys, named as a form's
// grid of reference 17 shows them.
std::unique_ptr<TdxMemData> LineRows(std::initializer_list<double> keys, const char *name = "mdLines")
{
    auto rows = std::make_unique<TdxMemData>();
    rows->SetName(QLatin1String(name));
    rows->CreateField(QStringLiteral("LINE_ID"), ftFloat);
    rows->CreateField(QStringLiteral("NAME"), ftString, 20);
    rows->Open();
    for (double key : keys)
        rows->AppendRecord({key, QStringLiteral("line %1").arg(key)});
    return rows;
}

QString Keys(TdxMemData &rows)
{
    QStringList keys;
    for (int row = 0; row < rows.RowCount(); ++row)
        keys << rows.RowText(row, rows.FieldByName(u"LINE_ID"));
    return keys.join(u',');
}

class MinderDataSets : public ::testing::Test {
public:
    void SetUp() override
    {
        SetDBDescription(OrdersDescription());
        References = &AddReferencesTable(Module);
        Root.ForTests().Module().DataModule = &Module;
        Root.ForTests().Module().ReferencesDataSet = References;
        Root.ForTests().Record().TableID = Orders;
    }
    void TearDown() override { SetDBDescription(nullptr); }

    void Register(TMinder &minder, TdxMemData &rows, int index, double tableId)
    {
        minder.ForTests().Record().MinderDataSets.push_back({&rows, index, -1, tableId});
    }

    TComponent Module;
    TdxMemData *References = nullptr; // owned by the module
    TMinder Root;
    TScriptedUiPort Port;
    TUiPortScope Scope{Port};
};

struct TCase {
    const char *Name;
    std::function<void(MinderDataSets &)> Run;
};

// The edge cases of the family's data sets, one freshly made family each.
TEST_F(MinderDataSets, OperationsOnTheFamilysDataSets)
{
    const QList<TCase> cases = {
        {"an ancestor: the topmost, or the nearest holding a record data set",
         [](MinderDataSets &t) {
             TMinder child(&t.Root);
             TMinder grandChild(&child);
             EXPECT_EQ(t.Root.FindAncestor(true), &t.Root) << "a minder without a parent is its own";
             EXPECT_EQ(child.FindAncestor(true), &t.Root) << "no shared one: the root";
             EXPECT_EQ(grandChild.FindAncestor(false), &t.Root);
             child.ForTests().Record().ParentIsRecordDataSet = true;
             EXPECT_EQ(grandChild.FindAncestor(true), &child);
             EXPECT_EQ(child.FindAncestor(true), &t.Root) << "never the minder itself";
         }},
        {"a data set by table id and its index, also through a grid of a reference",
         [](MinderDataSets &t) {
             std::unique_ptr<TdxMemData> lines = LineRows({1});
             std::unique_ptr<TdxMemData> grid = LineRows({1}, "DynamicMD17");
             std::unique_ptr<TdxMemData> unknown = LineRows({1}, "DynamicMD99");
             t.Register(t.Root, *lines, 4, Lines);
             EXPECT_EQ(t.Root.FindDataSetByTableID(Lines)->DataSet, lines.get());
             EXPECT_EQ(t.Root.FindDataSetByTableID(0), nullptr);
             EXPECT_EQ(t.Root.FindDataSetByTableID(Parts), nullptr);
             EXPECT_EQ(t.Root.ForTests().GetDataSetIndex(lines.get()), 4);
             EXPECT_EQ(t.Root.ForTests().GetDataSetIndex(grid.get()), 4) << "reference 17 shows LINES";
             EXPECT_EQ(t.Root.ForTests().GetDataSetIndex(unknown.get()), -1);
             EXPECT_EQ(t.Root.ForTests().GetDataSetIndex(nullptr), -1);
         }},
        {"joined field values: in row order without a last separator, empty without rows",
         [](MinderDataSets &t) {
             std::unique_ptr<TdxMemData> lines = LineRows({5, 7, 9});
             lines->SetRecNo(2);
             t.Register(t.Root, *lines, 0, Lines);
             EXPECT_EQ(t.Root.JoinFieldValues(QStringLiteral("LINE_ID"), QStringLiteral(","), nullptr, Lines),
                       "5,7,9");
             EXPECT_EQ(lines->RecNo(), 2) << "the data set does not move";
             std::unique_ptr<TdxMemData> empty = LineRows({});
             EXPECT_EQ(t.Root.JoinFieldValues(QStringLiteral("LINE_ID"), QStringLiteral(","), empty.get(), 0),
                       "");
             EXPECT_EQ(t.Root.JoinFieldValues(QStringLiteral("LINE_ID"), QStringLiteral(","), nullptr, Parts),
                       "");
         }},
        {"rows kept or removed by a field's text; the current row stays",
         [](MinderDataSets &) {
             std::unique_ptr<TdxMemData> lines = LineRows({12, 5, 12, 7});
             lines->SetRecNo(3);
             DeleteRowsByFieldText(*lines, QStringLiteral("LINE_ID"), true, QStringLiteral("12"));
             EXPECT_EQ(Keys(*lines), "12,12");
             EXPECT_EQ(lines->RecNo(), 2) << "the remembered row, where it is now";
             DeleteRowsByFieldText(*lines, QStringLiteral("LINE_ID"), false, QStringLiteral("12"));
             EXPECT_EQ(Keys(*lines), "");
         }},
        {"saved sub-tables: the scan stops at the first missing table; new rows are appended, a deleted row "
         "the ancestor does not hold changes nothing",
         [](MinderDataSets &t) {
             std::unique_ptr<TdxMemData> lines = LineRows({1, 2});
             std::unique_ptr<TdxMemData> parts = LineRows({1});
             t.Register(t.Root, *lines, 0, Lines);
             t.Register(t.Root, *parts, 1, Parts);
             TdxMemData saved;
             saved.CreateField(QStringLiteral("LINE_ID"), ftFloat);
             saved.CreateField(QStringLiteral("NAME"), ftString, 20);
             saved.CreateField(QStringLiteral("NewID"), ftFloat);
             saved.CreateField(QStringLiteral("Sys_Is_Deleted_Row"), ftBoolean);
             saved.Open();
             saved.AppendRecord({1.0, "changed", 0.0, false});
             saved.AppendRecord({-3.0, "new", 0.0, false});
             saved.AppendRecord({2.0, QVariant(), 0.0, true});
             saved.AppendRecord({55.0, QVariant(), 0.0, true});
             QByteArray text;
             TPacker packet(&text);
             packet.AddDouble(QStringLiteral("Table0.TableID"), Lines);
             MemoryDataToPacket(saved, nullptr, &packet, QString(), false, 0);
             packet.AddDouble(QStringLiteral("Table2.TableID"), Parts);
             MemoryDataToPacket(saved, nullptr, &packet, QString(), false, 2);
             t.Root.ForTests().ApplySavedSubTables(packet);
             EXPECT_EQ(Keys(*lines), "1,-3");
             ASSERT_TRUE(lines->Locate(QStringLiteral("LINE_ID"), 1));
             EXPECT_EQ(lines->FieldByName(u"NAME").AsString(), "changed");
             EXPECT_EQ(Keys(*parts), "1") << "table 2 comes after the missing table 1";
         }},
        {"the trigger callback fails without a connection",
         [](MinderDataSets &t) {
             QByteArray reply;
             EXPECT_FALSE(t.Root.ForTests().ExecuteTriggers("<Parameters/>", reply));
         }},
        {"a form made inside another fills the minder's container",
         [](MinderDataSets &t) {
             TPanel container;
             container.resize(300, 200);
             t.Root.ForTests().Caller().CreationContainer = &container;
             auto *form = new TForm(&container);
             t.Root.ForTests().EmbedForm(form);
             EXPECT_EQ(form->Parent(), &container);
             EXPECT_EQ(form->BorderStyle(), bsNone);
             EXPECT_EQ(form->Widget()->geometry(), container.rect()) << "it fills the container";
             t.Root.ForTests().SetCallingLookup(&container);
             EXPECT_EQ(t.Root.ForTests().Caller().CallingLookup, &container);
         }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        c.Run(*this);
        Root.ForTests().Record().MinderDataSets.clear();
        Root.ForTests().Caller().CreationContainer = nullptr;
    }
}

// After the form is cleared for a further record its sub-table grids, the
// family's registered data sets and its children's are empty, the fields
// cleared on new are empty (a read-only one stays read-only), and the record
// has a new temporary key, also in the tracer.
TEST_F(MinderDataSets, AFormClearedForAFurtherRecordStartsEmptyWithATemporaryKey)
{
    auto form = std::make_unique<TForm>();
    Root.Form = form.get();
    auto *grid = LineRows({1, 2}, "DynamicMD17").release();
    form->InsertComponent(grid);
    auto *source = new TDataSource(form.get());
    source->SetName(QStringLiteral("DynamicDS17"));
    source->SetDataSet(grid);
    auto *title = new TcxTextEdit(form.get());
    title->SetName(QStringLiteral("edtTITLE"));
    title->SetText(QStringLiteral("first order"));
    auto *count = new TcxSpinEdit(form.get());
    count->SetName(QStringLiteral("spnCOUNT"));
    count->SetValue(4);
    count->Properties()->SetReadOnly(true);
    auto *note = new TcxMemo(form.get());
    note->SetName(QStringLiteral("memNOTE"));
    note->SetText(QStringLiteral("kept"));
    std::unique_ptr<TdxMemData> shared = LineRows({7, 8});
    Register(Root, *shared, 0, Lines);
    TMinder child(&Root);
    std::unique_ptr<TdxMemData> childRows = LineRows({9});
    Register(child, *childRows, 0, Parts);
    Root.ForTests().Helpers().SowerReaper = std::make_unique<TSowerReaper>(&Module, &Root.ButtonEditLinks);
    Root.ForTests().Helpers().Tracer =
        new TChangesTracer(&Root, Orders, &Module, {}, Root.ForTests().Helpers().SowerReaper.get(), {}, nullptr);
    Root.ForTests().Helpers().Tracer->SetRecordForm(&Root);
    Root.ForTests().Record().RecordKey = 42;

    Root.ForTests().ClearForNewRecord();
    EXPECT_TRUE(grid->IsEmpty());
    EXPECT_TRUE(shared->IsEmpty());
    EXPECT_TRUE(childRows->IsEmpty());
    EXPECT_EQ(title->Text(), "");
    EXPECT_EQ(count->Value(), 0);
    EXPECT_TRUE(count->Properties()->ReadOnly());
    EXPECT_EQ(note->Text(), "kept");
    EXPECT_LT(Root.ForTests().Record().RecordKey, 0);
    EXPECT_EQ(Root.ForTests().Helpers().Tracer->RecordID(), Root.ForTests().Record().RecordKey);
    const double first = Root.ForTests().Record().RecordKey;
    Root.ForTests().ClearForNewRecord();
    EXPECT_NE(Root.ForTests().Record().RecordKey, first);

    // Without a tracer the key is that of a new record.
    delete Root.ForTests().Helpers().Tracer;
    Root.ForTests().Helpers().Tracer = nullptr;
    Root.ForTests().ClearForNewRecord();
    EXPECT_EQ(Root.ForTests().Record().RecordKey, 0);
    Root.Form = nullptr;
}

// The column layout of every view of the form's grids, under the view's
// name; nothing without a form.
TEST_F(MinderDataSets, TheFormsGridLayoutsAreSavedUnderTheirViewsNames)
{
    Root.ForTests().SaveGridLayouts();
    auto form = std::make_unique<TForm>();
    Root.Form = form.get();
    std::unique_ptr<TdxMemData> rows = LineRows({1});
    auto *grid = new TcxGrid(form.get());
    grid->SetParent(form.get());
    auto *view = grid->CreateView();
    view->SetName(QStringLiteral("DynamicGRDV17"));
    grid->Levels()->Add()->SetGridView(view);
    AddFieldsToCXGridView(view, rows.get(), false, 0);
    Root.ForTests().SaveGridLayouts();
    EXPECT_NE(
        GetSettingsIniFile().ReadInteger(QStringLiteral("DynamicGRDV17"), QStringLiteral("NAME.Width"), -1),
        -1);
    Root.Form = nullptr;
}

} // namespace
