// A row condition as the database reads it: the small SQL expressions the
// role editor writes into a right (ROLES_ACTIONS.CONDITIONS_SQL) and the
// fixtures write for checks, evaluated over fixture rows and packets, since
// the test server runs no SQL.
#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vorn::test {

// The session's values a condition's placeholders stand for.
struct TConditionPlaceholders {
    double UserID = 0;
    double BranchID = 0;
};

// Comparisons (=, <>, !=, <, >, <=, >=), [NOT] IN (...), IS [NOT] NULL,
// [NOT] BETWEEN .. AND .., [NOT] LIKE, AND, OR, NOT and parentheses over
// fields (an alias before the name is passed over), numbers, quoted texts
// and NULL, with "%USER_ID%" and "%BRANCH_ID%" put in first. A comparison
// with a null is unknown, and an unknown condition lets no row through, as
// SQL has it. Anything else is refused: a server that cannot read a right's
// condition must not let rows through it.
class TRowCondition {
public:
    // Raises TServerError, in words, for a text it cannot read.
    TRowCondition(const QString &text, const TConditionPlaceholders &placeholders);
    ~TRowCondition();
    // A right's per-record condition as the role editor's standard page
    // keeps it (ACCEPT_ACTION_CONDITIONS): the field compared, how (1 equal,
    // 2 greater, 3 less, 4 empty, 5 not empty) and with what, the value read
    // by the field's data type (Data_Type_ID) as the program reads it: the
    // placeholders put into a number's, "Да"/"Yes" and "Нет"/"No" a yes/no's
    // 1 and 0. A value the field's type cannot read matches no record, a
    // data type that is not compared matches every one. Raises TServerError
    // for a kind of comparison it does not know.
    static TRowCondition OfField(const QString &field, int dataType, int kind, const QString &value,
                                 const TConditionPlaceholders &placeholders);
    // Holds when every one of the conditions holds.
    static TRowCondition AllOf(const std::vector<TRowCondition> &conditions);
    TRowCondition(const TRowCondition &) = default;
    TRowCondition &operator=(const TRowCondition &) = default;

    // A field's value by its name (any case); nullopt when there is no such
    // field, which raises TServerError in words.
    using TValueOf = std::function<std::optional<QVariant>(const QString &field)>;

    // Whether the condition holds (an unknown answer does not).
    bool Holds(const TValueOf &valueOf) const;
    // Whether it is not false: unknown passes, as a check constraint lets a
    // row with a null through.
    bool NotFalse(const TValueOf &valueOf) const;

    const QString &Text() const { return FText; }

    struct TNode;

private:
    TRowCondition() = default;

    QString FText;
    std::shared_ptr<const TNode> FRoot;
};

} // namespace vorn::test
