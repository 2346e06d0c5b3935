// The condition panels of a search window and what makes them work: the
// builders apply the plans of ConditionPanels.h to widgets; the handlers
// switch conditions, comparison kinds and keyboard layouts; the header
// carries the title and the search options.
#include "ConditionDropDown.h"
#include "ConditionPanels.h"
#include "Selector.h"

#include "CxEditors.h"
#include "DBDescription.h"
#include "Form.h"
#include "GridStyles.h"
#include "LangResourceContainer.h"
#include "LookupComboBox.h"
#include "MemData.h"
#include "RecordPreview.h"
#include "StdControls.h"
#include "TextUtils.h"
#include "UiPort.h"
#include "WallClock.h"
#include "WindowHelpers.h"

#include <QDate>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace vorn {
namespace {

using Kind = TConditionControlKind;

// The colour of a switched-on editor.
const QColor clWindow(Qt::white);

// Switched-off editors, comparison lists and the panels themselves share this colour, so a
// condition that is off blends into its panel. Without a colour table it falls back to light gray,
// so callers need no null check.
QColor PanelColor(const TFormColors *colors)
{
    return colors ? colors->Color(1) : QColor(Qt::lightGray);
}

// Letters below this code point belong to alphabets whose texts are as
// wide as their letters (see FittedSwitchCaption).
constexpr char16_t PlainLettersEnd = 0x0530;

// A printable character of a plain alphabet (Latin, Greek, Cyrillic), no
// combining mark.
bool IsPlainLetter(char16_t code)
{
    // The range 0x0300 to 0x036F is cut out because combining marks add no width of their own. The
    // upper bound also makes each accepted code a valid index into FSwitchLetterWidths, which has
    // PlainLettersEnd slots. Control characters, the line break among them, are refused.
    return code >= u' ' && (code < 0x0300 || code >= 0x0370) && code < PlainLettersEnd;
}

// Centres an editor 21 pixels high: a panel 40 high gives 40 / 2 - 10 = 10, so the editor covers
// 10 to 31. The panel must have its final height before this is asked.
int EditorTop(int panelHeight)
{
    return panelHeight / 2 - 10;
}

// A switch shows a caption too long for its width on several lines. Whether
// a text fits in a width comes from the given test.
QString WrappedCaption(const QCheckBox &box, const QString &caption,
                       const std::function<bool(const QString &, int)> &fits)
{
    const QStyle *style = box.style();
    // Only the part of the box right of the indicator can hold text. With a box 120 wide, an
    // indicator of 16 and a spacing of 6, the room is 120 - 16 - 6 - 2 = 96.
    const int room = box.width() - style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &box)
                     - style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, &box) - 2;
    // A box narrower than its own indicator leaves nothing to wrap into, so the caption stays as
    // it is. A caption that fits also keeps its original spacing, while wrapping below collapses
    // repeated spaces.
    if (room <= 0 || fits(caption, room))
        return caption;
    QStringList lines;
    QString line;
    // Greedy wrapping: each line takes words until the next one would not fit. If the room holds
    // twelve letters of equal width, "Date of last change" grows to "Date of last", fails with
    // "change" added, and becomes two lines.
    for (const QString &word : caption.split(u' ', Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + u' ' + word;
        // The test for an empty line lets a single word wider than the room stand alone and
        // overflow. Without it an empty line would be put before such a word.
        if (!line.isEmpty() && !fits(longer, room)) {
            lines << line;
            line = word;
        } else {
            line = longer;
        }
    }
    // The loop stores a line only when the next word overflows it, so the last one is still
    // pending here.
    lines << line;
    return lines.join(u'\n');
}

} // namespace

// Returns -1 when there is no list of links or no edit, and linkClass is then left unwritten, so a
// caller must not read it after -1 without having set it first.
double TSelector::GetLinkKey(const TControl *edit, double *linkClass) const
{
    if (!FButtonEditLinks || !edit)
        return -1;
    return vorn::GetLinkKey(*FButtonEditLinks, dynamic_cast<const QObject *>(edit), linkClass);
}

// A control that is not a button edit is silently ignored, as is a call made while there is no
// list of links.
void TSelector::SetLinkKey(TControl *edit, double linkClass, double recordKey)
{
    auto *buttonEdit = dynamic_cast<TcxButtonEdit *>(edit);
    if (FButtonEditLinks && buttonEdit)
        vorn::SetLinkKey(*FButtonEditLinks, buttonEdit, linkClass, recordKey);
}

double TSelector::GetConditionUniqueLevel(const QString &conditionName, double tableId) const
{
    return ConditionUniqueLevel(conditionName, tableId);
}

