// The values of a report template's parameters, the plan of the parameter
// form's rows (which controls, where, starting with what), and the two
// forms the values travel in: a request packet and a caller's XML text.
// Nothing here makes a widget or calls the server.
#pragma once

#include "DateTime.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace vorn {

class TPacker;
class TdxMemData;

// One parameter's value. An invalid QVariant is an unassigned value (a
// parameter not asked).
struct ParameterValue {
    double ParameterID = 0;
    QString ParameterName;
    int ParameterType = 0;
    QVariant Value;       // the start of a period; the chosen key of a lookup or pick
    QVariant SecondValue; // the end of a period; the chosen entry's shown text
};
// Passed by value: each receiver works on its own copy.
using ParameterValues = std::deque<ParameterValue>;

// Writes "Parameter" + i, its "Type", "ParameterID", "Beg" and (periods
// only) "End" for each value.
void PackParameterValues(TPacker &packer, ParameterValues values);

// One row of a template's parameter table, as the form reads it.
struct TTemplateParameter {
    double ParameterID = 0;
    QString Caption;
    QString Name;
    int Type = 0;
    QString Directory;
    double SqlID = 0;
    QString SqlKeyField;
    QString SqlDisplayFields;
    QString DefaultValue; // null and empty alike
    QString FieldFormat;
    int DontAskFromBrowser = 0;
};
// The rows of mdTemplateParameters in the data set's order.
std::vector<TTemplateParameter> ReadTemplateParameters(TdxMemData &parameters);

// The remembered values of one template: a copy of its settings section,
// names compared ignoring case as the ini file compares them. Caller-given
// values change the copy only, so the shared file and the other windows'
// unsaved settings are never touched.
class TSavedValues {
public:
    void Set(const QString &name, const QString &value) { FValues[name.toLower()] = value; }
    std::optional<QString> Get(const QString &name) const;
    bool IsEmpty() const { return FValues.empty(); }

private:
    std::map<QString, QString> FValues;
};

// Error raised for a caller's text that is not well-formed XML, with the
// parser's reason.
class EGivenValuesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Puts each child element of the root (name K, text V) into the values: a
// full date or time ("dd.mm.yyyy[ hh:nn[:ss]]", "hh:nn[:ss]") as K + "_time",
// K + "_date" and K in the fixed forms the saved values are read in;
// anything else as K and K + "_text". Raises EGivenValuesError, having
// changed nothing, when the text is no XML.
void StoreGivenParameterValues(const QString &xml, TSavedValues &values);

// The dates and times the remembered values are read and written in, fixed
// whatever the locale.
QString SavedDateText(TDateTime value);
QString SavedTimeText(TDateTime value);

// The first period of the values (types 4 and 5) that ends before it
// starts: its parameter's name and what to tell the person; none when every
// period is in order. Such a period would give an empty report.
struct TReversedPeriod {
    QString Name;
    QString Text;
};
std::optional<TReversedPeriod> ReversedPeriod(const ParameterValues &values,
                                              const std::vector<TTemplateParameter> &parameters);

// The record the report is made for, when the values leave it unchosen: a
// parameter of a table's record (types 8 and 13) that a run for a form's
// records takes from the form (Dont_Ask_From_Browser) and whose value holds
// no key, when it is all the template asks for beside the file's format.
// Run from the templates list without it the template would make a report
// of nobody. Its name and what to tell the person; none when every such
// record is chosen, and for a template of other choices too (an empty
// record runs as zero there).
std::optional<TReversedPeriod> UnchosenRecord(const ParameterValues &values,
                                              const std::vector<TTemplateParameter> &parameters);

// What a row's controls are.
enum class TParameterControlKind {
    SpinEdit,
    CurrencyEdit,
    DateEdit,
    TimeEdit,
    Label,
    TextEdit,
    CheckBox,
    ReferenceLookup,
    QueryLookup,
    PickEdit
};

// Where the widget code finds the sizes it measured and the form it builds
// into; a plan made with the same figures always comes out the same.
struct TParameterFormMetrics {
    std::function<int(const QString &)> TextWidth; // the form's font
    int LabelHeight = 13;
    // Heights of the editors by kind; the check box and the spin edit differ.
    int EditHeight = 21;
    int CheckBoxHeight = 17;
    // The date and time edits as designed; a face whose digits are wider
    // than the designed one's needs wider edits to show a whole date.
    int DateWidth = 77;
    int TimeWidth = 50;
    int BodyWidth = 400; // pnlBody as designed
    int BodyHeight = 100;
    int ButtonsHeight = 41; // pnlButtons
};

// What the rows start from besides the template.
struct TParameterSources {
    QStringList RecordKeys; // none and empty alike
    QString CallerTableName;
    TSavedValues Saved;
    TDateTime Today = 0;
    // Runs a Default_Value query: the first row's columns, or none when it
    // failed or gave no row.
    std::function<std::optional<QVariantList>(const QString &sql)> QueryDefault;
    // The shown text of the key's row in a lookup's list (types 8 and 12),
    // none when the key is not listed. The list of a type-12 parameter is
    // asked for with the values of the rows before it.
    std::function<std::optional<QString>(const TTemplateParameter &, const ParameterValues &before,
                                         double key)>
        FindListKey;
    // The query text of a type-12 parameter (mdTemplateSQLs by SQL_ID).
    std::function<QString(const TTemplateParameter &)> QueryText;
};

struct TPlannedControl {
    TParameterControlKind Kind;
    QString Name; // empty for the label "по"
    QRect Geometry;
    QVariant Start;        // invalid: the control starts empty
    QString Text;          // a lookup's or pick's shown text
    bool ReadOnly = false; // a pick edit filled from a key, with a hidden cursor
};

// The keyboard layout a text control asks for on entry; recorded, not
// switched (this desktop has no per-thread layout).
enum class TLayoutRequest { None, Russian, English };

struct TParameterRowPlan {
    TTemplateParameter Parameter;
    QString PanelName;
    QRect PanelGeometry;
    QRect LabelGeometry;
    std::vector<TPlannedControl> Controls; // in creation order
    QString DisplayFormat;                 // types 0 and 1
    bool UpperCase = false;                // Field_Format "U"
    TLayoutRequest Layout = TLayoutRequest::None;
    bool DependentLookup = false; // a type-12 query holding ":"
    bool HasQueryDefault = false;
    ParameterValue Value;
};

struct TParameterFormPlan {
    std::vector<TParameterRowPlan> Rows;
    int CaptionWidth = 0; // C, the widest caption
    int EditorExtent = 0; // E
    int BodyWidth = 0;
    int BodyHeight = 0;
    // The values of every row, in order, as the run and the lookups see them.
    ParameterValues Values() const;
};

// Whether the row is asked at all when started from the caller's table.
bool SkipsParameter(const TTemplateParameter &parameter, const QString &callerTableName);

// The first pass (rows, captions, geometry) and the second (editors,
// starting values, values), in parameter order. Lookups are asked in that
// order too, each once.
TParameterFormPlan PlanParameterRows(const std::vector<TTemplateParameter> &parameters,
                                     const TParameterSources &sources, const TParameterFormMetrics &metrics);

} // namespace vorn
