/*
 * Checks how a TSowerReaper carries values between a TPacker packet and the editors of a built
 * form, in both directions. A scene bundles the form, its minder, the sower and the packet. The
 * table-driven tests build a fresh scene per case, arrange it, call Sow or Reap, and compare
 * packet, editors and row. Further tests call single operations directly: link keys, one control's
 * value, the required check, clearing for a new record. The last fixture repeats a few of these
 * against a fixture server and reads its journal to see what was requested.
 */
#include "SowerReaper.h"

#include "FormsTest.h"

#include "ClientStoreDynoforms.h"
#include "FixtureStoreTest.h"

#include "CxControls.h"
#include "CxEditors.h"
#include "DataSource.h"
#include "DateTime.h"
#include "LookupComboBox.h"
#include "Packer.h"
#include "StdControls.h"

#include <QApplication>
#include <QHash>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>

using namespace vorn;
using namespace vorn::test;

namespace {

// One packet entry as the server or a trigger reply writes it.
struct TEntry {
    QString Name;
    // The type counts even without a value: an empty entry is still written with its type, as Add
    // passes it on to AddEmpty.
    int Type = ptString; // ptString, ptInteger, ptDouble, ptDateTime; an empty entry of the type
    QVariant Value;      // null: empty
};
TEntry S(const QString &name, const QString &value)
{
    return {name, ptString, value};
}
// A value of 0 is a non-null QVariant, so I(name, 0) writes a real integer 0 and not an empty
// entry. The check box and Visible cases depend on that difference.
TEntry I(const QString &name, int value)
{
    return {name, ptInteger, value};
}
TEntry D(const QString &name, double value)
{
    return {name, ptDouble, value};
}
TEntry T(const QString &name, TDateTime value)
{
    return {name, ptDateTime, value};
}
// The null QVariant is what sends the entry into the AddEmpty branch of Add, whatever type is
// given.
TEntry Empty(const QString &name, int type)
{
    return {name, type, QVariant()};
}

// A built form with its minder and binder, and the packet sown into it.
struct TScene {
    // Declared before Sower, so it is destroyed after it: the sower holds a pointer into the
    // minder, and the minder dies with the form.
    std::unique_ptr<TControl> Form;
    TMinderBase *Minder = nullptr; // owned by the form
    std::unique_ptr<TSowerReaper> Sower;
    std::unique_ptr<TdxMemData> Book; // a shared reference book, as the data module keeps one
    // Must stay declared before Packet, whose initializer takes this member's address. For the
    // same reason a scene is kept on the heap and handed round by pointer, never copied or moved.
    QByteArray Text;
    TPacker Packet{&Text};
    bool Result = false;
    // This and ReadOnlyChanged receive the two outs of Sow, so a Check can look at them
    // afterwards.
    bool FormReadOnly = false;
    bool ReadOnlyChanged = false;
    // What the binder asked of the lookup refill.
    QStringList Refills;
    // Kept only to compare addresses: it tells whether the refill was given the shared book or
    // another list.
    TdxMemData *RefilledList = nullptr;
    // Values noted before the sowing.
    QHash<QString, qint64> Before;

    // Searches the form's components by name, which is why a control put in by a test needs the
    // form as its owner and a name set.
    template <class C = TControl> C *Find(const QString &name) const { return Form->FindComponent<C>(name); }
    void Add(const TEntry &entry)
    {
        if (entry.Value.isNull())
            Packet.AddEmpty(entry.Name, entry.Type);
        else if (entry.Type == ptInteger)
            Packet.AddInteger(entry.Name, entry.Value.toInt());
        else if (entry.Type == ptDouble)
            Packet.AddDouble(entry.Name, entry.Value.toDouble());
        else if (entry.Type == ptDateTime)
            Packet.AddDateTime(entry.Name, entry.Value.toDouble());
        else
            Packet.AddString(entry.Name, entry.Value.toString());
    }
};

// One row of the sowing table. Arrange may be left empty, as the loop tests it before calling;
// Check is called untested, so a case must supply one.
struct TSowCase {
    const char *Name;
    // Used twice, to build the form and as the table id given to Sow, so the two agree within a
    // case.
    double TableID;
    QList<TEntry> Entries;
    // Stands in front of the field names in the packet. With "DynamicLink.A.CLAIMS." the entry
    // "DynamicLink.A.CLAIMS.CLAIM_NUMBER.Visible" is the Visible setting of CLAIM_NUMBER.
    QString Prefix;
    bool ApplySettings = false;
    // Runs on the finished form before the packet is filled and sown, so whatever it puts into an
    // editor plays the part of an older value.
    std::function<void(TScene &)> Arrange;
    std::function<void(TScene &)> Check;
};

// Cuts the time of day off the current moment: 45000.75 becomes 45000.0, the form in which a date
// without a time is compared.
double Today()
{
    return std::floor(NowDays());
}

// CONTRACTS' links: the client in the link edit its row has, the agent
// (whose row has a link edit as well) in a drop-down list of the shared
// reference book of agents put in its place.
void LinkEdits(TScene &scene)
{
    TControl *agent = scene.Find("bdtAGENT_ID");
    // The row has to be read before the edit is deleted, as the lookup is then placed in that same
    // row.
    TControl *row = agent->Parent();
    delete agent;
    auto *lookup = new TLookupComboBoxEx(scene.Form.get());
    // The tests find the lookup by this name, and it still ends in the field's name, AGENT_ID,
    // like the edit it replaces.
    lookup->SetName("dleAGENT_ID");
    lookup->SetParent(row);
    scene.Book = std::make_unique<TdxMemData>();
    // The name decides how a filter is handled: under mddirAGENTS the list counts as shared and is
    // left alone, while a case below renames it and the same list is then refilled in place.
    scene.Book->SetName("mddirAGENTS");
    scene.Book->CreateField("AGENT_ID", ftFloat);
    scene.Book->CreateField("AGENT_NAME", ftString, 100);
    scene.Book->Open();
    // The cases choose among these two keys: 2 is set as an earlier choice, 3 comes in by packet
    // or is reaped.
    scene.Book->AppendRecord({2.0, "Агентство Восток"});
    scene.Book->AppendRecord({3.0, "Иванов И."});
    // Owned by the form, so it lives as long as the lookup that refers to it.
    auto *source = new TDataSource(scene.Form.get());
    source->SetDataSet(scene.Book.get());
    lookup->Properties()->SetListSource(source);
    // The edit value is therefore an AGENT_ID such as 3.0, while the text shown is taken from
    // AGENT_NAME.
    lookup->Properties()->SetKeyFieldNames("AGENT_ID");
    lookup->Properties()->SetListFieldNames("AGENT_NAME");
}

class SowerReaper : public TFormsTest {
protected:
    // Builds the form first, then the minder, then the sower, because the sower is given the
    // address of the minder's ButtonEditLinks. Keys set through the sower thus live in the minder,
    // not in the edit.
    std::unique_ptr<TScene> Scene(double tableId)
    {
        auto scene = std::make_unique<TScene>();
        TEditorFormOptions options;
        options.HiddenFields = &Hidden;
        scene->Form = BuildForm(tableId, options);
        scene->Minder = new TMinderBase;
        scene->Form->InsertComponent(scene->Minder);
        scene->Sower = std::make_unique<TSowerReaper>(&Module, &scene->Minder->ButtonEditLinks);
        // The callback needs an address that outlives this function. The unique_ptr itself is
        // moved out to the caller, but the scene it points to stays where it is.
        TScene *raw = scene.get();
        scene->Sower->LoadLookupByCondition = [raw](double tableId, const QString &field,
                                                    const QString &condition, bool withInputTable,
                                                    TdxMemData &list) {
            // Stands in for the real refill: it notes the request and leaves the list unfilled.
            // The three strings go into one arg call, so a percent sign in a condition such as
            // 'И%' is not searched for further placeholders.
            raw->Refills << QStringLiteral("%1 %2 %3 %4")
                                .arg(tableId)
                                .arg(field, condition, withInputTable ? "with input" : "without input");
            raw->RefilledList = &list;
        };
        return scene;
    }

