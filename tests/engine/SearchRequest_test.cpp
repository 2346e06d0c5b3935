// The search request: what each kind of condition writes or why it is
// refused (a table of editor states), and the request a built search window
// of CONTRACTS gives (header keys, the page in front, refusals shown).
#include "SearchRequest.h"

#include "CxEditors.h"
#include "DataFormEngine.h"
#include "DateTime.h"
#include "DescriptionFixture.h"
#include "Form.h"
#include "Packer.h"
#include "ScriptedUiPort.h"
#include "TimeZones.h"

#include <QStringList>
#include <QTest>

#include <functional>

using namespace vorn;
using namespace vorn::test;

namespace {

// Entries as "name:type=value" lines; a refusal as "refused <control>".
QString Describe(const TConditionRequest &request)
{
    // A refusal is told by a non-empty control name, and entries are not looked at then. Only the
    // first line of the text is kept, so the advice that may follow it is not part of the expected
    // strings.
    if (!request.Refused.isEmpty())
        return "refused " + request.Refused
               + (request.RefusalText.isEmpty() ? QString() : ": " + request.RefusalText.section(u'\n', 0, 0));
    QStringList lines;
    for (const TRequestEntry &e : request.Entries)
        lines << QString("%1:%2=%3").arg(e.Name).arg(e.Type).arg(e.Value.toString());
    // The number after the bar is the weight the condition adds to the search. A condition that
    // writes nothing gives " | 0".
    return lines.join(' ') + QString(" | %1").arg(request.Unique);
}

// Names the editor a refusal has to point at and the value it holds; the third member stays empty,
// so there is no separate shown text.
TConditionEditor Ed(const char *name, const QVariant &value)
{
    return {name, value, {}};
}

// Set changes the common state made in the test body, and Expected is the line that Describe gives
// for the result.
struct TConditionCase {
    const char *Name;
    std::function<void(TConditionState &)> Set;
    const char *Expected;
};

class ConditionRequests : public ::testing::TestWithParam<TConditionCase> {};

TEST_P(ConditionRequests, WriteOrRefuse)
{
    // The common start is field F with weight 10 and a list of four search types. A case sets its
    // data type, the chosen item and its editors on top of this, or overrides the list. Without a
    // Caption the refusals name the field itself, «F».
    TConditionState c;
    c.Field = "F";
    c.UniqueLevel = 10;
    c.HasTypeList = true;
    c.ItemCount = 4;
    GetParam().Set(c);
    EXPECT_EQ(Describe(ConditionRequest(c)).toStdString(), GetParam().Expected);
}

// Packet types: 0 String, 1 Integer, 2 Double, 3 DateTime.
INSTANTIATE_TEST_SUITE_P(
    SearchRequest, ConditionRequests,
    ::testing::Values(
        TConditionCase{"TextBeginsWith",
                       [](auto &c) { c.DataType = 1, c.ItemIndex = 2, c.Text = Ed("edtF", "Ива"); },
                       "F_Search_Type:1=2 F_Search_Data_Type:1=1 F_Search_Value:0=Ива | 10"},
        TConditionCase{"TextOfBlanksIsSentAsTyped",
                       [](auto &c) { c.DataType = 2, c.ItemIndex = 0, c.Text = Ed("edtF", "  "); },
                       "F_Search_Type:1=0 F_Search_Data_Type:1=2 F_Search_Value:0=   | 10"},
        // Blanks around a word were sent along and found nothing.
        TConditionCase{"TextWithBlanksAroundIsSentWithout",
                       [](auto &c) { c.DataType = 1, c.ItemIndex = 1, c.Text = Ed("edtF", "  Ива \t"); },
                       "F_Search_Type:1=1 F_Search_Data_Type:1=1 F_Search_Value:0=Ива | 10"},
        TConditionCase{"EmptyTextRefused",
                       [](auto &c) { c.DataType = 1, c.ItemIndex = 0, c.Text = Ed("edtF", ""); },
                       "refused edtF: Не задано значение условия «F»."},
        TConditionCase{"TextContainsIsCodeOne",
                       [](auto &c) { c.DataType = 1, c.ItemIndex = 1, c.Text = Ed("edtF", "ов"); },
                       "F_Search_Type:1=1 F_Search_Data_Type:1=1 F_Search_Value:0=ов | 10"},
        TConditionCase{
            "DateOnOrAfter",
            [](auto &c) { c.DataType = 3, c.ItemIndex = 2, c.Single = Ed("dtiF_Search", 45000.0); },
            "F_Search_Type:1=2 F_Search_Data_Type:1=3 F_Search_Value:3=45000 | 10"},
        TConditionCase{
            "EmptyDateRefused",
            [](auto &c) { c.DataType = 4, c.ItemIndex = 0, c.Single = Ed("dtiF_Search", NullDate); },
            "refused dtiF_Search: Не задано значение условия «F»."},
        TConditionCase{
            "DatePeriod",
            [](auto &c) {
                // Both bounds are day 45000: equal bounds are a valid period. Each bound is
                // written with its own type and data type entries, so the pair gives six entries,
                // and the weight still counts once.
                c.DataType = 3, c.ItemIndex = 1, c.Beg = Ed("dtiF_Beg", 45000.0),
                c.End = Ed("dtiF_End", 45000.0);
            },
            "F_Search_Type:1=1 F_Search_Data_Type:1=3 F_Search_Value_Beg:3=45000 F_Search_Type:1=1 "
            "F_Search_Data_Type:1=3 F_Search_Value_End:3=45000 | 10"},
        TConditionCase{"PeriodBeginningAfterItsEndRefusedOnTheBeginningSayingWhy",
                       [](auto &c) {
                           // Dates are day numbers counted from 30.12.1899: 46371 is 15.12.2026
                           // and 46357 is 01.12.2026. The caption set here takes the place of the
                           // field name in the text.
                           c.DataType = 3, c.ItemIndex = 1, c.Beg = Ed("dtiF_Beg", 46371.0),
                           c.End = Ed("dtiF_End", 46357.0), c.Caption = "Дата заключения";
                       },
                       "refused dtiF_Beg: Период «Дата заключения» задан неверно: дата «с» (15.12.2026) "
                       "позже даты «по» (01.12.2026)."},
        TConditionCase{"AmountRangeTheWrongWayRoundRefusedSayingWhy",
                       [](auto &c) {
                           // The beginning 2.5 is greater than the end 1, and the refusal names
                           // the editor of the beginning. The end is written as 1, without a
                           // fraction.
                           c.DataType = 6, c.ItemIndex = 1, c.Beg = Ed("curF_Beg", 2.5),
                           c.End = Ed("curF_End", 1.0);
                       },
                       "refused curF_Beg: Диапазон «F» задан неверно: начало (2.5) больше конца (1)."},
        TConditionCase{
            "LargeAmountsTheWrongWayRoundAreWrittenOut",
            [](auto &c) {
                // Six-digit amounts have to appear digit by digit, not in exponent form.
                c.DataType = 6, c.ItemIndex = 1, c.Beg = Ed("curF_Beg", 110000.0),
                c.End = Ed("curF_End", 100000.0);
            },
            "refused curF_Beg: Диапазон «F» задан неверно: начало (110000) больше конца (100000)."},
        TConditionCase{"WholeNumberRange",
                       [](auto &c) {
                           // Whole numbers go as Integer values, with type 1 after the colon,
                           // where amounts go as Double with type 2. A range from 3 to 3 is
                           // accepted like a period of one day.
                           c.DataType = 5, c.ItemIndex = 1, c.Beg = Ed("spnF_Beg", 3),
                           c.End = Ed("spnF_End", 3);
                       },
                       "F_Search_Type:1=1 F_Search_Data_Type:1=5 F_Search_Value_Beg:1=3 F_Search_Type:1=1 "
                       "F_Search_Data_Type:1=5 F_Search_Value_End:1=3 | 10"},
        TConditionCase{
            "AmountRangeOfAPairSaysSo",
            [](auto &c) { c.DataType = 6, c.ItemIndex = 1, c.ItemCount = 2, c.Beg = Ed("curF_Beg", 1.5); },
            "F.RangeBool:1=1 F_Search_Type:1=1 F_Search_Data_Type:1=6 F_Search_Value_Beg:2=1.5 | 10"},
        TConditionCase{"AmountSingleOfAPairSaysSoToo",
                       [](auto &c) {
                           // F.RangeBool follows from the list having two items, not from the item
                           // chosen: item 0 sends the single value 2.25 and still carries it. With
                           // the usual four items the entry is not written.
                           c.DataType = 6, c.ItemIndex = 0, c.ItemCount = 2,
                           c.Single = Ed("curF_Search", 2.25);
                       },
                       "F.RangeBool:1=1 F_Search_Type:1=0 F_Search_Data_Type:1=6 F_Search_Value:2=2.25 | 10"},
        TConditionCase{"LookupEqual",
                       [](auto &c) {
                           // A lookup sends the chosen number, 15, and not the text shown. Its
                           // data type entry comes before the search type, the reverse of the
                           // other kinds, and the expected line depends on that order.
                           c.DataType = 6, c.ItemIndex = 0, c.Lookup = Ed("bdtF", 15.0),
                           c.LookupText = "Север";
                       },
                       "F_Search_Data_Type:1=6 F_Search_Type:1=0 F_Search_Value:2=15 | 10"},
        TConditionCase{"LookupEqualWithoutALinkSendsMinusOne",
                       [](auto &c) {
                           // -1 is sent as it stands, while 0 is taken as nothing chosen and
                           // refused in the cases below.
                           c.DataType = 6, c.ItemIndex = 0, c.Lookup = Ed("bdtF", -1.0),
                           c.LookupText = "typed";
                       },
                       "F_Search_Data_Type:1=6 F_Search_Type:1=0 F_Search_Value:2=-1 | 10"},
        // A name typed into the link edit but not chosen: refused, with a
        // word of why.
        TConditionCase{"LookupTypedButNotChosenRefused",
                       [](auto &c) {
                           // The value 0 together with a text in a link edit means that a name was
                           // typed but not picked. The refusal quotes that text, whereas an empty
                           // lookup gets the plain "no value" message.
                           c.DataType = 6, c.ItemIndex = 0, c.Lookup = Ed("bdtF", 0.0),
                           c.LookupText = "Нурланов Алексей", c.LookupIsLinkEdit = true;
                       },
                       "refused bdtF: Значение условия «F» не выбрано из списка: «Нурланов Алексей»."},
        TConditionCase{"LookupEqualWithNothingChosenRefused",
                       [](auto &c) { c.DataType = 6, c.ItemIndex = 0, c.Lookup = Ed("dleF", 0.0); },
                       "refused dleF: Не задано значение условия «F»."},
        TConditionCase{"LookupAny",
                       [](auto &c) { c.DataType = 6, c.ItemIndex = 1, c.Lookup = Ed("dleF", 0.0); },
                       "F_Search_Data_Type:1=6 F_Search_Type:1=5 F_Search_Value:0= | 10"},
        TConditionCase{"LookupNone",
                       [](auto &c) { c.DataType = 6, c.ItemIndex = 2, c.Lookup = Ed("bdtF", 0.0); },
                       "F_Search_Data_Type:1=6 F_Search_Type:1=0 F_Search_Value:0= | 10"},
        TConditionCase{
            "DynamicLinkCompanion",
            [](auto &c) {
                // A dynamic link needs its table as well as its number, so a second condition on
                // F_TABLE_ID asks for table 10. It brings three more entries but no weight of its
                // own: the total stays 10.
                c.DataType = 6, c.ItemIndex = 0, c.Lookup = Ed("bdtF", 7.0), c.LookupText = "x",
                c.DynamicLinkTables = {10}, c.DynamicLinkTableField = "F_TABLE_ID";
            },
            "F_Search_Data_Type:1=6 F_Search_Type:1=0 F_Search_Value:2=7 F_TABLE_ID_Search_Type:1=0 "
            "F_TABLE_ID_Search_Data_Type:1=6 F_TABLE_ID_Search_Value:2=10 | 10"},
        TConditionCase{"YesNoUncheckedSendsZero",
                       [](auto &c) { c.HasTypeList = false, c.DataType = 7, c.YesNo = false; },
                       "F_Search_Type:1=0 F_Search_Data_Type:1=7 F_Search_Value:0=0 | 10"},
        TConditionCase{"ContextAddsTwenty",
                       [](auto &c) {
                           // The weight is the field's level of 10 plus 20 for a text search, 30
                           // in all. The index name travels as an entry of its own; when it is
                           // empty the condition is refused, as a case below shows.
                           c.HasTypeList = false, c.DataType = 8, c.Context = Ed("edtF", "страховой случай"),
                           c.ContextIndex = "IDX_CONTRACTS";
                       },
                       "F_Search_Type:1=0 F_Search_Data_Type:1=8 F_Search_Value:0=страховой случай "
                       "F_Context_Index:0=IDX_CONTRACTS | 30"},
        TConditionCase{
            "BlankContextRefused",
            [](auto &c) { c.HasTypeList = false, c.Context = Ed("edtF", "  "), c.ContextIndex = "IDX"; },
            "refused edtF: Не задано значение условия «F»."},
        TConditionCase{"ContextWithoutTheTablesIndexRefused",
                       [](auto &c) { c.HasTypeList = false, c.Context = Ed("edtF", "случай"); },
                       "refused edtF: Поиск по тексту «F» невозможен: для этой таблицы не задан индекс."},
        TConditionCase{"AKindWithoutEditorWritesAndCountsNothing",
                       [](auto &c) { c.DataType = 9, c.ItemIndex = 0; }, " | 0"},
        TConditionCase{"AnIndexOutsideTheListWritesAndCountsNothing",
                       [](auto &c) { c.DataType = 1, c.ItemIndex = 4, c.Text = Ed("edtF", "x"); }, " | 0"}),
    [](const auto &info) { return std::string(info.param.Name); });

// A search window of CONTRACTS: NUMBER (text) and SIGNED_AT (date) on both
// pages, PREMIUM (amount) on the standard page.
class SearchWindowRequest : public TDescriptionTest {
protected:
    // Builds the window by hand with the control names the request looks for. The editors of a
    // period are left out, and the tests that choose a period add them.
    void SetUp() override
    {
        TDescriptionTest::SetUp();
        // The request is handed the form and not the hook, so the hook has to be on the form under
        // this name. The form is its owner.
        Hook = new THookData(&Form);
        Hook->SetName(HookDataName);
        Hook->TableID = 30;
        Pages = new TcxPageControl(&Form);
        Pages->SetName("SearchPageControl");
        Pages->SetParent(&Form);
        Simple = Page("SimpleTabSheet");
        Standard = Page("StandartTabSheet");
        Pages->SetActivePage(Standard);
        // Both pages belong to one form, so the suffix keeps their controls apart:
        // pkeNUMBER_Simple on one page and pkeNUMBER on the other.
        for (auto [page, suffix] : {std::pair{Simple, QString("_Simple")}, std::pair{Standard, QString()}}) {
            Box("NUMBER" + suffix, 1, page);
            // The position in the list is the search type that is sent: "=" is 0, "in" is 1, "beg"
            // is 2. The order of the items matters, their texts do not.
            Add<TcxComboBox>("pkeNUMBER" + suffix, page)->Properties()->SetItems({"=", "in", "beg", "end"});
            Add<TcxTextEdit>("edtNUMBER" + suffix, page);
            Box("SIGNED_AT" + suffix, 3, page);
            Add<TcxComboBox>("pkeSIGNED_AT" + suffix, page)
                ->Properties()
                ->SetItems({"=", "period", ">=", "<="});
            Add<TcxDateEdit>("dtiSIGNED_AT_Search" + suffix, page);
        }
        Box("PREMIUM", 6, Standard);
        Add<TcxComboBox>("pkePREMIUM", Standard)->Properties()->SetItems({"=", "period", ">=", "<="});
        Add<TcxCurrencyEdit>("curPREMIUM_Search", Standard);
        // The history box sits on the form itself and not on a page, so it counts whichever page
        // is in front.
        auto *history = Add<TcxCheckBox>("SearchInHistoryBool", &Form);
        history->SetChecked(true);
    }