// Returns the caption with line breaks set for the box's present width, so font, style and width
// must be final before the call. The box itself is not changed; the caller sets the text.
QString TSelector::FittedSwitchCaption(const QCheckBox &box, const QString &caption)
{
    // The switches of a window share font, style and width: the texts are
    // kept for the last of them.
    const TSwitchCaptionsRoom room{box.font(), box.style(), box.width()};
    // The three caches hold only for one font, style and width and must be dropped together:
    // keeping letter widths of an old font would make the quick test below accept or refuse the
    // wrong texts.
    if (!(room == FSwitchCaptionsRoom)) {
        FSwitchCaptions.clear();
        FSwitchTextWidths.clear();
        // Minus one marks a letter not measured yet; a slot is filled when its letter first
        // occurs.
        FSwitchLetterWidths.assign(PlainLettersEnd, -1);
        FSwitchCaptionsRoom = room;
    }
    auto found = FSwitchCaptions.find(caption);
    if (found != FSwitchCaptions.end())
        return found->second;
    // Long captions share their first words ("Date of ..."): the lines
    // tried while wrapping are measured once each.
    const QFontMetrics metrics(room.Font);
    // Fractional advances keep the rounding error of single letters from adding up over a long
    // caption.
    const QFontMetricsF letters(room.Font);
    const auto fits = [&](const QString &text, int width) {
        // Most captions fit with room to spare, and most lines tried while
        // wrapping are far too long: the advances of their letters tell so
        // without shaping the text. Only for plain alphabets (Latin, Greek,
        // Cyrillic) without combining marks, where shaping joins nothing;
        // kerning is allowed two pixels one way and a sixth of the text the
        // other. Texts near the edge are measured.
        qreal sum = 0;
        // Once this turns false the sum covers just part of the text, so both quick answers
        // require it and the text goes on to be measured whole.
        bool plain = true;
        for (const QChar c : text) {
            const char16_t code = c.unicode();
            if (!IsPlainLetter(code)) {
                plain = false;
                break;
            }
            // A reference, so that the measured advance is stored in the table for later texts as
            // well.
            qreal &advance = FSwitchLetterWidths[code];
            if (advance < 0)
                advance = letters.horizontalAdvance(c);
            sum += advance;
        }
        // For a width of 96, a sum up to 94 is accepted here. A sum of 120 is refused by the next
        // test, since 120 * 5 / 6 - 2 = 98 is more than 96. Sums between 94 and about 117 are too
        // close to call and are measured.
        if (plain && sum + 2 <= width)
            return true;
        if (plain && sum * 5 / 6 - 2 > width)
            return false;
        auto known = FSwitchTextWidths.find(text);
        if (known == FSwitchTextWidths.end())
            known = FSwitchTextWidths.emplace(text, metrics.horizontalAdvance(text)).first;
        return known->second <= width;
    };
    return FSwitchCaptions.emplace(caption, WrappedCaption(box, caption, fits)).first->second;
}

// The box must already carry its wrapped caption, because the key is built from the line breaks
// found in its text. The key also holds font and style, so a change of either leads to a new entry
// instead of a stale height.
int TSelector::FittedSwitchHeight(const QCheckBox &box)
{
    // Laying a caption of several lines out is costly, and its height
    // depends only on its lines and the fonts their letters come from: for
    // plain alphabets the block of each line's letters tells the font (a
    // fallback font serves a whole alphabet), so switches with captions of
    // as many lines of the same alphabets share one height. Other captions
    // are measured each.
    QString key;
    // The bits of one line are collected here and turned into one letter of the key. A line of two
    // Cyrillic words gives 8 for the letters and 1 for the space, together 9, which becomes J; a
    // line of ASCII words gives B, and an empty line A.
    char16_t blocks = 0; // of the line: 1 ASCII, 2 Latin, 4 Greek, 8 Cyrillic
    for (const QChar c : box.text()) {
        const char16_t code = c.unicode();
        // The line break has to be handled before the plain letter test, which would refuse it and
        // send every wrapped caption to the slow path.
        if (code == u'\n') {
            key += QChar(u'A' + blocks);
            blocks = 0;
            continue;
        }
        // One character outside the plain alphabets is enough to bypass the cache, since its font
        // cannot be told from the key.
        if (!IsPlainLetter(code))
            return box.sizeHint().height();
        blocks |= code < 0x80 ? 1 : code < 0x0250 ? 2 : code < 0x0400 ? 4 : 8;
    }
    // The last line has no break after it, so its letter is added here. The unit separators keep
    // font and style names from running into each other and making two different keys equal.
    key += QChar(u'A' + blocks) + u'\x1f' + box.font().key() + u'\x1f' + box.style()->name();
    auto found = FSwitchHeights.find(key);
    if (found == FSwitchHeights.end())
        found = FSwitchHeights.emplace(key, box.sizeHint().height()).first;
    return found->second;
}

// On a cache hit the label itself is not resized, so the caller must apply the returned size, as
// ApplyConditionControls does. Caption and font have to be set before the call.
QSize TSelector::FittedLabelSize(QLabel &label)
{
    // Polishing can change the font of a widget. Doing it first makes the key name the font that
    // the label will really be drawn with.
    label.ensurePolished();
    const QString key = label.text() + u'\x1f' + label.font().key() + u'\x1f' + label.style()->name();
    auto found = FLabelSizes.find(key);
    if (found == FLabelSizes.end()) {
        label.adjustSize();
        found = FLabelSizes.emplace(key, label.size()).first;
    }
    return found->second;
}