    QStringList Hidden;
};

// The binder's edge cases, each on a freshly built form.
TEST_F(SowerReaper, SowsRecordsIntoABuiltForm)
{
    // Each case names one rule. Cases with a non-zero key describe a stored record; those without
    // a key, or with key 0, describe a new one, unless a trigger result is marked in the packet.
    const QList<TSowCase> cases = {
        {"a new record gets the defaults and no status line",
         120,
         {},
         {},
         false,
         {},
         [](TScene &s) {
             EXPECT_FALSE(s.Packet.HasParameter("CLAIM_NUMBER")); // NULL is no default
             // A default is written into the caller's own packet, not just into the editor, so
             // both are checked here.
             EXPECT_EQ(s.Packet.GetParameterType("EVENT_DATE"), ptDateTime);
             EXPECT_EQ(s.Packet.GetDateTime("EVENT_DATE"), Today());                  // SYSDATE: today
             // The tolerance is one minute, since the default was taken a little earlier than this
             // second reading of the clock.
             EXPECT_NEAR(s.Packet.GetDateTime("REPORTED_AT"), NowDays(), 1.0 / 1440); // sysdate: now
             // Greater than the bare date means a time of day was kept, unlike EVENT_DATE, which
             // equals the date exactly.
             EXPECT_GT(s.Packet.GetDateTime("REPORTED_AT"), Today());
             // The default travels as text even though the field holds an amount; the currency
             // editor below still shows the number 12.5.
             EXPECT_EQ(s.Packet.GetParameterType("CLAIM_AMOUNT"), ptString);
             EXPECT_EQ(s.Packet.GetString("CLAIM_AMOUNT"), "12.5"); // "12,5" with a decimal point
             EXPECT_EQ(s.Packet.GetString("DAYS_IN_HOSPITAL"), "3");
             // No session delimiter: the field's own default, here empty.
             EXPECT_TRUE(s.Packet.HasParameter("SYSTEM_DELIMITER_ID"));
             EXPECT_TRUE(s.Packet.IsParameterEmpty("SYSTEM_DELIMITER_ID"));
             EXPECT_EQ(s.Find<TcxDateEdit>("datEVENT_DATE")->Date(), Today());
             EXPECT_EQ(s.Find<TcxSpinEdit>("spnDAYS_IN_HOSPITAL")->Value(), 3);
             EXPECT_EQ(s.Find<TcxCurrencyEdit>("curCLAIM_AMOUNT")->Value(), 12.5);
             EXPECT_EQ(s.Find<TdxStatusBar>("statusBar")->Panels(0)->Text(), "");
         }},
        {"a key of 0 is a new record too",
         120,
         {D("CLAIM_ID", 0)},
         {},
         false,
         {},
         [](TScene &s) { EXPECT_EQ(s.Packet.GetString("CLAIM_AMOUNT"), "12.5"); }},
        {"a trigger result gets no defaults but writes the status line",
         120,
         {I("System_Trigger_Execution_Result_Bool", 1), S("CREATED_BY_USER", "Иванова А."),
          T("INPUT_DATE", EncodeDateTime(2024, 3, 13, 9, 20)), S("CHANGED_BY_USER", "Петров П."),
          T("RECORD_CHANGED_AT", EncodeDateTime(2024, 3, 20, 17, 45, 30))},
         {},
         false,
         {},
         [](TScene &s) {
             // The packet has no CLAIM_ID and would look like a new record; the
             // System_Trigger_Execution_Result_Bool entry is what holds the defaults back.
             EXPECT_FALSE(s.Packet.HasParameter("EVENT_DATE"));
             EXPECT_FALSE(s.Packet.HasParameter("CLAIM_AMOUNT"));
             // Expected text: a leading blank, the creator and the moment of input, then the
             // changer and the moment of change, with two-digit days and months and with seconds.
             EXPECT_EQ(s.Find<TdxStatusBar>("statusBar")->Panels(0)->Text(),
                       " Создан: Иванова А. 13.03.2024 09:20:00 Изменен: Петров П. 20.03.2024 17:45:30");
         }},
        {"a stored record's values go into their editors",
         120,
         {D("CLAIM_ID", 2), S("CLAIM_NUMBER", "У-2024/002"), S("DESCRIPTION", "Первая строка\nвторая"),
          T("EVENT_DATE", EncodeDateTime(2024, 4, 1)), T("REPORTED_AT", EncodeDateTime(2024, 4, 2, 8, 5, 9)),
          I("DAYS_IN_HOSPITAL", 5), D("CLAIM_AMOUNT", 150000.5), S("File_Name", "zayavlenie.pdf"),
          S("SCAN", "ignored"), S("CREATED_BY_USER", "Иванова А."),
          T("INPUT_DATE", EncodeDateTime(2024, 4, 2, 10))},
         {},
         false,
         {},
         [](TScene &s) {
             EXPECT_EQ(s.Find("edtCLAIM_NUMBER")->Text(), "У-2024/002");
             EXPECT_EQ(s.Find("memDESCRIPTION")->Text(), "Первая строка\nвторая");
             EXPECT_EQ(s.Find<TcxDateEdit>("datEVENT_DATE")->Date(), EncodeDateTime(2024, 4, 1));
             // One REPORTED_AT entry feeds two editors: the date edit takes the whole day, 2
             // April, and the time edit the rest, 08:05:09.
             EXPECT_EQ(s.Find<TcxDateEdit>("datREPORTED_AT")->Date(), EncodeDateTime(2024, 4, 2));
             EXPECT_EQ(s.Find("dtiREPORTED_AT")->Text(), "08:05:09");
             EXPECT_EQ(s.Find<TcxSpinEdit>("spnDAYS_IN_HOSPITAL")->Value(), 5);
             EXPECT_EQ(s.Find<TcxCurrencyEdit>("curCLAIM_AMOUNT")->Value(), 150000.5);
             // The file field shows the File_Name entry; the text under its own name SCAN is
             // passed over, hence the value "ignored" in the packet.
             EXPECT_EQ(s.Find("bedSCAN")->Text(), "zayavlenie.pdf");
             // A stored record gets no defaults, and a status line without a change part.
             EXPECT_FALSE(s.Packet.HasParameter("IS_CLOSED"));
             EXPECT_EQ(s.Find<TdxStatusBar>("statusBar")->Panels(0)->Text(),
                       " Создан: Иванова А. 02.04.2024 10:00:00");
         }},
        {"empty values empty their editors; a read-only editor takes them too",
         120,
         {D("CLAIM_ID", 2), Empty("CLAIM_NUMBER", ptString), Empty("REPORTED_AT", ptDateTime),
          Empty("DAYS_IN_HOSPITAL", ptInteger), Empty("PAYMENT_AMOUNT", ptDouble)},
         {},
         false,
         [](TScene &s) {
             // Old values go in first; on a freshly built form an emptied editor could not be told
             // from one that was never touched.
             s.Find("edtCLAIM_NUMBER")->SetText("old");
             s.Find<TcxDateEdit>("datREPORTED_AT")->SetDate(Today());
             s.Find<TcxTimeEdit>("dtiREPORTED_AT")->SetTime(0.5);
             s.Find<TcxSpinEdit>("spnDAYS_IN_HOSPITAL")->SetValue(9);
             s.Find<TcxCurrencyEdit>("curPAYMENT_AMOUNT")->SetValue(7);
         },
         [](TScene &s) {
             EXPECT_EQ(s.Find("edtCLAIM_NUMBER")->Text(), "");
             // The empty entry reaches both halves of the field: the date becomes NullDate and the
             // time falls back to midnight.
             EXPECT_EQ(s.Find<TcxDateEdit>("datREPORTED_AT")->Date(), NullDate);
             EXPECT_EQ(s.Find("dtiREPORTED_AT")->Text(), "00:00:00");
             EXPECT_EQ(s.Find<TcxSpinEdit>("spnDAYS_IN_HOSPITAL")->Value(), 0);
             auto *paid = s.Find<TcxCurrencyEdit>("curPAYMENT_AMOUNT");
             EXPECT_EQ(paid->Value(), 0);
             EXPECT_TRUE(paid->Properties()->ReadOnly()); // put back as it was
         }},
        {"a changer without a change date: the change part has an empty date",
         120,
         {D("CLAIM_ID", 1), S("CREATED_BY_USER", "Иванова А."), S("CHANGED_BY_USER", "Петров П.")},
         {},
         false,
         {},
         [](TScene &s) {
             // The separating blanks stay when a date is missing. Name, blank, empty date, then "
             // Изменен: " gives two blanks in the middle, and the changer's empty date leaves one
             // at the end.
             EXPECT_EQ(s.Find<TdxStatusBar>("statusBar")->Panels(0)->Text(),
                       " Создан: Иванова А.  Изменен: Петров П. ");
         }},
        {"a status line once written stays",
         120,
         {D("CLAIM_ID", 1), S("CREATED_BY_USER", "Иванова А.")},
         {},
         false,
         [](TScene &s) { s.Find<TdxStatusBar>("statusBar")->Panels(0)->SetText(" Создан: Петров"); },
         [](TScene &s) {
             // The packet names another creator, so text taken from the packet would differ from
             // the text set beforehand.
             EXPECT_EQ(s.Find<TdxStatusBar>("statusBar")->Panels(0)->Text(), " Создан: Петров");
         }},
        {"a check box: 1 checks it",
         120,
         {D("CLAIM_ID", 1), I("IS_CLOSED", 1)},
         {},
         false,
         [](TScene &s) { s.Find<TcxCheckBox>("chkIS_CLOSED")->SetChecked(false); },
         [](TScene &s) { EXPECT_TRUE(s.Find<TcxCheckBox>("chkIS_CLOSED")->Checked()); }},
        {"a check box: 0 unchecks it",
         120,
         {D("CLAIM_ID", 1), I("IS_CLOSED", 0)},
         {},
         false,
         [](TScene &s) { s.Find<TcxCheckBox>("chkIS_CLOSED")->SetChecked(true); },
         [](TScene &s) { EXPECT_FALSE(s.Find<TcxCheckBox>("chkIS_CLOSED")->Checked()); }},
        {"a check box: an empty entry keeps it",
         120,
         {D("CLAIM_ID", 1), Empty("IS_CLOSED", ptInteger)},
         {},
         false,
         [](TScene &s) { s.Find<TcxCheckBox>("chkIS_CLOSED")->SetChecked(true); },
         [](TScene &s) { EXPECT_TRUE(s.Find<TcxCheckBox>("chkIS_CLOSED")->Checked()); }},
        {"a check box: 2 keeps it",
         120,
         {D("CLAIM_ID", 1), I("IS_CLOSED", 2)},
         {},
         false,
         [](TScene &s) { s.Find<TcxCheckBox>("chkIS_CLOSED")->SetChecked(true); },
         [](TScene &s) { EXPECT_TRUE(s.Find<TcxCheckBox>("chkIS_CLOSED")->Checked()); }},
        {"settings: caption, colour and visibility of a field",
         120,
         {D("CLAIM_ID", 1), S("CLAIM_NUMBER.Caption", "Номер дела"), I("CLAIM_NUMBER.Color", 255),
          I("ACCESS_CODE.Visible", 0)},
         {},
         true,
         {},
         [](TScene &s) {
             EXPECT_EQ(s.Find("lCLAIM_NUMBER")->Caption(), "Номер дела");
             // The colour number has red in its lowest byte, so 255 is pure red. It goes to the
             // row panel around the editor, not to the label.
             EXPECT_EQ(s.Find("DynamicPanel1")->Color(), QColor(255, 0, 0));
             EXPECT_FALSE(s.Find("edtACCESS_CODE")->Visible());
             EXPECT_TRUE(s.Find("DynamicPanel2")->Visible()); // only a dynamic link's row goes
         }},
        {"settings are not applied unless asked for",
         120,
         {D("CLAIM_ID", 1), S("CLAIM_NUMBER.Caption", "Номер дела"), I("ACCESS_CODE.Visible", 0)},
         {},
         false,
         {},
         [](TScene &s) {
             // The same kind of entries as in the case before, but with ApplySettings false: the
             // caption and visibility of the built form stand.
             EXPECT_EQ(s.Find("lCLAIM_NUMBER")->Caption(), "Номер");
             EXPECT_TRUE(s.Find("edtACCESS_CODE")->Visible());
         }},
        {"a dynamic link's field hidden hides its row and label and shrinks the page control",
         120,
         {I("DynamicLink.A.CLAIMS.CLAIM_NUMBER.Visible", 0)},
         "DynamicLink.A.CLAIMS.",
         true,
         [](TScene &s) {
             // Rows start at 10 and are 23 high, so the second one stands at 33. The expectations
             // after hiding follow from these two numbers.
             EXPECT_EQ(s.Find("DynamicPanel2")->Top(), 33);
             s.Before["pages"] = s.Find("pnlPageControl")->Height();
             // The body's Tag is the running position for a next row, so it must shrink along with
             // the rows.
             s.Before["next row"] = s.Find("pnlBody")->Tag();
         },
         [](TScene &s) {
             EXPECT_FALSE(s.Find("edtCLAIM_NUMBER")->Visible());
             EXPECT_FALSE(s.Find("DynamicPanel1")->Visible());
             EXPECT_FALSE(s.Find("lCLAIM_NUMBER")->Visible());
             // The rows below close the gap: 33 - 23 = 10, the place the hidden row had.
             EXPECT_EQ(s.Find("DynamicPanel2")->Top(), 10);
             // A row far down moves by the same single row height: 169 - 23 = 146.
             EXPECT_EQ(s.Find("DynamicPanel16")->Top(), 169 - 23);
             EXPECT_EQ(s.Find("pnlPageControl")->Height(), s.Before["pages"] - 23);
             EXPECT_EQ(s.Find("pnlBody")->Tag(), s.Before["next row"] - 23);
             // The rows below of another tab stay.
             EXPECT_EQ(s.Find("DynamicPanel4")->Top(), 10);
         }},
        {"a read-only form made editable by its packet",
         120,
         {D("CLAIM_ID", 1), I("CLAIM_ID.ReadOnly", 0), I("CLAIM_NUMBER.ReadOnly", 1)},
         {},
         true,
         [](TScene &s) {
             // The form is built editable, so the read-only start has to be made in both places:
             // the mode in the minder and the state of the editors themselves.
             s.Minder->ReadOnlyMode = 1;
             SetChildEditorsReadOnly(true, s.Form.get(), nullptr);
         },
         [](TScene &s) {
             // The entry CLAIM_ID.ReadOnly, on the key field, speaks for the whole form. It turns
             // mode 1 into 0, which counts as a change, and the form's out says not read-only.
             EXPECT_TRUE(s.ReadOnlyChanged);
             EXPECT_FALSE(s.FormReadOnly);
             EXPECT_EQ(s.Minder->ReadOnlyMode, 0);
             // ACCESS_CODE has no entry of its own and follows the form, in its colour as well as
             // in its state.
             auto *code = s.Find<TcxTextEdit>("edtACCESS_CODE");
             EXPECT_FALSE(code->Properties()->ReadOnly());
             EXPECT_EQ(code->Color(), clEditableEdit);
             // A field's own ReadOnly entry wins over the form: CLAIM_NUMBER is read-only on a
             // form that has just become editable.
             auto *number = s.Find<TcxTextEdit>("edtCLAIM_NUMBER");
             EXPECT_TRUE(number->Properties()->ReadOnly());
             EXPECT_EQ(number->Color(), clReadOnlyEdit);
             EXPECT_FALSE(s.Find<TcxCheckBox>("chkIS_CLOSED")->Properties()->ReadOnly());
         }},
        {"an editable form made read-only by its packet",
         120,
         {D("CLAIM_ID", 1), I("CLAIM_ID.ReadOnly", 1)},
         {},
         true,
         {},
         [](TScene &s) {
             // The opposite direction, from the mode the form was built with: the minder, the outs
             // and the editors must all agree afterwards.
             EXPECT_TRUE(s.ReadOnlyChanged);
             EXPECT_TRUE(s.FormReadOnly);
             EXPECT_EQ(s.Minder->ReadOnlyMode, 1);
             EXPECT_TRUE(s.Find<TcxTextEdit>("edtACCESS_CODE")->Properties()->ReadOnly());
             EXPECT_EQ(s.Find("edtACCESS_CODE")->Color(), clReadOnlyEdit);
             EXPECT_TRUE(s.Find<TcxMemo>("memDESCRIPTION")->Properties()->ReadOnly());
         }},
        {"a link edit keeps a chosen key when the packet says nothing of it",
         30,
         {D("CONTRACT_ID", 1)},
         {},
         false,
         [](TScene &s) {
             LinkEdits(s);
             // Link class 2 and key 7 are planted as if a person had chosen them. The packet has
             // no CLIENT_ID at all, which differs from an empty CLIENT_ID and must change nothing.
             s.Sower->SetLinkKey(s.Find<TcxButtonEdit>("bdtCLIENT_ID"), 2, 7);
             s.Find("bdtCLIENT_ID")->SetText("Седьмой");
         },
         [](TScene &s) {
             EXPECT_EQ(s.Sower->GetLinkKey(s.Find<TcxButtonEdit>("bdtCLIENT_ID")), 7);
             EXPECT_EQ(s.Find("bdtCLIENT_ID")->Text(), "Седьмой");
         }},
        {"an empty link entry clears the link and lets the person type",
         30,
         {D("CONTRACT_ID", 1), Empty("CLIENT_ID", ptDouble)},
         {},
         false,
         [](TScene &s) {
             LinkEdits(s);
             auto *edit = s.Find<TcxButtonEdit>("bdtCLIENT_ID");
             s.Sower->SetLinkKey(edit, 2, 7);
             edit->SetText("Седьмой");
             // An edit holding a link is read-only with its cursor hidden. The test sets this by
             // hand so that Check can see it undone.
             edit->Properties()->SetReadOnly(true);
             edit->Properties()->SetHideCursor(true);
         },
         [](TScene &s) {
             auto *edit = s.Find<TcxButtonEdit>("bdtCLIENT_ID");
             // A key of 0 is how GetLinkKey says that there is no link.
             EXPECT_EQ(s.Sower->GetLinkKey(edit), 0);
             EXPECT_EQ(edit->Text(), "");
             EXPECT_FALSE(edit->Properties()->ReadOnly());
             EXPECT_FALSE(edit->Properties()->HideCursor());
         }},
        {"a link's text: its _text entry first",
         30,
         {D("CONTRACT_ID", 1), D("CLIENT_ID", 1), S("CLIENT_ID_text", "А"), S("CLIENT", "Б"),
          S("CLIENT_Name", "В")},
         {},
         false,
         LinkEdits,
         [](TScene &s) {
             // The three possible texts are different letters, so the one shown tells which entry
             // was taken. The cases that follow drop the winner each time to reach the next in
             // line.
             auto *edit = s.Find<TcxButtonEdit>("bdtCLIENT_ID");
             EXPECT_EQ(edit->Text(), "А");
             // The link class comes back through the optional pointer, and the key as the result.
             double linkClass = 0;
             EXPECT_EQ(s.Sower->GetLinkKey(edit, &linkClass), 1);
             EXPECT_EQ(linkClass, 3); // the field's own presentation, not CLIENTS'
             // A link is chosen with the button, never typed.
             EXPECT_TRUE(edit->Properties()->ReadOnly());
             EXPECT_TRUE(edit->Properties()->HideCursor());
         }},
        {"a link's text: the name without _ID second",
         30,
         {D("CONTRACT_ID", 1), D("CLIENT_ID", 1), S("CLIENT", "Б"), S("CLIENT_Name", "В")},
         {},
         false,
         LinkEdits,
         [](TScene &s) { EXPECT_EQ(s.Find("bdtCLIENT_ID")->Text(), "Б"); }},
        {"a link's text: _Name third",
         30,
         {D("CONTRACT_ID", 1), D("CLIENT_ID", 1), S("CLIENT_Name", "В")},
         {},
         false,
         LinkEdits,
         [](TScene &s) { EXPECT_EQ(s.Find("bdtCLIENT_ID")->Text(), "В"); }},
        {"a link's text: else the key itself",
         30,
         {D("CONTRACT_ID", 1), D("CLIENT_ID", 125)},
         {},
         false,
         LinkEdits,
         [](TScene &s) { EXPECT_EQ(s.Find("bdtCLIENT_ID")->Text(), "125"); }},
        {"a lookup of a shared reference book gets a list of its own before a filter",
         30,
         {D("CONTRACT_ID", 1), D("AGENT_ID", 3), S("AGENT_ID.Filter", "AGENT_NAME like 'И%'")},
         {},
         true,
         [](TScene &s) {
             LinkEdits(s);
             // The Tag is 4 here too, yet the refill is asked for without input. With a shared
             // book the lookup first gets a new list, and the Tag makes a difference only in the
             // next case.
             s.Find("dleAGENT_ID")->SetTag(4);
         },
         [](TScene &s) {
             auto *lookup = s.Find<TcxLookupComboBox>("dleAGENT_ID");
             EXPECT_EQ(lookup->EditValue(), QVariant(3.0));
             EXPECT_EQ(s.Refills, QStringList({"30 AGENT_ID AGENT_NAME like 'И%' without input"}));
             // The filter must not reach the shared book, as other users of that list would lose
             // records. The lookup is moved to the refilled list and the book keeps its two
             // records.
             EXPECT_NE(s.RefilledList, s.Book.get());
             EXPECT_EQ(lookup->Properties()->ListDataSet(), s.RefilledList);
             EXPECT_EQ(s.Book->RecordCount(), 2);
         }},
        {"a lookup with a list of its own keeps it and sends it with a filter when its Tag is 4",
         30,
         {D("CONTRACT_ID", 1), S("AGENT_ID.Filter", "1 = 1")},
         {},
         true,
         [](TScene &s) {
             LinkEdits(s);
             // Renaming the list is the step that makes it count as the lookup's own, so the
             // refill may work on it directly.
             s.Book->SetName("mdAgentsOfTheForm");
             auto *lookup = s.Find<TcxLookupComboBox>("dleAGENT_ID");
             lookup->SetTag(4);
             lookup->SetEditValue(2.0);
         },
         [](TScene &s) {
             auto *lookup = s.Find<TcxLookupComboBox>("dleAGENT_ID");
             EXPECT_EQ(s.Refills, QStringList({"30 AGENT_ID 1 = 1 with input"}));
             // The same object as before the sowing: nothing was replaced, in contrast to the
             // shared book.
             EXPECT_EQ(s.RefilledList, s.Book.get());
             // Nothing said of the value: the choice stays.
             EXPECT_EQ(lookup->EditValue(), QVariant(2.0));
         }},
        {"an empty lookup entry clears its choice",
         30,
         {D("CONTRACT_ID", 1), Empty("AGENT_ID", ptDouble)},
         {},
         false,
         [](TScene &s) {
             LinkEdits(s);
             // The choice must exist beforehand for its clearing to show. An empty entry empties
             // the lookup, while a missing one, as in the case before, keeps it.
             s.Find<TcxLookupComboBox>("dleAGENT_ID")->SetEditValue(2.0);
         },
         [](TScene &s) { EXPECT_TRUE(s.Find<TcxLookupComboBox>("dleAGENT_ID")->EditValue().isNull()); }},
    };
    for (const TSowCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // A new scene for each case keeps editor values, link keys and packet entries from leaking
        // into the next one.
        std::unique_ptr<TScene> scene = Scene(c.TableID);
        // Ends the whole test and not just this case, as the lines below would dereference a null
        // form.
        ASSERT_TRUE(scene->Form);
        // Calling an empty std::function throws, and many cases leave this one out.
        if (c.Arrange)
            c.Arrange(*scene);
        for (const TEntry &entry : c.Entries)
            scene->Add(entry);
        // Sow may write to the packet as well as read it, as the defaults show, so Check must look
        // at this same packet object.
        scene->Result = scene->Sower->Sow(scene->Form.get(), &scene->Packet, c.Prefix, c.ApplySettings,
                                          c.TableID, &scene->FormReadOnly, &scene->ReadOnlyChanged);
        EXPECT_TRUE(scene->Result);
        c.Check(*scene);
    }
    // Checked once after the loop: none of the sowings above may have beeped.
    EXPECT_EQ(Port.Calls(TUiCallKind::Beep).size(), 0);
}

// An undescribed table: false, and nothing touched.
TEST_F(SowerReaper, AnUndescribedTableIsNotSown)
{
    std::unique_ptr<TScene> scene = Scene(120);
    scene->Add(S("CLAIM_NUMBER", "У-1"));
    // Starts as true so that a stray reset to false would be noticed; Sow must leave the out as it
    // is when it returns false.
    bool readOnly = true;
    // The form is that of table 120, but the id given is 999, so the refusal comes from the
    // table's description and not from the form.
    EXPECT_FALSE(scene->Sower->Sow(scene->Form.get(), &scene->Packet, {}, false, 999, &readOnly));
    EXPECT_EQ(scene->Find("edtCLAIM_NUMBER")->Text(), "");
    EXPECT_TRUE(readOnly);
}

// Without a minder on the form the read-only state is left alone and the
// outs stay false; the values still go in.
TEST_F(SowerReaper, AFormWithoutAMinderKeepsItsReadOnlyState)
{
    std::unique_ptr<TScene> scene = Scene(120);
    // From here on the scene's own sower points at links that are gone and must not be used, which
    // is why a second sower without links is made below.
    delete scene->Minder;
    scene->Add(D("CLAIM_ID", 1));
    // The entry that makes a form read-only in the case above; without a minder it has no such
    // effect.
    scene->Add(I("CLAIM_ID.ReadOnly", 1));
    scene->Add(S("CLAIM_NUMBER", "У-1"));
    TSowerReaper sower(&Module, nullptr);
    bool readOnly = false;
    bool changed = false;
    EXPECT_TRUE(sower.Sow(scene->Form.get(), &scene->Packet, {}, true, 120, &readOnly, &changed));
    EXPECT_FALSE(readOnly);
    EXPECT_FALSE(changed);
    EXPECT_EQ(scene->Find("edtCLAIM_NUMBER")->Text(), "У-1");
    EXPECT_FALSE(scene->Find<TcxTextEdit>("edtCLAIM_NUMBER")->Properties()->ReadOnly());
}

// Setting a link key notifies the edit when the link is new or its class
// is given; a new link offers create, open and delete.
TEST_F(SowerReaper, SetLinkKeyKeepsTheKeyInTheMindersLinks)
{
    // The minder comes before the sower, which keeps the address of its links, and is therefore
    // destroyed after it.
    TMinderBase minder;
    TSowerReaper sower(&Module, &minder.ButtonEditLinks);
    TcxButtonEdit edit;
    int notices = 0;
    // Counts the notices and checks that the sender is the edit itself, not the sower or the
    // minder.
    edit.Properties()->OnEditValueChanged = [&](TComponent *sender) {
        EXPECT_EQ(sender, &edit);
        ++notices;
    };
    EXPECT_EQ(sower.GetLinkKey(&edit), 0);
    // Class 0 means that no class is given. The notice comes all the same, because the edit had no
    // link until now.
    sower.SetLinkKey(&edit, 0, 7);
    // An ASSERT, because front() on an empty list would be undefined.
    ASSERT_EQ(minder.ButtonEditLinks.size(), 1u);
    EXPECT_EQ(minder.ButtonEditLinks.front()->Buttons, (TSelectorButtonKinds{sbkCreate, sbkOpen, sbkDelete}));
    EXPECT_EQ(notices, 1);
    // The link exists and no class is given, so the key goes from 7 to 8 silently and the count
    // stays at 1.
    sower.SetLinkKey(&edit, 0, 8);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(sower.GetLinkKey(&edit), 8);
    // Giving class 3 is enough for a second notice, although the link is not new.
    sower.SetLinkKey(&edit, 3, 9);
    EXPECT_EQ(notices, 2);
    double linkClass = 0;
    EXPECT_EQ(sower.GetLinkKey(&edit, &linkClass), 9);
    EXPECT_EQ(linkClass, 3);
    // Three calls for one edit have changed one link and not added further ones.
    EXPECT_EQ(minder.ButtonEditLinks.size(), 1u);
}

// One value into one editor, by the editor's class; a date and a time edit
// of one field set each other's part.
TEST_F(SowerReaper, SetControlValuePutsAValueByTheEditorsClass)
{
    // Nothing is sown here; SetControlValue works on single editors of the built form without a
    // packet.
    std::unique_ptr<TScene> scene = Scene(120);
    TSowerReaper &sower = *scene->Sower;
    const TDateTime moment = EncodeDateTime(2024, 5, 6, 14, 30);
    sower.SetControlValue(scene->Find("edtCLAIM_NUMBER"), "У-9");
    sower.SetControlValue(scene->Find("memDESCRIPTION"), "Текст");
    sower.SetControlValue(scene->Find("spnDAYS_IN_HOSPITAL"), 12);
    sower.SetControlValue(scene->Find("curCLAIM_AMOUNT"), 99.25);
    sower.SetControlValue(scene->Find("chkIS_CLOSED"), 1);
    sower.SetControlValue(scene->Find("datREPORTED_AT"), moment);
    // A null control is accepted and ignored, so a caller may pass on the result of a failed
    // search.
    sower.SetControlValue(nullptr, 1);
    EXPECT_EQ(scene->Find("edtCLAIM_NUMBER")->Text(), "У-9");
    EXPECT_EQ(scene->Find("memDESCRIPTION")->Text(), "Текст");
    EXPECT_EQ(scene->Find<TcxSpinEdit>("spnDAYS_IN_HOSPITAL")->Value(), 12);
    EXPECT_EQ(scene->Find<TcxCurrencyEdit>("curCLAIM_AMOUNT")->Value(), 99.25);
    EXPECT_TRUE(scene->Find<TcxCheckBox>("chkIS_CLOSED")->Checked());
    // Setting the date edit alone was enough: it kept 6 May and handed 14:30 on to the time edit.
    EXPECT_EQ(scene->Find<TcxDateEdit>("datREPORTED_AT")->Date(), EncodeDateTime(2024, 5, 6));
    EXPECT_EQ(scene->Find("dtiREPORTED_AT")->Text(), "14:30:00");
    // The reverse way: a full moment put into the time edit moves the date edit to 8 July as well.
    sower.SetControlValue(scene->Find("dtiREPORTED_AT"), EncodeDateTime(2024, 7, 8, 9, 10));
    EXPECT_EQ(scene->Find<TcxDateEdit>("datREPORTED_AT")->Date(), EncodeDateTime(2024, 7, 8));
    EXPECT_EQ(scene->Find("dtiREPORTED_AT")->Text(), "09:10:00");
}

// ---- reaping ----

// The field entries of a packet as "NAME type value", sorted; date-times
// in whole milliseconds.
QStringList FieldEntries(TPacker &packet, const QStringList &leaveOut = {})
{
    QStringList entries;
    for (const TPackerParameter &parameter : packet.Parameters()) {
        // A dot marks a setting such as CLAIM_NUMBER.Caption rather than a field's value. The
        // leaveOut names are those a test knows will differ, such as the key.
        if (parameter.Name.contains(u'.') || leaveOut.contains(parameter.Name))
            continue;
        QString value = parameter.Value;
        // The stored text of a date-time may differ in its last digits after passing through
        // editors, so it is rounded: 0.5 day times 86400000 gives 43200000 ms. An empty one stays
        // an empty text.
        if (parameter.Type == ptDateTime && !value.isEmpty())
            value = QString::number(std::llround(packet.GetDateTime(parameter.Name) * 86400000.0));
        entries << parameter.Name + u' ' + TPacker::TypeToName(parameter.Type) + u' ' + value;
    }
    entries.sort();
    return entries;
}

// One row of the reaping table. Arrange and Check are both called without a test, so a case must
// give both.
struct TReapCase {
    const char *Name;
    double TableID;
    std::function<void(TScene &)> Arrange;
    std::function<void(TScene &, TPacker &reaped, TdxMemData &row)> Check;
    bool WithSettings = false;
};

// What a form reaps into a packet and into a row, each case on a freshly
// built form.
TEST_F(SowerReaper, ReapsAFormIntoAPacketAndARow)
{
    // A short form for the cases below; they capture it by reference, which holds because the
    // table is used up within this test.
    const auto text = [](TScene &s, const char *name, const QString &value) {
        s.Find<TcxCustomEdit>(QLatin1String(name))->SetText(value);
    };
    const QList<TReapCase> cases = {
        {"a text loses its trailing blanks; a memo keeps them in the packet, not in the row", 120,
         [&](TScene &s) {
             text(s, "edtCLAIM_NUMBER", QStringLiteral("У-1  "));
             text(s, "memDESCRIPTION", QStringLiteral("две\nстроки  "));
         },
         [](TScene &, TPacker &p, TdxMemData &row) {
             EXPECT_EQ(p.GetString("CLAIM_NUMBER"), "У-1");
             // The two targets differ for a memo: the packet gets the text as typed, while the row
             // gets it without the trailing blanks.
             EXPECT_EQ(p.GetString("DESCRIPTION"), "две\nстроки  ");
             EXPECT_EQ(row.FieldByName(u"CLAIM_NUMBER").AsString(), "У-1");
             EXPECT_EQ(row.FieldByName(u"DESCRIPTION").AsString(), "две\nстроки");
         }},
        {"a date and time without a date is empty even when the time shows one", 120,
         [](TScene &s) {
             // Without a date the noon in the time edit is dropped. EVENT_DATE is filled beside it
             // to show the type a real date gets.
             s.Find<TcxDateEdit>("datREPORTED_AT")->Clear();
             s.Find<TcxTimeEdit>("dtiREPORTED_AT")->SetTime(0.5);
             s.Find<TcxDateEdit>("datEVENT_DATE")->SetDate(EncodeDateTime(2024, 3, 13));
         },
         [](TScene &, TPacker &p, TdxMemData &row) {
             // An empty date is written as an empty string entry, not as an empty date-time, so a
             // reader must not rely on the type alone.
             EXPECT_EQ(p.GetParameterType("REPORTED_AT"), ptString);
             EXPECT_TRUE(p.IsParameterEmpty("REPORTED_AT"));
             EXPECT_TRUE(row.FieldByName(u"REPORTED_AT").IsNull());
             EXPECT_EQ(p.GetParameterType("EVENT_DATE"), ptDateTime);
             EXPECT_EQ(p.GetDateTime("EVENT_DATE"), EncodeDateTime(2024, 3, 13));
             EXPECT_EQ(row.FieldByName(u"EVENT_DATE").AsDateTime(), EncodeDateTime(2024, 3, 13));
         }},
        {"a lookup of 0 and a link without a key are empty, with their display entries", 30,
         [](TScene &s) {
             LinkEdits(s);
             // Key 0 means nothing chosen, just like a link edit without a key, and must not be
             // written as the number 0.
             s.Find<TcxLookupComboBox>("dleAGENT_ID")->SetEditValue(0);
         },
         [](TScene &, TPacker &p, TdxMemData &row) {
             // Both the key fields and their display entries are present but empty, which tells a
             // reader to clear them; missing entries would say nothing.
             for (const char *name : {"AGENT_ID", "AGENT", "CLIENT_ID", "CLIENT"}) {
                 EXPECT_EQ(p.GetParameterType(name), ptString) << name;
                 EXPECT_TRUE(p.IsParameterEmpty(name)) << name;
             }
             EXPECT_TRUE(row.FieldByName(u"AGENT_ID").IsNull());
             EXPECT_TRUE(row.FieldByName(u"AGENT").IsNull());
         }},
        {"a link with a key: the key, and the edit's text under the field less _ID", 30,
         [](TScene &s) {
             LinkEdits(s);
             auto *edit = s.Find<TcxButtonEdit>("bdtCLIENT_ID");
             // Setting the key does not fill in the text, so the test sets both, as the packet has
             // to carry both.
             s.Sower->SetLinkKey(edit, 0, 7);
             edit->SetText(QString::fromUtf8("Иванов"));
             s.Find<TcxLookupComboBox>("dleAGENT_ID")->SetEditValue(3);
         },
         [](TScene &s, TPacker &p, TdxMemData &row) {
             EXPECT_EQ(p.GetParameterType("CLIENT_ID"), ptDouble);
             EXPECT_EQ(p.GetDouble("CLIENT_ID"), 7);
             EXPECT_EQ(p.GetString("CLIENT"), "Иванов");
             EXPECT_EQ(p.GetDouble("AGENT_ID"), 3);
             // The display text is compared with what the lookup itself shows, not with a fixed
             // name.
             EXPECT_EQ(p.GetString("AGENT"), s.Find<TcxLookupComboBox>("dleAGENT_ID")->Text());
             EXPECT_EQ(row.FieldByName(u"CLIENT_ID").AsFloat(), 7);
             EXPECT_EQ(row.FieldByName(u"CLIENT").AsString(), "Иванов");
             // The row is given the text under both names, CLIENT and CLIENT_Name, where it has
             // such columns.
             EXPECT_EQ(row.FieldByName(u"CLIENT_Name").AsString(), "Иванов");
         }},
        {"with settings: a caption, the colour of its row, read-only and visible; no label: colour 0", 120,
         [](TScene &s) {
             // The caption and the row's colour are reached through the label. With the label gone
             // the caption entry is left out, while the colour is still written, as 0.
             delete s.Find("lCLAIM_NUMBER");
             // The three bytes of this colour differ, so red and blue swapped on the way out would
             // come back as another number.
             s.Find("lADJUSTER")->Parent()->SetColor(ColorFromTColor(0x00FF10));
             s.Find<TcxCustomEdit>("edtADJUSTER")->Properties()->SetReadOnly(true);
             s.Find("edtEXTERNAL_CODE")->SetVisible(false);
             // Shows in the key field's entry, CLAIM_ID.ReadOnly. CLAIM_NUMBER.ReadOnly stays 0,
             // since a field's own entry follows its editor.
             s.Minder->ReadOnlyMode = 1;
         },
         [](TScene &, TPacker &p, TdxMemData &) {
             EXPECT_FALSE(p.HasParameter("CLAIM_NUMBER.Caption"));
             EXPECT_EQ(p.GetParameterType("CLAIM_NUMBER.Color"), ptInteger);
             EXPECT_EQ(p.GetInteger("CLAIM_NUMBER.Color"), 0);
             EXPECT_EQ(p.GetString("ADJUSTER.Caption"), "Урегулировщик");
             EXPECT_EQ(p.GetInteger("ADJUSTER.Color"), 0x00FF10);
             EXPECT_EQ(p.GetInteger("ADJUSTER.ReadOnly"), 1);
             EXPECT_EQ(p.GetInteger("ADJUSTER.Visible"), 1);
             EXPECT_EQ(p.GetInteger("EXTERNAL_CODE.Visible"), 0);
             EXPECT_EQ(p.GetInteger("CLAIM_NUMBER.ReadOnly"), 0);
             EXPECT_FALSE(p.HasParameter("SCAN.ReadOnly")) << "a file field writes no settings";
             EXPECT_EQ(p.GetInteger("CLAIM_ID.ReadOnly"), 1) << "the form's minder is read-only";
         },
         true},
    };
    for (const TReapCase &c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<TScene> scene = Scene(c.TableID);
        c.Arrange(*scene);
        TdxMemData row;
        // The columns serve the cases of both tables. Fields of the form without a column here,
        // such as DAYS_IN_HOSPITAL, must not make Reap fail.
        for (const char *name : {"CLAIM_NUMBER", "DESCRIPTION", "CLIENT", "CLIENT_Name", "AGENT"})
            row.CreateField(QLatin1String(name), ftString, 60);
        for (const char *name : {"REPORTED_AT", "EVENT_DATE"})
            row.CreateField(QLatin1String(name), ftDateTime);
        for (const char *name : {"CLIENT_ID", "AGENT_ID"})
            row.CreateField(QLatin1String(name), ftFloat);
        row.Open();
        // Reap writes into a row already opened for editing; appending before it and posting after
        // it are left to the caller.
        row.Append();
        EXPECT_TRUE(
            scene->Sower->Reap(scene->Form.get(), &scene->Packet, {}, c.WithSettings, &row, c.TableID));
        row.Post();
        c.Check(*scene, scene->Packet, row);
    }
}

// What one control writes for the change packet, what it reads as a value,
// and which empty fields it refuses.
TEST_F(SowerReaper, OneControlsValueAndItsRequiredCheck)
{
    auto &fields = Table("mddirTABLES_FIELDS");
    // An ASSERT, since editing after a failed search would change some other field's description.
    ASSERT_TRUE(fields.Locate("Table_Field_ID", 12002)); // CLAIM_NUMBER
    fields.Edit();
    fields.FieldByName(u"Field_NULLable_Type_ID").SetAsFloat(1);
    fields.Post();
    // The changed description has to be loaded before the form and its sower are made, or they
    // would work with the old one.
    Load();
    std::unique_ptr<TScene> scene = Scene(120);
    TSowerReaper &sower = *scene->Sower;
    auto *number = scene->Find<TcxTextEdit>("edtCLAIM_NUMBER");
    // Uses a new packet for every call, so the entry found in it was written by that call. It is
    // expected even when the field is empty.
    const auto check = [&](double tableId) {
        QByteArray text;
        TPacker packet(&text);
        const bool passed = sower.CheckRequiredFields(number, &packet, true, tableId);
        EXPECT_TRUE(packet.HasParameter("CLAIM_NUMBER"));
        return passed;
    };
    EXPECT_TRUE(check(0)) << "table id 0 never refuses";
    // The row is hidden and not the edit: a field the person cannot see because of its parent must
    // not block a save.
    number->Parent()->SetVisible(false);
    EXPECT_TRUE(check(120)) << "a hidden field passes, its empty entry written";
    number->Parent()->SetVisible(true);
    number->SetText("У-1");
    EXPECT_TRUE(check(120));
    EXPECT_EQ(Port.Calls(TUiCallKind::Beep).size(), 0);

    // Values by the editor's class.
    scene->Find<TcxSpinEdit>("spnDAYS_IN_HOSPITAL")->SetValue(4);
    scene->Find<TcxCheckBox>("chkIS_CLOSED")->SetChecked(true);
    scene->Find<TcxDateEdit>("datREPORTED_AT")->SetDate(EncodeDateTime(2024, 5, 6));
    scene->Find<TcxTimeEdit>("dtiREPORTED_AT")->SetTime(0.25);
    number->SetText("У-2  ");
    // The trailing blanks are gone here as well, as in the reaped packet.
    EXPECT_EQ(sower.GetControlValue(number).toString(), "У-2");
    EXPECT_EQ(sower.GetControlValue(scene->Find("spnDAYS_IN_HOSPITAL")).toInt(), 4);
    EXPECT_EQ(sower.GetControlValue(scene->Find("chkIS_CLOSED")).toInt(), 1);
    // Either editor of the pair answers for the whole field: 6 May plus 0.25, which is six in the
    // morning.
    EXPECT_EQ(sower.GetControlValue(scene->Find("datREPORTED_AT")).toDouble(),
              EncodeDateTime(2024, 5, 6) + 0.25);
    EXPECT_EQ(sower.GetControlValue(scene->Find("dtiREPORTED_AT")).toDouble(),
              EncodeDateTime(2024, 5, 6) + 0.25);
    scene->Find<TcxDateEdit>("datREPORTED_AT")->Clear();
    // With the date cleared, both editors give the bare time 0.25. Reap treats the same state as
    // empty, so the two must not be swapped for one another.
    EXPECT_EQ(sower.GetControlValue(scene->Find("dtiREPORTED_AT")).toDouble(), 0.25);
    EXPECT_EQ(sower.GetControlValue(scene->Find("datREPORTED_AT")).toDouble(), 0.25);
    EXPECT_TRUE(sower.GetControlValue(scene->Find("datEVENT_DATE")).isNull());
    EXPECT_TRUE(sower.GetControlValue(scene->Find("bedSCAN")).isNull()) << "a button edit without a key";
    // A label holds no field value, so the answer is null and not its caption.
    EXPECT_TRUE(sower.GetControlValue(scene->Find("lCLAIM_NUMBER")).isNull());
    EXPECT_TRUE(sower.GetControlValue(nullptr).isNull());
    QByteArray text;
    TPacker packet(&text);
    EXPECT_TRUE(sower.CheckRequiredFields(scene->Find("datREPORTED_AT"), &packet, true, 120));
    // The entry written along with the check follows GetControlValue: the bare time is kept and
    // the field passes as filled.
    EXPECT_EQ(packet.GetDateTime("REPORTED_AT"), 0.25);
}

// An empty required field the person can edit and see is framed in red,
// beeped at, given the focus and refused.
TEST_F(SowerReaper, AnEmptyRequiredFieldIsFlashedFocusedAndRefused)
{
    auto &fields = Table("mddirTABLES_FIELDS");
    // The chosen field lies on a tab that is not in front, so the test also sees the tab being
    // changed.
    ASSERT_TRUE(fields.Locate("Table_Field_ID", 12016)); // PAYMENT_DETAILS, on a tab behind the first
    fields.Edit();
    fields.FieldByName(u"Field_NULLable_Type_ID").SetAsFloat(3);
    fields.Post();
    Load();
    std::unique_ptr<TScene> scene = Scene(120);
    QWidget *form = scene->Form->Widget();
    form->show();
    form->activateWindow();
    // Focus goes only to a widget in the active window, so without this wait the focus check below
    // could fail for reasons of the desktop.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    auto *details = scene->Find<TcxTextEdit>("edtPAYMENT_DETAILS");
    bool framed = false;
    // The check shows its frame and keeps events running until it is done, so a look after it
    // returns would come too late. The timer fires during the call and notes whether a frameless
    // tool-tip window is visible.
    QTimer::singleShot(100, [&] {
        for (QWidget *window : QApplication::topLevelWidgets())
            framed = framed || (window->isVisible() && window->windowFlags().testFlag(Qt::ToolTip));
    });
    QByteArray text;
    TPacker packet(&text);
    // The edit was never filled, and it is visible and editable, so this time the check refuses.
    EXPECT_FALSE(scene->Sower->CheckRequiredFields(details, &packet, true, 120));
    EXPECT_TRUE(framed);
    EXPECT_EQ(Port.Calls(TUiCallKind::Beep).size(), 1);
    EXPECT_TRUE(details->isVisibleTo(form)) << "its tab was brought to the front";
    EXPECT_EQ(QApplication::focusWidget(), details);
    // The empty entry is written in spite of the refusal; callers have to go by the result, not by
    // what the packet contains.
    EXPECT_TRUE(packet.IsParameterEmpty("PAYMENT_DETAILS"));
}

// Every kind of field sown and reaped again gives back the packet sown.
TEST_F(SowerReaper, SowingAndReapingGivesBackThePacket)
{
    std::unique_ptr<TScene> claims = Scene(120);
    // A non-zero key makes this a stored record, so no defaults are added and the packet holds
    // just what is sown here. Reap does not give the key back, so the comparison leaves it out.
    claims->Add(D("CLAIM_ID", 5));
    const QList<TEntry> values = {S("CLAIM_NUMBER", "У-17"),
                                  S("ACCESS_CODE", "AB12"),
                                  S("EXTERNAL_CODE", "EXT-9"),
                                  S("ADJUSTER", "Петров П."),
                                  S("PAYMENT_DETAILS", "счёт 40702"),
                                  S("DESCRIPTION", "Две\nстроки"),
                                  D("SYSTEM_DELIMITER_ID", 3),
                                  D("CLAIM_AMOUNT", 1500.25),
                                  D("PAYMENT_AMOUNT", 700),
                                  I("IS_CLOSED", 1),
                                  I("DAYS_IN_HOSPITAL", 4),
                                  T("EVENT_DATE", EncodeDateTime(2024, 3, 13)),
                                  T("REPORTED_AT", EncodeDateTime(2024, 3, 14, 10, 30, 15))};
    for (const TEntry &entry : values)
        claims->Add(entry);
    ASSERT_TRUE(claims->Sower->Sow(claims->Form.get(), &claims->Packet, {}, false, 120));
    QByteArray text;
    TPacker reaped(&text);
    ASSERT_TRUE(claims->Sower->Reap(claims->Form.get(), &reaped, {}, false, nullptr, 120));
    EXPECT_EQ(FieldEntries(reaped), FieldEntries(claims->Packet, {"CLAIM_ID"}));

    std::unique_ptr<TScene> contract = Scene(30);
    LinkEdits(*contract);
    // OBJECT_ID is sown as 0 and has to return as the number 0, whereas a lookup or link key of 0
    // is reaped as empty.
    for (const TEntry &entry :
         {D("CONTRACT_ID", 8), I("NUMBER", 15), D("CLIENT_ID", 1), S("CLIENT", "Иванов Иван"),
          D("AGENT_ID", 2), T("SIGNED_AT", EncodeDateTime(2024, 1, 2, 3, 4, 5)), D("PREMIUM", 99.5),
          D("OBJECT_ID", 0), S("NOTES", "примечание")})
        contract->Add(entry);
    ASSERT_TRUE(contract->Sower->Sow(contract->Form.get(), &contract->Packet, {}, false, 30));
    QByteArray linkText;
    TPacker linkReaped(&linkText);
    ASSERT_TRUE(contract->Sower->Reap(contract->Form.get(), &linkReaped, {}, false, nullptr, 30));
    // The lookup's display entry is the lookup's own text.
    EXPECT_EQ(linkReaped.GetString("AGENT"), contract->Find<TcxLookupComboBox>("dleAGENT_ID")->Text());
    // The fields sown come back as they went; the table's other fields are
    // not this packet's.
    const QStringList sown = FieldEntries(contract->Packet, {"CONTRACT_ID"});
    QStringList back;
    // The name is the part before the first blank of "NAME type value". Filtering keeps the sorted
    // order, so the result can be compared with the sown list directly.
    for (const QString &entry : FieldEntries(linkReaped, {"AGENT"}))
        if (contract->Packet.HasParameter(entry.section(u' ', 0, 0)))
            back << entry;
    EXPECT_EQ(back, sown);
}

// Clearing for a further record empties the fields marked for it, a
// read-only editor staying read-only, and leaves the others.
TEST_F(SowerReaper, ClearOnNewEmptiesTheFieldsMarkedForIt)
{
    auto &fields = Table("mddirTABLES_FIELDS");
    // Six fields are marked. ADJUSTER is filled below but not marked, to show that the clearing is
    // selective.
    for (double id : {12002, 12007, 12008, 12009, 12012, 12013}) {
        ASSERT_TRUE(fields.Locate("Table_Field_ID", id));
        fields.Edit();
        fields.FieldByName(u"Clear_On_New_Bool").SetAsInteger(1);
        fields.Post();
    }
    Load();
    std::unique_ptr<TScene> scene = Scene(120);
    scene->Find("edtCLAIM_NUMBER")->SetText("У-1");
    scene->Find("edtADJUSTER")->SetText("Петров");
    scene->Find<TcxDateEdit>("datREPORTED_AT")->SetDate(EncodeDateTime(2024, 1, 1));
    scene->Find<TcxTimeEdit>("dtiREPORTED_AT")->SetTime(0.5);
    auto *days = scene->Find<TcxSpinEdit>("spnDAYS_IN_HOSPITAL");
    days->SetValue(5);
    // A read-only editor has to be emptied too and then be read-only again, not left open for
    // typing.
    days->Properties()->SetReadOnly(true);
    scene->Find<TcxCurrencyEdit>("curCLAIM_AMOUNT")->SetValue(12);
    scene->Find<TcxCheckBox>("chkIS_CLOSED")->SetChecked(true);
    scene->Find("bedSCAN")->SetText("scan.pdf");
    scene->Sower->ClearOnNew(scene->Form.get(), 120);
    EXPECT_EQ(scene->Find("edtCLAIM_NUMBER")->Text(), "");
    EXPECT_EQ(scene->Find("edtADJUSTER")->Text(), "Петров");
    EXPECT_EQ(scene->Find("datREPORTED_AT")->Text(), "");
    // The mark on the one field REPORTED_AT clears both of its editors, the date and the time.
    EXPECT_EQ(scene->Find<TcxTimeEdit>("dtiREPORTED_AT")->Time(), 0);
    EXPECT_EQ(days->Value(), 0);
    EXPECT_TRUE(days->Properties()->ReadOnly());
    EXPECT_EQ(scene->Find<TcxCurrencyEdit>("curCLAIM_AMOUNT")->Value(), 0);
    EXPECT_FALSE(scene->Find<TcxCheckBox>("chkIS_CLOSED")->Checked());
    EXPECT_EQ(scene->Find("bedSCAN")->Text(), "");
}

// Over Ice: the display text of a linked record, the session's delimiter
// and a link's default shown by its record's text.
class SowerReaperOverIce : public TFixtureStoreTest {
protected:
    // The tables must be read into FModule before LoadDescription looks them up there by name.
    void SetUp() override
    {
        TFixtureStoreTest::SetUp();
        LoadBuiltInLangResources(0);
        ReadFixtureTables(FFixtures.filePath("description"), &FModule);
        LoadDescription();
        FStore = MakeStore<TClientStoreDynoforms>();
    }
    void TearDown() override
    {
        // The store goes before the base class takes down what it was made from, and the
        // description is unset so that it does not carry over into another test.
        FStore.reset();
        SetDBDescription(nullptr);
        TFixtureStoreTest::TearDown();
    }

