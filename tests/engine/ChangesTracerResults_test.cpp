// The control settings of system triggers on a small form laid out as the
// record editor builder lays one out (rows "DynamicPanel" + n with a label
// and an editor, a dynamic sub-grid with its tool-bar buttons): the state
// the tracer writes into a trigger's input, and what a reply changes.
#include "ChangesTracer.h"

#include "CxControls.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "DataSource.h"
#include "Form.h"
#include "Grid.h"
#include "GridStyles.h"
#include "LookupComboBox.h"
#include "MemData.h"
#include "Packer.h"
#include "ScriptedUiPort.h"
#include "SowerReaper.h"
#include "StdControls.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vorn;

namespace {

// The reply keys name fields, not tables, so this id shows up only in what the tracer passes on,
// such as the leading "500" of a recorded lookup refill.
constexpr double ItemsTable = 500;

// Describes one table with five fields and one reference from it to table 501. Table 501 has no
// description of its own here; only its id is given.
std::shared_ptr<TDBDescription> ItemsDescription()
{
    TTableInfo table;
    table.Table_ID = ItemsTable;
    table.Table_Name = QStringLiteral("ITEMS");
    table.Primary_Key_Field = QStringLiteral("ITEM_ID");
    double id = 5000;
    // The first element spells out std::pair so that the list's element type can be deduced; the
    // bare braces after it convert to that type.
    for (const auto &[name, type] :
         {std::pair{"ITEM_ID", 6}, {"TXT", 1}, {"SUM", 6}, {"LINK", 6}, {"REG", 6}}) {
        TFldInfo field;
        // Ids run from 5000 for ITEM_ID to 5004 for REG, in the order of the list.
        field.Table_Field_ID = id++;
        field.Table_ID = ItemsTable;
        field.Field_Name = QLatin1String(name);
        field.Data_Type_ID = type;
        field.Visible_Bool = true;
        table.Fields.push_back(field);
    }
    TTableReference grid;
    // The same 1002 stands in the names of the sub-grid's controls ("DynamicGRD1002",
    // "lReference1002") and in the reply keys ("chg_1002."), so a change here has to be made in
    // those too.
    grid.Table_Reference_ID = 1002;
    grid.Reference_Type_ID = 1;
    grid.Master_Table_ID = ItemsTable;
    grid.Foreign_Table_ID = 501;
    return std::make_shared<TDBDescription>(std::vector<TTableInfo>{table},
                                            std::vector<TTableReference>{grid});
}

// One reply entry: an Integer when the value is a number, else a String.
struct TEntry {
    const char *Name;
    // The held type decides how Apply packs the entry: a plain 1 goes as an Integer, "1" would go
    // as a String.
    QVariant Value;
};

// Builds a fresh form and tracer for each test. A test either sends replies through Apply and
// looks at the controls, or changes the controls and reads what PutControlStates writes. The
// controls, data sets and tracer are created with the form as owner, so the raw pointers below are
// valid only until TearDown resets Form.
class ControlSettings : public ::testing::Test {
public:
    void SetUp() override
    {
        // The description is global state: it is set before the tracer is built and cleared again
        // in TearDown, so that it does not leak into the next test.
        SetDBDescription(ItemsDescription());
        Form = std::make_unique<TForm>();
        Form->SetBounds(0, 0, 800, 600);
        Body = Make<TPanel>("pnlBody", Form.get());
        Body->SetBounds(0, 0, 780, 600);
        Text = Row<TcxTextEdit>(1, "edt", "TXT");
        Sum = Row<TcxCurrencyEdit>(2, "cur", "SUM");
        // Wider than its 700 wide row on purpose: the case that hides and shows SUM again expects
        // this width to come down to 600.
        Sum->SetWidth(800);
        Link = Row<TcxButtonEdit>(3, "bdt", "LINK");
        // The tracer expresses read-only for this editor through its first button, so the row
        // needs one: a read-only form hides the button and leaves the ReadOnly property alone.
        Link->Properties()->AddButton();
        // Number 5 leaves row 4 to the sub-grid. Row places this one at 10 + 23 * 4 = 102, without
        // regard to the sub-grid's greater height.
        Region = Row<TLookupComboBoxEx>(5, "dle", "REG");
        Shared = new TdxMemData(Form.get());
        // The list has a name so that a refill of it can be told from a refill of a lookup's own,
        // unnamed list.
        Shared->SetName("mddirREGIONS");
        auto *source = new TDataSource(Form.get());
        source->SetDataSet(Shared);
        Region->Properties()->SetListSource(source);

        // The sub-grid of reference 1002 in row 4, its buttons stacked.
        GridRow = Make<TPanel>("DynamicPanel4", Body);
        // Top 79 is row 4's place, 10 + 23 * 3. The height of 168 is what the rows below move up
        // by when the grid is hidden.
        GridRow->SetBounds(0, 79, 700, 168);
        Make<TLabel>("lReference1002", GridRow)->SetCaption("Строки");
        Grid = Make<TcxGrid>("DynamicGRD1002", GridRow);
        Grid->SetBounds(135, 5, 500, 158);
        View = Grid->CreateView<TcxGridDBTableView>();
        Grid->Levels()->Add()->SetGridView(View);
        // Only NAME gets a field in the data set below; CODE exists as a column alone, which is
        // enough for its visibility to be reported and changed.
        for (const char *field : {"NAME", "CODE"})
            View->CreateColumn()->SetFieldName(QLatin1String(field));
        // The buttons end up at 0, 20, 40 and 60, the numbers that the tests of the tool bar
        // compare with.
        int top = 0;
        for (const char *kind : {"AddButton", "EditButton", "DelButton", "AddExistsButton"}) {
            auto *button = Make<TcxButton>(nullptr, GridRow);
            button->SetName(QStringLiteral("btnDynamicGRD1002") + QLatin1String(kind));
            button->SetBounds(640, top, 21, 21);
            top += 20;
        }
        // The hint goes with the grid's mode: "Изменить" when rows can be edited, "Просмотр" when
        // they can only be viewed. Replies with ReadOnly change it, and the tests read it back.
        Button("EditButton")->SetHint("Изменить");
        Rows = new TdxMemData(Form.get());
        Rows->SetName("DynamicMD1002");
        Rows->CreateField("NAME", ftString, 50);
        Rows->Open();

        Binder = std::make_unique<TSowerReaper>(nullptr, nullptr);
        // Stands in for the loading of a lookup list: it records the request in Refills and leaves
        // the list unfilled. A list without a name is written as "own", so a filtered REG gives
        // "500 REG REGION_ID > 1 0 own".
        Binder->LoadLookupByCondition = [this](double tableId, const QString &field, const QString &condition,
                                               bool withInputTable, TdxMemData &list) {
            Refills << QStringLiteral("%1 %2 %3 %4 %5")
                           .arg(tableId)
                           .arg(field, condition)
                           .arg(int(withInputTable))
                           .arg(list.Name().isEmpty() ? "own" : list.Name());
        };
        Tracer = new TChangesTracer(Form.get(), ItemsTable, nullptr, {}, Binder.get(), {}, nullptr);
        // The controls are handed over once the form is complete, with names, parents and places
        // set; a control added to SetUp belongs above this call.
        Tracer->AddControls(Form.get());
        Tracer->AddDataSet(Rows, "NAME", 501, -1, false);
    }
    void TearDown() override
    {
        // The form goes first and takes the tracer with it, while the description and Binder,
        // whose pointer the tracer was given, still exist. Left to the member destructors, Binder
        // would be destroyed before Form.
        Form.reset();
        SetDBDescription(nullptr);
    }

