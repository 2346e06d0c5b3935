// Hooking a form to its minder: the read-only rules of the fields (by the
// description and by the role's fields), the buttons, the hook data, and no
// input of the person reaching a form that is half hooked.
#include "Minder.h"

#include "ChangesTracer.h"
#include "CxControls.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "Form.h"
#include "Grid.h"
#include "LangResourceContainer.h"
#include "Packer.h"
#include "ScriptedUiPort.h"
#include "SowerReaper.h"
#include "StdControls.h"

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <memory>

using namespace vorn;

namespace {

constexpr double ItemsTable = 500;

// ITEMS: its key and one field of every data type, editable or not as the
// case says; CODE is a text kept as a number (type 9).
std::shared_ptr<TDBDescription> ItemsDescription(bool editable)
{
    TTableInfo table;
    table.Table_ID = ItemsTable;
    table.Table_Name = QStringLiteral("ITEMS");
    table.Table_Caption = QStringLiteral("Предметы");
    table.Primary_Key_Field = QStringLiteral("ITEM_ID");
    const auto add = [&](double id, const char *name, int type, bool key = false, const char *format = "",
                         double tableIdField = 0) {
        TFldInfo field;
        field.Table_Field_ID = id;
        field.Table_ID = ItemsTable;
        field.Field_Name = QLatin1String(name);
        field.Field_Caption = QLatin1String(name);
        field.Data_Type_ID = type;
        field.Primary_Key_Bool = key;
        field.Visible_Bool = !key;
        field.User_Can_Edit_Bool = editable && !key;
        field.Field_Format = QLatin1String(format);
        field.Table_ID_Field_ID = tableIdField;
        table.Fields.push_back(field);
    };
    add(5000, "ITEM_ID", 6, true);
    add(5001, "TXT", 1, false, "U");
    add(5002, "MEMO", 2);
    add(5003, "DAY", 3);
    add(5004, "MOMENT", 4);
    add(5005, "COUNT", 5);
    add(5006, "SUM", 6, false, ",0.00");
    add(5007, "FLAG", 7);
    add(5008, "FILE", 8);
    add(5009, "CODE", 9, false, "R");
    // A dynamic link: OBJECT_TABLE_ID holds the table of OBJECT_ID's record.
    add(5010, "OBJECT_TABLE_ID", 6);
    add(5011, "OBJECT_ID", 6, false, "", 5010);
    return std::make_shared<TDBDescription>(std::vector<TTableInfo>{table}, std::vector<TTableReference>{});
}

// A form laid out by hand with an editor per field, as forms of the
// administration carry them, and the minder that hooks it.
class HookedForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDBDescription(ItemsDescription(false));
        Form = new TForm;
        Add<TcxTextEdit>("edtTXT");
        Add<TcxMemo>("memMEMO");
        Add<TcxDateEdit>("datDAY");
        Add<TcxTimeEdit>("dtiMOMENT");
        Add<TcxDateEdit>("datMOMENT");
        Add<TcxSpinEdit>("spnCOUNT");
        Add<TcxCurrencyEdit>("curSUM");
        Add<TcxCheckBox>("chkFLAG");
        Add<TcxButtonEdit>("bedFILE");
        Add<TcxTextEdit>("edtCODE");
        Minder = new TMinder(Form);
        Form->InsertComponent(Minder);
        Minder->ForTests().Record().TableID = ItemsTable;
    }
    void TearDown() override
    {
        delete Form.data();
        SetDBDescription(nullptr);
    }

    template <class T> T *Add(const char *name)
    {
        auto *control = new T(Form);
        control->SetName(QLatin1String(name));
        control->SetParent(Form);
        return control;
    }
    TcxCustomEdit *Editor(const char *name) const
    {
        return Form->FindComponent<TcxCustomEdit>(QLatin1String(name));
    }
    bool ReadOnly(const char *name) const { return Editor(name)->Properties()->ReadOnly(); }

    QPointer<TForm> Form;
    TMinder *Minder = nullptr; // owned by the form
    TScriptedUiPort Port;
    TUiPortScope Scope{Port};
};

