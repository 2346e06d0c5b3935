// The minder's link edits and shortcuts on forms laid out in the test: the
// keys of links, manual parameters and context values in packets, the lists
// of drop-down lookups, the keyboard shortcuts of windows, the keys and
// changes of link edits, the split of typed words over preview fields, and
// the saved record handed back to its link edit.
#include "Minder.h"

#include "ConditionPanels.h"
#include "CxControls.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "DataSource.h"
#include "Form.h"
#include "Grid.h"
#include "LookupComboBox.h"
#include "MemData.h"
#include "ModalWindows.h"
#include "Packer.h"
#include "ScriptedUiPort.h"

#include <QApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vorn;
using vorn::test::WithModal;

namespace {

// A field's number is its table's number times ten plus its place, so 8001 belongs to table 800
// and 8100 to table 810. The references, the preview rows and the rows of dynamic link tables
// below all name fields by these numbers.
constexpr double Deals = 800;
constexpr double People = 810;
constexpr double Towns = 820;

// DEALS links to PEOPLE in three ways (a link edit, a class 4 and a class 5
// drop-down) and to TOWNS in a class 1 drop-down; OBJECT_ID is a dynamic link
// whose table OBJECT_TABLE_ID holds. TOWNS has no preview and no display
// column.
std::shared_ptr<TDBDescription> DealsDescription(bool searchableSurname = false)
{
    std::vector<TTableInfo> tables;
    // Starts a new table. The field helper below attaches to the table pushed last, so each table
    // call must come before the calls for its own fields.
    const auto table = [&](double id, const char *name, const char *key) {
        TTableInfo info;
        info.Table_ID = id;
        info.Table_Name = QLatin1String(name);
        info.Table_Caption = QLatin1String(name);
        info.Primary_Key_Field = QLatin1String(key);
        tables.push_back(info);
    };
    // Describes one field of the latest table as visible, editable and of data type 6. The text
    // fields of PEOPLE are switched to type 1 right after their call, while they are still the
    // last entry.
    const auto field = [&](double id, const char *name, double linkClass = 0, double tableIdField = 0) {
        TFldInfo field;
        field.Table_Field_ID = id;
        field.Table_ID = tables.back().Table_ID;
        field.Field_Name = QLatin1String(name);
        field.Field_Caption = QLatin1String(name);
        field.Data_Type_ID = 6;
        field.Visible_Bool = true;
        field.User_Can_Edit_Bool = true;
        field.Link_Object_Class_ID = linkClass;
        field.Table_ID_Field_ID = tableIdField;
        tables.back().Fields.push_back(field);
    };
    table(Deals, "DEALS", "DEAL_ID");
    field(8000, "DEAL_ID");
    field(8001, "PERSON_ID", 2);
    field(8002, "GUARANTOR_ID", 4);
    field(8003, "WITNESS_ID", 5);
    field(8004, "TOWN_ID", 1);
    field(8005, "OBJECT_TABLE_ID", 2);
    field(8006, "OBJECT_ID", 0, 8005);
    table(People, "PEOPLE", "PERSON_ID");
    // PEOPLE carries a link class of its own and TOWNS does not. The table chooser test depends on
    // this difference: choosing PEOPLE opens a list, choosing TOWNS opens nothing.
    tables.back().Link_Object_Class_ID = 2;
    field(8100, "PERSON_ID");
    field(8101, "SURNAME");
    tables.back().Fields.back().Data_Type_ID = 1;
    // Search on the surname is off by default, so most forms here get no search conditions. The
    // test of the chooser's conditions passes true and builds the description anew.
    tables.back().Fields.back().Simple_Search_Enabled_Bool = searchableSurname;
    tables.back().Fields.back().Unique_Level_Percent = searchableSurname ? 100 : 0;
    field(8102, "FIRST_NAME");
    tables.back().Fields.back().Data_Type_ID = 1;
    field(8103, "NICK");
    tables.back().Fields.back().Data_Type_ID = 1;
    table(Towns, "TOWNS", "TOWN_ID");
    field(8200, "TOWN_ID");
    std::vector<TTableReference> references;
    // Every reference starts at DEALS. Three of them end at the same key, 8100, so the three
    // PEOPLE fields differ in link class alone. OBJECT_ID gets no reference, because its table
    // changes from record to record.
    const auto link = [&](double id, double masterField, double foreignTable, double foreignField) {
        TTableReference reference;
        reference.Table_Reference_ID = id;
        reference.Reference_Type_ID = 2;
        reference.Master_Table_ID = Deals;
        reference.Foreign_Table_ID = foreignTable;
        reference.Master_Field_ID = masterField;
        reference.Foreign_Field_ID = foreignField;
        references.push_back(reference);
    };
    link(1, 8001, People, 8100);
    link(2, 8002, People, 8100);
    link(3, 8003, People, 8100);
    link(4, 8004, Towns, 8200);
    return std::make_shared<TDBDescription>(std::move(tables), std::move(references));
}

// PEOPLE are shown by surname (order 1) and first name with nickname
// (order 2); DEALS by nothing.
std::unique_ptr<TdxMemData> PreviewFields()
{
    auto preview = std::make_unique<TdxMemData>();
    preview->SetName(QStringLiteral("mdRECORD_PREVIEW_FIELDS"));
    preview->CreateField(QStringLiteral("Table_ID"), ftFloat);
    preview->CreateField(QStringLiteral("Table_Field_ID"), ftFloat);
    preview->CreateField(QStringLiteral("Prefix"), ftString, 10);
    preview->CreateField(QStringLiteral("SEE_BY_ORDER_NUMBER"), ftFloat);
    preview->Open();
    preview->AppendRecord({Deals, 8000.0, QString(), 1.0});
    preview->AppendRecord({People, 8101.0, QString(), 1.0});
    // FIRST_NAME and NICK share order 2 and so form one group: a second typed word goes to both of
    // them, not to the first alone.
    preview->AppendRecord({People, 8102.0, QString(), 2.0});
    preview->AppendRecord({People, 8103.0, QString(), 2.0});
    return preview;
}

// Two people under the given owner, which frees them. The set has no name yet; callers name it
// when the code under test has to find it by name. There is no NICK column, although the preview
// fields list one.
TdxMemData *PeopleRows(TComponent *owner)
{
    auto *rows = new TdxMemData(owner);
    rows->CreateField(QStringLiteral("PERSON_ID"), ftFloat);
    rows->CreateField(QStringLiteral("SURNAME"), ftString, 50);
    rows->CreateField(QStringLiteral("FIRST_NAME"), ftString, 50);
    rows->Open();
    rows->AppendRecord({1.0, QStringLiteral("Иванов"), QStringLiteral("Иван")});
    rows->AppendRecord({2.0, QStringLiteral("Петров"), QStringLiteral("Пётр")});
    return rows;
}

// A form for a DEALS record with its minder, an empty module for data sets and a scripted port
// that records message boxes, beeps and clipboard calls instead of performing them. Tests add the
// controls they need before they hook or bind.
class LinkedForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDBDescription(DealsDescription());
        // The module takes over the released data set. It has to be inserted before the lookup by
        // name a few lines below, or the minder would be given a null preview set.
        Module.InsertComponent(PreviewFields().release());
        Form = new TForm;
        Form->SetName(QStringLiteral("frmDEALS0"));
        Form->SetBounds(0, 0, 600, 400);
        Minder = new TMinder(Form);
        Form->InsertComponent(Minder);
        // The record's table is what ties control names to fields: bdtPERSON_ID on this form
        // stands for PERSON_ID of DEALS, not for the key of PEOPLE.
        Minder->ForTests().Record().TableID = Deals;
        Minder->ForTests().Module().DataModule = &Module;
        Minder->ForTests().Module().PreviewFieldsDataSet =
            Module.FindComponent<TdxMemData>(QStringLiteral("mdRECORD_PREVIEW_FIELDS"));
        Minder->ForTests().CreateHookData(Form, Deals);
    }
    void TearDown() override
    {
        // The form goes first and takes its minder and controls with it, while the description and
        // the module still exist. If the form is already gone, the guarded pointer is null and the
        // delete does nothing.
        delete Form.data();
        SetDBDescription(nullptr);
    }

    // Creates a control that the form both owns and shows, so tests need not free it. The name
    // matters: its prefix is followed by the field name, and the minder finds the field through
    // it.
    template <class T> T *Add(const QString &name)
    {
        auto *control = new T(Form);
        control->SetName(name);
        control->SetParent(Form);
        return control;
    }
    // Qt gives a widget real keyboard focus only in an active window, so tests that move the focus
    // call this first and wait until the window system has activated the form.
    void ShowActive()
    {
        Form->Show();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.data()));
    }

    // Members are destroyed in reverse order, after TearDown: the port's scope ends before the
    // port itself, and the module with its data sets goes last, when the form no longer uses them.
    TComponent Module;
    QPointer<TForm> Form;
    TMinder *Minder = nullptr; // owned by the form
    TScriptedUiPort Port;
    TUiPortScope Scope{Port};
};