    // Separate from SetUp because a test that edits the description tables has to load them again
    // for the change to count. It dereferences the tables unchecked, so they must already be in
    // FModule.
    void LoadDescription()
    {
        const auto table = [this](const char *name) -> TdxMemData & {
            return *FModule.FindComponent<TdxMemData>(QString::fromLatin1(name));
        };
        LoadDBDescription(table("mddirTABLES"), table("mddirTABLES_FIELDS"), table("mddirTABLES_REFERENCES"),
                          table("mddirSYSTEM_TRIGGERS"), table("mddirDIRECTORIES"));
    }

    std::unique_ptr<TScene> Scene(double tableId)
    {
        auto scene = std::make_unique<TScene>();
        TFormCreatorOptions options;
        options.DataModule = &FModule;
        options.FieldGroups = FModule.FindComponent<TdxMemData>("mddirTABLES_FIELDS_GROUPS");
        TFormCreator creator(options);
        TEditorFormOptions editor;
        editor.HiddenFields = &FHidden;
        scene->Form.reset(creator.CreateEditorForm(tableId, editor));
        scene->Minder = new TMinderBase;
        scene->Form->InsertComponent(scene->Minder);
        scene->Sower = std::make_unique<TSowerReaper>(&FModule, &scene->Minder->ButtonEditLinks);
        return scene;
    }