    TcxTabSheet *Page(const char *name)
    {
        auto *page = new TcxTabSheet(&Form);
        page->SetName(name);
        page->SetPageControl(Pages);
        return page;
    }
    // The form owns the control and frees it, while the parent decides which page it lies on. That
    // parent is what tells the conditions of the two pages apart.
    template <class T> T *Add(const QString &name, TControl *parent)
    {
        auto *control = new T(&Form);
        control->SetName(name);
        control->SetParent(parent);
        return control;
    }
    // The tag of the box carries the data type of its field: 1 for text, 3 for a date, 6 for an
    // amount. The box starts unticked, so a test has to tick it before the condition counts.
    void Box(const QString &field, int dataType, TControl *page)
    {
        Add<TcxCheckBox>("Enabled_" + field, page)->SetTag(dataType);
    }
    // The result is dereferenced at once, so the name has to be that of a control of type T
    // already on the form.
    template <class T> T &Get(const char *name) { return *Form.FindComponent<T>(name); }

    // The request as "name=value" in packet order, or "refused".
    QString Request(int *total = nullptr)
    {
        QByteArray text;
        TPacker packet(&text);
        packet.AutoUpdate = false;
        int unique = 0;
        const bool done = PutConditionsToPacket({&Form, &Form, &Links, nullptr, false}, packet, unique);
        // The weight is handed out before the refusal is looked at, so a caller gets it in both
        // cases.
        if (total)
            *total = unique;
        if (!done)
            return "refused";
        // Entries are listed by position, so a comparison with the whole string checks their order
        // as well as their values.
        QStringList lines;
        for (int i = 0; i < packet.Count(); ++i)
            lines << packet.ParameterAt(i)->Name + "=" + packet.GetString(packet.ParameterAt(i)->Name);
        return lines.join(' ');
    }

