// What the condition panels of a search window hold and how they behave,
// decided from the fixture description of SEARCH_SAMPLES without widgets.
#include "ConditionPanels.h"

#include "CaseNames.h"
#include "DBDescription.h"
#include "FixtureTable.h"
#include "LangResourceContainer.h"
#include "MemData.h"
#include "Printers.h"
#include "TableInfo.h"

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

// Checks the planning of search conditions without opening a window. The fixture loads a database
// description from files, and the lookups by this table key read it as shared state, so a test
// that names a field must run inside the fixture. Two helpers turn a field name into a plan and
// the plan into one line of text, which the parameterised cases compare whole. The remaining tests
// call the smaller functions directly: name splitting, visibility by comparison kind, row fitting
// and window sizes.
constexpr double Samples = 9400;

// A plan as one line: the switch with its tag and caption, the comparison
// list's keys with the first item, and each control as name@left(+ shown,
// - hidden), "<name" for a control placed after another.
QString Describe(const TConditionPanelPlan &plan)
{
    // This part is written for every plan, so a panel without list or editors still yields text,
    // as EXTRA does: "pnlCondition1/Enabled_EXTRA[9] Прочее".
    QStringList parts{plan.PanelName + u'/' + plan.SwitchName + u'[' + QString::number(plan.Tag)
                      + QStringLiteral("] ") + plan.SwitchCaption};
    // A plan without keys has no comparison list, so its first item is left out as well and a case
    // such as DONE says nothing about it.
    if (!plan.ComparisonKeys.isEmpty()) {
        // The plan is const, so the prefix is cut from a copy. It is dropped only to keep the
        // expected lines short: "s_type_equal" is compared as "equal".
        QStringList keys = plan.ComparisonKeys;
        for (QString &key : keys)
            key.remove(QStringLiteral("s_type_"));
        // The number after @ is the position of the item selected at the start, counted from 0:
        // "(equal,period)@1" starts with the period.
        parts << plan.ListName() + u'(' + keys.join(u',') + QStringLiteral(")@")
                     + QString::number(plan.FirstItem);
    }
    // Controls are written in plan order, so an expected line also fixes their sequence. A control
    // placed after another needs that one earlier in the list to be readable as a chain.
    for (const TConditionControlPlan &control : plan.Controls) {
        // The left position is printed only for a control that follows no other. For a chained
        // control it is not compared, whatever the plan holds there.
        QString text =
            control.Name
            + (control.After.isEmpty() ? u'@' + QString::number(control.Left) : u'<' + control.After)
            + (control.Visible ? u'+' : u'-');
        // Zero stands for no width of its own and is not printed, so an expected control without a
        // "w" part, such as "chkDONE_Simple@135+", also asserts that the width is zero.
        if (control.Width)
            text += u'w' + QString::number(control.Width);
        if (control.AnchorRight)
            text += u'R';
        // The quotes keep the trailing space of captions such as "c " visible in the comparison;
        // without them it would merge with the separator between the parts.
        if (!control.Caption.isEmpty())
            text += u'"' + control.Caption + u'"';
        if (!control.DisplayFormat.isEmpty())
            text += u'\'' + control.DisplayFormat + u'\'';
        parts << text;
    }
    // Capitals and layout belong to the whole panel and come last. Each is silent when unset, so
    // CODE ending in "00000419" without "upper" asserts that no capitals are forced.
    if (plan.UpperCase)
        parts << QStringLiteral("upper");
    if (!plan.KeyboardLayout.isEmpty())
        parts << plan.KeyboardLayout;
    return parts.join(u' ');
}

