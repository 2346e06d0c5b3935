#include "DescriptionDataSets.h"

#include "FormsTest.h"

#include "CxEditors.h"
#include "DataFormEngine.h"
#include "DatabaseError.h"
#include "FixtureTable.h"
#include "MinderBase.h"

using namespace vorn;
using namespace vorn::test;

namespace {

class DescriptionDataSets : public TFormsTest {
protected:
    // The contract editor as the engine has it: its minder and its hook data
    // on the form.
    void BuildContract()
    {
        Minder = new TMinderBase;
        Form = BuildForm(30, {}, Minder);
        ASSERT_TRUE(Form);
        Form->InsertComponent(Minder);
        Hook = new THookData(Form.get());
        Hook->SetName(HookDataName);
        Hook->TableID = 30;
    }

    template <class T = TControl> T *Find(const QString &name) const { return Form->FindComponent<T>(name); }

    // A one-row record in the fixture text form, on its row.
    TdxMemData &Record(const QString &text)
    {
        FRecord = std::make_unique<TdxMemData>();
        LoadFixtureTable(*FRecord, text, "record");
        FRecord->First();
        return *FRecord;
    }

    double LinkKey(const TcxButtonEdit *edit) const
    {
        const TCreatedButtonEditLink *link = Minder->FindButtonEditLink(edit);
        return link ? link->Key : -1;
    }

    QStringList Columns(const TdxMemData &dataSet) const
    {
        QStringList columns;
        for (int i = 0; i < dataSet.FieldCount(); ++i) {
            const TField &field = dataSet.Fields(i);
            columns << field.FieldName() + u':' + FieldTypeName(field.DataType())
                           + (field.Visible() ? QString() : QStringLiteral(":hidden"));
        }
        return columns;
    }