// ---- links ----

struct TLinkStep {
    // The arguments of one SetButtonEditLink call. Class 0 leaves the link's class as it is, and
    // key -1 leaves its key.
    double LinkClass;
    double Key;
};
// The last three fields are what the link must hold after the whole list of steps, not after each
// step.
struct TLinkCase {
    const char *Name;
    bool PerRecordTable; // set on the link after the first step
    std::vector<TLinkStep> Steps;
    double Key;
    double LinkClass;
    double SecondID;
};

class LinkCases : public LinkedForm, public ::testing::WithParamInterface<TLinkCase> {};

// Applies the steps to one edit and then reads the link through each accessor, so that the two
// getters and the stored link must agree.
TEST_P(LinkCases, KeyClassAndSecondIdAfterEachSetting)
{
    const TLinkCase &c = GetParam();
    auto *edit = Add<TcxButtonEdit>(QStringLiteral("bdtPERSON_ID"));
    int ownExits = 0;
    // Set before the first step, because creating the link is the moment when the edit's exit
    // handler is taken over.
    edit->OnExit = [&](TComponent *) { ++ownExits; };
    for (size_t i = 0; i < c.Steps.size(); ++i) {
        Minder->ForTests().SetButtonEditLink(edit, c.Steps[i].LinkClass, c.Steps[i].Key);
        if (i == 0) {
            TCreatedButtonEditLink *link = Minder->FindButtonEditLink(edit);
            ASSERT_NE(link, nullptr);
            // The first step has created the link, so it can now be given a second id. Later steps
            // show whether 820 survives or is reset to 0.
            link->SecondID = 820;
            link->PerRecordTable = c.PerRecordTable;
        }
    }
    ASSERT_EQ(Minder->ButtonEditLinks.size(), 1u) << "one link per edit";
    // A start value that no case expects, so an out parameter left unwritten would fail the
    // comparison.
    double linkClass = -5;
    EXPECT_EQ(Minder->ForTests().GetButtonEditLink(edit, &linkClass), c.Key);
    EXPECT_EQ(linkClass, c.LinkClass);
    EXPECT_EQ(Minder->GetButtonEditKey(edit), c.Key);
    const TCreatedButtonEditLink &link = *Minder->FindButtonEditLink(edit);
    EXPECT_EQ(link.SecondID, c.SecondID);
    EXPECT_EQ(link.Buttons, (TSelectorButtonKinds{sbkCreate, sbkOpen, sbkDelete, sbkExportToExcel}));
    EXPECT_EQ(link.PendingKey, 0);
    // The edit's own exit was taken over once and is kept in the link.
    ASSERT_TRUE(link.SavedExitHandler);
    // Had a later setting saved the handler then in place, this call would reach the minder's own
    // exit instead of the counter. The case with three settings covers that.
    link.SavedExitHandler(edit);
    EXPECT_EQ(ownExits, 1);
}

// Worked through: {2, 5} then {3, -1} ends with key 5 and class 3; {2, 5} then {0, 7} ends with
// key 7 and class 2. Key 0 resets the second id 820 to 0 only when the table is chosen per record,
// since the chosen table means nothing without a record.
INSTANTIATE_TEST_SUITE_P(
    Minder, LinkCases,
    ::testing::Values(TLinkCase{"New", false, {{2, 5}}, 5, 2, 820},
                      TLinkCase{"MinusOneKeepsTheKeyAndChangesTheClass", false, {{2, 5}, {3, -1}}, 5, 3, 820},
                      TLinkCase{"ClassZeroKeepsTheClass", false, {{2, 5}, {0, 7}}, 7, 2, 820},
                      TLinkCase{"KeyZeroOfAPerRecordTableClearsTheSecondId", true, {{2, 5}, {0, 0}}, 0, 2, 0},
                      TLinkCase{"KeyZeroOtherwiseKeepsIt", false, {{2, 5}, {0, 0}}, 0, 2, 820},
                      TLinkCase{"ThirdSettingKeepsTheFirstExit", false, {{2, 5}, {2, 6}, {4, 8}}, 8, 4, 820}),
    [](const auto &info) { return std::string(info.param.Name); });