// Base of the plain tests and of both parameterised suites. GoogleTest runs the static set-up and
// tear-down once for each suite, so the description is loaded and dropped anew for every one of
// them, and the tear-down has to leave a state from which the set-up can start again.
class ConditionPlans : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const QString folder = FixturesDir() + QStringLiteral("/description/");
        // Returns an owning pointer. The lambda refers to the local folder and so must not outlive
        // this function.
        const auto read = [&](const char *name) {
            return ReadFixtureTable(folder + QLatin1String(name) + ".tsv");
        };
        // These five tables are owned by locals and are freed when the set-up returns. Only the
        // preview table is kept for the tests.
        auto tables = read("mddirTABLES");
        auto fields = read("mddirTABLES_FIELDS");
        auto references = read("mddirTABLES_REFERENCES");
        auto triggers = read("mddirSYSTEM_TRIGGERS");
        auto directories = read("mddirDIRECTORIES");
        LoadDBDescription(*tables, *fields, *references, *triggers, *directories);
        LoadBuiltInLangResources(0);
        // Ownership passes to the static raw pointer here, because the lookup tests need the table
        // after this function ends; the tear-down deletes it.
        Preview = read("mdRECORD_PREVIEW_FIELDS").release();
    }
    static void TearDownTestSuite()
    {
        // Takes the description out of the global place, so that a suite run later in the same
        // process does not find this one's tables.
        SetDBDescription(nullptr);
        delete Preview;
        // The static member is shared by the derived suites, so it must not keep the address of a
        // deleted table between them.
        Preview = nullptr;
    }

    // Plans a panel from the field's own description: name, caption, format and data type. The
    // number goes into the panel name, 1 giving "pnlCondition1". "none" is returned both for a
    // field the description lacks and for one that gets no panel, so a case expecting it has to
    // name an existing field.
    static QString Plain(const char *field, bool standard, int number = 1)
    {
        const TFldInfo *info = GetFieldInfoByName(QLatin1String(field), Samples);
        const auto plan = info ? PlanConditionPanel(info->Field_Name, info->Field_Caption, Samples, number,
                                                    standard, info->Field_Format, info->Data_Type_ID)
                               : std::nullopt;
        return plan ? Describe(*plan) : QStringLiteral("none");
    }
    // Works from the field's key instead of its description and always plans condition number 2,
    // hence "pnlCondition2" in all expected lines.
    static QString Lookup(const char *field, bool standard)
    {
        const double id = GetFieldIDByName(QLatin1String(field), Samples);
        const auto plan = PlanLookupConditionPanel(id, 2, standard, Preview);
        if (!plan)
            return QStringLiteral("none");
        // The panel text is appended after the placeholders are filled, so a percent sign in a
        // caption or format could not be taken for one. The link part alone reads "target 20
        // REGIONS.REGION_ID shown as 1: ".
        return QStringLiteral("target %1 %2.%3 shown as %4: ")
                   .arg(plan->TargetTableID)
                   .arg(plan->TargetTableName, plan->TargetKeyField)
                   .arg(plan->Presentation)
               + Describe(plan->Panel);
    }

    // Owned by the fixture between set-up and tear-down, null outside that span. Being inline, it
    // needs no separate definition.
    static inline TdxMemData *Preview = nullptr;
};

// The expected text is UTF-8, as is what toStdString() returns, so this source has to stay in
// UTF-8 for the Russian captions to match.
struct TPanelCase {
    const char *Field;
    bool Standard;
    const char *Expected;
};

// The first base supplies the test class and the loaded description, the second only GetParam().
class PlainPanels : public ConditionPlans, public ::testing::WithParamInterface<TPanelCase> {};

TEST_P(PlainPanels, HoldTheControlsOfTheirDataType)
{
    EXPECT_EQ(Plain(GetParam().Field, GetParam().Standard).toStdString(), GetParam().Expected);
}