    // The form is declared before the raw pointers below, which refer to objects it owns. Scope
    // comes after Port, so it ends first, while the port it was given still exists.
    TForm Form;
    THookData *Hook = nullptr;
    TcxPageControl *Pages = nullptr;
    TcxTabSheet *Simple = nullptr;
    TcxTabSheet *Standard = nullptr;
    TButtonEditLinks Links;
    TScriptedUiPort Port;
    TUiPortScope Scope{Port};
};

// The packet keeps its names in capitals.
const char *const Header = "SEARCH_IN_TABLE_ID=30 SEARCH_MODE=1 USE_HISTORY=0 SEARCH_IN_HISTORY_BOOL=1";

TEST_F(SearchWindowRequest, OnlyTheConditionsOfThePageInFrontCount)
{
    Get<TcxCheckBox>("Enabled_NUMBER").SetChecked(true);
    Get<TcxComboBox>("pkeNUMBER").SetItemIndex(0);
    Get<TcxTextEdit>("edtNUMBER").SetText("П-1");
    // This box is ticked but has no date. If the page behind counted, the request would be refused
    // for a missing value instead of giving the line below.
    Get<TcxCheckBox>("Enabled_SIGNED_AT_Simple").SetChecked(true); // on the other page
    int total = 0;
    EXPECT_EQ(Request(&total).toStdString(), std::string(Header)
                                                 + " NUMBER_SEARCH_TYPE=0 NUMBER_SEARCH_DATA_TYPE=1"
                                                   " NUMBER_SEARCH_VALUE=П-1");
    // The weight is read from the description rather than written as a number, so the test holds
    // when the fixture's weights change.
    EXPECT_EQ(total, GetFieldInfoByName("NUMBER", 30)->Unique_Level_Percent);

    Pages->SetActivePage(Simple);
    // With this page now in front, the empty date would be refused, so its box is unticked. NUMBER
    // is still ticked on the standard page and must not appear. A request without any condition is
    // not a refusal here: the header alone is written.
    Get<TcxCheckBox>("Enabled_SIGNED_AT_Simple").SetChecked(false);
    EXPECT_EQ(Request().toStdString(), Header);
}

TEST_F(SearchWindowRequest, ALinkInForceJoinsTheWindowsTable)
{
    // This is the state a link leaves in the hook: clients (10) are searched and the window's own
    // table 30 goes as SUB_TABLE_ID. AdditionalFrom stays empty and gives no entry. The two blanks
    // after the condition are its own trailing one and the separator of Request.
    Hook->TableID = 10;
    Hook->BaseTableID = 30;
    Hook->AdditionalCondition = "\ntab99.CLIENT_ID = tab100.CLIENT_ID ";
    EXPECT_EQ(Request().toStdString(), "SEARCH_IN_TABLE_ID=10 SEARCH_MODE=1 USE_HISTORY=0 SUB_TABLE_ID=30 "
                                       "DONT_USE_STANDART_RELATION_BOOL=1 ADDITIONAL_CONDITION=\n"
                                       "tab99.CLIENT_ID = tab100.CLIENT_ID  SEARCH_IN_HISTORY_BOOL=1");
}

TEST_F(SearchWindowRequest, ARefusedConditionShowsItsEditorOnItsPage)
{
    Pages->SetActivePage(Simple);
    Get<TcxCheckBox>("Enabled_SIGNED_AT_Simple").SetChecked(true);
    Get<TcxComboBox>("pkeSIGNED_AT_Simple").SetItemIndex(0);
    Form.Show();
    Form.activateWindow();
    // An editor can take the focus only in an active window, so the check of Focused at the end
    // would fail without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
    EXPECT_EQ(Request(), "refused");
    // The refusal gives one beep and one message box, not one of them in place of the other.
    EXPECT_EQ(Port.Calls(TUiCallKind::Beep).size(), 1);
    // A ticked condition without a value says so; "Найти" once only beeped.
    const QList<TUiCall> boxes = Port.Calls(TUiCallKind::MessageBox);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.front().Text.startsWith(
        QString("Не задано значение условия «%1».").arg(GetFieldInfoByName("SIGNED_AT", 30)->Field_Caption)))
        << boxes.front().Text.toStdString();
    // The field has an editor on each page, so the page must stay in front and the focus must go
    // to the "_Simple" editor.
    EXPECT_EQ(Pages->ActivePage(), Simple);
    EXPECT_TRUE(Get<TcxDateEdit>("dtiSIGNED_AT_Search_Simple").Focused());
}