namespace {

// Every comparison a condition offers: the lists of all rows are one width,
// so that the values beside them start in one column.
const char *const ComparisonKeys[] = {"s_type_equal",  "s_type_in",  "s_type_beg",  "s_type_end",
                                      "s_type_period", "s_type_geq", "s_type_leq",  "s_type_contain",
                                      "s_type_cross",  "s_type_any", "s_type_noone"};

// How much wider than drawn (85) a comparison list must be to show its
// widest item whole in the program's font.
int ComparisonListGrowth(TcxComboBox &list)
{
    // The style is asked how much of the list's present rectangle is left for text, so the list
    // must still have its drawn width of 85 and its final font here. Its items do not matter: the
    // texts measured are those of ComparisonKeys.
    QStyleOptionComboBox option;
    option.initFrom(&list);
    option.rect = list.rect();
    option.editable = list.isEditable();
    option.frame = list.hasFrame();
    const int room =
        list.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &list).width()
        - 4; // the text's own margin on each side
    const QFontMetrics metrics(list.font());
    int widest = 0;
    for (const char *key : ComparisonKeys)
        widest = std::max(widest, metrics.horizontalAdvance(GetLangText(QString::fromLatin1(key), 0)));
    // If the text field is 62 wide, the room is 58, and a widest item of 70 gives a growth of 12.
    // A list that already shows everything never shrinks.
    return std::max(0, widest - room);
}

} // namespace

// The stored value is negative until ConditionPanelFrame has measured its first comparison list.
// Callers that come earlier get 0, the drawn layout, instead of a negative shift.
int TSelector::ComparisonGrowth() const
{
    return std::max(0, FComparisonGrowth);
}

int TSelector::ConditionColumnWidth() const
{
    return ConditionPanelWidth + ComparisonGrowth();
}

// Builds what all condition panels share: the panel, its switch and, when the plan names
// comparisons, the list of them. ApplyConditionControls must follow, as it relies on the panel
// height set here and on the growth measured here.
TPanel *TSelector::ConditionPanelFrame(const TConditionPanelPlan &plan, TForm &window, TPanel &container)
{
    const auto searchFormKeys = [this](TComponent *sender, std::uint16_t &key, TShiftState shift) {
        if (FHandlers && FHandlers->OnSearchFormKeyDown)
            FHandlers->OnSearchFormKeyDown(sender, key, shift);
    };
    auto *panel = new TPanel(&window);
    // The names are more than labels: the handlers find a condition's widgets by cutting the
    // prefix off a name and putting together the names of the others.
    panel->SetName(plan.PanelName);
    panel->SetParent(&container);
    panel->SetHint(plan.Field);
    panel->SetCaption(QString());
    panel->SetColor(PanelColor(FColors));

    auto *check = new TcxCheckBox(&window);
    check->SetName(plan.SwitchName);
    check->SetParent(panel);
    // ConditionCheckChange reads the tag back and passes it to SwitchedControls to learn which
    // editors this switch governs.
    check->SetTag(plan.Tag);
    // The width has to be set before the caption, because FittedSwitchCaption wraps to the width
    // the box has at that moment.
    check->SetBounds(10, 1, 120, ConditionSwitchHeight);
    check->setMaximumWidth(120);
    check->SetCaption(FittedSwitchCaption(*check, plan.SwitchCaption));
    // The state is set before OnChange is assigned, so building a panel does not run
    // ConditionCheckChange on editors that do not exist yet.
    check->SetChecked(false);
    check->OnKeyDown = searchFormKeys;
    check->Properties()->OnChange = [this](TComponent *sender) { ConditionCheckChange(sender); };
    // Everything placed later is centred on this height, so it must be fixed before the comparison
    // list and the editors are positioned.
    panel->SetHeight(check->Height() + 2);

    if (!plan.ComparisonKeys.isEmpty()) {
        auto *list = new TcxComboBox(&window);
        list->SetName(plan.ListName());
        list->SetParent(panel);
        list->SetBounds(135, EditorTop(panel->Height()), 85, 21);
        // The first list measured says how far the value column moves right
        // in every row, the panels widening with it.
        if (FComparisonGrowth < 0)
            FComparisonGrowth = ComparisonListGrowth(*list);
        // The measuring above needs the list at 85, so the growth is added only now. With a growth
        // of 12 the list runs from 135 to 232, and values drawn at 225 move to 237, keeping the
        // gap of 5.
        list->SetWidth(85 + FComparisonGrowth);
        QStringList items;
        for (const QString &key : plan.ComparisonKeys)
            items << GetLangText(key, 0);
        list->Properties()->SetItems(items);
        list->SetItemIndex(plan.FirstItem);
        // The list starts locked in the panel colour to match the unchecked switch;
        // ConditionCheckChange unlocks it.
        list->SetReadOnlyColor(true, PanelColor(FColors));
        list->StyleController = FStyleController;
        list->OnKeyDown = searchFormKeys;
        // Assigned last, after items and first item are in place, so that filling the list does
        // not count as a change by the user.
        list->Properties()->OnChange = [this](TComponent *sender) { ConditionTypeChange(sender); };
    }
    // As wide as the comparison list measured leaves the values beside it.
    panel->SetWidth(ConditionColumnWidth());
    return panel;
}