    // The form is the owner and the given parent only the place on screen, so FindComponent on the
    // form finds a control at whatever depth it sits. A null name leaves naming to the caller, for
    // names put together from parts.
    template <class T> T *Make(const char *name, TControl *parent)
    {
        auto *control = new T(Form.get());
        if (name)
            control->SetName(QLatin1String(name));
        control->SetParent(parent);
        return control;
    }
    // Row n at the builder's place: label at 10, editor at 135.
    template <class T> T *Row(int number, const char *kind, const char *field)
    {
        auto *row = Make<TPanel>(nullptr, Body);
        row->SetName(QStringLiteral("DynamicPanel") + QString::number(number));
        // Rows 1, 2, 3 and 5 come out at 10, 33, 56 and 102; the expected tops in the reply cases
        // are counted from these.
        row->SetBounds(0, 10 + 23 * (number - 1), 700, 23);
        auto *label = Make<TLabel>(nullptr, row);
        // The label is tied to its editor by name: "l" plus the field, as in "lTXT" beside
        // "edtTXT".
        label->SetName(QStringLiteral("l") + QLatin1String(field));
        label->SetCaption(QLatin1String(field));
        label->SetBounds(10, 2, 120, 21);
        auto *editor = new T(Form.get());
        editor->SetName(QLatin1String(kind) + QLatin1String(field));
        editor->SetParent(row);
        editor->SetBounds(135, 1, 561, 21);
        return editor;
    }
    TControl *Control(const QString &name) const { return Form->FindComponent<TControl>(name); }
    // Looks the button up by its current name at each call, so after a test renames a button it is
    // found under the new kind only.
    TControl *Button(const char *kind) const
    {
        return Control(QStringLiteral("btnDynamicGRD1002") + QLatin1String(kind));
    }
    // Packs the entries as a server's reply would carry them and hands them to the tracer. With no
    // entries the tracer is still called, which is how a change of the form's read-only state
    // alone is tested.
    void Apply(const QList<TEntry> &entries, bool readOnlyChanged = false, bool formReadOnly = false)
    {
        QByteArray text;
        TPacker reply(&text);
        for (const TEntry &entry : entries)
            if (entry.Value.typeId() == QMetaType::Int)
                reply.AddInteger(QLatin1String(entry.Name), entry.Value.toInt());
            else
                reply.AddString(QLatin1String(entry.Name), entry.Value.toString());
        Tracer->ApplyTriggerResult(reply, readOnlyChanged, formReadOnly);
    }