// Answer -1 means that there is no link at all, which callers must tell apart from 0, a link with
// nothing chosen. Setting a pending key must not create a link as a side effect.
TEST_F(LinkedForm, AnEditWithoutALinkAnswersMinusOneAndTheDefaultButtons)
{
    auto *edit = Add<TcxButtonEdit>(QStringLiteral("bdtPERSON_ID"));
    double linkClass = 9;
    EXPECT_EQ(Minder->ForTests().GetButtonEditLink(edit, &linkClass), -1);
    EXPECT_EQ(linkClass, 9) << "untouched";
    EXPECT_EQ(Minder->ForTests().GetPendingLinkKey(edit), -1);
    Minder->ForTests().SetPendingLinkKey(edit, 4); // nothing to set
    EXPECT_TRUE(Minder->ButtonEditLinks.empty());
    EXPECT_EQ(Minder->ForTests().GetButtonEditButtons(edit),
              (TSelectorButtonKinds{sbkCreate, sbkOpen, sbkDelete, sbkExportToExcel}));
}

// ---- manual parameters and context values ----

struct TManualCase {
    // One value added under a type code, with the type and text expected in the packet and the
    // text expected in the data set. The two texts may differ, as they do for yes and no.
    const char *Name;
    int TypeCode;
    QVariant Value;
    int PacketType; // ptUnknown: not written
    QString PacketText;
    QString FieldText;
};

class ManualParameters : public LinkedForm, public ::testing::WithParamInterface<TManualCase> {};

// One call of PutContextValues fills both targets: the packet under prefixed names and the open
// row under bare field names.
TEST_P(ManualParameters, ThePacketAndTheDataSetGetTheValueByTypeCode)
{
    const TManualCase &c = GetParam();
    Minder->SetContextText(QStringLiteral("ctx"));
    Minder->AddManualParameter(QStringLiteral("VALUE"), c.TypeCode, c.Value);
    QByteArray text;
    TPacker packet(&text);
    packet.AutoUpdate = false;
    TdxMemData rows;
    // A text field takes every kind of value, so one column serves all cases and shows how each
    // value reads once converted.
    rows.CreateField(QStringLiteral("VALUE"), ftWideString, 40);
    rows.Open();
    // Field values can be set only while a row is being edited or added, so the new row has to be
    // open before the values are put.
    rows.Append();
    Minder->PutContextValues(&packet, &rows, QStringLiteral("P."));
    EXPECT_EQ(packet.GetString(QStringLiteral("P.CONTEXT_VALUE")), QStringLiteral("ctx"));
    EXPECT_EQ(packet.GetParameterType(QStringLiteral("P.VALUE")), c.PacketType);
    if (c.PacketType != ptUnknown) {
        EXPECT_EQ(packet.GetString(QStringLiteral("P.VALUE")), c.PacketText);
    }
    EXPECT_EQ(rows.FieldByName(u"VALUE").AsString(), c.FieldText) << "the field is named without the prefix";
}

// Codes 1 and 2 write text, so the number 12 arrives as the string 12. Code 5 writes a whole
// number and 6 a fraction. Code 7 writes 1 or 0 to the packet but True or False to the field. Code
// 9 leaves both targets without the value.
INSTANTIATE_TEST_SUITE_P(Minder, ManualParameters,
                         ::testing::Values(TManualCase{"Text", 1, QStringLiteral("abc"), ptString, "abc",
                                                       "abc"},
                                           TManualCase{"TextTwo", 2, 12, ptString, "12", "12"},
                                           TManualCase{"WholeNumber", 5, 42, ptInteger, "42", "42"},
                                           TManualCase{"Number", 6, 2.5, ptDouble, "2.5", "2.5"},
                                           TManualCase{"YesIsOne", 7, true, ptInteger, "1", "True"},
                                           TManualCase{"NoIsZero", 7, false, ptInteger, "0", "False"},
                                           TManualCase{"OtherCodesWriteNothing", 9, 1, ptUnknown, "", ""}),
                         [](const auto &info) { return std::string(info.param.Name); });

// Adding a name twice keeps two entries instead of replacing the first. Here KIND is written as
// text and then as the whole number 2, so a reader of the packet sees the type and value of the
// second.
TEST_F(LinkedForm, RepeatedManualParametersAreAllWrittenInOrder)
{
    Minder->AddManualParameter(QStringLiteral("KIND"), 1, QStringLiteral("first"));
    Minder->AddManualParameter(QStringLiteral("KIND"), 5, 2);
    ASSERT_EQ(Minder->ForTests().Record().ManualParameters.size(), 2u);
    QByteArray text;
    TPacker packet(&text);
    packet.AutoUpdate = false;
    // Without a data set the packet alone is filled, and an empty prefix leaves the names bare.
    Minder->PutContextValues(&packet, nullptr, QString());
    // The later one is written after the earlier and so stands in the packet.
    EXPECT_EQ(packet.GetParameterType(QStringLiteral("KIND")), ptInteger);
    EXPECT_EQ(packet.GetInteger(QStringLiteral("KIND")), 2);
    EXPECT_TRUE(packet.HasParameter(QStringLiteral("CONTEXT_VALUE")));
    Minder->PutContextValues(nullptr, nullptr, QString()); // neither: nothing
}

// ---- lists of drop-down lookups ----

TEST_F(LinkedForm, LookupListsByClassPrivateCopySharedAndKept)
{
    // The family's environment holds PEOPLE, registered by another minder.
    TdxMemData *people = PeopleRows(Form);
    people->SetName(QStringLiteral("mdPEOPLE"));
    // This minder has no form and is built on the first one's shared environment, so both register
    // the same PEOPLE set under the same alias.
    TMinder other(nullptr, Minder->SharedEnvironment());
    other.AddToEnvironment({.TableID = People, .Alias = people->Name(), .DataSet = people});
    Minder->AddToEnvironment({.TableID = People, .Alias = people->Name(), .DataSet = people});

    auto *guarantor = Add<TLookupComboBoxEx>(QStringLiteral("dleGUARANTOR_ID")); // class 4
    // Table 0 is enough to find the field: the tag becomes 4, the class of GUARANTOR_ID in DEALS,
    // the table of the minder's record.
    Minder->ForTests().BindLookupCombo(guarantor, 0);
    EXPECT_EQ(guarantor->Tag(), 4);
    TdxMemData *copy = guarantor->Properties()->ListDataSet();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, people) << "class 4 gets a private copy";
    EXPECT_EQ(copy->RecordCount(), 2);
    EXPECT_EQ(guarantor->Properties()->KeyFieldNames(), QStringLiteral("PERSON_ID"));
    // The list fields come from the preview fields in their order, not from the columns of the
    // rows: NICK is listed although the data set has no such column.
    EXPECT_EQ(guarantor->Properties()->ListFieldNames(), QStringLiteral("SURNAME;FIRST_NAME;NICK"));

    auto *witness = Add<TLookupComboBoxEx>(QStringLiteral("dleWITNESS_ID")); // class 5
    // A second set of the same people, given as list source before binding. Comparing pointers
    // then tells whether binding replaced it with the registered set.
    TdxMemData *given = PeopleRows(Form);
    auto *source = new TDataSource(Form);
    source->SetDataSet(given);
    witness->Properties()->SetListSource(source);
    Minder->ForTests().BindLookupCombo(witness, Deals);
    EXPECT_EQ(witness->Properties()->ListDataSet(), given) << "class 5 keeps what its form gave";

    auto *person = Add<TLookupComboBoxEx>(QStringLiteral("dlePERSON_ID")); // class 2: shared
    Minder->ForTests().BindLookupCombo(person, 0);
    // The same pointer as the registered set, so moving or changing rows there is seen by every
    // control that shares it.
    EXPECT_EQ(person->Properties()->ListDataSet(), people);
    EXPECT_TRUE(Port.Calls(TUiCallKind::MessageBox).isEmpty());
}