// Creates the value editors of a plan in the order of its list. Each one starts locked and empty,
// zero or unchecked, the state ConditionCheckChange also returns it to when the condition is
// switched off.
void TSelector::ApplyConditionControls(const TConditionPanelPlan &plan, TForm &window, TPanel &panel)
{
    const auto searchFormKeys = [this](TComponent *sender, std::uint16_t &key, TShiftState shift) {
        if (FHandlers && FHandlers->OnSearchFormKeyDown)
            FHandlers->OnSearchFormKeyDown(sender, key, shift);
    };
    const int top = EditorTop(panel.Height());
    const auto place = [&](TControl *control, const TConditionControlPlan &spec) {
        control->SetName(spec.Name);
        control->SetParent(&panel);
        // The values right of a comparison list move with its growth.
        int left =
            spec.Left >= 225 && !plan.ComparisonKeys.isEmpty() ? spec.Left + ComparisonGrowth() : spec.Left;
        // A control that follows another takes its place from that one's real right edge,
        // overriding the planned position. The other must come earlier in the plan and have its
        // width already: one at 237 with a width of 80 puts the next at 322. If it is not found,
        // the planned position stays.
        if (!spec.After.isEmpty())
            if (auto *before = window.FindComponent<TControl>(spec.After))
                left = before->Left() + before->Width() + 5;
        control->SetLeft(left);
        if (spec.Width > 0)
            control->SetWidth(spec.Width);
        control->SetVisible(spec.Visible);
        SetAnchors(control, spec.AnchorRight ? akLeft | akTop | akRight : akLeft | akTop);
    };
    const auto editor = [&](TcxCustomEdit *edit) {
        edit->SetReadOnlyColor(true, PanelColor(FColors));
        edit->StyleController = FStyleController;
        edit->SetTop(top);
        edit->SetHeight(21);
        edit->OnKeyDown = searchFormKeys;
    };
    // Used for text and link edits only. Letter case and keyboard layout come from the plan, and
    // without a layout no enter and exit handlers are attached.
    const auto preferences = [&](TcxCustomLineEdit *edit) {
        if (plan.UpperCase)
            edit->Properties()->SetCharCase(ecUpperCase);
        if (plan.KeyboardLayout.isEmpty())
            return;
        // The edit owns the layout record, which lets ConditionEditorEnter find it by searching
        // the edit that received the focus. The name must therefore end in the same suffix as the
        // edit's own name.
        auto *layout = new TKeyboardLayoutInfo(edit);
        layout->SetName(KeyboardLayoutInfoName + plan.Suffix);
        layout->LayoutID = plan.KeyboardLayout;
        edit->OnEnter = [this](TComponent *sender) { ConditionEditorEnter(sender); };
        edit->OnExit = [this](TComponent *sender) { ConditionEditorExit(sender); };
    };

    for (const TConditionControlPlan &spec : plan.Controls) {
        switch (spec.Kind) {
        case Kind::Label: {
            auto *label = new TLabel(&window);
            label->SetCaption(spec.Caption);
            // The size is applied before placing, because a control placed after this label reads
            // its width.
            label->resize(FittedLabelSize(*label));
            place(label, spec);
            label->SetTop(panel.Height() / 2 - 5);
            break;
        }
        case Kind::TextEdit: {
            auto *edit = new TcxTextEdit(&window);
            place(edit, spec);
            editor(edit);
            preferences(edit);
            break;
        }
        case Kind::DateEdit: {
            auto *edit = new TcxDateEdit(&window);
            place(edit, spec);
            editor(edit);
            break;
        }
        case Kind::SpinEdit: {
            auto *edit = new TcxSpinEdit(&window);
            place(edit, spec);
            editor(edit);
            edit->SetValue(0);
            break;
        }
        case Kind::CurrencyEdit: {
            auto *edit = new TcxCurrencyEdit(&window);
            place(edit, spec);
            editor(edit);
            edit->Properties()->SetDisplayFormat(spec.DisplayFormat);
            edit->SetValue(0);
            break;
        }
        case Kind::YesNoBox: {
            auto *box = new TcxCheckBox(&window);
            box->SetCaption(QString());
            place(box, spec);
            // The height is final only after this, and the centring below uses it. A check box
            // does not go through the common editor setup, so read-only state, colour and key
            // handler are set here one by one.
            box->adjustSize();
            box->Properties()->SetReadOnly(true);
            box->SetColor(PanelColor(FColors));
            box->SetTop(panel.Height() / 2 - box->Height() / 2);
            box->OnKeyDown = searchFormKeys;
            break;
        }
        case Kind::LinkEdit: {
            auto *edit = new TcxButtonEdit(&window);
            place(edit, spec);
            editor(edit);
            TcxButtonEditProperties *properties = edit->Properties();
            // Any buttons present are removed so that the ellipsis becomes button 0, the one
            // ConditionCheckChange shows and hides.
            properties->ClearButtons();
            TcxEditButton *button = properties->AddButton();
            button->SetKind(bkEllipsis);
            button->SetHint(GetLangText(QStringLiteral("select"), 0));
            button->SetVisible(false);
            properties->SetHideCursor(true);
            properties->SetClickKey(QKeySequence(Qt::CTRL | Qt::Key_Return));
            properties->OnButtonClick = [this](TComponent *sender, int index) {
                if (FHandlers && FHandlers->OnFileButtonClick)
                    FHandlers->OnFileButtonClick(sender, index);
            };
            // Replaces the key handler given by the common setup: keys in a link edit go to
            // OnEditKeyDown, not to the handler of the search form.
            edit->OnKeyDown = [this](TComponent *sender, std::uint16_t &key, TShiftState shift) {
                if (FHandlers && FHandlers->OnEditKeyDown)
                    FHandlers->OnEditKeyDown(sender, key, shift);
            };
            // The pending record id of the edit's link becomes its key here,
            // once the list window's LinkEditChange is in place:
            // properties->OnChange = [this](TComponent *sender) { LinkEditChange(sender); };
            preferences(edit);
            break;
        }
        // Only the empty widget is made here. CreateLookupConditionPanel connects it to its rows
        // and columns afterwards.
        case Kind::LookupList: {
            auto *list = new TLookupComboBoxEx(&window);
            place(list, spec);
            editor(list);
            break;
        }
        // ConditionPanelFrame has already built the comparison list, so an entry of this kind
        // needs no widget.
        case Kind::ComparisonList:
            break;
        }
    }
}