// Two patterns repeat in the lines below. The single-value editor and the first label share
// position 225, because only one of them is visible at a time. Editors that stretch with the
// window end at the same edge: 225 + 203 = 428 beside a comparison list, and 135 + 293 = 428 for
// SCAN, which has no list and starts further left.
INSTANTIATE_TEST_SUITE_P(
    SearchSamples, PlainPanels,
    ::testing::Values(
        // Text with EXACT_SEARCH_BOOL: one item on the simple page, four on
        // the standard one; "RU" capitals and the Russian layout.
        TPanelCase{"TITLE", false,
                   "pnlCondition1_Simple/Enabled_TITLE_Simple[1] Наименование объекта страхования по "
                   "договору pkeTITLE_Simple(equal)@0 edtTITLE_Simple@225+w203R upper 00000419"},
        TPanelCase{"TITLE", true,
                   "pnlCondition1/Enabled_TITLE[1] Наименование объекта страхования по договору "
                   "pkeTITLE(equal,in,beg,end)@0 edtTITLE@225+w203R upper 00000419"},
        // "EU": capitals and the English layout; "ER": Russian wins; "r": nothing.
        TPanelCase{"NOTE", false,
                   "pnlCondition1_Simple/Enabled_NOTE_Simple[2] Примечание "
                   "pkeNOTE_Simple(equal,in,beg,end)@0 edtNOTE_Simple@225+w203R upper 00000409"},
        TPanelCase{
            "CODE", true,
            "pnlCondition1/Enabled_CODE[1] Код pkeCODE(equal,in,beg,end)@0 edtCODE@225+w203R 00000419"},
        TPanelCase{"MARK", true,
                   "pnlCondition1/Enabled_MARK[1] Метка pkeMARK(equal,in,beg,end)@0 edtMARK@225+w203R"},
        // Dates start in the period form; an exact date keeps two items.
        TPanelCase{
            "START_DAY", false,
            "pnlCondition1_Simple/Enabled_START_DAY_Simple[3] Дата начала "
            "pkeSTART_DAY_Simple(equal,period)@1 lTmpLabel1_START_DAY_Simple@225+\"c \" "
            "dtiSTART_DAY_Search_Simple@225-w85 dtiSTART_DAY_Beg_Simple<lTmpLabel1_START_DAY_Simple+w85 "
            "lTmpLabel2_START_DAY_Simple<dtiSTART_DAY_Beg_Simple+\"по \" "
            "dtiSTART_DAY_End_Simple<lTmpLabel2_START_DAY_Simple+w85"},
        TPanelCase{
            "MOMENT", true,
            "pnlCondition1/Enabled_MOMENT[4] Момент pkeMOMENT(equal,period,geq,leq)@1 "
            "lTmpLabel1_MOMENT@225+\"c \" dtiMOMENT_Search@225-w85 dtiMOMENT_Beg<lTmpLabel1_MOMENT+w85 "
            "lTmpLabel2_MOMENT<dtiMOMENT_Beg+\"по \" dtiMOMENT_End<lTmpLabel2_MOMENT+w85"},
        // Numbers start with the single value.
        TPanelCase{"QTY", true,
                   "pnlCondition1/Enabled_QTY[5] Количество pkeQTY(equal,period,geq,leq)@0 "
                   "lTmpLabel1_QTY@225-\"c \" spnQTY_Search@225+w85 spnQTY_Beg<lTmpLabel1_QTY-w85 "
                   "lTmpLabel2_QTY<spnQTY_Beg-\"по \" spnQTY_End<lTmpLabel2_QTY-w85"},
        // The range pair: one panel for both, none for the END half; a BEG
        // without partner and a BEGIN are plain numbers.
        TPanelCase{"SUM_BEG", false,
                   "pnlCondition1_Simple/Enabled_SUM_BEG_Simple[6] Диапазон \"Сумма от\"-\"Сумма до\" "
                   "pkeSUM_BEG_Simple(contain,cross)@0 lTmpLabel1_SUM_BEG_Simple@225-\"c \" "
                   "curSUM_BEG_Search_Simple@225+w85 curSUM_BEG_Beg_Simple<lTmpLabel1_SUM_BEG_Simple-w85'# "
                   "##0.00' lTmpLabel2_SUM_BEG_Simple<curSUM_BEG_Beg_Simple-\"по \" "
                   "curSUM_BEG_End_Simple<lTmpLabel2_SUM_BEG_Simple-w85'# ##0.00'"},
        TPanelCase{"SUM_END", true, "none"},
        TPanelCase{"SUM2_BEG", true,
                   "pnlCondition1/Enabled_SUM2_BEG[6] Вторая сумма pkeSUM2_BEG(equal,period,geq,leq)@0 "
                   "lTmpLabel1_SUM2_BEG@225-\"c \" curSUM2_BEG_Search@225+w85 "
                   "curSUM2_BEG_Beg<lTmpLabel1_SUM2_BEG-w85 lTmpLabel2_SUM2_BEG<curSUM2_BEG_Beg-\"по \" "
                   "curSUM2_BEG_End<lTmpLabel2_SUM2_BEG-w85"},
        TPanelCase{
            "BEGIN_DATE", true,
            "pnlCondition1/Enabled_BEGIN_DATE[6] Начальный номер pkeBEGIN_DATE(equal,period,geq,leq)@0 "
            "lTmpLabel1_BEGIN_DATE@225-\"c \" curBEGIN_DATE_Search@225+w85 "
            "curBEGIN_DATE_Beg<lTmpLabel1_BEGIN_DATE-w85 lTmpLabel2_BEGIN_DATE<curBEGIN_DATE_Beg-\"по \" "
            "curBEGIN_DATE_End<lTmpLabel2_BEGIN_DATE-w85"},
        // Yes/no, a file's context search and a type without editor.
        TPanelCase{"DONE", false, "pnlCondition1_Simple/Enabled_DONE_Simple[7] Исполнен chkDONE_Simple@135+"},
        TPanelCase{"SCAN", true, "pnlCondition1/Enabled_SCAN[8] Контекстный поиск (Скан) edtSCAN@135+w293R"},
        TPanelCase{"EXTRA", true, "pnlCondition1/Enabled_EXTRA[9] Прочее"}),
    [](const auto &info) {
        // GoogleTest requires distinct names within an instantiation. TITLE occurs twice and is
        // told apart by its page, so a second case for the same field and page would clash.
        return CaseName(info.param.Field) + (info.param.Standard ? "_Standard" : "_Simple");
    });