// Every editor of a field the person may not edit is read-only after the
// hook; the text kept as a number (type 9) is no exception, and the file
// field (8) has no such rule.
TEST_F(HookedForm, FieldsThePersonMayNotEditAreReadOnlyEveryKindOfEditor)
{
    ASSERT_TRUE(Minder->HookForm());
    for (const char *name : {"edtTXT", "memMEMO", "datDAY", "dtiMOMENT", "datMOMENT", "spnCOUNT", "curSUM",
                             "chkFLAG", "edtCODE"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(ReadOnly(name));
        EXPECT_EQ(Editor(name)->Widget()->focusPolicy(), Qt::ClickFocus) << "out of the tab order";
    }
    EXPECT_FALSE(ReadOnly("bedFILE"));
}

struct TRoleFieldsCase {
    const char *Name;
    QStringList ActionFields;
    bool TxtReadOnly;
    bool CodeReadOnly;
};

class RoleFields : public HookedForm, public ::testing::WithParamInterface<TRoleFieldsCase> {};

// Editable fields stay editable when the role's action names no fields or
// names them, and become read-only when it names others only.
TEST_P(RoleFields, DecideOverEditableFields)
{
    SetDBDescription(ItemsDescription(true));
    Minder->ForTests().SetActionFields(GetParam().ActionFields);
    Minder->ForTests().SetReadOnlyToUserCanEditBoolFields(Form, ItemsTable);
    EXPECT_EQ(ReadOnly("edtTXT"), GetParam().TxtReadOnly);
    EXPECT_EQ(ReadOnly("edtCODE"), GetParam().CodeReadOnly);
}

INSTANTIATE_TEST_SUITE_P(Minder, RoleFields,
                         ::testing::Values(TRoleFieldsCase{"none", {}, false, false},
                                           TRoleFieldsCase{"both", {"5001", "5009"}, false, false},
                                           TRoleFieldsCase{"text", {"5001"}, false, true},
                                           TRoleFieldsCase{"other", {"5005"}, true, true}),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST_F(HookedForm, ATableIdOfZeroHooksNothing)
{
    Minder->ForTests().Record().TableID = 0;
    EXPECT_TRUE(Minder->HookForm());
    EXPECT_EQ(Form->FindComponent(HookDataName), nullptr);
    EXPECT_FALSE(ReadOnly("edtTXT"));
}

TEST_F(HookedForm, TheFormCarriesItsTableInItsHookDataOnce)
{
    ASSERT_TRUE(Minder->HookForm());
    auto *data = Form->FindComponent<THookData>(HookDataName);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->TableID, ItemsTable);
    EXPECT_EQ(data->WindowTableID(), ItemsTable);
    EXPECT_TRUE(Minder->HookForm()) << "hooked again, it keeps its hook data";
    EXPECT_EQ(Form->FindComponent<THookData>(HookDataName), data);
    EXPECT_FALSE(Minder->ForTests().Operation().Hooking);
}

TEST_F(HookedForm, TheButtonsOfTheFormAreSetByName)
{
    auto *save = Add<TcxButton>("btnSave");
    auto *print = Add<TcxButton>("btnPrint");
    auto *close = Add<TcxButton>("btnClose");
    int ownClose = 0;
    close->OnClick = [&](TComponent *) { ++ownClose; };
    Minder->ReadOnlyMode = 2;
    Form->Show();
    ASSERT_TRUE(Minder->HookForm());
    EXPECT_TRUE(save->Visible()) << "only read-only mode 1 hides it";
    EXPECT_EQ(print->Width(), 38);
    auto *menu = Form->FindComponent<TPopupMenu>(QStringLiteral("ppPrintDesigner"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(print->DropDownMenu(), menu);
    ASSERT_NE(Form->FindComponent<TMenuItem>(QStringLiteral("miPrintDesigner")), nullptr);
    EXPECT_EQ(Form->FindComponent<TMenuItem>(QStringLiteral("miPrintDesigner"))->Caption(),
              "Дизайнер отчетов для принтера");
    EXPECT_EQ(Form->FindComponent<TMenuItem>(QStringLiteral("miPrintFromFile"))->Caption(),
              "Открыть из файла");

    // btnClose runs its own handler first, then closes the form.
    close->Click();
    EXPECT_EQ(ownClose, 1);
    EXPECT_FALSE(Form->isVisible());
}

TEST_F(HookedForm, ReadOnlyModeOneHidesSaveAndAFormWithoutPrintGetsNoMenu)
{
    auto *save = Add<TcxButton>("btnSave");
    Minder->ReadOnlyMode = 1;
    ASSERT_TRUE(Minder->HookForm());
    EXPECT_FALSE(save->Visible());
    EXPECT_EQ(Form->FindComponent(QStringLiteral("ppPrintDesigner")), nullptr);
    EXPECT_TRUE(ReadOnly("bedFILE")) << "read-only mode makes every editor read-only";
}

// Editors take the formats of their fields; a link edit of a field of the
// table gets its link and its view button, one of no field stays as it is.
TEST_F(HookedForm, EditorsTakeTheirFieldsFormatsAndLinkEditsTheirLinks)
{
    auto *currencyOwn = Add<TcxCurrencyEdit>("curOWN");
    currencyOwn->Properties()->SetDisplayFormat(QStringLiteral("0.0"));
    auto *link = Add<TcxButtonEdit>("bdtSUM");
    auto *stranger = Add<TcxButtonEdit>("bdtNOFIELD");
    ASSERT_TRUE(Minder->HookForm());
    EXPECT_EQ(static_cast<TcxTextEdit *>(Editor("edtTXT"))->Properties()->CharCase(), ecUpperCase);
    EXPECT_EQ(static_cast<TcxTextEdit *>(Editor("edtCODE"))->Properties()->CharCase(), ecNormal);
    EXPECT_EQ(static_cast<TcxCurrencyEdit *>(Editor("curSUM"))->Properties()->DisplayFormat(), ",0.00");
    EXPECT_EQ(currencyOwn->Properties()->DisplayFormat(), "0.0") << "a format of its own stays";

    ASSERT_EQ(Minder->ButtonEditLinks.size(), 1u);
    EXPECT_EQ(Minder->ButtonEditLinks.front()->Edit, link);
    EXPECT_EQ(Minder->ButtonEditLinks.front()->Key, 0);
    EXPECT_EQ(link->Properties()->Buttons(0)->Kind(), bkGlyph);
    EXPECT_EQ(link->Properties()->Buttons(0)->Hint(), GetLangText(QStringLiteral("view"), 0));
    EXPECT_EQ(stranger->Properties()->Buttons(0)->Kind(), bkEllipsis);
}

// The hook lets the application paint between its steps; keys the person
// typed meanwhile wait until the form is whole, and then arrive in order.
TEST_F(HookedForm, KeysTypedWhileTheFormIsHookedArriveWhenItIsWhole)
{
    SetDBDescription(ItemsDescription(true));
    auto *edit = static_cast<TcxTextEdit *>(Editor("edtTXT"));
    QStringList seenWhileHooking;
    edit->Properties()->OnChange = [&](TComponent *) {
        if (Minder->ForTests().Operation().Hooking)
            seenWhileHooking << edit->Text();
    };
    Form->Show();
    edit->SetFocus();
    for (const QChar c : QStringLiteral("ZY"))
        QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyPress, c.unicode(), Qt::NoModifier, c));

    ASSERT_TRUE(Minder->HookForm());
    EXPECT_GT(Port.ProcessMessagesCount(), 0) << "the hook lets pending events run";
    EXPECT_FALSE(seenWhileHooking.join(QString()).contains(u'Z'))
        << seenWhileHooking.join(u'|').toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(edit->Text(), "ZY");
}

// A row typed into a sub-table grid is kept once the focus leaves the grid;
// the buttons of a file field reach the minder.
TEST_F(HookedForm, LeavingAGridPostsItsRowAndFileButtonsReachTheMinder)
{
    auto *grid = Add<TcxGrid>("grdPARTS");
    TcxGridDBTableView *view = grid->CreateView<TcxGridDBTableView>();
    grid->Levels()->Add()->SetGridView(view);
    TdxMemData rows;
    rows.CreateField("TITLE", ftWideString, 20);
    rows.Open();
    TDataSource source;
    source.SetDataSet(&rows);
    view->DataController().SetDataSource(&source);
    ASSERT_TRUE(Minder->HookForm());
    ASSERT_TRUE(grid->OnExit);
    rows.Append();
    rows.FieldByName(u"TITLE").SetAsString("half typed");
    grid->OnExit(grid);
    EXPECT_EQ(rows.State(), dsBrowse);
    EXPECT_EQ(rows.RecordCount(), 1);

    auto *file = Form->FindComponent<TcxButtonEdit>("bedFILE");
    ASSERT_TRUE(file->Properties()->OnButtonClick);
    file->Properties()->OnButtonClick(file, 1); // nothing to open: a beep
    EXPECT_EQ(Port.Calls(TUiCallKind::Beep).size(), 1);
}

// The hook makes the form's tracer, hands it the controls but the form's
// own buttons, follows the dynamic link (a stored record linking nothing
// keeps its empty key) and starts tracing at the record's key; a hand-laid form's fields take no keyboard
// layout from their formats.
TEST_F(HookedForm, TheHookMakesTheTracerAndStartsTracingTheControls)
{
    for (const char *name : {"btnSave", "btnPrint", "btnClose"})
        Add<TcxButton>(name);
    auto *key = Add<TcxCurrencyEdit>("curOBJECT_ID");
    int own = 0;
    Editor("edtTXT")->Properties()->OnEditValueChanged = [&](TComponent *) { ++own; };
    Minder->ForTests().Record().RecordKey = 7;
    ASSERT_TRUE(Minder->HookForm());
    TChangesTracer *tracer = Minder->ForTests().Helpers().Tracer;
    ASSERT_NE(tracer, nullptr);
    EXPECT_EQ(tracer->Owner(), Minder);
    EXPECT_TRUE(tracer->Tracing());
    EXPECT_EQ(tracer->RecordID(), 7);
    EXPECT_EQ(tracer->Binder(), Minder->ForTests().Helpers().SowerReaper.get());
    for (const char *name : {"btnSave", "btnPrint", "btnClose"})
        EXPECT_EQ(tracer->FindControl(Form->FindComponent(QLatin1String(name))), nullptr) << name;
    ASSERT_NE(tracer->FindControl(Editor("edtCODE")), nullptr);
    EXPECT_EQ(tracer->FindControl(Editor("edtCODE"))->KeyboardLayout, "");

    // A stored record whose dynamic link has no table links nothing: no
    // temporary id, nothing changed (a new record's link gets one, as the
    // dynamic links' tests show).
    EXPECT_EQ(key->Value(), 0) << "a stored record without a linked object keeps its empty key";
    EXPECT_FALSE(tracer->IsControlChanged(key));
    EXPECT_FALSE(tracer->IsChanged());

    Editor("edtTXT")->SetText(QStringLiteral("A"));
    EXPECT_TRUE(tracer->IsControlChanged(Editor("edtTXT")));
    EXPECT_EQ(own, 1) << "the form's own handler still runs";
    EXPECT_TRUE(Minder->ChangedMark()) << "the minder reads the tracer's mark";
    Minder->SetChangedMark(false);
    EXPECT_FALSE(tracer->IsChanged());

    // The minder goes before its form: the handlers stay, and do nothing.
    delete Minder;
    Minder = nullptr;
    Editor("edtTXT")->SetText(QStringLiteral("B"));
    EXPECT_EQ(own, 1);
}

// A tracer made before the hook (as the builder of record forms makes it)
// takes the keyboard layouts of the fields' formats.
TEST_F(HookedForm, ATracerMadeBeforeTheHookTakesTheFieldsLayouts)
{
    Minder->ForTests().Helpers().Tracer = new TChangesTracer(Minder, ItemsTable, nullptr, {}, nullptr, {}, nullptr);
    Minder->ForTests().Helpers().Tracer->SetRecordForm(Minder);
    ASSERT_TRUE(Minder->HookForm());
    ASSERT_NE(Minder->ForTests().Helpers().Tracer->FindControl(Editor("edtCODE")), nullptr);
    EXPECT_EQ(Minder->ForTests().Helpers().Tracer->FindControl(Editor("edtCODE"))->KeyboardLayout, "00000419");
    EXPECT_EQ(Minder->ForTests().Helpers().Tracer->FindControl(Editor("edtTXT"))->KeyboardLayout, "");
}

} // namespace