// Returns null, with nothing created, when window or container is missing or no plan can be made
// for the field. Otherwise the window owns the new panel and the container shows it.
TPanel *TSelector::CreateConditionPanel(const QString &fieldName, const QString &fieldCaption, double tableId,
                                        int panelNumber, TForm *window, TPanel *container,
                                        const QString &fieldFormat, int dataType)
{
    if (!window || !container)
        return nullptr;
    const std::optional<TConditionPanelPlan> plan = PlanConditionPanel(
        fieldName, fieldCaption, tableId, panelNumber, container->Tag() != 0, fieldFormat, dataType);
    if (!plan)
        return nullptr;
    TPanel *panel = ConditionPanelFrame(*plan, *window, *container);
    ApplyConditionControls(*plan, *window, *panel);
    return panel;
}

// Goes the same way as CreateConditionPanel and then connects the editor it finds by name: a
// button edit gets an entry in the list of links, a lookup list gets its data. Null means nothing
// was created; a panel can also come back with its list left without columns.
TPanel *TSelector::CreateLookupConditionPanel(TPanel *container, TForm *window, int panelNumber,
                                              double fieldId)
{
    if (!window || !container)
        return nullptr;
    const std::optional<TLookupPanelPlan> lookup =
        PlanLookupConditionPanel(fieldId, panelNumber, container->Tag() != 0, FPreviewFields);
    if (!lookup)
        return nullptr;
    const TConditionPanelPlan &plan = lookup->Panel;
    TPanel *panel = ConditionPanelFrame(plan, *window, *container);
    ApplyConditionControls(plan, *window, *panel);

    if (auto *edit = window->FindComponent<TcxButtonEdit>(QStringLiteral("bdt") + plan.Field + plan.Suffix);
        edit && FButtonEditLinks) {
        // The entry starts with key 0, as no record is chosen yet. A negative target table id sets
        // PerRecordTable. The list of links takes ownership of the entry below.
        auto link = std::make_unique<TCreatedButtonEditLink>();
        link->Edit = edit;
        link->Key = 0;
        link->LinkClass = lookup->Presentation;
        link->SecondID = lookup->TargetTableID;
        link->PerRecordTable = lookup->TargetTableID < 0;
        link->Buttons = GetToolbarButtons(window);
        link->PendingKey = 0;
        FButtonEditLinks->push_back(std::move(link));
    }

    auto *list = window->FindComponent<TLookupComboBoxEx>(QStringLiteral("dle") + plan.Field + plan.Suffix);
    // A plan without a lookup list is complete at this point.
    if (!list)
        return panel;
    TdxMemData *rows = FOnGetTableDataSet
                           ? FOnGetTableDataSet(lookup->TargetTableName, 0, nullptr, false, false, nullptr)
                           : nullptr;
    // The list owns its data source, so both go together. The rows may be null, in which case the
    // fallback search for a display field is skipped.
    auto *source = new TDataSource(list);
    source->SetDataSet(rows);
    TcxLookupComboBoxProperties *properties = list->Properties();
    properties->SetListSource(source);
    const QString key = lookup->TargetKeyField;
    properties->SetKeyFieldNames(key);
    properties->SetDropDownAutoSize(true);
    properties->SetDropDownSizeable(true);
    // Drops the last three characters of the key field: Country_ID gives Country. The fallback
    // then tries Country, Country_ID_text and Country_Name in this order and takes the first field
    // the rows have.
    const QString stem = key.left(key.size() - 3);
    QString listFields =
        FPreviewFields ? GetPreviewFieldNames(*FPreviewFields, lookup->TargetTableID) : QString();
    if (listFields.isEmpty() && rows) {
        for (const QString &name : {stem, key + QStringLiteral("_text"), stem + QStringLiteral("_Name")})
            if (const TField *field = rows->FindField(name)) {
                listFields = field->FieldName();
                break;
            }
    }
    properties->SetListFieldNames(listFields);
    // Without a field to show the user is told so, and the panel is still returned, because its
    // widgets already exist in the window.
    if (listFields.isEmpty()) {
        UiPort().MessageBox(GetLangTextFmt(QStringLiteral("no_list_field"), 0, {lookup->TargetTableName}),
                            QString(), 0);
        return panel;
    }
    const TDropDownColumns columns = DropDownColumns(listFields);
    properties->SetSortedByFirstColumn(columns.Sorted);
    properties->SetListHeader(columns.Header);
    properties->SetFixedFirstColumnWidth(columns.FirstColumnWidth);
    return panel;
}