TEST_F(SearchWindowRequest, APeriodThatEndsBeforeItStartsIsToldAndKeepsItsDates)
{
    // Item 1 is "period", for which the request reads the Beg and End editors instead of the
    // single one.
    Get<TcxComboBox>("pkeSIGNED_AT").SetItemIndex(1);
    auto &beg = *Add<TcxDateEdit>("dtiSIGNED_AT_Beg", Standard);
    auto &end = *Add<TcxDateEdit>("dtiSIGNED_AT_End", Standard);
    Get<TcxCheckBox>("Enabled_SIGNED_AT").SetChecked(true);
    beg.SetDate(EncodeDateTime(2026, 12, 15));
    end.SetDate(EncodeDateTime(2026, 12, 1));
    Form.Show();
    Form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
    EXPECT_EQ(Request(), "refused");
    const QList<TUiCall> boxes = Port.Calls(TUiCallKind::MessageBox);
    ASSERT_EQ(boxes.size(), 1);
    const QString caption = GetFieldInfoByName("SIGNED_AT", 30)->Field_Caption;
    EXPECT_EQ(boxes.front().Text.toStdString(),
              QString("Период «%1» задан неверно: дата «с» (15.12.2026) позже даты «по» (01.12.2026).\n"
                      "Исправьте одну из дат.")
                  .arg(caption)
                  .toStdString());
    // The focus goes to the beginning, the editor the refusal names, and neither date is swapped
    // or cleared.
    EXPECT_TRUE(beg.Focused());
    EXPECT_EQ(beg.Date(), EncodeDateTime(2026, 12, 15));
    EXPECT_EQ(end.Date(), EncodeDateTime(2026, 12, 1));

    // Equal dates are a period of one day.
    end.SetDate(beg.Date());
    EXPECT_NE(Request(), "refused");
    // The count covers the whole test, so 1 here means that the second request added no message
    // box.
    EXPECT_EQ(Port.Calls(TUiCallKind::MessageBox).size(), 1);
}