    std::unique_ptr<TControl> Form;
    TMinderBase *Minder = nullptr; // owned by the form
    THookData *Hook = nullptr;     // owned by the form

private:
    std::unique_ptr<TdxMemData> FRecord;
};

// CLAIMS has a virtual field (TOTAL_PAID), fields of types 0 and 10 and an
// invisible one; their columns with and without what the caller asks for.
// Texts are wide: a Kazakh name is kept letter for letter, and a text the
// description gives no size is kept whole.
TEST_F(DescriptionDataSets, ADescribedTableGivesItsColumns)
{
    const QStringList described = {
        "RecId:Integer:hidden",
        "CLAIM_ID:Float:hidden",
        "CLAIM_NUMBER:WideString",
        "ACCESS_CODE:WideString",
        "DESCRIPTION:WideString",
        "EVENT_DATE:DateTime",
        "REPORTED_AT:DateTime",
        "DAYS_IN_HOSPITAL:Float",
        "CLAIM_AMOUNT:Float",
        "PAYMENT_AMOUNT:Float",
        "SYSTEM_DELIMITER_ID:Float",
        "IS_CLOSED:Boolean",
        "SCAN:Blob",
        "EXTERNAL_CODE:WideString",
        "PAYMENT_DETAILS:WideString",
        "TOTAL_PAID:Float",
        "INTERNAL_NOTE:WideMemo:hidden",
        "ADJUSTER:WideString",
        "INPUT_DATE:DateTime",
        "RECORD_CHANGED_AT:DateTime",
        "CREATED_BY_USER_ID:Float",
        "CHANGED_BY_USER_ID:Float",
    };
    struct TCase {
        bool LeaveOutVirtual;
        bool Tracking;
    };
    for (const TCase c : {TCase{false, false}, TCase{true, true}}) {
        SCOPED_TRACE(c.LeaveOutVirtual);
        TdxMemData rows;
        rows.CreateField("LEFT_OVER", ftInteger);
        rows.Open();
        CreateTableDataSetFields(rows, c.LeaveOutVirtual, c.Tracking, 120);
        EXPECT_FALSE(rows.Active());
        QStringList expected = described;
        if (c.LeaveOutVirtual)
            expected.removeAll("TOTAL_PAID:Float");
        if (c.Tracking)
            expected << "NewID:Float:hidden"
                     << "Sys_Is_Deleted_Row:Boolean:hidden";
        EXPECT_EQ(Columns(rows), expected);
        EXPECT_EQ(rows.FieldByName(u"CLAIM_NUMBER").Size(), 20);
        EXPECT_EQ(rows.FieldByName(u"DESCRIPTION").Size(), 2000);
        EXPECT_EQ(rows.FieldByName(u"CLAIM_AMOUNT").DisplayLabel(), "Заявленная сумма");
        {
            const QString name = "Сәрсенбаева Әлия Қанатқызы";
            const QString note = QString("Қ Ө Ұ Ү Һ І Ғ Ң ").repeated(40);
            rows.Open();
            rows.Append();
            rows.FieldByName(u"ADJUSTER").SetAsString(name);
            rows.FieldByName(u"INTERNAL_NOTE").SetAsString(note);
            rows.Post();
            EXPECT_EQ(rows.FieldByName(u"ADJUSTER").AsString(), name);
            EXPECT_EQ(rows.FieldByName(u"INTERNAL_NOTE").AsString(), note);
            rows.Close();
        }
        if (c.Tracking) {
            // A new row is no deleted row.
            rows.Open();
            rows.Append();
            EXPECT_FALSE(rows.FieldByName(u"Sys_Is_Deleted_Row").IsNull());
            EXPECT_FALSE(rows.FieldByName(u"Sys_Is_Deleted_Row").AsBoolean());
            rows.Cancel();
        }
    }
}

// A table the description does not know: a clear error, and the data set
// keeps what it had.
TEST_F(DescriptionDataSets, AnUndescribedTableRaisesAndLeavesTheDataSet)
{
    TdxMemData rows;
    rows.CreateField("KEPT", ftInteger);
    rows.Open();
    rows.AppendRecord({1});
    try {
        CreateTableDataSetFields(rows, false, true, 999);
        FAIL() << "no error";
    } catch (const EDatabaseError &error) {
        EXPECT_TRUE(error.Message().contains("999")) << error.Message().toStdString();
        EXPECT_TRUE(error.Message().contains(QString::fromUtf8("не описана"))) << error.Message().toStdString();
    }
    EXPECT_TRUE(rows.Active());
    EXPECT_EQ(rows.RecordCount(), 1);
    EXPECT_TRUE(rows.FindField(u"KEPT"));
}

TEST_F(DescriptionDataSets, TableMarkersOfATriggerBody)
{
    struct TCase {
        const char *Text;
        QStringList Before;
        QStringList Expected;
    };
    const TCase cases[] = {
        {"select * from T#POLICIES p join T#CLIENTS c on c.id = p.client_id", {}, {"POLICIES", "CLIENTS"}},
        {"select * from t#policies", {}, {"POLICIES"}},
        {"update x set y = 1 where z in (select id from T#CLAIMS)", {}, {"CLAIMS"}},
        {"T#A,T#B;T#A", {}, {"A", "B"}},
        {"select 1 from dual -- T#ENDS", {}, {"ENDS"}},
        {"select XT#NOT_A_MARKER from T#X", {}, {"X"}},
        {"T#(1)", {}, {""}},
        {"T#CLIENTS and T#REGIONS", {"CLIENTS"}, {"CLIENTS", "REGIONS"}},
        {"no markers at all", {"KEPT"}, {"KEPT"}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Text);
        QStringList list = c.Before;
        CollectTableMarkers(QString::fromUtf8(c.Text), list);
        EXPECT_EQ(list, c.Expected);
    }
}

// The history box of a link edit's field, through the form's hook data.
TEST_F(DescriptionDataSets, ALinkEditIsCheckedByItsFieldsHistoryBox)
{
    BuildContract();
    auto *previous = Find<TcxButtonEdit>("bdtPREVIOUS_CONTRACT_ID");
    auto *box = Find<TcxCheckBox>("btnUserButtonchk_313");
    ASSERT_TRUE(previous && box);
    // The simple-search edit of the same field, and one of a dynamic link.
    auto *simple = new TcxButtonEdit(Form.get());
    simple->SetName("bdtPREVIOUS_CONTRACT_ID_Simple");
    auto *dynamic = new TcxButtonEdit(Form.get());
    dynamic->SetName("bdtOBJECT_ID");
    auto *stranger = new TcxButtonEdit(Form.get());
    stranger->SetName("bdtNO_SUCH_FIELD");

    EXPECT_FALSE(IsLinkEditChecked(previous));
    box->SetChecked(true);
    EXPECT_TRUE(IsLinkEditChecked(previous));
    EXPECT_TRUE(IsLinkEditChecked(simple));
    EXPECT_FALSE(IsLinkEditChecked(dynamic));
    EXPECT_FALSE(IsLinkEditChecked(stranger));
    EXPECT_FALSE(IsLinkEditChecked(Find("lPREVIOUS_CONTRACT_ID")));
    EXPECT_FALSE(IsLinkEditChecked(nullptr));
    // A link without a history box.
    EXPECT_FALSE(IsLinkEditChecked(Find("bdtCLIENT_ID")));
    EXPECT_TRUE(Port.Calls(TUiCallKind::Beep).isEmpty());

    delete Hook;
    EXPECT_FALSE(IsLinkEditChecked(previous));
    EXPECT_EQ(Port.Calls(TUiCallKind::Beep).size(), 1);
}

// What a link edit shows of the chosen record, and what the key becomes.
TEST_F(DescriptionDataSets, AChosenRecordIsShownInItsLinkEdit)
{
    struct TCase {
        const char *Title;
        const char *Edit;
        const char *KeyColumn;
        const char *Record;
        double Key;
        const char *Text;
    };
    const TCase cases[] = {
        {"the linked table's preview", "bdtPREVIOUS_CONTRACT_ID", "CONTRACT_ID",
         "CONTRACT_ID:float\tCLIENT:string\tNUMBER:float\n7\tИванов Иван\t15\n", 7, "Иванов Иван, 15"},
        {"a simple-search edit previews its field's table", "bdtPREVIOUS_CONTRACT_ID_Simple", "CONTRACT_ID",
         "CONTRACT_ID:float\tCLIENT:string\tNUMBER:float\n8\tПетров Пётр\t16\n", 8, "Петров Пётр, 16"},
        {"no preview: the key column less _ID", "bdtAGENT_ID", "AGENT_ID",
         "AGENT_ID:float\tAGENT_ID_text:string\tAGENT:string\n3\tВторой\tИванов И.\n", 3, "Иванов И."},
        {"then _text", "bdtAGENT_ID", "AGENT_ID",
         "AGENT_ID:float\tAGENT_ID_text:string\tAGENT_Name:string\n"
         "3\tВторой\tТретий\n",
         3, "Второй"},
        {"then _Name", "bdtAGENT_ID", "AGENT_ID", "AGENT_ID:float\tAGENT_Name:string\n3\tТретий\n", 3,
         "Третий"},
        {"nothing to show: the key", "bdtAGENT_ID", "AGENT_ID", "AGENT_ID:float\n125\n", 125, "125"},
        {"an empty display column: the key", "bdtAGENT_ID", "AGENT_ID",
         "AGENT_ID:float\tAGENT:string\n126\t\n", 126, "126"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Title);
        BuildContract();
        auto *edit = Find<TcxButtonEdit>(QString::fromLatin1(c.Edit));
        if (!edit) {
            edit = new TcxButtonEdit(Form.get());
            edit->SetName(QString::fromLatin1(c.Edit));
        }
        edit->SetText("набранный текст");
        double cell = 0;
        FillLinkButtonEdit(edit, &cell, Record(QString::fromUtf8(c.Record)), nullptr, c.KeyColumn, c.Key,
                           &Table("mdRECORD_PREVIEW_FIELDS"));
        EXPECT_EQ(edit->Text(), QString::fromUtf8(c.Text));
        EXPECT_EQ(cell, c.Key);
        EXPECT_EQ(LinkKey(edit), c.Key);
        // A chosen record is not typed over.
        EXPECT_TRUE(edit->Properties()->ReadOnly());
        EXPECT_TRUE(edit->Properties()->HideCursor());
    }
    EXPECT_TRUE(Port.Calls(TUiCallKind::Beep).isEmpty());
}

// A list window hands in its own hook data, whose table is the linked one.
TEST_F(DescriptionDataSets, TheHookDataOfAListWindowPreviewsItsOwnTable)
{
    BuildContract();
    auto *edit = Find<TcxButtonEdit>("bdtCLIENT_ID");
    THookData listHook;
    listHook.TableID = 10;
    FillLinkButtonEdit(edit, nullptr,
                       Record("client_id:float\tNAME:string\tFIRST_NAME:string\n1\tИванов\tИван\n"),
                       &listHook, "client_id", 1, &Table("mdRECORD_PREVIEW_FIELDS"));
    EXPECT_EQ(edit->Text(), "Иванов Иван");
    EXPECT_EQ(LinkKey(edit), 1);
}

// With the history box ticked, the edit and its companion show the version's
// date and the record, and the companion's key is the version's key whole:
// a key of 16 digits, which a number's text would round.
TEST_F(DescriptionDataSets, AVersionOfARecordGoesIntoTheHistoryCompanion)
{
    BuildContract();
    Find<TcxCheckBox>("btnUserButtonchk_313")->SetChecked(true);
    auto *edit = Find<TcxButtonEdit>("bdtPREVIOUS_CONTRACT_ID");
    auto *companion = Find<TcxButtonEdit>("bdtH_PREVIOUS_CONTRACT_ID");
    ASSERT_TRUE(companion);
    // The versions the server keeps, the first one current.
    const std::unique_ptr<TdxMemData> versions =
        ReadFixtureTable(FixturesDir() + QStringLiteral("/tables/CONTRACTS_HISTORY.tsv"));
    TdxMemData &version = *versions;
    version.First();
    FillLinkButtonEdit(edit, nullptr, version, nullptr, "CONTRACT_ID", 1, &Table("mdRECORD_PREVIEW_FIELDS"));
    const QString shown = version.FieldByName(u"H__DATE").AsString() + " Иванов Иван, 15";
    EXPECT_TRUE(shown.startsWith("15.03.2024")) << shown.toStdString();
    EXPECT_EQ(edit->Text(), shown);
    EXPECT_EQ(companion->Text(), shown);
    EXPECT_EQ(LinkKey(edit), 1);
    EXPECT_EQ(LinkKey(companion), 2024031500000123.0);

    // Unticked, or without a version, the companion is left alone.
    companion->SetText("прежняя версия");
    FillLinkButtonEdit(edit, nullptr,
                       Record("CONTRACT_ID:float\tCLIENT:string\tNUMBER:float\n2\tПетров\t16\n"), nullptr,
                       "CONTRACT_ID", 2, &Table("mdRECORD_PREVIEW_FIELDS"));
    EXPECT_EQ(edit->Text(), "Петров, 16");
    EXPECT_EQ(companion->Text(), "прежняя версия");
    Find<TcxCheckBox>("btnUserButtonchk_313")->SetChecked(false);
    FillLinkButtonEdit(edit, nullptr, version, nullptr, "CONTRACT_ID", 1, &Table("mdRECORD_PREVIEW_FIELDS"));
    EXPECT_EQ(edit->Text(), "Иванов Иван, 15");
    EXPECT_EQ(companion->Text(), "прежняя версия");
}

// The edit's value-changed handler hears of a new record once, of the same
// record shown again not at all, and is back in place afterwards.
TEST_F(DescriptionDataSets, TheValueChangedHandlerRunsOncePerNewText)
{
    BuildContract();
    auto *edit = Find<TcxButtonEdit>("bdtAGENT_ID");
    QStringList heard;
    edit->Properties()->OnEditValueChanged = [&](TComponent *sender) {
        heard << static_cast<TcxButtonEdit *>(sender)->Text();
    };
    const auto show = [&](const char *record, double key) {
        FillLinkButtonEdit(edit, nullptr, Record(QString::fromUtf8(record)), nullptr, "AGENT_ID", key,
                           &Table("mdRECORD_PREVIEW_FIELDS"));
    };
    show("AGENT_ID:float\tAGENT:string\n2\tАгентство Восток\n", 2);
    EXPECT_EQ(heard, QStringList({"Агентство Восток"}));
    show("AGENT_ID:float\tAGENT:string\n2\tАгентство Восток\n", 2);
    EXPECT_EQ(heard, QStringList({"Агентство Восток"}));
    show("AGENT_ID:float\tAGENT:string\n3\tИванов И.\n", 3);
    EXPECT_EQ(heard, QStringList({"Агентство Восток", "Иванов И."}));
    edit->SetText("вручную");
    EXPECT_EQ(heard.last(), "вручную");
}

// Without hook data the key is kept, the edit beeps and stays editable.
TEST_F(DescriptionDataSets, AFormWithoutHookDataKeepsTheKeyAndLetsThePersonType)
{
    BuildContract();
    delete Hook;
    auto *edit = Find<TcxButtonEdit>("bdtAGENT_ID");
    edit->Properties()->SetReadOnly(true);
    double cell = 0;
    FillLinkButtonEdit(edit, &cell, Record("AGENT_ID:float\tAGENT:string\n2\tАгентство Восток\n"), nullptr,
                       "AGENT_ID", 2, &Table("mdRECORD_PREVIEW_FIELDS"));
    EXPECT_EQ(cell, 2);
    EXPECT_EQ(LinkKey(edit), 2);
    EXPECT_EQ(edit->Text(), "");
    EXPECT_FALSE(edit->Properties()->ReadOnly());
    EXPECT_FALSE(edit->Properties()->HideCursor());
    EXPECT_FALSE(Port.Calls(TUiCallKind::Beep).isEmpty());

    // Not a link edit: only the key cell.
    cell = 0;
    FillLinkButtonEdit(Find("lAGENT_ID"), &cell, Record("AGENT_ID:float\n4\n"), nullptr, "AGENT_ID", 4);
    EXPECT_EQ(cell, 4);
}

} // namespace