TEST_F(ConditionPlans, AFieldTheTableLacksGetsTheFullList)
{
    // Name, caption and type come from the arguments, so a plan is possible without a description
    // of the field. Type 1 is text; on this same simple page TITLE, which is described, gets just
    // one item.
    const auto plan = PlanConditionPanel(QStringLiteral("NOWHERE"), QStringLiteral("Nowhere"), Samples, 3,
                                         false, QString(), 1);
    // Must stop the test on failure, since the next line dereferences the optional.
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->ComparisonKeys.size(), 4);
}

TEST_F(ConditionPlans, RangeMarksAreFoundOnlyBesideAnUnderscore)
{
    // Receives the caption of the other half, not its field name; the panel builds its "Сумма
    // от"-"Сумма до" caption from such a pair.
    QString partner;
    EXPECT_EQ(RangeRole(QStringLiteral("SUM_BEG"), Samples, &partner), TRangeRole::Begin);
    EXPECT_EQ(partner, QString::fromUtf8("Сумма до"));
    // A caller that needs only the role may pass null for the partner.
    EXPECT_EQ(RangeRole(QStringLiteral("SUM_END"), Samples, nullptr), TRangeRole::End);
    // The mark alone is not enough: SUM2_BEG carries it but has no END field beside it. BEGIN_DATE
    // merely starts with the same letters.
    EXPECT_EQ(RangeRole(QStringLiteral("SUM2_BEG"), Samples, nullptr), TRangeRole::None);
    EXPECT_EQ(RangeRole(QStringLiteral("BEGIN_DATE"), Samples, nullptr), TRangeRole::None);
}

struct TLookupCase {
    const char *Field;
    bool Standard;
    const char *Expected;
};

// Inherits the same fixture, so the preview table is in place when Lookup() passes it on.
class LookupPanels : public ConditionPlans, public ::testing::WithParamInterface<TLookupCase> {};

TEST_P(LookupPanels, PickTheRecordAsTheLinkIsPresented)
{
    EXPECT_EQ(Lookup(GetParam().Field, GetParam().Standard).toStdString(), GetParam().Expected);
}