TEST_F(LinkedForm, ALookupWithoutListFieldsSaysSoAndAnUndescribedFieldIsLeftAlone)
{
    // The reference book is found in the module by its name, mddir followed by the table name. It
    // has a key column and nothing to show.
    auto *towns = new TdxMemData(&Module);
    towns->SetName(QStringLiteral("mddirTOWNS"));
    towns->CreateField(QStringLiteral("TOWN_ID"), ftFloat);
    towns->Open();
    auto *town = Add<TLookupComboBoxEx>(QStringLiteral("dleTOWN_ID"));
    Minder->ForTests().BindLookupCombo(town, 0);
    EXPECT_EQ(town->Properties()->ListDataSet(), towns) << "the cached reference book itself";
    // The missing list field does not stop the binding: the data set is attached first checked
    // above, and the person is told in a single box, which the port records.
    const QList<TUiCall> boxes = Port.Calls(TUiCallKind::MessageBox);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].Text, QStringLiteral("Для таблицы TOWNS не найден ListFieldName!!!"));

    // The name matches no field of DEALS, so there is no link class to choose a list by, and the
    // lookup stays without a list source.
    auto *stray = Add<TLookupComboBoxEx>(QStringLiteral("dleNOTHING"));
    Minder->ForTests().BindLookupCombo(stray, 0);
    EXPECT_EQ(stray->Properties()->ListSource(), nullptr);
}

// ---- shortcuts ----

struct TShortcutCase {
    const char *Name;
    std::uint16_t Key;
    TShiftState Shift;
    bool FromGrid;     // the key comes from the list's grid view
    bool SaveEnabled;  // btnSave can take the focus
    QString OkCaption; // btnOk's caption
    QString Clicked;   // the button clicked, empty none
    bool Consumed;     // the key became 0
    bool OwnHandler;   // the sender's kept handler ran
    QString Clipboard; // set to, empty untouched
};

class Shortcuts : public LinkedForm, public ::testing::WithParamInterface<TShortcutCase> {};

// Puts all shortcut buttons on one form, sends one key and compares the whole list of clicks, so a
// key that reached a second button would fail as well.
TEST_P(Shortcuts, KeysClickTheirButtons)
{
    const TShortcutCase &c = GetParam();
    QStringList clicked;
    for (const char *name : {"btnSave", "btnClose", "btnNew", "btnSearch", "btnOk", "btnEdit"}) {
        auto *button = Add<TcxButton>(QLatin1String(name));
        button->OnClick = [&clicked](TComponent *sender) { clicked << sender->Name(); };
    }
    // A disabled button cannot take the focus. Ctrl+S has to move the focus to btnSave before it
    // clicks, so this is how the case of a refused focus is made.
    Form->FindComponent<TControl>(QStringLiteral("btnSave"))->SetEnabled(c.SaveEnabled);
    // The caption of btnOk tells a window for choosing from a plain list, and with it what Enter
    // and Alt+D do.
    Form->FindComponent<TControl>(QStringLiteral("btnOk"))->SetCaption(c.OkCaption);
    auto *grid = Add<TcxGrid>(QStringLiteral("grdMain"));
    auto *view = grid->CreateView<TcxGridDBTableView>();
    grid->Levels()->Add()->SetGridView(view);
    auto *edit = Add<TcxTextEdit>(QStringLiteral("edtNOTE"));
    // Counts the handlers that the edit and the view had before hooking. They must be set before
    // the two calls below, which keep them and put the minder's in their place.
    int own = 0;
    edit->OnKeyDown = [&own](TComponent *, std::uint16_t &, TShiftState) { ++own; };
    view->OnKeyDown = [&own](TComponent *, std::uint16_t &, TShiftState) { ++own; };
    Minder->ForTests().HookKeyHandlers(Form);
    // The view's handler is taken over by its own call, with the view as the component it is kept
    // for.
    Minder->ForTests().TakeOverKeyDown(view->OnKeyDown, view);
    ShowActive();
    edit->SetFocus();

    std::uint16_t key = c.Key;
    TComponent *sender = c.FromGrid ? static_cast<TComponent *>(view) : edit;
    // The key goes in by reference and comes back as 0 when the handler has used it up. That is
    // how later handlers learn that nothing is left to do.
    Minder->ForTests().SearchFormKeyDown(sender, key, c.Shift);
    EXPECT_EQ(clicked, c.Clicked.isEmpty() ? QStringList() : QStringList{c.Clicked});
    EXPECT_EQ(key == 0, c.Consumed);
    EXPECT_EQ(own, c.OwnHandler ? 1 : 0);
    // The flag marks a save begun from the keyboard. It must stay off for other keys and also when
    // Ctrl+S could not move the focus.
    EXPECT_EQ(Minder->ForTests().Operation().ShortcutSave, c.Clicked == QLatin1String("btnSave"));
    const QList<TUiCall> clipboard = Port.Calls(TUiCallKind::SetClipboard);
    EXPECT_EQ(clipboard.isEmpty() ? QString() : clipboard.last().Value, c.Clipboard);
}

