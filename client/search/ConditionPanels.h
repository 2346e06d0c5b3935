// What the condition panels of a search window hold and how they behave,
// decided from the table's description alone: the names, kinds, items,
// places and starting state of a panel's controls, the controls a switch or
// a comparison kind acts on, and the sizes of the window around the pages.
// The widget code of the selector only applies these plans.
#pragma once

#include "MinderBase.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace vorn {

// The keyboard layout of a condition edit of a search window ("00000419"
// Russian, "00000409" English), kept on the edit as "KeyboardLayoutInfo".
class TKeyboardLayoutInfo : public TComponent {
public:
    using TComponent::TComponent;
    QString LayoutID;
};
inline const QString KeyboardLayoutInfoName = QStringLiteral("KeyboardLayoutInfo");

class TControl;
class TdxMemData;
struct TTableInfo;

// The ending of every control of the simple page.
inline const QString SimplePageSuffix = QStringLiteral("_Simple");
// A condition panel is this wide; the pages arrange them in columns of it.
inline constexpr int ConditionPanelWidth = 433;
// The height of a switch whose caption takes one line.
inline constexpr int ConditionSwitchHeight = 21;

enum class TConditionControlKind {
    ComparisonList,
    Label,
    TextEdit,
    DateEdit,
    SpinEdit,
    CurrencyEdit,
    YesNoBox,
    LinkEdit,
    LookupList
};

// One control of a panel after its switch, in the order of creation.
struct TConditionControlPlan {
    TConditionControlKind Kind = TConditionControlKind::TextEdit;
    QString Name;
    // A label's caption.
    QString Caption;
    // Left within the panel; when After names a control of the panel, that
    // control's left + its width + 5 instead (a label's width is known only
    // once it has its caption).
    int Left = 0;
    QString After;
    // 0: the control's own width.
    int Width = 0;
    bool AnchorRight = false;
    bool Visible = true;
    QString DisplayFormat;
};

struct TConditionPanelPlan {
    // The field's name: the panel's hint, by which other code finds its field.
    QString Field;
    // "_Simple" on the simple page, else empty.
    QString Suffix;
    QString PanelName;
    QString SwitchName;
    QString SwitchCaption;
    // The field's data type, kept on the switch.
    int Tag = 0;
    // The comparison list's language keys; none for a panel without a list.
    QStringList ComparisonKeys;
    int FirstItem = 0;
    std::vector<TConditionControlPlan> Controls;
    // Typed letters become capitals in the text editor (or link edit).
    bool UpperCase = false;
    // The keyboard layout that the editor asks for; empty for none.
    QString KeyboardLayout;
    bool Range = false;

    QString ListName() const
    {
        return ComparisonKeys.isEmpty() ? QString() : QStringLiteral("pke") + Field + Suffix;
    }
    const TConditionControlPlan *Control(const QString &name) const;
};

// The panel of a field that is no lookup; none when the field is the "END"
// half of a range pair, whose "BEG" half's panel covers both.
std::optional<TConditionPanelPlan> PlanConditionPanel(const QString &fieldName, const QString &fieldCaption,
                                                      double tableId, int panelNumber, bool standardPage,
                                                      const QString &fieldFormat, int dataType);

// The panel of a lookup field (a number field that links to a described
// table, or a dynamic link); none for any other field. The preview fields
// give a plain link's editor its case and keyboard layout.
struct TLookupPanelPlan {
    TConditionPanelPlan Panel;
    // -1 for a dynamic link, whose table is chosen record by record.
    double TargetTableID = 0;
    QString TargetTableName;
    QString TargetKeyField;
    // How the link is picked: 2, 3 link edit; 1, 4, 5 drop-down list;
    // others nothing.
    int Presentation = 0;
};
std::optional<TLookupPanelPlan> PlanLookupConditionPanel(double fieldId, int panelNumber, bool standardPage,
                                                         TdxMemData *previewFields);

// Upper case and keyboard layout asked for by a field format: "U" capitals,
// "R" the Russian layout, else "E" the English one (capital letters only).
struct TTextPreference {
    bool UpperCase = false;
    QString KeyboardLayout;
};
TTextPreference TextPreference(const QString &fieldFormat);

// Of a range pair ("SUM_BEG" and "SUM_END"): the "BEG" half with its
// partner's caption, or the "END" half; neither for any other field.
enum class TRangeRole { None, Begin, End };
TRangeRole RangeRole(const QString &fieldName, double tableId, QString *partnerCaption);