// The number after "shown as" goes with the editor: 1, 4 and 5 give a "dle" control, 2 and 3 a
// "bdt" one, and 0 and 6 leave the panel with its comparison list only. OBJECT_ID has no single
// target table, so its key is -1 and both names are empty, which leaves the lone dot.
INSTANTIATE_TEST_SUITE_P(
    SearchSamples, LookupPanels,
    ::testing::Values(
        TLookupCase{
            "REGION_ID", false,
            "target 20 REGIONS.REGION_ID shown as 1: pnlCondition2_Simple/Enabled_REGION_ID_Simple[6] Регион "
            "pkeREGION_ID_Simple(equal)@0 dleREGION_ID_Simple@225+w203R"},
        TLookupCase{"REGION_ID", true,
                    "target 20 REGIONS.REGION_ID shown as 1: pnlCondition2/Enabled_REGION_ID[6] Регион "
                    "pkeREGION_ID(equal,any,noone)@0 dleREGION_ID@225+w203R"},
        TLookupCase{"AGENT_ID", true,
                    "target 50 AGENTS.AGENT_ID shown as 4: pnlCondition2/Enabled_AGENT_ID[6] Агент "
                    "pkeAGENT_ID(equal,any,noone)@0 dleAGENT_ID@225+w203R"},
        TLookupCase{
            "CLIENT_ID", false,
            "target 10 CLIENTS.CLIENT_ID shown as 2: pnlCondition2_Simple/Enabled_CLIENT_ID_Simple[6] Клиент "
            "pkeCLIENT_ID_Simple(equal,any,noone)@0 bdtCLIENT_ID_Simple@225+w203R"},
        TLookupCase{"MAIN_CONTRACT_ID", true,
                    "target 30 CONTRACTS.CONTRACT_ID shown as 3: pnlCondition2/Enabled_MAIN_CONTRACT_ID[6] "
                    "Договор pkeMAIN_CONTRACT_ID(equal,any,noone)@0 bdtMAIN_CONTRACT_ID@225+w203R"},
        TLookupCase{"BRANCH_ID", true,
                    "target 70 ФИЛИАЛЫ.BRANCH_ID shown as 5: pnlCondition2/Enabled_BRANCH_ID[6] Филиал "
                    "pkeBRANCH_ID(equal,any,noone)@0 dleBRANCH_ID@225+w203R"},
        TLookupCase{"OTHER_REGION_ID", true,
                    "target 20 REGIONS.REGION_ID shown as 6: pnlCondition2/Enabled_OTHER_REGION_ID[6] Другой "
                    "регион pkeOTHER_REGION_ID(equal,any,noone)@0"},
        TLookupCase{"RISK_ID", true,
                    "target 40 CONTRACT_RISKS.CONTRACT_RISK_ID shown as 0: pnlCondition2/Enabled_RISK_ID[6] "
                    "Риск pkeRISK_ID(equal,any,noone)@0"},
        TLookupCase{"OBJECT_ID", true,
                    "target -1 . shown as 2: pnlCondition2/Enabled_OBJECT_ID[6] Объект "
                    "pkeOBJECT_ID(equal,any,noone)@0 bdtOBJECT_ID@225+w203R"},
        // No lookups: a plain number and a whole number.
        TLookupCase{"SUM2_BEG", true, "none"}, TLookupCase{"QTY", true, "none"}),
    [](const auto &info) {
        return CaseName(info.param.Field) + (info.param.Standard ? "_Standard" : "_Simple");
    });

