// The filter control of the role editor: conditions on the fields of a data
// set (field, operator, value) in groups joined by AND or OR, written as
// filter text, and a saved state of our own that brings them back.
#pragma once

#include "Control.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <vector>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace vorn {

class TdxMemData;
class TField;

enum class TFilterOperator {
    Equal,
    NotEqual,
    Less,
    LessOrEqual,
    Greater,
    GreaterOrEqual,
    Like,
    NotLike,
    IsNull,
    IsNotNull
};
enum class TFilterJoin { And, Or };

// One condition. The value is kept as the person's text (a date as
// "dd.MM.yyyy", a yes/no as "1" or "0") and read by the field's type only
// when the text is written.
struct TFilterCondition {
    QString FieldName;
    TFilterOperator Operator = TFilterOperator::Equal;
    QString Value;
};

struct TFilterNode;

struct TFilterGroup {
    TFilterJoin Join = TFilterJoin::And;
    std::vector<TFilterNode> Items;
};

// A condition, or a group of its own.
struct TFilterNode {
    bool IsGroup = false;
    TFilterCondition Condition;
    TFilterGroup Group;
};

// The filter text of a group over the fields of a data set, in the control's
// own form: "(%ALIAS%.NAME = 'x') AND ((%ALIAS%.AGE > 5) OR (%ALIAS%.DONE = True))",
// "= NULL" for an empty field. Only the data set's fields are written, with
// the operators above; a text is quoted with each ' doubled, a number written
// with ".", a date as TO_DATE of its digits. A condition whose field the
// data set lacks, whose operator its type does not take or whose value does
// not read as its type is left out, as is a group left empty.
QString FilterText(const TFilterGroup &group, const TdxMemData &fields);

// The SQL of a filter text: outside quoted text, "= NULL" becomes "IS NULL",
// "<> NULL" "IS NOT NULL", "= True" "= 1" and "= False" "= 0" (case
// sensitive, not only as whole words). The text goes through the 8-bit code
// page, as the column that keeps it does.
QString FilterTextToSql(const QString &text);

// The operators a field of that type takes.
std::vector<TFilterOperator> OperatorsFor(const TField &field);
// The operator as the filter text writes it ("=", "LIKE", ...).
QString OperatorText(TFilterOperator op);
// How the control names an operator to a person.
QString OperatorCaption(TFilterOperator op);

class TConditionBuilder : public QWidget, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
public:
    explicit TConditionBuilder(TComponent *owner = nullptr);
    ~TConditionBuilder() override;

    // The data set whose fields the conditions name; not owned.
    TdxMemData *DataSet() const { return FDataSet; }
    void SetDataSet(TdxMemData *dataSet);
    // The fields changed (added or removed): the lists offer the new ones.
    void FieldsChanged();

    const TFilterGroup &Root() const { return FRoot; }
    void SetRoot(TFilterGroup root);
    // No conditions; a foreign state is let go too.
    void Clear();
    QString FilterText() const;

    // Our saved state: a header with its version, then the conditions.
    QByteArray SaveState() const;
    // False for a state this control cannot read (another program's): the
    // control is then empty and keeps the bytes, which SaveState gives back
    // unchanged until the conditions are changed here.
    bool LoadState(const QByteArray &state);
    bool HasForeignState() const { return !FForeignState.isEmpty(); }

    // The date format the value editor shows.
    QString DateFormat() const { return FDateFormat; }
    void SetDateFormat(const QString &format) { FDateFormat = format; }

    // What the person does, also for tests: adds a condition on the data
    // set's first field, or a group, to the group of the current line; and
    // removes the current line.
    void AddCondition();
    void AddGroup();
    void DeleteCurrent();

    QTreeWidget *Tree() const { return FTree; }
    QComboBox *FieldBox() const { return FField; }
    QComboBox *OperatorBox() const { return FOperator; }
    QComboBox *JoinBox() const { return FJoin; }
    QLineEdit *ValueEdit() const { return FValue; }
    QDateEdit *DateEdit() const { return FDate; }
    QComboBox *BooleanBox() const { return FBoolean; }

    // Called when the conditions change.
    TNotifyEvent OnChange;

private:
    TFilterNode *CurrentNode();
    TFilterGroup *CurrentGroup();
    TFilterNode *NodeAt(const std::vector<int> &path);
    void Rebuild(const std::vector<int> &select = {});
    void ShowCurrent();
    void EditedCondition();
    void EditedJoin();
    void Changed();

    TdxMemData *FDataSet = nullptr; // not owned
    TFilterGroup FRoot;
    QByteArray FForeignState;
    QString FDateFormat = QStringLiteral("dd.MM.yyyy");
    bool FShowing = false;

    QTreeWidget *FTree;
    QPushButton *FAddCondition;
    QPushButton *FAddGroup;
    QPushButton *FDelete;
    QComboBox *FJoin;
    QComboBox *FField;
    QComboBox *FOperator;
    QStackedWidget *FValues;
    QLineEdit *FValue;
    QDateEdit *FDate;
    QComboBox *FBoolean;
};

} // namespace vorn