// The caption that makes a window one for choosing. With it Enter in the grid and Alt+D click
// btnOk; with OK, Enter clicks btnEdit and Alt+D does nothing.
const QString Choose = QStringLiteral("&Выбрать");
// Shift state decides between keys of the same code: Insert alone clicks btnNew, while Ctrl+Insert
// acts as a copy. A copy in the grid runs the view's kept handler, leaves the text Empty in the
// clipboard and uses up the key. Enter in a list clicks btnEdit yet leaves the key as it was.
INSTANTIATE_TEST_SUITE_P(
    Minder, Shortcuts,
    ::testing::Values(
        TShortcutCase{"CtrlSSaves", 'S', ssCtrl, false, true, "OK", "btnSave", true, false, ""},
        TShortcutCase{"CtrlSWhenTheFocusCannotMoveDoesNotSave", 'S', ssCtrl, false, false, "OK", "", false,
                      false, ""},
        TShortcutCase{"CtrlF4Closes", VK_F4, ssCtrl, false, true, "OK", "btnClose", true, false, ""},
        TShortcutCase{"CtrlCLeavesEmpty", 'C', ssCtrl, true, true, "OK", "", true, true, "Empty"},
        TShortcutCase{"CtrlInsertLeavesEmpty", VK_INSERT, ssCtrl, true, true, "OK", "", true, true, "Empty"},
        TShortcutCase{"InsertCreates", VK_INSERT, 0, true, true, "OK", "btnNew", true, false, ""},
        TShortcutCase{"CtrlFSearches", 'F', ssCtrl, false, true, "OK", "btnSearch", true, false, ""},
        TShortcutCase{"AltYSearches", 'Y', ssAlt, false, true, "OK", "btnSearch", true, false, ""},
        TShortcutCase{"EnterInAChoiceChooses", VK_RETURN, 0, true, true, Choose, "btnOk", true, false, ""},
        TShortcutCase{"EnterInAListOpens", VK_RETURN, 0, true, true, "OK", "btnEdit", false, false, ""},
        TShortcutCase{"AltDChooses", 'D', ssAlt, false, true, Choose, "btnOk", true, false, ""},
        TShortcutCase{"AltDInAListDoesNothing", 'D', ssAlt, false, true, "OK", "", false, false, ""},
        TShortcutCase{"EnterInAnEditorIsTheEditorsOwn", VK_RETURN, 0, false, true, "OK", "", false, true, ""},
        TShortcutCase{"OtherKeysGoToTheOwnHandler", VK_F5, 0, false, true, "OK", "", false, true, ""}),
    [](const auto &info) { return std::string(info.param.Name); });

// Hooking may run more than once on a form. If the second run kept the handler then in place, the
// minder would hand F5 to itself without end; so one entry must remain and the edit's own handler
// must run once.
TEST_F(LinkedForm, AKeptHandlerIsKeptOnceAndNeverTheMindersOwn)
{
    auto *edit = Add<TcxTextEdit>(QStringLiteral("edtNOTE"));
    int own = 0;
    edit->OnKeyDown = [&own](TComponent *, std::uint16_t &, TShiftState) { ++own; };
    Minder->ForTests().HookKeyHandlers(Form);
    Minder->ForTests().HookKeyHandlers(Form); // again: the minder's own handler is not kept
    ASSERT_EQ(Minder->ForTests().Saved().KeyDownComponents.size(), 1u);
    std::uint16_t key = VK_F5;
    edit->OnKeyDown(edit, key, 0);
    EXPECT_EQ(own, 1);
}

// ---- keys and changes of link edits ----

class LinkEdits : public LinkedForm {
protected:
    // The base set-up comes first, since adding a control needs the form and linking it needs the
    // minder.
    void SetUp() override
    {
        LinkedForm::SetUp();
        Person = Add<TcxButtonEdit>(QStringLiteral("bdtPERSON_ID"));
        // The button handler only notes the index, so a key that clicks the choose button is seen
        // here without opening a chooser.
        Person->Properties()->OnButtonClick = [this](TComponent *, int index) { Buttons << index; };
        Person->OnKeyDown = [this](TComponent *sender, std::uint16_t &key, TShiftState shift) {
            Minder->EditKeyDown(sender, key, shift);
        };
        // Class 2 with key 0: a link to PEOPLE in which no one is chosen yet.
        Minder->ForTests().SetButtonEditLink(Person, 2, 0);
    }
    // Sends a key straight to the link edit's key handler and returns what is left of it: 0 if it
    // was used up, otherwise the same key.
    std::uint16_t Press(std::uint16_t key, TShiftState shift = 0)
    {
        Minder->EditKeyDown(Person, key, shift);
        return key;
    }
    TcxButtonEdit *Person = nullptr;
    QList<int> Buttons;
};

// Both combinations click button 0, the choose button, and use up the key. Enter alone comes back
// unchanged, so that the window's shortcuts can still act on it.
TEST_F(LinkEdits, CtrlOrAltEnterChoosesAndEnterAloneIsAShortcut)
{
    EXPECT_EQ(Press(VK_RETURN, ssCtrl), 0);
    EXPECT_EQ(Press(VK_RETURN, ssAlt), 0);
    EXPECT_EQ(Buttons, (QList<int>{0, 0}));
    EXPECT_EQ(Press(VK_RETURN), VK_RETURN);
    EXPECT_EQ(Buttons.size(), 2);
}

// The read-only state decides, not the key. A read-only edit shows a chosen record, so Delete
// clears key and text together and makes the edit typeable again. An editable one with key 3 keeps
// its key and lets Delete through.
TEST_F(LinkEdits, DeleteClearsAChosenLinkAndDeletesTextOtherwise)
{
    Minder->ForTests().SetButtonEditLink(Person, 0, 1);
    Person->SetText(QStringLiteral("Иванов Иван"));
    Person->Properties()->SetReadOnly(true);
    Person->Properties()->SetHideCursor(true);
    EXPECT_EQ(Press(VK_DELETE), 0);
    EXPECT_EQ(Minder->GetButtonEditKey(Person), 0);
    EXPECT_TRUE(Person->Text().isEmpty());
    EXPECT_FALSE(Person->Properties()->ReadOnly());
    EXPECT_FALSE(Person->Properties()->HideCursor());

    Person->SetText(QStringLiteral("Ив"));
    Minder->ForTests().SetButtonEditLink(Person, 0, 3);
    EXPECT_EQ(Press(VK_DELETE), VK_DELETE) << "an editable edit deletes text as usual";
    EXPECT_EQ(Minder->GetButtonEditKey(Person), 3);
}