TEST_F(ConditionPlans, PagesTakeTheSearchableFieldsInDescriptionOrder)
{
    // The pointer is dereferenced inside the lambda below, so a missing table has to end the test
    // first.
    const TTableInfo *table = GetTableInfo(Samples);
    ASSERT_NE(table, nullptr);
    const auto names = [&](bool standard, bool context) {
        QStringList list;
        for (const TFldInfo *field : ConditionFields(*table, standard, context))
            list << field->Field_Name;
        return list.join(u' ').toStdString();
    };
    // Left out: the key, WEIGHT (unique level 0), VIRT (virtual) and
    // OBJECT_TABLE_ID (it names OBJECT_ID's table); SCAN only with a
    // context index.
    EXPECT_EQ(names(false, true), "TITLE NOTE START_DAY QTY SUM_BEG DONE REGION_ID CLIENT_ID");
    // SUM_END is listed here although planning its panel gives none: the choice of fields does not
    // pair ranges, and whoever builds a page has to expect a listed field without a panel.
    EXPECT_EQ(names(true, false),
              "TITLE NOTE CODE MARK START_DAY MOMENT QTY SUM_BEG SUM_END SUM2_BEG BEGIN_DATE DONE "
              "EXTRA REGION_ID AGENT_ID CLIENT_ID MAIN_CONTRACT_ID BRANCH_ID OTHER_REGION_ID RISK_ID "
              "OBJECT_ID");
    // The context index adds SCAN at its place in the description, before EXTRA, and changes
    // nothing else.
    EXPECT_EQ(names(true, true),
              "TITLE NOTE CODE MARK START_DAY MOMENT QTY SUM_BEG SUM_END SUM2_BEG BEGIN_DATE DONE "
              "SCAN EXTRA REGION_ID AGENT_ID CLIENT_ID MAIN_CONTRACT_ID BRANCH_ID OTHER_REGION_ID "
              "RISK_ID OBJECT_ID");
}

TEST_F(ConditionPlans, ASwitchActsOnTheControlsOfItsDataType)
{
    // Collects the names only; the kind that comes with each is not compared.
    const auto names = [](int tag) {
        QStringList list;
        for (const auto &[name, kind] : SwitchedControls(tag, QStringLiteral("F"), SimplePageSuffix))
            list << name;
        return list.join(u' ').toStdString();
    };
    // The list holds the names possible for the tag, not the controls a panel really has. A text
    // panel such as TITLE contains only the "pke" and "edt" ones, so code that looks the names up
    // must cope with some not being found.
    EXPECT_EQ(names(1), "pkeF_Simple edtF_Simple edtF_Search_Simple edtF_Beg_Simple edtF_End_Simple");
    EXPECT_EQ(names(3), "pkeF_Simple dtiF_Search_Simple dtiF_Beg_Simple dtiF_End_Simple");
    EXPECT_EQ(names(5), "pkeF_Simple spnF_Search_Simple spnF_Beg_Simple spnF_End_Simple");
    // Decimal numbers and lookups share tag 6, which is why the currency editors stand beside the
    // two lookup editors.
    EXPECT_EQ(names(6),
              "pkeF_Simple curF_Search_Simple curF_Beg_Simple curF_End_Simple bdtF_Simple dleF_Simple");
    // A yes/no panel has no comparison list, so no "pke" name appears, and the same holds for tag
    // 8.
    EXPECT_EQ(names(7), "chkF_Simple");
    EXPECT_EQ(names(8), "edtF_Simple");
    EXPECT_EQ(names(9), "");
}

TEST_F(ConditionPlans, AComparisonKindShowsItsEditors)
{
    // The index is the position in the comparison list, not a key. Hidden names are dropped, so
    // each expected line is exactly what remains visible.
    const auto shown = [](int index) {
        QStringList list;
        for (const auto &[name, visible] : ComparisonVisibility(QStringLiteral("F"), QString(), index))
            if (visible)
                list << name;
        return list.join(u' ').toStdString();
    };
    // Equal: the single values and a lookup's editor.
    EXPECT_EQ(shown(0), "edtF_Search dtiF_Search spnF_Search curF_Search dleF bdtF");
    // Position 1 is "period" for dates and numbers, which is why a date panel, starting at item 1,
    // is planned with both labels and the Beg and End editors shown. For a lookup the same
    // position is "any", and its editor is absent here.
    EXPECT_EQ(shown(1),
              "lTmpLabel1_F lTmpLabel2_F edtF_Beg edtF_End dtiF_Beg dtiF_End spnF_Beg spnF_End curF_Beg "
              "curF_End");
    // Any other kind: the single values; a lookup's "any" and "none" hide it.
    EXPECT_EQ(shown(2), "edtF_Search dtiF_Search spnF_Search curF_Search");
}

