/*
 * Plans the search window without creating any widgets: which fields get a condition panel, which
 * controls each panel holds, and how rows, windows and result areas are sized. Panels and controls
 * are tied together by name, built from a prefix, the field name, an optional part such as "_Beg"
 * and the page suffix. The planning functions, SwitchedControls and ComparisonVisibility each
 * build these names on their own, so a changed prefix or part must change in all of them. The last
 * two functions keep the record key chosen in each link edit.
 */
#include "ConditionPanels.h"

#include "DBDescription.h"
#include "LangResourceContainer.h"
#include "MemData.h"
#include "RecordPreview.h"
#include "TextUtils.h"

#include <algorithm>

namespace vorn {
namespace {

using Kind = TConditionControlKind;

// The suffix keeps the names of one field's controls apart between the standard and the simple
// page.
QString Suffix(bool standardPage)
{
    return standardPage ? QString() : SimplePageSuffix;
}

// Sets the names common to ordinary and lookup panels. Panel 3 for the field PRICE on the standard
// page becomes "pnlCondition3" with the switch "Enabled_PRICE"; on the simple page both end in the
// suffix.
TConditionPanelPlan PanelFrame(const QString &field, int panelNumber, bool standardPage)
{
    TConditionPanelPlan plan;
    plan.Field = field;
    plan.Suffix = Suffix(standardPage);
    plan.PanelName = QStringLiteral("pnlCondition") + QString::number(panelNumber) + plan.Suffix;
    plan.SwitchName = QStringLiteral("Enabled_") + field + plan.Suffix;
    return plan;
}

TConditionControlPlan Control(Kind kind, const QString &name, int left, int width, bool visible = true)
{
    TConditionControlPlan control;
    control.Kind = kind;
    control.Name = name;
    control.Left = left;
    control.Width = width;
    control.Visible = visible;
    return control;
}

// Left and width stay 0 here; the caller places the label by setting Left or After.
TConditionControlPlan Label(const QString &name, const QString &captionKey, bool visible)
{
    TConditionControlPlan label = Control(Kind::Label, name, 0, 0, visible);
    label.Caption = GetLangText(captionKey, 0);
    return label;
}

// "c ", the single value, the begin bound, "по " and the end bound: the
// single value stands where the first label does.
void AddBounds(TConditionPanelPlan &plan, Kind kind, const QString &prefix, bool period)
{
    // The flag period says what shows at first: true shows both labels and both bounds, false only
    // the single value. It should agree with the first comparison item, because
    // ComparisonVisibility applies the same split once an item is chosen.
    const QString &f = plan.Field;
    const QString &s = plan.Suffix;
    TConditionControlPlan from =
        Label(QStringLiteral("lTmpLabel1_") + f + s, QStringLiteral("s_type_period_from"), period);
    // The same left edge as the "_Search" control below; the two are never visible together, since
    // their visibility is opposite.
    from.Left = 225;
    TConditionControlPlan begin = Control(kind, prefix + f + QStringLiteral("_Beg") + s, 0, 85, period);
    // Left is 0 from here on: each control names the one it follows, in a chain from the first
    // label through the begin bound and second label to the end bound.
    begin.After = from.Name;
    TConditionControlPlan till =
        Label(QStringLiteral("lTmpLabel2_") + f + s, QStringLiteral("s_type_period_till"), period);
    till.After = begin.Name;
    TConditionControlPlan end = Control(kind, prefix + f + QStringLiteral("_End") + s, 0, 85, period);
    end.After = till.Name;
    plan.Controls.push_back(from);
    plan.Controls.push_back(Control(kind, prefix + f + QStringLiteral("_Search") + s, 225, 85, !period));
    plan.Controls.push_back(begin);
    plan.Controls.push_back(till);
    plan.Controls.push_back(end);
}

} // namespace

// The pointer leads into Controls, so adding or removing a control may invalidate it. The match is
// exact, suffix included.
const TConditionControlPlan *TConditionPanelPlan::Control(const QString &name) const
{
    for (const TConditionControlPlan &control : Controls)
        if (control.Name == name)
            return &control;
    return nullptr;
}

// The letters count in capitals only and anywhere in the format. R is looked at before E, so a
// format with both gets the Russian layout; with neither, the layout stays unset.
TTextPreference TextPreference(const QString &fieldFormat)
{
    TTextPreference preference;
    preference.UpperCase = fieldFormat.contains(u'U');
    if (fieldFormat.contains(u'R'))
        preference.KeyboardLayout = GetRussianLayoutName();
    else if (fieldFormat.contains(u'E'))
        preference.KeyboardLayout = GetEnglishLayoutName();
    return preference;
}

// Tells whether a field is one end of a pair such as PRICE_BEG and PRICE_END. The mark must touch
// an underscore on at least one side, and the partner, found by swapping the mark in the name,
// must exist in the same table. So PRICE_BEG without PRICE_END has no role and is searched as a
// plain number. partnerCaption is written only for the begin field, and may be null.
TRangeRole RangeRole(const QString &fieldName, double tableId, QString *partnerCaption)
{
    static const QString Beg = QStringLiteral("BEG");
    static const QString End = QStringLiteral("END");
    for (const QString &mark : {Beg, End}) {
        if (!fieldName.contains(mark + u'_') && !fieldName.contains(u'_' + mark))
            continue;
        QString partner = fieldName;
        partner.replace(mark, mark == Beg ? End : Beg);
        const TFldInfo *partnerField = GetFieldInfoByName(partner, tableId);
        // No partner under this mark, but a name may contain both marks, so the other one still
        // gets its turn.
        if (!partnerField)
            continue;
        if (mark == End)
            return TRangeRole::End;
        if (partnerCaption)
            *partnerCaption = partnerField->Field_Caption;
        return TRangeRole::Begin;
    }
    return TRangeRole::None;
}

// Builds the panel in three steps: the frame and caption, the comparison items, then the value
// controls for the data type. An unknown data type still gets a panel, but without comparisons or
// controls.
std::optional<TConditionPanelPlan> PlanConditionPanel(const QString &fieldName, const QString &fieldCaption,
                                                      double tableId, int panelNumber, bool standardPage,
                                                      const QString &fieldFormat, int dataType)
{
    QString partnerCaption;
    const TRangeRole range =
        dataType == 6 ? RangeRole(fieldName, tableId, &partnerCaption) : TRangeRole::None;
    // The panel of the begin field covers both ends, so the end field gets none of its own.
    if (range == TRangeRole::End)
        return std::nullopt;

    TConditionPanelPlan plan = PanelFrame(fieldName, panelNumber, standardPage);
    plan.Tag = dataType;
    plan.Range = range == TRangeRole::Begin;
    if (plan.Range)
        plan.SwitchCaption =
            GetLangTextFmt(QStringLiteral("s_search_range"), 0, {fieldCaption, partnerCaption});
    else if (dataType == 8)
        plan.SwitchCaption = GetLangTextFmt(QStringLiteral("s_search_context"), 0, {fieldCaption});
    else
        plan.SwitchCaption = fieldCaption;

    const TFldInfo *field = GetFieldInfoByName(fieldName, tableId);
    // Exact search restricts the simple page only; the standard page keeps the full comparison
    // list even for such a field.
    const bool exact = !standardPage && field && field->EXACT_SEARCH_BOOL;
    const QString &f = plan.Field;
    const QString &s = plan.Suffix;
    // For an exact field only the first "shortened" keys remain, so first must be below shortened.
    // Dates keep two keys and start at index 1, the period; the other types keep only the first
    // and start at 0.
    const auto list = [&](QStringList keys, int shortened, int first) {
        if (exact)
            keys = keys.mid(0, shortened);
        plan.ComparisonKeys = keys;
        plan.FirstItem = first;
    };
    // The order matters: ComparisonVisibility takes index 1 for the period and shows the two
    // bounds for it.
    static const QStringList Comparisons{QStringLiteral("s_type_equal"), QStringLiteral("s_type_period"),
                                         QStringLiteral("s_type_geq"), QStringLiteral("s_type_leq")};
    switch (dataType) {
    case 1:
    case 2: {
        list({QStringLiteral("s_type_equal"), QStringLiteral("s_type_in"), QStringLiteral("s_type_beg"),
              QStringLiteral("s_type_end")},
             1, 0);
        TConditionControlPlan edit = Control(Kind::TextEdit, QStringLiteral("edt") + f + s, 225, 203);
        edit.AnchorRight = true;
        plan.Controls.push_back(edit);
        const TTextPreference preference = TextPreference(fieldFormat);
        plan.UpperCase = preference.UpperCase;
        plan.KeyboardLayout = preference.KeyboardLayout;
        break;
    }
    case 3:
    case 4:
        list(Comparisons, 2, 1);
        // Starts with both bounds visible, because the list above starts at the period.
        AddBounds(plan, Kind::DateEdit, QStringLiteral("dti"), true);
        break;
    case 5:
        list(Comparisons, 1, 0);
        AddBounds(plan, Kind::SpinEdit, QStringLiteral("spn"), false);
        break;
    case 6:
        if (plan.Range) {
            // A range has its own two comparisons, which exact search does not shorten. Index 0
            // goes with the single value and index 1 with the two bounds, as ComparisonVisibility
            // expects.
            plan.ComparisonKeys = {QStringLiteral("s_type_contain"), QStringLiteral("s_type_cross")};
            plan.FirstItem = 0;
        } else {
            list(Comparisons, 1, 0);
        }
        AddBounds(plan, Kind::CurrencyEdit, QStringLiteral("cur"), false);
        // The bounds show the field's format; the single value keeps none.
        for (TConditionControlPlan &control : plan.Controls)
            if (control.Kind == Kind::CurrencyEdit
                && !control.Name.startsWith(QStringLiteral("cur") + f + QStringLiteral("_Search")))
                control.DisplayFormat = fieldFormat;
        break;
    case 7:
        // A yes/no field has no comparison list, so its box starts further left, at 135 instead of
        // 225; the context search edit below does the same and is wider for it, 293 instead of
        // 203, so both edits end at 428.
        plan.Controls.push_back(Control(Kind::YesNoBox, QStringLiteral("chk") + f + s, 135, 0));
        break;
    case 8: {
        TConditionControlPlan edit = Control(Kind::TextEdit, QStringLiteral("edt") + f + s, 135, 293);
        edit.AnchorRight = true;
        plan.Controls.push_back(edit);
        break;
    }
    default:
        break;
    }
    return plan;
}

// Plans the panel of a field that refers to a record. Returns nothing when the field is unknown,
// is not of type 6, or has no Table_ID_Field_ID and its linked table cannot be found.
// previewFields may be null; the text preferences are then left at their defaults.
std::optional<TLookupPanelPlan> PlanLookupConditionPanel(double fieldId, int panelNumber, bool standardPage,
                                                         TdxMemData *previewFields)
{
    const TFldInfo *field = GetFieldInfo(fieldId);
    if (!field || field->Data_Type_ID != 6)
        return std::nullopt;
    TLookupPanelPlan lookup;
    if (field->Table_ID_Field_ID == 0) {
        const double target = GetLinkedTableID(fieldId);
        const TTableInfo *table = target != 0 ? GetTableInfo(target) : nullptr;
        if (!table)
            return std::nullopt;
        lookup.TargetTableID = target;
        lookup.TargetTableName = table->Table_Name;
        lookup.TargetKeyField = GetPrimaryKeyField(target);
        lookup.Presentation = GetLinkObjectClassID(field->Field_Name, 0, field->Table_ID);
    } else {
        // No single table can be named here, so the name and key field stay empty, and -1 also
        // keeps the preview format below from being looked up.
        lookup.TargetTableID = -1;
        lookup.Presentation = 2;
    }

    TConditionPanelPlan &plan = lookup.Panel;
    plan = PanelFrame(field->Field_Name, panelNumber, standardPage);
    plan.Tag = 6;
    plan.SwitchCaption = field->Field_Caption;
    plan.ComparisonKeys = {QStringLiteral("s_type_equal"), QStringLiteral("s_type_any"),
                           QStringLiteral("s_type_noone")};
    // Keeps "equal" alone, at index 0, where ComparisonVisibility shows the link edit or list.
    if (!standardPage && field->EXACT_SEARCH_BOOL)
        plan.ComparisonKeys = plan.ComparisonKeys.mid(0, 1);
    const QString &f = plan.Field;
    const QString &s = plan.Suffix;
    // The presentation decides the editor: 2 and 3 give a link edit, 1, 4 and 5 a list. Any other
    // value leaves a panel with comparisons but no editor.
    switch (lookup.Presentation) {
    case 2:
    case 3: {
        TConditionControlPlan edit = Control(Kind::LinkEdit, QStringLiteral("bdt") + f + s, 225, 203);
        edit.AnchorRight = true;
        plan.Controls.push_back(edit);
        if (lookup.TargetTableID > 0 && previewFields) {
            const TTextPreference preference =
                TextPreference(GetPreviewFieldFormat(*previewFields, lookup.TargetTableID));
            plan.UpperCase = preference.UpperCase;
            plan.KeyboardLayout = preference.KeyboardLayout;
        }
        break;
    }
    case 1:
    case 4:
    case 5: {
        TConditionControlPlan list = Control(Kind::LookupList, QStringLiteral("dle") + f + s, 225, 203);
        list.AnchorRight = true;
        plan.Controls.push_back(list);
        break;
    }
    default:
        break;
    }
    return lookup;
}

// Undoes the naming above: with a prefix length of 3, "edtPRICE" plus the page suffix gives the
// field PRICE and that suffix. A part such as "_Beg" is not removed and stays in Field.
TConditionName SplitConditionName(const QString &name, int prefixLength)
{
    TConditionName split{name.mid(prefixLength), QString()};
    if (split.Field.endsWith(SimplePageSuffix)) {
        split.Field.chop(SimplePageSuffix.size());
        split.Suffix = SimplePageSuffix;
    }
    return split;
}

// Lists names that may belong to a field's panel, not those that do: type 6 names the bounds, the
// link edit and the list together, though one plan holds only some of them. A caller has to look
// each name up and accept that it may be missing.
std::vector<std::pair<QString, TConditionControlKind>> SwitchedControls(int dataType, const QString &f,
                                                                        const QString &s)
{
    std::vector<std::pair<QString, Kind>> controls;
    const auto bounds = [&](const char *prefix, Kind kind) {
        for (const char *part : {"_Search", "_Beg", "_End"})
            controls.emplace_back(QLatin1String(prefix) + f + QLatin1String(part) + s, kind);
    };
    // The comparison list's name is not among the planned Controls; it follows the same pattern
    // with the prefix "pke".
    const QString list = QStringLiteral("pke") + f + s;
    switch (dataType) {
    case 1:
    case 2:
        controls.emplace_back(list, Kind::ComparisonList);
        controls.emplace_back(QStringLiteral("edt") + f + s, Kind::TextEdit);
        bounds("edt", Kind::TextEdit);
        break;
    case 3:
    case 4:
        controls.emplace_back(list, Kind::ComparisonList);
        bounds("dti", Kind::DateEdit);
        break;
    case 5:
        controls.emplace_back(list, Kind::ComparisonList);
        bounds("spn", Kind::SpinEdit);
        break;
    case 6:
        controls.emplace_back(list, Kind::ComparisonList);
        bounds("cur", Kind::CurrencyEdit);
        controls.emplace_back(QStringLiteral("bdt") + f + s, Kind::LinkEdit);
        controls.emplace_back(QStringLiteral("dle") + f + s, Kind::LookupList);
        break;
    case 7:
        controls.emplace_back(QStringLiteral("chk") + f + s, Kind::YesNoBox);
        break;
    case 8:
        controls.emplace_back(QStringLiteral("edt") + f + s, Kind::TextEdit);
        break;
    default:
        break;
    }
    return controls;
}

// Gives the visibility after a comparison is chosen, for all data types at once, so most names
// will not exist on a given panel. Index 1 shows the labels and bounds, any other index the single
// value. The lookup editors show only at index 0, since "any" and "no one" need no record. A plain
// text edit is not listed and therefore keeps its state.
std::vector<std::pair<QString, bool>> ComparisonVisibility(const QString &f, const QString &s, int itemIndex)
{
    std::vector<std::pair<QString, bool>> shown;
    const bool period = itemIndex == 1;
    shown.emplace_back(QStringLiteral("lTmpLabel1_") + f + s, period);
    shown.emplace_back(QStringLiteral("lTmpLabel2_") + f + s, period);
    for (const char *kind : {"edt", "dti", "spn", "cur"}) {
        shown.emplace_back(QLatin1String(kind) + f + QStringLiteral("_Beg") + s, period);
        shown.emplace_back(QLatin1String(kind) + f + QStringLiteral("_End") + s, period);
        shown.emplace_back(QLatin1String(kind) + f + QStringLiteral("_Search") + s, !period);
    }
    shown.emplace_back(QStringLiteral("dle") + f + s, itemIndex == 0);
    shown.emplace_back(QStringLiteral("bdt") + f + s, itemIndex == 0);
    return shown;
}

// Accepts the name with or without the page suffix. An unknown field gives 0, the level at which
// ConditionFields leaves a field out.
double ConditionUniqueLevel(const QString &conditionName, double tableId)
{
    QString name = conditionName;
    if (name.endsWith(SimplePageSuffix))
        name.chop(SimplePageSuffix.size());
    const TFldInfo *field = GetFieldInfoByName(name, tableId);
    return field ? field->Unique_Level_Percent : 0;
}

// Picks the fields that get a condition, in table order. The pointers lead into table.Fields, so
// the table must outlive the result and keep its fields unchanged.
std::vector<const TFldInfo *> ConditionFields(const TTableInfo &table, bool standardPage,
                                              bool hasContextIndex)
{
    std::vector<const TFldInfo *> fields;
    for (const TFldInfo &field : table.Fields) {
        if (field.Data_Type_ID == 8 && !hasContextIndex)
            continue;
        // Holds for both pages; the primary key is compared without regard to case.
        if (field.Virtual_Bool || field.Unique_Level_Percent <= 0
            || field.Field_Name.compare(table.Primary_Key_Field, Qt::CaseInsensitive) == 0
            || IsTableIDField(table.Table_ID, field.Table_Field_ID))
            continue;
        if (!standardPage && !field.Simple_Search_Enabled_Bool)
            continue;
        fields.push_back(&field);
    }
    return fields;
}

// Makes room for switch captions that wrap onto more lines, moving the rows below down by the sum
// of the growth so far. Rows must come from top to bottom. For example, a hinted row at 0 with
// height 25 and a switch of 40 becomes 42 high, a shift of 17, and an unhinted row at 25 moves to
// 42.
TRowsAfterCaptions FitRowsToCaptions(const std::vector<TConditionRow> &rows)
{
    TRowsAfterCaptions fitted;
    int shift = 0;
    for (const TConditionRow &row : rows) {
        int top = row.Top;
        int height = row.Height;
        if (row.Hint.isEmpty()) {
            top += shift;
        } else if (row.SwitchHeight) {
            // The row moves by the growth of those above it before its own growth is added for
            // those below.
            top += shift;
            height = *row.SwitchHeight + 2;
            shift += height - row.Height;
            fitted.ContainerGrowth += *row.SwitchHeight - ConditionSwitchHeight;
        }
        fitted.TopAndHeight.emplace_back(top, height);
    }
    return fitted;
}

// Adds up the parts, then applies the limits in order. A page of 300 with a header, a frame of 30
// and results of 150 gives 300 + 40 + 48 + 30 + 10 + 150 = 578.
TSearchWindowSize SearchWindowSize(const TSearchWindowSizing &sizing)
{
    TSearchWindowSize size;
    int height = sizing.PageHeight + 40;
    if (sizing.Embedded)
        height += 27;
    if (sizing.Header)
        height += 48;
    height += sizing.FrameHeight + 10;
    // A window sized to its conditions alone leaves the rows found no room:
    // the person would choose from a grid showing none of them.
    height += sizing.ResultHeight;
    size.MinHeight = sizing.Header ? 98 : 90;
    size.Height = std::max(height, size.MinHeight);
    // Comes after the minimum, so on a very low desktop the desktop wins.
    if (size.Height > sizing.DesktopHeight - 50)
        size.Height = sizing.DesktopHeight - 50;
    size.Width = sizing.Width;
    // Uses the height already held to the desktop: at 578 the window is at least 768 wide, and the
    // desktop width then has the last word.
    if (size.Height * 1.33 > size.Width)
        size.Width = int(size.Height * 1.33);
    if (size.Width > sizing.DesktopWidth - 50)
        size.Width = sizing.DesktopWidth - 50;
    return size;
}

int ResultAreaHeight(int windowHeight, int takenAbove)
{
    // Never below 150, even where the window has less left under the controls above.
    return std::max(150, windowHeight - takenAbove);
}

// Shrinks the result area when the window gets lower, and never enlarges it. With current 300,
// takenAbove 250 and leastAbove 200, a window of 500 gives 250. A window of 300 first gives 150,
// the usual minimum, then 100, because leastAbove outranks that minimum.
int ResizedResultAreaHeight(int current, int windowHeight, int takenAbove, int leastAbove)
{
    int height = current;
    if (windowHeight - height < takenAbove)
        height = std::min(height, std::max(150, windowHeight - takenAbove));
    if (windowHeight - height < leastAbove)
        height = std::max(0, windowHeight - leastAbove);
    return height;
}

// Centres the chooser on the main window, or on the desktop when there is no valid main window,
// then moves it fully onto the desktop.
QRect ChooserBounds(QSize wanted, const QRect &mainWindow, const QRect &desktop)
{
    // Staying 50 below the desktop's size also keeps the upper limit of each clamp at or above the
    // lower one, which std::clamp requires.
    const QSize size(std::min(wanted.width(), desktop.width() - 50), std::min(wanted.height(), desktop.height() - 50));
    const QPoint centre = mainWindow.isValid() ? mainWindow.center() : desktop.center();
    QRect bounds(QPoint(0, 0), size);
    // QRect's right() is left + width - 1, hence the + 1: on a desktop 1920 wide starting at 0, a
    // chooser of 800 may start at 1120 at most.
    bounds.moveCenter(centre);
    // A main window partly off the desktop does not take the chooser along.
    bounds.moveLeft(std::clamp(bounds.left(), desktop.left(), desktop.right() + 1 - size.width()));
    bounds.moveTop(std::clamp(bounds.top(), desktop.top(), desktop.bottom() + 1 - size.height()));
    return bounds;
}

// Adds the growth of each page in turn. On a desktop of 768, a height of 600 with growths of 100
// and 50 becomes 700, then 750, held to 718. Without any growth the height comes back as it was,
// not held to the desktop.
int ArrangedWindowHeight(int height, std::optional<int> standardGrowth, std::optional<int> simpleGrowth,
                         int desktopHeight)
{
    if (standardGrowth) {
        height += *standardGrowth;
        if (height > desktopHeight - 50)
            height = desktopHeight - 50;
    }
    // The simple page's growth is held to the desktop as well: a taller
    // window would put the buttons of a modal chooser off the screen.
    if (simpleGrowth) {
        height += *simpleGrowth;
        if (height > desktopHeight - 50)
            height = desktopHeight - 50;
    }
    return height;
}

THeaderPlan PlanHeader(const TTableInfo &table, bool searchWindow, bool keepsHistory, bool separator,
                       const QString &prefix, const QString &suffix)
{
    THeaderPlan plan;
    plan.Title = prefix + table.Table_Caption + suffix;
    plan.History = keepsHistory;
    plan.ExtSearch = table.EXT_SEARCH_ENABLED_BOOL;
    // Tree search needs both a search window and a table that is a tree.
    plan.TreeSearch = searchWindow && table.Tree_Bool;
    plan.Separator = separator;
    return plan;
}

// Returns the key of the edit's first link, or -1 for a null edit or one without a link; linkClass
// is then not written. A link can itself hold -1, so that value does not prove that the link is
// missing.
double GetLinkKey(const TButtonEditLinks &links, const QObject *edit, double *linkClass)
{
    for (const auto &link : links) {
        if (edit && link->Edit.data() && static_cast<const QObject *>(link->Edit.data()) == edit) {
            if (linkClass)
                *linkClass = link->LinkClass;
            return link->Key;
        }
    }
    return -1;
}

void SetLinkKey(TButtonEditLinks &links, TcxButtonEdit *edit, double linkClass, double recordKey)
{
    // The edit's first link takes the key whatever it held, -1 included: a
    // second link would never be read, and the key picked after a saved -1
    // would be lost.
    for (const auto &link : links) {
        if (edit && link->Edit.data() == edit) {
            link->Key = recordKey;
            // A class of 0 or less means the caller gives none, so the existing link keeps its
            // own; a new link below takes the value as it is.
            if (linkClass > 0)
                link->LinkClass = linkClass;
            return;
        }
    }
    auto link = std::make_unique<TCreatedButtonEditLink>();
    link->Edit = edit;
    link->Key = recordKey;
    link->LinkClass = linkClass;
    link->Buttons = TSelectorButtonKinds{sbkCreate, sbkOpen, sbkDelete, sbkExportToExcel};
    links.push_back(std::move(link));
}

} // namespace vorn