    TComponent FModule;
    QStringList FHidden;
    std::shared_ptr<TClientStoreDynoforms> FStore;
};

TEST_F(SowerReaperOverIce, ALinkedRecordsTextIsItsPreview)
{
    // No links are given, as fetching the text of a record by its key does not need any.
    TSowerReaper sower(&FModule, nullptr);
    // Empties the journal so that the requests counted below are those of this one call.
    FServer.ClearJournal();
    EXPECT_EQ(sower.GetLinkedRecordText(10, "client_id", 1), "Иванов Иван");
    const QList<QJsonObject> requests = Requests("GetTableData");
    // Guards the indexing of requests[0] below.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(JournalParameter(requests[0], "Search_In_Table_ID").toString().toDouble(), 10);
    EXPECT_EQ(JournalParameter(requests[0], "client_id_Search_Type").toString(), "0");
    EXPECT_EQ(JournalParameter(requests[0], "client_id_Search_Data_Type").toString(), "6");
    EXPECT_EQ(JournalParameter(requests[0], "client_id_Search_Value").toString().toDouble(), 1);
    EXPECT_EQ(JournalParameter(requests[0], "Only_Record_Preview_Fields").toString(), "1");
    // Such a request is answered with the key and the preview fields alone.
    QByteArray text;
    TPacker request(&text);
    request.AutoUpdate = false;
    request.AddDouble(QStringLiteral("Search_In_Table_ID"), 10);
    request.AddInteger(QStringLiteral("Only_Record_Preview_Fields"), 1);
    TdxMemData rows;
    ASSERT_TRUE(FStore->GetTableData(request, rows));
    QStringList columns;
    // The RecId field belongs to the memory dataset itself and was not sent by the server, so it
    // is left out of the columns.
    for (int i = 0; i < rows.FieldCount(); ++i)
        if (&rows.Fields(i) != rows.RecIdField())
            columns << rows.Fields(i).FieldName();
    EXPECT_EQ(columns, (QStringList{"client_id", "NAME"}));
    // This request names no key to search for, so the table's other records come too.
    EXPECT_GT(rows.RecordCount(), 1);
    // No such record: no text.
    EXPECT_EQ(sower.GetLinkedRecordText(10, "client_id", 404), "");
}

TEST_F(SowerReaperOverIce, ANewRecordTakesTheSessionsDelimiter)
{
    // Has to be set before the sowing, when the default is taken. Compare the first sowing case,
    // where no delimiter is set and the entry is empty.
    FSession.SystemDelimiterID = 3;
    std::unique_ptr<TScene> scene = Scene(120);
    ASSERT_TRUE(scene->Sower->Sow(scene->Form.get(), &scene->Packet, {}, false, 120));
    // The session's delimiter goes in as a number, unlike a field's described default, which goes
    // in as text.
    EXPECT_EQ(scene->Packet.GetParameterType("SYSTEM_DELIMITER_ID"), ptDouble);
    EXPECT_EQ(scene->Packet.GetDouble("SYSTEM_DELIMITER_ID"), 3);
    EXPECT_EQ(scene->Find<TcxCurrencyEdit>("curSYSTEM_DELIMITER_ID")->Value(), 3);
    // A stored record keeps what it has.
    std::unique_ptr<TScene> stored = Scene(120);
    stored->Add(D("CLAIM_ID", 1));
    ASSERT_TRUE(stored->Sower->Sow(stored->Form.get(), &stored->Packet, {}, false, 120));
    EXPECT_FALSE(stored->Packet.HasParameter("SYSTEM_DELIMITER_ID"));
}

// A new contract whose client field defaults to client 1: the link edit
// shows that client's text, which the packet keeps for a later save.
TEST_F(SowerReaperOverIce, ALinksDefaultShowsItsRecordsText)
{
    TdxMemData &fields = *FModule.FindComponent<TdxMemData>("mddirTABLES_FIELDS");
    ASSERT_TRUE(fields.Locate("Table_Field_ID", 303));
    fields.Edit();
    fields.FieldByName(u"Default_Value").SetAsString("1");
    fields.Post();
    LoadDescription();
    std::unique_ptr<TScene> scene = Scene(30);
    LinkEdits(*scene);
    // After the form is built, so that the count at the end covers the sowing alone.
    FServer.ClearJournal();
    ASSERT_TRUE(scene->Sower->Sow(scene->Form.get(), &scene->Packet, {}, false, 30));
    // The key stays in the packet as the text of the default, while the link in the minder holds
    // it as the number 1.
    EXPECT_EQ(scene->Packet.GetString("CLIENT_ID"), "1");
    EXPECT_EQ(scene->Packet.GetString("CLIENT"), "Иванов Иван");
    auto *edit = scene->Find<TcxButtonEdit>("bdtCLIENT_ID");
    EXPECT_EQ(edit->Text(), "Иванов Иван");
    EXPECT_EQ(scene->Sower->GetLinkKey(edit), 1);
    // The text is fetched once and used for both the edit and the packet.
    EXPECT_EQ(Requests("GetTableData").size(), 1);
}

} // namespace