// Carries the state of a condition's switch over to its editors. Switching on unlocks them and
// presets dates; switching off locks them again and resets their values, apart from the chosen
// comparison.
void TSelector::ConditionCheckChange(TComponent *sender)
{
    auto *box = dynamic_cast<TcxCheckBox *>(sender);
    if (!box || !box->Owner())
        return;
    const TComponent &window = *box->Owner();
    // Eight is the length of "Enabled_", the prefix of a switch's name. What remains is split into
    // the field and the page suffix.
    const TConditionName name = SplitConditionName(box->Name(), 8);
    const auto *ext = window.FindComponent<TcxCheckBox>(QStringLiteral("chkExtSearch"));
    // While the external systems switch is checked, comparison lists on the simple page stay
    // locked. On the other page the switch has no say.
    const bool listLocked = name.Suffix == SimplePageSuffix && ext && ext->Checked();
    const bool on = box->Checked();
    for (const auto &[controlName, kind] : SwitchedControls(int(box->Tag()), name.Field, name.Suffix)) {
        auto *edit = window.FindComponent<TcxCustomEdit>(controlName);
        // The names cover what a condition of this tag can have, and a window need not contain
        // each of them.
        if (!edit)
            continue;
        // A check box takes only the read-only flag, without a change of colour, and turns back to
        // unchecked instead of empty.
        if (kind == Kind::YesNoBox) {
            edit->Properties()->SetReadOnly(!on);
            if (!on)
                edit->SetEditValue(false);
            continue;
        }
        // A locked comparison list of a switched-on condition is read-only but still white, so the
        // row looks active although the comparison cannot be changed.
        edit->SetReadOnlyColor(!on || (kind == Kind::ComparisonList && listLocked),
                               on ? clWindow : PanelColor(FColors));
        auto *buttonEdit = dynamic_cast<TcxButtonEdit *>(edit);
        if (buttonEdit) {
            buttonEdit->Properties()->SetHideCursor(!on);
            if (buttonEdit->Properties()->ButtonCount() > 0)
                buttonEdit->Properties()->Buttons(0)->SetVisible(on);
        }
        if (on) {
            // A date editor starts from the program's current day each time its condition is
            // switched on. Other editors keep the value that switching off left in them.
            if (auto *date = dynamic_cast<TcxDateEdit *>(edit))
                date->SetDate(QDateToDateTime(ProgramToday()));
            continue;
        }
        // Numeric editors go back to 0 rather than to an empty value, matching how they were
        // built.
        switch (kind) {
        case Kind::SpinEdit:
        case Kind::CurrencyEdit:
            edit->SetEditValue(0);
            break;
        case Kind::ComparisonList:
            break; // keeps its item
        default:
            // A link edit's link keeps its record key.
            edit->SetEditValue(QVariant());
            break;
        }
    }
}

// Shows and hides the value editors that suit the chosen comparison, for instance a second one for
// a period. Only visibility changes; values already typed stay in the hidden editors. The 3 is the
// length of the list's name prefix.
void TSelector::ConditionTypeChange(TComponent *sender)
{
    auto *list = dynamic_cast<TcxComboBox *>(sender);
    if (!list || !list->Owner())
        return;
    const TConditionName name = SplitConditionName(list->Name(), 3);
    for (const auto &[controlName, visible] :
         ComparisonVisibility(name.Field, name.Suffix, list->ItemIndex()))
        if (auto *control = list->Owner()->FindComponent<TControl>(controlName))
            control->SetVisible(visible);
}

// Activates the layout stored with the edit being entered. An edit without such a record leaves
// the keyboard as it is.
void TSelector::ConditionEditorEnter(TComponent *sender)
{
    if (!sender)
        return;
    const QString suffix = sender->Name().endsWith(SimplePageSuffix) ? SimplePageSuffix : QString();
    if (auto *layout = sender->FindComponent<TKeyboardLayoutInfo>(KeyboardLayoutInfoName + suffix))
        ActivateKeyboardLayout(layout->LayoutID);
}

// Goes back to the selector's own layout, whichever one the edit had activated.
void TSelector::ConditionEditorExit(TComponent *)
{
    ActivateKeyboardLayout(FKeyboardLayout);
}