// Ctrl+Space searches for the typed text, and with no text it beeps and still uses up the key. A
// hidden choose button marks a form that must not be changed: there Delete leaves key 1 alone even
// though the edit is read-only.
TEST_F(LinkEdits, CtrlSpaceInAnEmptyEditBeepsAndAReadOnlyFormDoesNothing)
{
    EXPECT_EQ(Press(VK_SPACE, ssCtrl), 0);
    EXPECT_EQ(Port.Calls(TUiCallKind::Beep).size(), 1);
    Person->Properties()->Buttons(0)->SetVisible(false); // a read-only form
    Minder->ForTests().SetButtonEditLink(Person, 0, 1);
    Person->Properties()->SetReadOnly(true);
    EXPECT_EQ(Press(VK_DELETE), VK_DELETE);
    EXPECT_EQ(Minder->GetButtonEditKey(Person), 1);
}

// A pending key is set ahead of a change of text and becomes the link's key when the change
// arrives. It is then reset to 0, so the second change finds nothing pending and must leave 12 in
// place. The edit's own handler runs on both changes.
TEST_F(LinkEdits, AChangeTakesThePendingKeyAndRunsTheEditsOwnHandler)
{
    int own = 0;
    Minder->ForTests().KeepLinkEditChange(Person, [&own](TComponent *) { ++own; });
    Minder->ForTests().SetPendingLinkKey(Person, 12);
    Minder->ForTests().LinkEditChange(Person);
    EXPECT_EQ(Minder->GetButtonEditKey(Person), 12);
    EXPECT_EQ(Minder->ForTests().GetPendingLinkKey(Person), 0);
    EXPECT_EQ(own, 1);
    Minder->ForTests().LinkEditChange(Person); // no pending key: the key stays
    EXPECT_EQ(Minder->GetButtonEditKey(Person), 12);
    EXPECT_EQ(own, 2);
}

// The key of OBJECT_TABLE_ID is itself a table number, and OBJECT_ID points into that table. Once
// the table changes, key 7 would name a record of the wrong table, so key and text are cleared.
// While Hooking is set the change comes from setting up the form, and the stored key must survive.
TEST_F(LinkEdits, ChangingTheTableOfADynamicLinkClearsItsKeyButNotWhileHooking)
{
    auto *table = Add<TcxButtonEdit>(QStringLiteral("bdtOBJECT_TABLE_ID"));
    auto *object = Add<TcxButtonEdit>(QStringLiteral("bdtOBJECT_ID"));
    Minder->ForTests().SetButtonEditLink(table, 2, People);
    Minder->ForTests().SetButtonEditLink(object, 0, 7);
    object->SetText(QStringLiteral("Иванов"));
    Minder->ForTests().Operation().Hooking = true;
    Minder->ForTests().LinkEditChange(table);
    EXPECT_EQ(Minder->GetButtonEditKey(object), 7);
    Minder->ForTests().Operation().Hooking = false;
    Minder->ForTests().LinkEditChange(table);
    EXPECT_EQ(Minder->GetButtonEditKey(object), 0);
    EXPECT_TRUE(object->Text().isEmpty());
}

TEST_F(LinkEdits, LeavingForAnotherWindowDoesNothingAndWithAKeyRunsTheOwnExit)
{
    int ownExits = 0;
    TCreatedButtonEditLink *link = Minder->FindButtonEditLink(Person);
    link->SavedExitHandler = [&ownExits](TComponent *) { ++ownExits; };
    int searches = 0;
    // Leaving the edit starts a search by sending it Ctrl+Space through its key handler, so a
    // counter there sees the search without running it.
    Person->OnKeyDown = [&searches](TComponent *, std::uint16_t &key, TShiftState shift) {
        searches += key == VK_SPACE && shift == ssCtrl;
    };
    auto *note = Add<TcxTextEdit>(QStringLiteral("edtNOTE"));
    TForm other;
    auto *elsewhere = new TcxTextEdit(&other);
    elsewhere->SetParent(&other);
    other.Show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // With the focus in another window, the exit means that the person has switched windows, not
    // finished with the field. Neither a search nor the edit's own exit may run then.
    elsewhere->SetFocus();
    Person->SetText(QStringLiteral("Ив"));
    Minder->ForTests().LinkEditExit(Person);
    EXPECT_EQ(searches + ownExits, 0) << "the focus went to another window";

    ShowActive();
    Person->SetFocus();
    // Now the focus moves within the form, and the edit holds typed text with key 0. The exit asks
    // for a search and pulls the focus back, so the text is not left without a record.
    note->SetFocus(); // the edit's own exit, as the person leaves it
    EXPECT_EQ(searches, 1) << "typed text without a key is searched";
    EXPECT_TRUE(Person->Focused()) << "the edit took the focus back";
    // With key 4 the text stands for a record, so the next exit skips the search and runs the
    // handler that was saved in the link.
    Minder->ForTests().SetButtonEditLink(Person, 0, 4);
    note->SetFocus();
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(ownExits, 1);
}

// A saved record returns by three ways: the id is written through the caller's pointer, the
// calling edit gets the text and becomes read-only, and a calling lookup gets the id as its value.
// The pointer here refers to a local, which outlives the calls.
TEST_F(LinkEdits, TheSavedRecordComesBackIntoTheCallingEditAndLookup)
{
    double returned = 0;
    int changes = 0;
    Person->Properties()->OnChange = [&changes](TComponent *) { ++changes; };
    Minder->ForTests().Caller().ReturnIntoID = &returned;
    Minder->ForTests().Caller().CallingEdit = Person;
    Minder->ForTests().ReturnSavedRecord(QStringLiteral("Сидоров"), 31);
    EXPECT_EQ(returned, 31);
    EXPECT_EQ(Person->Text(), QStringLiteral("Сидоров"));
    EXPECT_TRUE(Person->Properties()->ReadOnly());
    EXPECT_EQ(changes, 1);
    Minder->ForTests().ReturnSavedRecord(QStringLiteral("Сидоров"), 31);
    EXPECT_EQ(changes, 2) << "an equal text raises no change: the handler runs once by hand";

    auto *town = Add<TLookupComboBoxEx>(QStringLiteral("dleTOWN_ID"));
    // The lookup is served once: its value becomes 5, and the reference to it is dropped so that a
    // later save cannot write into it again.
    Minder->ForTests().SetCallingLookup(town);
    Minder->ForTests().ReturnSavedRecord(QStringLiteral("Омск"), 5);
    EXPECT_EQ(town->EditValue().toDouble(), 5);
    EXPECT_EQ(Minder->ForTests().Caller().CallingLookup, nullptr);
}

// ---- typed words over preview fields ----

struct TSplitCase {
    // The typed text and the expected pairs of field name and word, in the order of the preview
    // fields.
    const char *Name;
    QString Text;
    QList<QPair<QString, QString>> Values;
};

class SplitWords : public LinkedForm, public ::testing::WithParamInterface<TSplitCase> {};