// A control name without its kind prefix, split into the field name and the
// page suffix.
struct TConditionName {
    QString Field;
    QString Suffix;
};
TConditionName SplitConditionName(const QString &name, int prefixLength);

// The controls a switch of that data type turns on and off, with their kinds.
std::vector<std::pair<QString, TConditionControlKind>> SwitchedControls(int dataType, const QString &field,
                                                                        const QString &suffix);

// The controls a comparison kind shows or hides: the two bounds and their
// labels for a period (item 1), the single value for every other kind, a
// lookup's editor for "equal" (item 0) only.
std::vector<std::pair<QString, bool>> ComparisonVisibility(const QString &field, const QString &suffix,
                                                           int itemIndex);

// The weight of a condition in the uniqueness total: the field's
// Unique_Level_Percent, the same for F and F + "_Simple"; 0 for an unknown field.
double ConditionUniqueLevel(const QString &conditionName, double tableId);

// The fields of the table that get a condition panel on the page, in
// description order; a file field only for a table with a context index.
std::vector<const struct TFldInfo *> ConditionFields(const TTableInfo &table, bool standardPage,
                                                     bool hasContextIndex);

// The panels of a page told by their name: the row of the search buttons
// has an empty hint and only moves; a condition row takes its switch's
// height + 2 and pushes the rows after it down.
struct TConditionRow {
    QString Hint;
    int Top = 0;
    int Height = 0;
    // The switch's height; none when the switch is missing.
    std::optional<int> SwitchHeight;
};
struct TRowsAfterCaptions {
    std::vector<std::pair<int, int>> TopAndHeight;
    // How much the page's container grows.
    int ContainerGrowth = 0;
};
TRowsAfterCaptions FitRowsToCaptions(const std::vector<TConditionRow> &rows);

// The size of a modal (or choosing) search window from its conditions, with
// room below them for the rows found (their grid and the buttons).
inline constexpr int ChoiceResultHeight = 250;
struct TSearchWindowSizing {
    int PageHeight = 0;
    bool Embedded = false;
    bool Header = false;
    // The window's frame and title bar.
    int FrameHeight = 0;
    int Width = 0;
    int DesktopWidth = 0;
    int DesktopHeight = 0;
    // The room under the conditions for the rows found and the buttons.
    int ResultHeight = ChoiceResultHeight;
};
struct TSearchWindowSize {
    int MinHeight = 0;
    int Width = 0;
    int Height = 0;
};
TSearchWindowSize SearchWindowSize(const TSearchWindowSizing &sizing);

// The result list takes what the window leaves, but never less than 150.
int ResultAreaHeight(int windowHeight, int takenAbove);

// The result area of a search window whose height changed: it keeps the
// height it had while the conditions above it keep theirs (takenAbove:
// the bars and the whole conditions of the page shown); a window grown too
// small for both takes the room from the result area first, down to its
// 150, then from the conditions, which never fall below leastAbove (the
// bars and the pages' least height, where a row shows with its scroll bar).
int ResizedResultAreaHeight(int current, int windowHeight, int takenAbove, int leastAbove);

// The window after the pages were arranged: it follows the growth of its
// pages up to the desktop height - 50.
int ArrangedWindowHeight(int height, std::optional<int> standardGrowth, std::optional<int> simpleGrowth,
                         int desktopHeight);

// A chooser's rows in view when it opens.
inline constexpr int ChooserRows = 20;
// Where a chooser of the size wanted opens: centred on the main window (on
// the desktop when there is none shown), no larger than the desktop less
// 50 and wholly inside it.
QRect ChooserBounds(QSize wanted, const QRect &mainWindow, const QRect &desktop);

// The header's controls by the table and the window.
struct THeaderPlan {
    QString Title;
    bool History = false;
    bool ExtSearch = false;
    bool TreeSearch = false;
    bool Separator = false;
};
THeaderPlan PlanHeader(const TTableInfo &table, bool searchWindow, bool keepsHistory, bool separator,
                       const QString &prefix, const QString &suffix);

// The record key of the first link of the edit, and its link class when
// asked; -1 when the edit has no link.
double GetLinkKey(const TButtonEditLinks &links, const QObject *edit, double *linkClass);
// Records the key of an edit in its first link (the class only when above
// 0), or in a new link with the four buttons of a chooser.
void SetLinkKey(TButtonEditLinks &links, TcxButtonEdit *edit, double linkClass, double recordKey);

} // namespace vorn