// Locks or frees the comparison lists of the simple page when the external systems switch changes.
// The table comes from the hook data of the window; if either is missing there are no fields to
// walk, and a beep is the only result.
void TSelector::ExtSearchChange(TComponent *sender)
{
    auto *ext = dynamic_cast<TcxCheckBox *>(sender);
    TComponent *window = ext ? ext->Owner() : nullptr;
    const auto *hook = window ? window->FindComponent<THookData>(HookDataName) : nullptr;
    const TTableInfo *table = hook ? GetTableInfo(hook->TableID) : nullptr;
    if (!table) {
        UiPort().Beep();
        return;
    }
    for (const TFldInfo &field : table->Fields) {
        auto *list =
            window->FindComponent<TcxComboBox>(QStringLiteral("pke") + field.Field_Name + SimplePageSuffix);
        if (!list)
            continue;
        const auto *enabled = window->FindComponent<TcxCheckBox>(QStringLiteral("Enabled_") + field.Field_Name
                                                                 + SimplePageSuffix);
        // Unchecking the external systems switch frees a list only where the condition itself is
        // on; a missing switch counts as off. This is the same rule that ConditionCheckChange
        // applies from the other side.
        list->Properties()->SetReadOnly(ext->Checked() || !enabled || !enabled->Checked());
        // The first comparison is selected in both directions, so an earlier choice does not come
        // back when the lists are freed.
        list->SetItemIndex(0);
    }
}

// Clears only the conditions of the page in front. The result tells whether the window has search
// pages at all, not whether a condition was unchecked.
bool TSelector::UncheckPageConditions(TForm *window)
{
    auto *pages =
        window ? window->FindComponent<TcxPageControl>(QStringLiteral("SearchPageControl")) : nullptr;
    if (!pages)
        return false;
    const TcxTabSheet *front = pages->ActivePage();
    // With no page in front the name is empty, both tests below are false, and nothing is
    // unchecked.
    const QString frontName = front ? front->Name() : QString();
    const bool simple = frontName == QLatin1String("SimpleTabSheet");
    const bool standard = frontName == QLatin1String("StandartTabSheet");
    // Unchecking runs the switch's handler, which may not change the list of
    // components, but a copy keeps the walk safe whatever it does.
    const std::vector<TComponent *> components = window->Components();
    for (TComponent *component : components) {
        auto *box = dynamic_cast<TcxCheckBox *>(component);
        if (!box || !box->Name().startsWith(QLatin1String("Enabled_")) || !box->Checked())
            continue;
        // The suffix in a switch's name is the only thing that tells the pages apart: names with
        // it belong to the simple page, all others to the standard one.
        const bool onSimple = box->Name().endsWith(SimplePageSuffix);
        if ((simple && onSimple) || (standard && !onSimple))
            box->SetChecked(false);
    }
    return true;
}