TEST_P(SplitWords, OneGroupPerOrderNumber)
{
    const TSplitCase &c = GetParam();
    EXPECT_EQ(SplitOverPreviewFields(*Minder->ForTests().Module().PreviewFieldsDataSet, People, c.Text), c.Values);
}

using TPairs = QList<QPair<QString, QString>>;
// In the case of two words the first goes to order 1, SURNAME, and the second to both fields of
// order 2. A third word finds no group and is left out. A blank at the end starts no second word
// but stays with the first, and one word alone produces no pairs for the second group.
INSTANTIATE_TEST_SUITE_P(
    Minder, SplitWords,
    ::testing::Values(TSplitCase{"TwoWords", "Иванов Иван",
                                 TPairs{{"SURNAME", "Иванов"}, {"FIRST_NAME", "Иван"}, {"NICK", "Иван"}}},
                      TSplitCase{"OneWordFillsTheFirstGroup", "Иванов", TPairs{{"SURNAME", "Иванов"}}},
                      TSplitCase{"AWordAndABlankKeepsItsBlank", "Иванов ", TPairs{{"SURNAME", "Иванов "}}},
                      TSplitCase{"AQuotedTextGoesWhole", "\"Рога и копыта\"",
                                 TPairs{{"SURNAME", "Рога и копыта\""}}},
                      TSplitCase{"WordsBeyondTheGroupsAreLeft", "Иванов Иван Иванович",
                                 TPairs{{"SURNAME", "Иванов"}, {"FIRST_NAME", "Иван"}, {"NICK", "Иван"}}}),
    [](const auto &info) { return std::string(info.param.Name); });

// No preview row names TOWNS, so there is no group to fill and the result is empty even though a
// word was typed.
TEST_F(LinkedForm, ATableWithoutPreviewFieldsGetsNothing)
{
    EXPECT_TRUE(SplitOverPreviewFields(*Minder->ForTests().Module().PreviewFieldsDataSet, Towns, QStringLiteral("Омск"))
                    .isEmpty());
}

// ---- the table chooser of a dynamic link ----

TEST_F(LinkedForm, TheTableChooserOfADynamicLinkOpensTheListOfTheChosenTable)
{
    auto *links = new TdxMemData(&Module);
    links->SetName(QStringLiteral("mdDYNAMIC_LINKS_TABLES"));
    links->CreateField(QStringLiteral("Table_Field_ID"), ftFloat);
    links->CreateField(QStringLiteral("Table_ID"), ftFloat);
    links->Open();
    links->AppendRecord({8006.0, People});
    links->AppendRecord({8006.0, Towns});
    // This row belongs to TOWN_ID, field 8004, and must not be offered for OBJECT_ID. It is the
    // reason why the count below is 2 and not 3.
    links->AppendRecord({8004.0, People});
    PeopleRows(&Module)->SetName(QStringLiteral("mddirPEOPLE"));
    auto *object = Add<TcxButtonEdit>(QStringLiteral("bdtOBJECT_ID"));
    Minder->ForTests().SetButtonEditLink(object, 0, 0);
    ShowActive();

    // Button 0 of a dynamic link first asks for the table in a popup of the form, named frmPopup
    // followed by the edit's name. A link to a fixed table goes straight to its list.
    Minder->FileButtonClick(object, 0);
    auto *popup = Form->FindComponent<TForm>(QStringLiteral("frmPopupbdtOBJECT_ID"));
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->Height(), 200);
    // Looked up in the popup itself, not in the module, so this is the popup's own set under the
    // same name, limited to the tables of the field.
    auto *tables = popup->FindComponent<TdxMemData>(QStringLiteral("mdDYNAMIC_LINKS_TABLES"));
    ASSERT_NE(tables, nullptr);
    ASSERT_EQ(tables->RecordCount(), 2) << "the tables of this field";
    TcxGridDBTableView *view = popup->findChild<TcxGrid *>()->Views(0);
    ASSERT_NE(view->GetColumnByFieldName(QStringLiteral("Table_Caption")), nullptr);
    EXPECT_EQ(view->GetColumnByFieldName(QStringLiteral("Table_Caption"))->Caption(),
              QStringLiteral("Выберите таблицу"));

    // TOWNS has no link class of its own: nothing opens.
    tables->Locate(QStringLiteral("Table_ID"), Towns);
    std::uint16_t key = VK_RETURN;
    // Enter chooses the table under the cursor. The link keeps 820 as its second id, and the key
    // stays 0 because no record was chosen. The view is used again below, so the popup must still
    // exist after this choice.
    view->OnKeyDown(view, key, 0);
    EXPECT_EQ(Minder->FindButtonEditLink(object)->SecondID, Towns);
    EXPECT_EQ(Minder->GetButtonEditKey(object), 0);

    // PEOPLE opens its list; the chosen person fills the edit.
    tables->Locate(QStringLiteral("Table_ID"), People);
    // Double click chooses as Enter does. The list of people opens as a modal window, which blocks
    // the call, so the second function works inside that window: it moves to person 2 and presses
    // btnOk.
    WithModal<TForm>(
        "list of people", [&] { view->OnDblClick(view); },
        [](TForm &window) {
            window.findChild<TcxGrid *>()->Views(0)->DataController().DataSet()->Locate(
                QStringLiteral("PERSON_ID"), 2.0);
            window.FindComponent<TControl>(QStringLiteral("btnOk"))->Click();
        });
    // Both halves of the dynamic link are now set: the table, 810, and the key within it, 2.
    EXPECT_EQ(Minder->FindButtonEditLink(object)->SecondID, People);
    EXPECT_EQ(Minder->GetButtonEditKey(object), 2);
    EXPECT_TRUE(object->Text().contains(QStringLiteral("Петров"))) << object->Text().toStdString();
}

// The list opens over a link that already holds person 1. Closing it with btnCancel must not touch
// key or text, not even to clear them first.
TEST_F(LinkedForm, ACancelledChoiceKeepsTheLinkAsItWas)
{
    PeopleRows(&Module)->SetName(QStringLiteral("mddirPEOPLE"));
    auto *person = Add<TcxButtonEdit>(QStringLiteral("bdtPERSON_ID"));
    Minder->ForTests().SetButtonEditLink(person, 2, 1);
    person->SetText(QStringLiteral("Иванов"));
    WithModal<TForm>(
        "list of people", [&] { Minder->FileButtonClick(person, 0); },
        [](TForm &window) { window.FindComponent<TControl>(QStringLiteral("btnCancel"))->Click(); });
    EXPECT_EQ(Minder->GetButtonEditKey(person), 1);
    EXPECT_EQ(person->Text(), QStringLiteral("Иванов"));
}