// A period of days whose midnight the machine's clock skipped: its editors
// show the days typed, the request carries those days, and a period that
// ends before it starts names them.
TEST_F(SearchWindowRequest, ADayWhoseMidnightTheLocalClockSkippedIsTheConditionsDay)
{
    Get<TcxComboBox>("pkeSIGNED_AT").SetItemIndex(1);
    auto &beg = *Add<TcxDateEdit>("dtiSIGNED_AT_Beg", Standard);
    auto &end = *Add<TcxDateEdit>("dtiSIGNED_AT_End", Standard);
    Get<TcxCheckBox>("Enabled_SIGNED_AT").SetChecked(true);
    Form.Show();
    Form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
    const QString caption = GetFieldInfoByName("SIGNED_AT", 30)->Field_Caption;
    for (const TSkippedMidnight &day : SkippedMidnights()) {
        SCOPED_TRACE(std::string(day.Zone) + " " + day.Typed().toStdString());
        // The zone is changed for one pass of the loop and put back at its end, so each day is
        // tried under the clock that skipped its midnight.
        TLocalTimeZone zone(day.Zone);
        // Checks first that the zone really skips this midnight; otherwise the rest of the pass
        // would prove nothing.
        ExpectMidnightSkipped(day);
        // The port gathers calls over the whole test, and the count of one message box below is
        // meant for this pass alone.
        Port.ClearCalls();
        // The day before serves as the end, so the period is the wrong way round by a single day.
        // A day shifted by the skipped midnight would change the outcome or the dates in the
        // message.
        const QString before = day.Day.addDays(-1).toString(QStringLiteral("dd.MM.yyyy"));
        for (auto [edit, typed] : {std::pair{&beg, day.Typed()}, std::pair{&end, before}}) {
            edit->SetFocus();
            edit->selectAll();
            QTest::keyClicks(edit, typed);
            // Tab leaves the editor, which makes it take the typed text as its date. The text
            // shown afterwards must still be the day typed.
            QTest::keyClick(edit, Qt::Key_Tab);
            EXPECT_EQ(edit->Text(), typed);
        }
        EXPECT_EQ(Request(), "refused");
        const QList<TUiCall> boxes = Port.Calls(TUiCallKind::MessageBox);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes.front().Text.section(u'\n', 0, 0),
                  QStringLiteral("Период «%1» задан неверно: дата «с» (%2) позже даты «по» (%3).")
                      .arg(caption, day.Typed(), before));

        // With the end moved to the same day, the period is valid and covers one day.
        end.SetFocus();
        end.selectAll();
        QTest::keyClicks(&end, day.Typed());
        QTest::keyClick(&end, Qt::Key_Tab);
        // Counted in calendar days, so no clock change plays a part. The request must carry the
        // bare day number, as 45000 stands for 15.03.2023, without a fraction for a later start of
        // the day.
        const QString days = QString::number(QDate(1899, 12, 30).daysTo(day.Day));
        const QString request = Request();
        // The blank after the number rules out a longer one or a fraction. The end of the period
        // is the last entry of the request, so the next check has no blank to look for.
        EXPECT_TRUE(request.contains("SIGNED_AT_SEARCH_VALUE_BEG=" + days + ' ')) << request.toStdString();
        EXPECT_TRUE(request.contains("SIGNED_AT_SEARCH_VALUE_END=" + days)) << request.toStdString();
        EXPECT_EQ(beg.Text(), day.Typed());
        EXPECT_EQ(end.Text(), day.Typed());
    }
}

