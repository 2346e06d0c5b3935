// The binder between a record packet and the controls of a built form. A
// field F's editor is the form's component named kind prefix + F ("edt",
// "mem", "dat"/"dti", "spn", "cur"/"dle"/"bdt", "chk", "bed"); its value
// travels as the packet entry prefix + F. Sowing puts a packet into the
// controls: values, the defaults of a new record, the control settings a
// packet carries (caption, colour, read-only, visible, lookup filter), the
// form's read-only state, the status bar's audit line and the display text
// of linked records.
#pragma once

#include "MinderBase.h"

#include <QFlags>
#include <QString>
#include <QVariant>

#include <functional>

namespace vorn {

class TPacker;
class TdxMemData;
struct TFldInfo;
struct TTableInfo;

// Refills the list of a drop-down lookup with the rows of the field's linked
// table that meet a condition; with the input table the list's own rows go
// with the request.
using TLoadLookupByConditionEvent =
    std::function<void(double tableId, const QString &fieldName, const QString &condition,
                       bool withInputTable, TdxMemData &list)>;

// How one field is sown.
enum class TSowOption : unsigned {
    // The form is read-only now ...
    FormReadOnly = 0x1,
    // ... and was not before, or the other way round: every editor follows.
    ReadOnlyChanged = 0x2,
    // The packet's control settings (caption, colour, visible, filter) apply.
    ApplySettings = 0x4,
    // A stored record (or a trigger's answer): no defaults are written.
    NoDefaults = 0x8,
};
Q_DECLARE_FLAGS(TSowOptions, TSowOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TSowOptions)

// Where a field is sown: the form's controls, from the packet's entries
// prefix + field name. Neither pointer is owned; a null packet sows empty
// values.
struct TSowFieldArgs {
    TComponent *Form = nullptr;
    TPacker *Packet = nullptr;
    QString Prefix{};
    TSowOptions Options{};
};

// One per open form, made by its minder; owns nothing.
class TSowerReaper {
public:
    // The data module holds "mdRECORD_PREVIEW_FIELDS"; the link list keeps
    // the keys of the form's link edits (the minder's). Either may be null.
    TSowerReaper(TComponent *dataModule, TButtonEditLinks *links);

    // Puts the packet into the form: false when the table is not described
    // (nothing changed) or something failed on the way (the outs keep what
    // they received until then). A field whose controls fail is skipped
    // with a beep. Defaults are written into the packet, and so are the
    // display texts of links, so that a later reap sees them.
    bool Sow(TComponent *form, TPacker *packet, const QString &prefix, bool applySettings, double tableId,
             bool *formReadOnly = nullptr, bool *readOnlyChanged = nullptr);
    // Takes prefix + key field + ".ReadOnly" into the form's minder.
    void SowReadOnly(TComponent *form, TPacker *packet, const QString &prefix, double tableId,
                     bool &formReadOnly, bool &readOnlyChanged);
    void SowField(const TTableInfo &table, const TFldInfo &field, const TSowFieldArgs &args);

    // The display text of one record, read from the server; empty when the
    // server has none (or there is no connection).
    QString GetLinkedRecordText(double tableId, const QString &keyFieldName, double key);
    // The key of a link edit, 0 without a link; the link class into the
    // second number when asked.
    double GetLinkKey(const TcxButtonEdit *edit, double *secondNumber = nullptr) const;
    // Sets the key of a link edit (and, above 0, its link class, which
    // notifies the edit's OnEditValueChanged), making the link when needed.
    void SetLinkKey(TcxButtonEdit *edit, double linkClass, double key);
    // Puts one value into one editor, by its class; a date or time edit
    // also sets its companion ("dat"/"dti" + field) on the same owner.
    void SetControlValue(TComponent *control, const QVariant &value);

    // ---- reaping: the controls back into a record ----
    // Reads every field of the table, then the form's read-only state, into
    // the packet and into the current row of the data set (either may be
    // null; the caller puts the row into edit or insert state and posts
    // it). With settings the packet also gets each field's caption, colour,
    // read-only and visible state. False when something failed on the way
    // (what was written stays).
    bool Reap(TComponent *form, TPacker *packet, const QString &prefix, bool withSettings,
              TdxMemData *dataSet, double tableId);
    // One field; raises what the controls or the data set raise.
    void ReapField(const QString &fieldName, int dataTypeId, const QString &prefix, bool withSettings,
                   TComponent *form, TdxMemData *dataSet, TPacker *packet);
    // prefix + key field + ".ReadOnly": 1 when the form's minder is read-only.
    void ReapReadOnly(TComponent *form, TPacker *packet, const QString &prefix, double tableId);
    // Writes one control's value under its field name and, with check on,
    // refuses an empty required field the person can edit and see: the
    // control is framed in red, a beep sounds, it takes the focus and the
    // answer is false.
    bool CheckRequiredFields(TComponent *control, TPacker *packet, bool check, double tableId);
    // One control's value: null for no control, no name, no value or a
    // class that holds none.
    QVariant GetControlValue(TComponent *control) const;
    // Empties the editors of the fields cleared for a further new record.
    void ClearOnNew(TComponent *form, double tableId);

    // Refills a lookup's list by a packet's ".Filter" condition. Provided by
    // the engine's trigger work; unset, the list stays as it is.
    TLoadLookupByConditionEvent LoadLookupByCondition;

private:
    TComponent *FDataModule;  // not owned
    TButtonEditLinks *FLinks; // not owned
};

// ---- lookups by condition ----
// Fills the list data set of a drop-down lookup with the rows of the table
// the field of tableId links to that meet the condition (the ".Filter" of a
// record packet or trigger reply), read from the server. With the input
// table the list's own rows go with the request as table 0 and rows that
// come back without a key are dropped. Without a connection the list stays.
void LoadLookupByCondition(double tableId, const QString &fieldName, const QString &condition,
                           bool withInputTable, TdxMemData &dataSet);

} // namespace vorn
