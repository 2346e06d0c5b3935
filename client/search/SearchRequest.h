// The search request of a search window: the header keys, then one set of
// keys per switched-on condition of the page in front. What a condition
// writes, or why it is refused, is decided from its editors' values alone
// (ConditionRequest); the window is only read by control name.
#pragma once

#include "MinderBase.h"

#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace vorn {

class TComponent;
class TPacker;
class TdxMemData;

// One key of the request with its packet type (ptInteger, ptDouble,
// ptDateTime or ptString).
struct TRequestEntry {
    QString Name;
    int Type = 0;
    QVariant Value;
    friend bool operator==(const TRequestEntry &, const TRequestEntry &) = default;
};

// An editor of a condition: its control name and value (a text, a day
// number or NullDate, a number), and for a number the text the editor shows
// for it (empty: the number as the program writes numbers).
struct TConditionEditor {
    QString Name;
    QVariant Value;
    QString Shown;
};

// The values of one switched-on condition as its editors hold them.
struct TConditionState {
    QString Field;       // the field's name
    QString Caption;     // the field's caption, as the condition's switch shows it
    int DataType = 0;    // the enabled box's tag
    int UniqueLevel = 0; // the field's Unique_Level_Percent
    // The comparison list, when the condition has one.
    bool HasTypeList = false;
    int ItemIndex = -1;
    int ItemCount = 0;
    // Without a comparison list: the yes/no box, or the context text.
    std::optional<bool> YesNo;
    std::optional<TConditionEditor> Context;
    QString ContextIndex; // the searched table's own index; empty when it has none
    // Text editors: "edt" + F and "edt" + F + "_Search".
    std::optional<TConditionEditor> Text, SearchText;
    // Date, whole-number or amount editors: single value, bounds.
    std::optional<TConditionEditor> Single, Beg, End;
    // A lookup condition: the link edit or drop-down, its text, the record id
    // (-1 for a link edit without a link), and the tables chosen for its
    // dynamic links with the name of the field that holds that table.
    std::optional<TConditionEditor> Lookup;
    QString LookupText;
    // The lookup is a link edit, whose record is picked (its text may be
    // typed), not a drop-down list.
    bool LookupIsLinkEdit = false;
    std::vector<double> DynamicLinkTables;
    QString DynamicLinkTableField;
};

// What a condition adds to the request: its keys and its share of the
// uniqueness total, or the control on which it is refused and, where the
// editor alone does not show what is wrong, why (a range that ends before
// it starts).
struct TConditionRequest {
    std::vector<TRequestEntry> Entries;
    int Unique = 0;
    QString Refused;
    // What the person is told of the refusal; empty for the beep alone.
    QString RefusalText;
};

TConditionRequest ConditionRequest(const TConditionState &condition);

// Where the request is read from: the list window (hook data, the extended
// and tree check boxes) and the search window (conditions, pages, history
// box); for a search window both are the same.
struct TSearchRequestSources {
    TComponent *Window = nullptr;
    TComponent *SearchWindow = nullptr;
    const TButtonEditLinks *Links = nullptr;
    TdxMemData *ContextIndexes = nullptr;
    bool HistoryChecked = false;
};

// Writes the request into the packet and adds to the uniqueness total.
// False when the window lacks its hook data (after a beep) or its page
// control, when its table is not described (after a beep), or when a
// condition is refused: then the person hears a beep, is told why when the
// editor alone does not show it, the refused editor's page comes to the
// front and the editor takes the focus; what was typed stays.
bool PutConditionsToPacket(const TSearchRequestSources &sources, TPacker &packet, int &uniqueTotal);

// A condition of the page in front not switched on, and what it would add
// to the uniqueness total.
struct TUnusedCondition {
    QString Caption;
    int Weight = 0;
};
std::vector<TUnusedCondition> UnusedConditions(const TSearchRequestSources &sources);

// What a search refused for too few conditions says: the refusal's own text,
// then how much the switched-on conditions weigh against the threshold and
// which conditions would make up the rest, one alone when one will do.
QString NotEnoughCriteriaText(const QString &refusal, int total, int threshold,
                              std::vector<TUnusedCondition> unused);

} // namespace vorn