// A chooser of a listed table lists its rows as it opens and offers the
// table's search conditions above them, as a search window does, with room
// for twenty rows.
TEST_F(LinkedForm, AListedTablesChooserOffersItsConditionsOverItsRows)
{
    // Replaces the description from the set-up before the chooser opens, so that SURNAME counts as
    // searchable and gives a condition to show.
    SetDBDescription(DealsDescription(true));
    PeopleRows(&Module)->SetName(QStringLiteral("mddirPEOPLE"));
    auto *person = Add<TcxButtonEdit>(QStringLiteral("bdtPERSON_ID"));
    Minder->ForTests().SetButtonEditLink(person, 2, 0);
    WithModal<TForm>(
        "list of people", [&] { Minder->FileButtonClick(person, 0); },
        [](TForm &window) {
            EXPECT_NE(window.FindComponent(QStringLiteral("SearchPageControl")), nullptr);
            auto *surname = window.FindComponent<TControl>(QStringLiteral("Enabled_SURNAME_Simple"));
            ASSERT_NE(surname, nullptr);
            // In Qt a widget counts as visible only when its parents are shown too, so this also
            // proves that the page with the condition is the one on display.
            EXPECT_TRUE(surname->Widget()->isVisible());
            auto *grid = window.FindComponent<TcxGrid>(QStringLiteral("grdMain"));
            ASSERT_NE(grid, nullptr);
            TcxGridDBTableView *view = grid->Views(0);
            ASSERT_NE(view->DataController().DataSet(), nullptr);
            // Both people are listed although no search was started in this window.
            EXPECT_EQ(view->DataController().DataSet()->RecordCount(), 2);
            // Twenty rows, or as many as a chooser as tall as the screen allows.
            const int screen = window.screen()->availableGeometry().height();
            // A window within 50 pixels of the available height has been held back by the screen,
            // and its row count then proves nothing. With 1000 pixels available, the check below
            // applies to windows lower than 950.
            if (window.height() < screen - 50) {
                EXPECT_GE(view->Table()->viewport()->height(),
                          ChooserRows * view->Table()->verticalHeader()->defaultSectionSize())
                    << window.height() << " of " << screen;
            }
            window.FindComponent<TControl>(QStringLiteral("btnCancel"))->Click();
        });
}

// ---- hooking ----

TEST_F(LinkedForm, HookingGivesLinkEditsTheirHandlersAndKeepsTheirOwn)
{
    Minder->ForTests().CreateHookData(Form, Deals);
    auto *person = Add<TcxButtonEdit>(QStringLiteral("bdtPERSON_ID"));
    auto *note = Add<TcxTextEdit>(QStringLiteral("edtNOTE"));
    auto *save = Add<TcxButton>(QStringLiteral("btnSave"));
    int ownChanges = 0;
    int ownKeys = 0;
    person->Properties()->OnChange = [&ownChanges](TComponent *) { ++ownChanges; };
    note->OnKeyDown = [&ownKeys](TComponent *, std::uint16_t &, TShiftState) { ++ownKeys; };
    save->OnKeyDown = [&ownKeys](TComponent *, std::uint16_t &, TShiftState) { ++ownKeys; };
    ASSERT_TRUE(Minder->HookForm());
    TCreatedButtonEditLink *link = Minder->FindButtonEditLink(person);
    ASSERT_NE(link, nullptr);
    // The class is not given by the test: hooking reads it from the description of PERSON_ID in
    // DEALS.
    EXPECT_EQ(link->LinkClass, 2);
    ASSERT_TRUE(link->SavedChangeHandler);
    ASSERT_TRUE(person->Properties()->OnButtonClick);
    ASSERT_TRUE(Form->OnKeyDown);
    Minder->ForTests().SetPendingLinkKey(person, 3);
    // Setting the text raises the change, which runs the minder's handler first installed by
    // hooking; that takes pending key 3 and passes the change on to the edit's own counter.
    person->SetText(QStringLiteral("Иванов"));
    EXPECT_EQ(Minder->GetButtonEditKey(person), 3) << "the change took the pending key";
    EXPECT_EQ(ownChanges, 1);
    std::uint16_t key = VK_F5;
    note->OnKeyDown(note, key, 0);
    // F5 is no shortcut, so it reaches the kept handler of the button just as it did that of the
    // text edit, one count each.
    save->OnKeyDown(save, key, 0);
    EXPECT_EQ(ownKeys, 2);
    // Ctrl+Enter clicks the choose button (here one that only counts).
    int chooses = 0;
    // Replaces the handler that hooking installed, because that one would open a modal chooser and
    // hold up the test.
    person->Properties()->OnButtonClick = [&chooses](TComponent *, int index) { chooses += index == 0; };
    key = VK_RETURN;
    person->OnKeyDown(person, key, ssCtrl);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(chooses, 1);
}

// Hooking finds the lookup without a list and binds it to the reference book. Unlike in the
// earlier test, the rows have a TOWN column, which becomes the list field, so no message box
// appears.
TEST_F(LinkedForm, HookingBindsALookupWithoutAListAndDeleteClearsIt)
{
    auto *towns = new TdxMemData(&Module);
    towns->SetName(QStringLiteral("mddirTOWNS"));
    towns->CreateField(QStringLiteral("TOWN_ID"), ftFloat);
    towns->CreateField(QStringLiteral("TOWN"), ftString, 40);
    towns->Open();
    towns->AppendRecord({5.0, QStringLiteral("Омск")});
    auto *town = Add<TLookupComboBoxEx>(QStringLiteral("dleTOWN_ID"));
    // The button belongs to the lookup by its name, which is the lookup's name followed by
    // _btnLookupLink. Hooking gives it its click handler.
    auto *open = Add<TcxButton>(QStringLiteral("dleTOWN_ID_btnLookupLink"));
    ASSERT_TRUE(Minder->HookForm());
    EXPECT_EQ(town->Properties()->ListDataSet(), towns);
    EXPECT_EQ(town->Properties()->ListFieldNames(), QStringLiteral("TOWN"));
    EXPECT_TRUE(open->OnClick);
    EXPECT_TRUE(Port.Calls(TUiCallKind::MessageBox).isEmpty());
    town->SetEditValue(5.0);
    std::uint16_t key = VK_DELETE;
    // Delete empties the value to null, not to 0, and uses up the key. The click below then meets
    // a lookup with nothing to open.
    town->OnKeyDown(town, key, 0);
    EXPECT_EQ(key, 0);
    EXPECT_TRUE(town->EditValue().isNull());
    // Nothing chosen: the link button does nothing, not even beep.
    open->Click();
    EXPECT_TRUE(Port.Calls(TUiCallKind::Beep).isEmpty());
}

} // namespace