TEST_F(ConditionPlans, ANameSplitsIntoFieldAndPage)
{
    // The second argument is the length of the prefix to skip: 8 for "Enabled_", 3 for "pke". The
    // underscore inside SUM_BEG stays in the field, as only the page ending is split off.
    const TConditionName simple = SplitConditionName(QStringLiteral("Enabled_SUM_BEG_Simple"), 8);
    EXPECT_EQ(simple.Field, "SUM_BEG");
    EXPECT_EQ(simple.Suffix, "_Simple");
    // The ending is told apart with its case.
    const TConditionName other = SplitConditionName(QStringLiteral("pkeNOTE_SIMPLE"), 3);
    EXPECT_EQ(other.Field, "NOTE_SIMPLE");
    EXPECT_EQ(other.Suffix, "");
}

TEST_F(ConditionPlans, AConditionWeighsItsFieldsUniqueLevelOnBothPages)
{
    // Both spellings must give 20, because the page ending is no part of the field's name in the
    // description.
    EXPECT_EQ(ConditionUniqueLevel(QStringLiteral("SUM_BEG"), Samples), 20);
    EXPECT_EQ(ConditionUniqueLevel(QStringLiteral("SUM_BEG_Simple"), Samples), 20);
    EXPECT_EQ(ConditionUniqueLevel(QStringLiteral("WEIGHT"), Samples), 0);
    // An unknown field weighs 0 just like WEIGHT, which exists with level 0, so the result cannot
    // tell the two apart.
    EXPECT_EQ(ConditionUniqueLevel(QStringLiteral("NOWHERE_Simple"), Samples), 0);
}

TEST_F(ConditionPlans, AWrappedCaptionMakesItsRowTallerAndPushesTheRowsBelow)
{
    // Rows of 23 at 0, 24, 48 and 72; the second switch takes two lines
    // (34); the row of the buttons (no hint) follows at 96. A row whose
    // switch is missing stays where it is.
    const TRowsAfterCaptions fitted = FitRowsToCaptions({{QStringLiteral("A"), 0, 23, 21},
                                                         {QStringLiteral("B"), 24, 23, 34},
                                                         {QStringLiteral("C"), 48, 23, 21},
                                                         {QStringLiteral("D"), 72, 23, std::nullopt},
                                                         {QString(), 96, 30, std::nullopt}});
    // A row needs its caption's height plus 2. A: 21 + 2 = 23, no change. B: 34 + 2 = 36, which is
    // 13 more than 23. C moves from 48 to 61 and the button row from 96 to 109. D and the button
    // row both lack a caption height; the empty name is what lets the latter move.
    const std::vector<std::pair<int, int>> expected{{0, 23}, {24, 36}, {61, 23}, {72, 23}, {109, 30}};
    EXPECT_EQ(fitted.TopAndHeight, expected);
    EXPECT_EQ(fitted.ContainerGrowth, 13);
}

TEST_F(ConditionPlans, AModalWindowFitsTheDesktop)
{
    // A few conditions: the page, the buttons, the header, the frame and
    // the rows found.
    TSearchWindowSize size = SearchWindowSize({200, false, true, 27, 800, 1280, 1024});
    EXPECT_EQ(size.MinHeight, 98);
    // The sum is 575, below the limit of 1024 - 50 = 974, so nothing is cut.
    EXPECT_EQ(size.Height, 200 + 40 + 48 + 27 + 10 + 250);
    EXPECT_EQ(size.Width, 800);
    // A tall page on a small screen: cut to the desktop - 50, and as wide
    // as 1.33 times that, but no wider than the desktop - 50.
    size = SearchWindowSize({2000, false, false, 27, 600, 800, 600});
    EXPECT_EQ(size.MinHeight, 90);
    EXPECT_EQ(size.Height, 550);
    // The height is cut to 600 - 50 = 550, and 550 * 1.33 = 731.5 loses its fraction. That exceeds
    // the wanted 600 and stays under 800 - 50 = 750.
    EXPECT_EQ(size.Width, 731);
    size = SearchWindowSize({2000, true, true, 27, 500, 640, 600});
    EXPECT_EQ(size.Height, 550);
    // Here the same 731 is over the limit, so 640 - 50 = 590 wins.
    EXPECT_EQ(size.Width, 590);
}