// Builds the header from left to right around two running edges, left and right, which close in as
// switches are placed; the rule gets what remains. The order of the blocks is therefore the
// layout. Nothing is built without a window or a known table.
void TSelector::CreateHeader(TForm *window, bool searchWindow, const QString &suffix, const QString &prefix,
                             bool separator, double tableId)
{
    const TTableInfo *table = GetTableInfo(tableId);
    if (!window || !table)
        return;
    // The checks run in this order so that Locate is called only on a list that exists and has the
    // field.
    const bool keepsHistory = FHistoryTables && FHistoryTables->FindField(QStringLiteral("Original_Table_ID"))
                              && FHistoryTables->Locate(QStringLiteral("Original_Table_ID"), tableId);
    const THeaderPlan plan = PlanHeader(*table, searchWindow, keepsHistory, separator, prefix, suffix);
    // Entries count from 0 here and from 1 in the colour table, so color(0) is the same Color(1)
    // that the condition panels use.
    const auto color = [this](int entry) { return FColors ? FColors->Color(entry + 1) : QColor(Qt::gray); };

    auto *header = new TPanel(window);
    header->SetName(QStringLiteral("pnlHeader"));
    header->SetParent(window);
    header->SetCaption(QString());
    SetAlign(header, alTop);
    header->SetHeight(48);
    header->SetColor(color(0));

    auto *shape = new TShape(window);
    shape->SetName(QStringLiteral("shpTitle"));
    shape->SetParent(header);
    shape->SetShape(stRoundRect);
    shape->SetBrushColor(color(4));
    shape->SetPenColor(color(5));

    auto *title = new TLabel(window);
    title->SetName(QStringLiteral("lTitle"));
    title->SetParent(header);
    title->SetBounds(15, 15, title->Width(), title->Height());
    title->SetColor(color(4));
    // The bold font must be set before the label is sized, since the shape behind it and
    // everything to its right depend on that width.
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, color(3));
    title->setPalette(palette);
    title->SetCaption(plan.Title);
    title->adjustSize();
    // The label stays above the shape drawn behind it.
    title->raise();
    // A title 100 wide covers 15 to 115, and the shape covers 7 to 127, leaving 8 pixels before
    // the text and 12 after it.
    shape->SetBounds(7, 11, title->Width() + 20, 23);

    // The switches sit beside the rule, never on it: the title, the
    // switches of the search's reach, the rule over what is left, and the
    // history switch at the right end. Each is as wide as its caption needs
    // with a little room, so the box and the text read whole in any style.
    constexpr int Gap = 10;
    // The shape starts at 11 and is 23 high, so the common middle line is 11 + 11 = 22.
    const int middle = shape->Top() + shape->Height() / 2;
    // Keeps the box's left edge and centres it on the middle line. Switches placed from the left
    // set that edge first; the history switch moves afterwards, because its place depends on its
    // fitted width.
    const auto fit = [&](TcxCheckBox *box) {
        const QSize size = box->sizeHint();
        box->SetBounds(box->Left(), middle - size.height() / 2, size.width() + 6, size.height());
    };
    int left = shape->Left() + shape->Width() + Gap;
    int right = header->Width() - 15;
    if (plan.History) {
        auto *history = new TcxCheckBox(window);
        history->SetName(QStringLiteral("SearchInHistoryBool"));
        history->SetParent(header);
        history->SetCaption(GetLangText(QStringLiteral("s_search_in_history"), 0));
        // Puts the indicator right of the text, at the outer end of the header.
        history->setLayoutDirection(Qt::RightToLeft);
        fit(history);
        history->SetLeft(right - history->Width());
        SetAnchors(history, akTop | akRight);
        right = history->Left() - Gap;
        history->OnKeyDown = [this](TComponent *sender, std::uint16_t &key, TShiftState shift) {
            if (FHandlers && FHandlers->OnSearchFormKeyDown)
                FHandlers->OnSearchFormKeyDown(sender, key, shift);
        };
        history->SetChecked(false);
    }
    if (plan.ExtSearch) {
        auto *ext = new TcxCheckBox(window);
        ext->SetName(QStringLiteral("chkExtSearch"));
        ext->SetParent(header);
        const QString caption = GetLangText(QStringLiteral("s_search_ext_systems"), 0);
        ext->SetCaption(caption);
        ext->SetHint(caption);
        ext->SetLeft(left);
        fit(ext);
        left = ext->Left() + ext->Width() + Gap;
        // Checked before the handler is attached, so building the header does not run
        // ExtSearchChange.
        ext->SetChecked(true);
        ext->Properties()->OnChange = [this](TComponent *sender) { ExtSearchChange(sender); };
    }
    if (plan.TreeSearch) {
        auto *tree = new TcxCheckBox(window);
        tree->SetName(QStringLiteral("chkTreeSearch"));
        tree->SetParent(header);
        const QString caption = GetLangText(QStringLiteral("s_search_tree"), 0);
        tree->SetCaption(caption);
        tree->SetHint(caption);
        tree->SetLeft(left);
        fit(tree);
        left = tree->Left() + tree->Width() + Gap;
        tree->SetChecked(true);
    }

    auto *line = new TShape(window);
    line->SetName(QStringLiteral("shpHeaderRule"));
    line->SetParent(header);
    line->SetShape(stRoundRect);
    line->SetBrushColor(color(4));
    line->SetPenColor(color(5));
    // When the switches leave no space the width is held at 0 instead of turning negative.
    line->SetBounds(left, middle - 2, qMax(0, right - left), 4);
    SetAnchors(line, akLeft | akTop | akRight);
    if (plan.Separator) {
        auto *rule = new TShape(window);
        rule->SetParent(header);
        rule->SetBounds(4, 44, header->Width() - 8, 1);
        SetAnchors(rule, akLeft | akTop | akRight);
    }
}

// Recomputes the rule after controls in the header were moved, resized, shown or hidden. It works
// from their present bounds with the same gaps as CreateHeader, and does nothing when the rule or
// the title shape is missing.
void TSelector::ArrangeHeaderRule(TForm *window)
{
    auto *line = window ? window->FindComponent<TControl>(QStringLiteral("shpHeaderRule")) : nullptr;
    auto *title = window ? window->FindComponent<TControl>(QStringLiteral("shpTitle")) : nullptr;
    TControl *header = line ? line->Parent() : nullptr;
    if (!header || !title)
        return;
    constexpr int Gap = 10;
    int left = title->Left() + title->Width() + Gap;
    // Takes the rightmost edge among these controls, so their order does not matter. Controls that
    // are hidden or sit in another parent take no space here.
    for (const char *name : {"chkExtSearch", "chkTreeSearch", "lblLinks", "bdtLinkSearch"})
        if (auto *control = window->FindComponent<TControl>(QLatin1String(name));
            control && control->Parent() == header && control->Visible())
            left = qMax(left, control->Left() + control->Width() + Gap);
    int right = header->Width() - 15;
    if (auto *history = window->FindComponent<TControl>(QStringLiteral("SearchInHistoryBool"));
        history && history->Parent() == header && history->Visible())
        right = history->Left() - Gap;
    // With a left edge of 300 and a right edge of 280 there is no room: the rule is hidden and
    // gets width 0. It reappears on a later call once the right edge passes the left.
    line->SetVisible(right > left);
    line->SetBounds(left, line->Top(), qMax(0, right - left), line->Height());
}

} // namespace vorn