// The bounds of an amount are named as their editors show them.
TEST_F(SearchWindowRequest, AnAmountRangeTheWrongWayRoundIsToldAsItsEditorsShowIt)
{
    Get<TcxComboBox>("pkePREMIUM").SetItemIndex(1);
    auto &beg = *Add<TcxCurrencyEdit>("curPREMIUM_Beg", Standard);
    auto &end = *Add<TcxCurrencyEdit>("curPREMIUM_End", Standard);
    Get<TcxCheckBox>("Enabled_PREMIUM").SetChecked(true);
    beg.SetValue(110000);
    end.SetValue(100000);
    Form.Show();
    Form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
    // The texts are read before the request so that the message is compared with what the person
    // saw. How digits are grouped and what sign is added is left to the editor.
    const QString begShown = beg.Text(), endShown = end.Text();
    // Makes sure the editor shows the amount at all; two empty texts would make the comparison
    // below meaningless.
    ASSERT_TRUE(begShown.startsWith(QStringLiteral("110"))) << begShown.toStdString();
    EXPECT_EQ(Request(), "refused");
    const QList<TUiCall> boxes = Port.Calls(TUiCallKind::MessageBox);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(
        boxes.front().Text.toStdString(),
        QString("Диапазон «%1» задан неверно: начало (%2) больше конца (%3).\nИсправьте одно из значений.")
            .arg(GetFieldInfoByName("PREMIUM", 30)->Field_Caption, begShown, endShown)
            .toStdString());
    EXPECT_TRUE(beg.Focused());
    EXPECT_EQ(beg.Value(), 110000);
}