    TScriptedUiPort Port;
    // Declared right after the port it refers to and before the form, so both are in place before
    // the controls are made and outlast them.
    TUiPortScope Scope{Port};
    std::unique_ptr<TForm> Form;
    TPanel *Body = nullptr;
    TcxTextEdit *Text = nullptr;
    TcxCurrencyEdit *Sum = nullptr;
    TcxButtonEdit *Link = nullptr;
    TLookupComboBoxEx *Region = nullptr;
    TdxMemData *Shared = nullptr;
    TPanel *GridRow = nullptr;
    TcxGrid *Grid = nullptr;
    TcxGridDBTableView *View = nullptr;
    TdxMemData *Rows = nullptr;
    std::unique_ptr<TSowerReaper> Binder;
    TChangesTracer *Tracer = nullptr; // owned by the form
    // One line for each lookup load the tracer asked for, in order.
    QStringList Refills;
};

// One row of the table of cases. The replies are applied in turn to the same form, with the same
// two flags each time, and Observe sums up the end state as a string to compare with Expected.
struct TReplyCase {
    const char *Name;
    QList<QList<TEntry>> Replies;
    bool ReadOnlyChanged;
    bool FormReadOnly;
    std::function<QString(ControlSettings &)> Observe;
    QString Expected;
};

// Adds the parameter to the fixture, so plain TEST_F tests can go on using ControlSettings without
// one.
class Reply : public ControlSettings, public ::testing::WithParamInterface<TReplyCase> {};

TEST_P(Reply, ChangesTheForm)
{
    // Only the state after the last reply is compared; a case with two replies shows that the
    // second undoes the first.
    for (const QList<TEntry> &entries : GetParam().Replies)
        Apply(entries, GetParam().ReadOnlyChanged, GetParam().FormReadOnly);
    EXPECT_EQ(GetParam().Observe(*this), GetParam().Expected);
}

// Turns a flag into one digit, so that several flags read as one string: "101" is on, off, on in
// the order they are joined.
QString B(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// The name of each case becomes part of the test's name, so it must be unique and made of letters,
// digits and underscores. Replies written as {{}} is one reply without entries, not an absence of
// replies.
INSTANTIATE_TEST_SUITE_P(
    ChangesTracer, Reply,
    ::testing::Values(
        TReplyCase{"FormMadeReadOnlyWithoutEntries",
                   {{}},
                   true,
                   true,
                   [](ControlSettings &t) {
                       // "1100g": TXT and SUM turn read-only, LINK keeps its property but loses
                       // its button, and TXT takes the read-only colour.
                       return B(t.Text->Properties()->ReadOnly()) + B(t.Sum->Properties()->ReadOnly())
                              + B(t.Link->Properties()->ReadOnly())
                              + B(t.Link->Properties()->Buttons(0)->Visible())
                              + (t.Text->Color() == clReadOnlyEdit ? "g" : "w");
                   },
                   "1100g"},
        TReplyCase{"FormEditableAgainFollowsEachEntry",
                   {{{"TXT.ReadOnly", 1}}},
                   true,
                   false,
                   [](ControlSettings &t) {
                       // "101": TXT is held read-only by its own entry, while SUM and LINK, which
                       // have none, are editable and the button of LINK shows.
                       return B(t.Text->Properties()->ReadOnly()) + B(t.Sum->Properties()->ReadOnly())
                              + B(t.Link->Properties()->Buttons(0)->Visible());
                   },
                   "101"},
        TReplyCase{"HiddenRowMovesTheRowsBelowUp",
                   {{{"SUM.Visible", 0}}},
                   false,
                   false,
                   [](ControlSettings &t) {
                       // Editor, row and label are all hidden. Row 3 moves from 56 to 33, one row
                       // height of 23, and the body's Tag keeps the shift as -23.
                       return B(t.Sum->Visible()) + B(t.Control("DynamicPanel2")->Visible())
                              + B(t.Control("lSUM")->Visible()) + ' '
                              + QString::number(t.Control("DynamicPanel3")->Top()) + ' '
                              + QString::number(t.Body->Tag());
                   },
                   "000 33 -23"},
        TReplyCase{
            "OnlyOneShows",
            {{{"SUM.Visible", 2}}},
            false,
            false,
            [](ControlSettings &t) { return B(t.Sum->Visible()) + B(t.Control("DynamicPanel2")->Visible()); },
            "00"},
        TReplyCase{"ShownAgainTheRowReturnsAndAWideEditorIsNarrowed",
                   {{{"SUM.Visible", 0}}, {{"SUM.Visible", 1}}},
                   false,
                   false,
                   [](ControlSettings &t) {
                       // Row 3 is back at 56, so the 23 taken by the first reply was given back
                       // exactly once.
                       return B(t.Sum->Visible()) + B(t.Control("DynamicPanel2")->Visible()) + ' '
                              + QString::number(t.Control("DynamicPanel3")->Top()) + ' '
                              + QString::number(t.Sum->Width());
                   },
                   "11 56 600"},
        TReplyCase{"AWrappingCaptionGrowsItsRowAndMovesTheRowsBelow",
                   {{{"TXT.Caption", "Очень длинная подпись поля, которая не помещается в одну строку"}}},
                   false,
                   false,
                   [](ControlSettings &t) {
                       // How far the caption wraps depends on the font, so the growth is measured
                       // from the label's first height of 21 instead of being fixed. With a growth
                       // of 21 the row would be 23 + 21 + 5 = 49 high and row 2 would start at 33
                       // + 26 = 59.
                       const int growth = t.Control("lTXT")->Height() - 21;
                       return B(growth > 0) + B(t.Control("DynamicPanel1")->Height() == 23 + growth + 5)
                              + B(t.Control("DynamicPanel2")->Top() == 33 + growth + 5);
                   },
                   "111"},
        TReplyCase{"HintAndColourGoToTheLabelsRow",
                   {{{"TXT.Hint", "подсказка"}, {"TXT.Color", 255}}},
                   false,
                   false,
                   [](ControlSettings &t) {
                       // Both are read from the row's panel, not the editor. The colour has red in
                       // its low byte, so 255 comes out as #ff0000.
                       return t.Control("DynamicPanel1")->Hint() + ' '
                              + t.Control("DynamicPanel1")->Color().name();
                   },
                   "подсказка #ff0000"},
        TReplyCase{"EmptyEntriesChangeNothing",
                   {{{"TXT.Caption", ""}, {"SUM.Visible", ""}}},
                   false,
                   false,
                   [](ControlSettings &t) { return t.Control("lTXT")->Caption() + B(t.Sum->Visible()); },
                   "TXT1"},
        TReplyCase{"TheFormCaptionByTheKeyField",
                   {{{"ITEM_ID.Caption", "Предмет 5"}}},
                   false,
                   false,
                   [](ControlSettings &t) { return t.Form->Caption(); },
                   "Предмет 5"},
        TReplyCase{"AFilterGivesTheLookupItsOwnList",
                   {{{"REG.Filter", "REGION_ID > 1"}}},
                   false,
                   false,
                   [](ControlSettings &t) {
                       // A second load would show after a "|", so this also checks that the filter
                       // causes just one. The last digit says that the lookup has left the shared
                       // list, which other users of it would otherwise see filtered.
                       return t.Refills.join('|') + ' '
                              + B(t.Region->Properties()->ListDataSet() != t.Shared);
                   },
                   "500 REG REGION_ID > 1 0 own 1"},
        // The buttons that do not apply stay in their places, disabled.
        TReplyCase{
            "AGridInViewModeKeepsItsAddButtonDisabled",
            {{{"chg_1002.ReadOnly", 1}, {"chg_1002.btnAdd.Visible", 1}, {"chg_1002.btnEdit.Visible", 0}}},
            false,
            false,
            [](ControlSettings &t) {
                // The digits are pairs of visible and enabled. View mode wins over btnAdd.Visible
                // 1, so add is disabled (10), as is delete (10), while the middle button stays
                // enabled (11) despite btnEdit.Visible 0, because it now serves for viewing.
                return B(t.Button("AddButton")->Visible()) + B(t.Button("AddButton")->Enabled())
                       + B(t.Button("DelButton")->Visible()) + B(t.Button("DelButton")->Enabled())
                       + B(t.Button("EditButton")->Visible()) + B(t.Button("EditButton")->Enabled()) + ' '
                       + t.Button("EditButton")->Hint() + ' ' + QString::number(t.Button("DelButton")->Top());
            },
            "101011 Просмотр 40"},
        TReplyCase{
            "AGridInEditModeEnablesTheButtonsTheReplyShows",
            {{{"chg_1002.ReadOnly", 0}, {"chg_1002.btnAdd.Visible", 1}, {"chg_1002.btnDel.Visible", 0}}},
            false,
            false,
            [](ControlSettings &t) {
                // Add is on (11). Delete is turned off by its entry yet stays visible (10) at 40,
                // so nothing slides into its place.
                return B(t.Button("AddButton")->Visible()) + B(t.Button("AddButton")->Enabled())
                       + B(t.Button("DelButton")->Visible()) + B(t.Button("DelButton")->Enabled()) + ' '
                       + t.Button("EditButton")->Hint() + ' ' + QString::number(t.Button("EditButton")->Top())
                       + ' ' + QString::number(t.Button("DelButton")->Top());
            },
            "1110 Изменить 20 40"},
        TReplyCase{"AHiddenGridTakesItsRowAway",
                   {{{"chg_1002.Visible", 0}, {"chg_1002.Caption", "Скрытые строки"}}},
                   false,
                   false,
                   [](ControlSettings &t) {
                       // The caption is applied though the grid is hidden. Row 5 goes from 102 up
                       // by the grid row's height of 168, to -66.
                       return B(t.Grid->Visible()) + B(t.GridRow->Visible()) + ' '
                              + t.Control("lReference1002")->Caption() + ' '
                              + QString::number(t.Control("DynamicPanel5")->Top());
                   },
                   "00 Скрытые строки -66"},
        TReplyCase{"ColumnsFollowTheReply",
                   {{{"chg_1002.CODE.Visible", 0}}},
                   false,
                   false,
                   [](ControlSettings &t) {
                       // CODE is the second column; NAME has no entry and stays visible.
                       return B(t.View->Columns(0)->Visible()) + B(t.View->Columns(1)->Visible());
                   },
                   "10"}),
    [](const auto &info) { return std::string(info.param.Name); });

// A reply leaves every button of a sub-grid's tool bar where it stands: a
// grid with a view button in the middle keeps it there and its delete
// button under it (a click meant to look at a row never deletes one); a
// button the reply turns off is disabled and comes back in its place when a
// later reply turns it on; the add-existing button, never shown before,
// takes the place under the others.
TEST_F(ControlSettings, AReplyLeavesTheGridsButtonsInTheirPlaces)
{
    // Renaming turns the middle button into a view button, which then answers to "ViewButton" in
    // the lookups below.
    Button("EditButton")->SetName("btnDynamicGRD1002ViewButton");
    Button("AddExistsButton")->SetVisible(false);
    // Lists the visible buttons with their tops and marks the disabled ones, so one comparison
    // covers order, place and state. It asks for "ViewButton" by name and so serves only until
    // that button is renamed further down.
    const auto places = [this] {
        QStringList shown;
        for (const char *kind : {"AddButton", "ViewButton", "DelButton", "AddExistsButton"})
            if (TControl *button = Button(kind); button->Visible())
                shown << QStringLiteral("%1 %2%3").arg(QLatin1String(kind)).arg(button->Top()).arg(
                    button->Enabled() ? "" : " disabled");
        return shown.join(", ").toStdString();
    };
    // This reply says nothing about the grid: the tool bar must not be laid out anew, and the
    // hidden add-existing button must not appear.
    Apply({{"TXT.Caption", "Текст"}});
    EXPECT_EQ(places(), "AddButton 0, ViewButton 20, DelButton 40");
    Apply({{"chg_1002.btnDel.Visible", 0}});
    EXPECT_EQ(places(), "AddButton 0, ViewButton 20, DelButton 40 disabled");

    // A grid in edit mode: off and on again, in place; the add-existing
    // button shown under the delete button.
    Button("ViewButton")->SetName("btnDynamicGRD1002EditButton");
    // Puts the hint in step with the new name, since the hint tells edit mode from view mode.
    Button("EditButton")->SetHint("Изменить");
    // Two neighbouring buttons go off in one reply, the case in which closing gaps would move the
    // delete button up to 20.
    Apply({{"chg_1002.btnEdit.Visible", 0}, {"chg_1002.btnDel.Visible", 0}});
    EXPECT_EQ(Button("EditButton")->Top(), 20);
    EXPECT_FALSE(Button("EditButton")->Enabled());
    EXPECT_FALSE(Button("DelButton")->Enabled());
    EXPECT_EQ(Button("DelButton")->Top(), 40);
    // The key for the add-existing button is "btnAddE", unlike the "AddExistsButton" in its
    // control name. Its expected place is 60, one step of 20 below the delete button.
    Apply({{"chg_1002.btnEdit.Visible", 1}, {"chg_1002.btnDel.Visible", 1}, {"chg_1002.btnAddE.Visible", 1}});
    EXPECT_TRUE(Button("EditButton")->Enabled());
    EXPECT_TRUE(Button("DelButton")->Enabled());
    EXPECT_EQ(Button("DelButton")->Top(), 40);
    EXPECT_TRUE(Button("AddExistsButton")->Visible());
    EXPECT_EQ(Button("AddExistsButton")->Top(), 60);

    // A button disabled for the person's rights stays so whatever a reply says.
    Button("AddButton")->SetEnabled(false);
    // Off and then on is the telling order: the second reply may undo only what the first one did,
    // so the tracer has to tell its own disabling from one that was there before.
    Apply({{"chg_1002.btnAdd.Visible", 0}});
    Apply({{"chg_1002.btnAdd.Visible", 1}});
    EXPECT_FALSE(Button("AddButton")->Enabled());
}

// The input of a trigger carries ".ReadOnly" and ".Visible" for every traced
// field control, ".Caption" for those with a label, and the sub-grid's state.
TEST_F(ControlSettings, TheInputCarriesTheStateOfTheControlsAndSubGrids)
{
    // The states are changed after the tracer took the controls over, so the input has to reflect
    // them as they are when it is written, including a label that has since been deleted.
    Text->Properties()->SetReadOnly(true);
    Sum->SetVisible(false);
    Link->Properties()->Buttons(0)->SetVisible(false);
    delete Form->FindComponent("lSUM");
    View->Columns(1)->SetVisible(false);
    QByteArray text;
    TPacker input(&text);
    Tracer->PutControlStates(input);
    // An absent entry reads as "-", so it cannot pass for a 0: a lost TXT.Visible would give "1-"
    // where "11" is expected.
    const auto integer = [&](const char *name) {
        return input.HasParameter(QLatin1String(name))
                   ? QString::number(input.GetInteger(QLatin1String(name)))
                   : QStringLiteral("-");
    };
    EXPECT_EQ(input.GetString("TXT.Caption"), "TXT");
    EXPECT_FALSE(input.HasParameter("SUM.Caption"));
    EXPECT_EQ(integer("TXT.ReadOnly") + integer("TXT.Visible"), "11");
    // Hidden and read-only are independent: SUM is reported as editable though it does not show.
    EXPECT_EQ(integer("SUM.ReadOnly") + integer("SUM.Visible"), "00");
    EXPECT_EQ(integer("LINK.ReadOnly") + integer("LINK.Visible"), "11")
        << "a hidden first button is read-only";
    EXPECT_EQ(integer("REG.ReadOnly") + integer("REG.Visible"), "01");
    EXPECT_EQ(input.GetString("chg_1002.Caption"), "Строки");
    EXPECT_EQ(integer("chg_1002.Visible") + integer("chg_1002.ReadOnly"), "10");
    // CODE is reported although the data set has no such field, so the entries follow the view's
    // columns.
    EXPECT_EQ(integer("chg_1002.NAME.Visible") + integer("chg_1002.CODE.Visible"), "10");

    Button("EditButton")->SetHint("Просмотр");
    GridRow->SetVisible(false);
    // Writes into the packer that still holds the first call's entries; reading "01" in place of
    // the earlier "10" shows that the new values replace the old ones.
    Tracer->PutControlStates(input);
    EXPECT_EQ(integer("chg_1002.Visible") + integer("chg_1002.ReadOnly"), "01");
}

} // namespace