// A chooser opens centred on the main window, never at the desktop's
// corner, and never past the desktop's edges.
TEST_F(ConditionPlans, AChooserIsCentredOnTheMainWindowAndStaysOnTheDesktop)
{
    const QRect desktop(0, 0, 1920, 1040);
    struct TCase {
        QSize Wanted;
        QRect Main;
        QRect Expected;
    };
    // First case: the main window's centre is (960, 520), so the corner is 960 - 300 = 660 and 520
    // - 280 = 240. Last case: the height is cut to 1040 - 50 = 990 before centring; the centre
    // (1900, 1050) would put the corner at (1600, 555), and the desktop's edges pull it back to
    // 1920 - 600 = 1320 and 1040 - 990 = 50.
    for (const TCase &each : {
             TCase{{600, 560}, {0, 0, 1920, 1040}, {660, 240, 600, 560}},
             TCase{{600, 560}, {100, 100, 800, 600}, {200, 120, 600, 560}},
             // No main window shown: the desktop's centre.
             TCase{{600, 560}, {}, {660, 240, 600, 560}},
             // Taller than the desktop less 50, and a main window at its edge.
             TCase{{600, 2000}, {1700, 900, 400, 300}, {1320, 50, 600, 990}},
         }) {
        SCOPED_TRACE(each.Main.x());
        EXPECT_EQ(ChooserBounds(each.Wanted, each.Main, desktop), each.Expected);
    }
}

TEST_F(ConditionPlans, TheResultKeepsAtLeast150AndTheWindowGrowsWithItsPages)
{
    EXPECT_EQ(ResultAreaHeight(600, 200), 400);
    // Only 20 would be left, so the minimum applies even though it is more than the space
    // remaining.
    EXPECT_EQ(ResultAreaHeight(600, 580), 150);
    // Either page's growth stops at the desktop - 50, so that the buttons
    // of a modal window stay on the screen.
    EXPECT_EQ(ArrangedWindowHeight(500, 100, 20, 1000), 620);
    // 900 + 100 + 20 = 1020 is over the limit of 1000 - 50 = 950. In the next check a missing page
    // counts as no growth, and the other page alone reaches the limit.
    EXPECT_EQ(ArrangedWindowHeight(900, 100, 20, 1000), 950);
    EXPECT_EQ(ArrangedWindowHeight(900, std::nullopt, 200, 1000), 950);
    // Negative growth shrinks the window: 900 - 100 - 50 = 750.
    EXPECT_EQ(ArrangedWindowHeight(900, -100, -50, 1000), 750);
    EXPECT_EQ(ArrangedWindowHeight(900, std::nullopt, std::nullopt, 1000), 900);
}

TEST_F(ConditionPlans, TheHeaderOffersTheOptionsOfItsTable)
{
    const TTableInfo *samples = GetTableInfo(Samples);
    ASSERT_NE(samples, nullptr);
    const THeaderPlan search = PlanHeader(*samples, true, true, true, QString(), QStringLiteral(" - x"));
    // The first part of the title is in none of the arguments and comes from the table's
    // description; the last argument is appended to it.
    EXPECT_EQ(search.Title, QString::fromUtf8("Образцы поиска - x"));
    EXPECT_TRUE(search.History);
    EXPECT_TRUE(search.ExtSearch);
    EXPECT_TRUE(search.TreeSearch);
    EXPECT_TRUE(search.Separator);
    // The list window: no tree search, no separator.
    const THeaderPlan list = PlanHeader(*samples, false, false, false, QString(), QString());
    // The table is the same as above, so these options depend on the caller's flags too and not on
    // the table alone.
    EXPECT_FALSE(list.History);
    EXPECT_FALSE(list.TreeSearch);
    EXPECT_FALSE(list.Separator);
}

} // namespace
} // namespace vorn::test