TEST_F(SearchWindowRequest, AWindowWithoutItsHookDataOrTableSendsNothing)
{
    // Table 999 is not described, so the request is refused even though the hook is there.
    Hook->TableID = 999;
    EXPECT_EQ(Request(), "refused");
    // Deleting the hook takes it off the form that owns it, so the request no longer finds one.
    delete Hook;
    EXPECT_EQ(Request(), "refused");
    // Both refusals beep, one for the unknown table and one for the missing hook.
    EXPECT_EQ(Port.Calls(TUiCallKind::Beep).size(), 2);
}

} // namespace

// A search refused for too few conditions says how much is missing and
// which conditions of the page would make it up: one alone where one does,
// the heaviest first.
TEST(NotEnoughCriteria, TheRefusalNamesWhatWouldBeEnough)
{
    const QString refusal = QStringLiteral("Недостаточно критериев для поиска!");
    // The weights are out of order on purpose, so that naming the heaviest first has to come from
    // the function and not from the input.
    const std::vector<TUnusedCondition> page = {
        {"Сумма", 5}, {"Номер договора", 20}, {"Дата заключения", 10}, {"Страхователь", 15}};
    // The weight needed is 20. With 5 chosen, 15 are missing: the conditions of 20 and 15 would
    // each do, those of 10 and 5 would not. With nothing chosen, only the one of 20 does. Where
    // none is enough alone, 10 and 5 together make up the 15, which is just enough. With 10 chosen
    // and one condition of 5 left, the page reaches 15 and cannot make it up.
    const struct {
        const char *Name;
        int Total;
        std::vector<TUnusedCondition> Unused;
        QString Expected;
    } cases[] = {
        {"one of several will do", 5, page,
         "\nВыбранные условия весят 5 из нужных 20.\n"
         "Достаточно добавить одно из условий: «Номер договора», «Страхователь»."},
        {"nothing chosen", 0, page,
         "\nВыбранные условия весят 0 из нужных 20.\nДостаточно добавить одно из условий: «Номер договора»."},
        {"only together",
         5,
         {{"Сумма", 5}, {"Дата заключения", 10}},
         "\nВыбранные условия весят 5 из нужных 20.\n"
         "Добавьте условия, чтобы вес вырос ещё на 15: «Дата заключения» (10), «Сумма» (5)."},
        {"the page cannot make it up",
         10,
         {{"Сумма", 5}},
         "\nВыбранные условия весят 10 из нужных 20.\n"
         "Условий этой страницы не хватит: уточните поиск на другой странице."},
        {"no condition left",
         0,
         {},
         "\nВыбранные условия весят 0 из нужных 20.\n"
         "Условий этой страницы не хватит: уточните поиск на другой странице."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // The advice is added after the refusal, which has to stay unchanged at the start of the
        // text.
        EXPECT_EQ(NotEnoughCriteriaText(refusal, c.Total, 20, c.Unused), refusal + c.Expected);
    }
}
