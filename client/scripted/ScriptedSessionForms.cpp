// The scripted person's steps on a form: finding the form and its controls
// as a person finds them, and doing on them only what the screen lets a
// person do.
#include "ScriptedGeometry.h"
#include "ScriptedInput.h"
#include "ScriptedSession.h"

#include "BarManager.h"
#include "CxControls.h"
#include "CxEditors.h"
#include "DataController.h"
#include "DataSetModel.h"
#include "DataSource.h"
#include "Form.h"
#include "Grid.h"
#include "Log.h"
#include "LookupComboBox.h"
#include "MemData.h"
#include "StdControls.h"
#include "TreeList.h"
#include "frmMain.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolButton>

#include <cstdlib>
#include <exception>
#include <limits>
#include <optional>

namespace vorn {
namespace {

using namespace scripted;

// Carries out the actions of a script step on one form. FindForm picks the form, Missing tells
// what the step cannot start without, and ActOnForm runs the actions in a fixed order. Names are
// mostly resolved by FindControl into a TTarget, which the helpers then test, focus, type into or
// click. The helpers that act return an empty string when done and otherwise the reason, which
// ActOnForm passes straight on. An action can destroy the form, so ActOnForm holds it by a
// QPointer and looks at that again before going on.
const QString LogSource = QStringLiteral("TScriptedSession");

// A control of a form: a component (a control, a bar item) and its widget,
// or a plain Qt widget.
struct TTarget {
    // Either half may be missing: a bar item found by its caption has no widget, and a plain Qt
    // widget has no component. Code that needs one half has to test that half.
    TComponent *Component = nullptr;
    QWidget *Widget = nullptr;
    // True as soon as one half is known, so it does not promise a widget. Actions that need one
    // test Widget as well.
    explicit operator bool() const { return Component || Widget; }
};

// A control hands out its own widget; for another component its Qt object counts only if it is a
// widget, so the result can be null. A null component gives null too, since both branches allow
// for it.
QWidget *WidgetOf(TComponent *component)
{
    if (auto *control = dynamic_cast<TControl *>(component))
        return control->Widget();
    return component ? qobject_cast<QWidget *>(component->Object()) : nullptr;
}

// The component is filled in only when the widget is the control's own. A widget that merely
// belongs to a control stays a plain Qt widget, so later casts on Component do not mistake a part
// for the whole control.
TTarget TargetOf(QWidget *widget)
{
    TControl *control = ControlOfWidget(widget);
    return {control && control->Widget() == widget ? control : nullptr, widget};
}

// A caption as a person reads it: no accelerator marks, no closing colon.
QString Plain(QString caption)
{
    // Traced with " &Name : ": the mark goes, trimming gives "Name :", the colon is cut to leave
    // "Name ", and the last trim gives "Name". Without the first trim a colon followed by a blank
    // would not be seen at the end.
    caption.remove(u'&');
    caption = caption.trimmed();
    if (caption.endsWith(u':'))
        caption.chop(1);
    return caption.trimmed();
}

// Asks both ways: by component class, because the widget of such a control need not be one of Qt's
// editor classes, and by Qt class for widgets without a component. EditorBeside takes its
// candidates by this test and TypeText uses it to refuse controls that are no editors.
bool IsEditor(QWidget *widget)
{
    TControl *control = ControlOfWidget(widget);
    if (control && control->Widget() == widget
        && (dynamic_cast<TcxCustomEdit *>(control) || dynamic_cast<TEdit *>(control)
            || dynamic_cast<TMemo *>(control) || dynamic_cast<TRichEdit *>(control)
            || dynamic_cast<TComboBox *>(control) || dynamic_cast<TCheckBox *>(control)))
        return true;
    return qobject_cast<QLineEdit *>(widget) || qobject_cast<QComboBox *>(widget)
           || qobject_cast<QAbstractSpinBox *>(widget) || qobject_cast<QPlainTextEdit *>(widget)
           || qobject_cast<QTextEdit *>(widget) || qobject_cast<QCheckBox *>(widget);
}

// The editor a label names: its buddy, else the nearest editor beside it
// (to its right on its line, else under it) in the same container.
QWidget *EditorBeside(const QLabel &label, const TForm &form)
{
    // A buddy is taken as it is, without the tests for visibility and editor class that the search
    // below makes.
    if (label.buddy())
        return label.buddy();
    QWidget *container = label.parentWidget();
    if (!container)
        return nullptr;
    // Label and candidates are direct children of one container, so their geometries share one
    // coordinate system and can be compared without mapping.
    const QRect at = label.geometry();
    QWidget *nearest = nullptr;
    int best = std::numeric_limits<int>::max();
    for (QObject *child : container->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget || widget == &label || !widget->isVisibleTo(&form) || !IsEditor(widget))
            continue;
        const QRect place = widget->geometry();
        // An editor neither beside the label nor under it is not the
        // label's, however near it stands.
        std::optional<int> distance;
        // Beside means starting at or past the label's centre and overlapping its height; the
        // distance is the gap. A label ending at x 89 and an editor starting at 95 give 6. Under
        // means a left edge less than 40 pixels from the label's, and 1000 is added: a label
        // ending at y 35 and an editor at 40 give 1005. So an editor on the same line wins over
        // one below it unless its gap is about a thousand pixels.
        if (place.left() >= at.center().x() && place.top() < at.bottom() && place.bottom() > at.top())
            distance = place.left() - at.right();
        else if (place.top() >= at.center().y() && std::abs(place.left() - at.left()) < 40)
            distance = 1000 + place.top() - at.bottom();
        // The comparison is strict, so of two editors equally far away the one earlier in the
        // container's child order is kept.
        if (distance && *distance >= -at.width() && *distance < best) {
            best = *distance;
            nearest = widget;
        }
    }
    return nearest;
}

// A control of the form by its name (ignoring case), else by a Qt object
// name, else by a caption: a button's or a check box's, a bar item's, or a
// label's for the editor beside it.
TTarget FindControl(const TForm &form, const QString &name)
{
    if (name.isEmpty())
        return {};
    // Names are tried before captions, so a text that is one control's name and another's caption
    // finds the named one. The passes by name do not ask whether the control is visible; a hidden
    // one is found, and Unusable can then say that it is not shown.
    if (TComponent *component = form.FindComponent(name))
        return {component, WidgetOf(component)};
    const std::vector<TComponent *> components = ComponentsOf(form);
    for (TComponent *component : components)
        if (SameName(component->Name(), name))
            return {component, WidgetOf(component)};
    // The search goes down through all levels of children, so widgets nested in panels and pages
    // are found as well.
    const QList<QWidget *> widgets = form.findChildren<QWidget *>();
    for (QWidget *widget : widgets)
        if (SameName(widget->objectName(), name))
            return TargetOf(widget);
    // Both sides of the comparison go through Plain, so "OK" finds a button captioned "&OK". Case
    // still counts here, unlike in the passes by name.
    const QString caption = Plain(name);
    for (QWidget *widget : widgets)
        if (auto *button = qobject_cast<QAbstractButton *>(widget);
            button && button->isVisibleTo(&form) && Plain(button->text()) == caption)
            return TargetOf(widget);
    // A bar item is returned without a widget and without a look at its state; Unusable judges it
    // by its Enabled flag and its action.
    for (TComponent *component : components)
        if (auto *item = dynamic_cast<TdxBarItem *>(component); item && Plain(item->Caption()) == caption)
            return {item, nullptr};
    // A label with no editor beside it does not end the search: the next visible label with the
    // same caption gets its turn.
    for (QWidget *widget : widgets)
        if (auto *label = qobject_cast<QLabel *>(widget);
            label && label->isVisibleTo(&form) && Plain(label->text()) == caption)
            if (QWidget *editor = EditorBeside(*label, form))
                return TargetOf(editor);
    return {};
}

// Asks the most specific source first: the properties of a cx editor, then a "ReadOnly" property
// of the widget, then Qt's own flag. A target that has none of these, such as a plain check box,
// counts as writable.
bool ReadOnly(const TTarget &target)
{
    if (auto *edit = dynamic_cast<TcxCustomEdit *>(target.Component))
        return edit->Properties()->ReadOnly();
    if (target.Widget && HasProperty(target.Widget, "ReadOnly"))
        return GetPropValue(target.Widget, "ReadOnly").toBool();
    if (auto *line = qobject_cast<QLineEdit *>(target.Widget))
        return line->isReadOnly();
    if (auto *text = qobject_cast<QPlainTextEdit *>(target.Widget))
        return text->isReadOnly();
    if (auto *text = qobject_cast<QTextEdit *>(target.Widget))
        return text->isReadOnly();
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(target.Widget))
        return spin->isReadOnly();
    return false;
}

// Why a person could not use the control now; empty when she can.
QString Unusable(const TTarget &target, const QString &name)
{
    // A bar item is judged apart because it may have no widget. One whose action is hidden gets
    // the same "is disabled" reason as one that is switched off.
    if (auto *item = dynamic_cast<TdxBarItem *>(target.Component))
        return item->Enabled() && (!item->Action() || item->Action()->isVisible())
                   ? QString()
                   : name + QStringLiteral(" is disabled");
    // Qt's isVisible and isEnabled take the parents into account, so a control on a page that is
    // not in front counts as not shown, and one inside a disabled panel as disabled.
    if (!target.Widget || !target.Widget->isVisible())
        return name + QStringLiteral(" is not shown");
    if (!target.Widget->isEnabled())
        return name + QStringLiteral(" is disabled");
    return {};
}

// A page of the form by its name (ignoring case) or its caption.
TcxTabSheet *PageOf(const TForm &form, const QString &page)
{
    // The first sheet that fits by either test wins, in the order of the components. The name is
    // compared ignoring case, the caption exactly.
    for (TComponent *component : ComponentsOf(form))
        if (auto *sheet = dynamic_cast<TcxTabSheet *>(component);
            sheet && (SameName(sheet->Name(), page) || sheet->Caption() == page))
            return sheet;
    return nullptr;
}

// The focus often sits in a child, such as the line edit inside a compound editor, so comparing
// with the widget alone would miss it.
bool HasFocusIn(const QWidget &widget)
{
    QWidget *focus = QApplication::focusWidget();
    return focus && (focus == &widget || widget.isAncestorOf(focus));
}

// The data sets of the form's lists, with the list that shows each.
std::vector<std::pair<TdxMemData *, QWidget *>> ListRows(const TForm &form)
{
    // Keeps the order of the form's components, which decides which list is asked first for a row.
    // Grids without an active view and lists without a data set are left out; plain lists are
    // searched by PlainListCell.
    std::vector<std::pair<TdxMemData *, QWidget *>> lists;
    for (TComponent *component : ComponentsOf(form)) {
        if (auto *grid = dynamic_cast<TcxGrid *>(component); grid && grid->ActiveView()) {
            if (TdxMemData *rows = grid->ActiveView()->DataController().DataSet())
                lists.emplace_back(rows, grid);
        } else if (auto *tree = dynamic_cast<TcxDBTreeList *>(component); tree && tree->DataSource()) {
            if (TdxMemData *rows = tree->DataSource()->DataSet())
                lists.emplace_back(rows, tree);
        }
    }
    return lists;
}

// The cell of a plain list (no data set) that shows the text in the column
// of that heading (any column when the heading is empty); invalid when none.
QModelIndex PlainListCell(const TForm &form, const QString &heading, const QString &text,
                          QAbstractItemView **view)
{
    // Grids and data-bound trees are passed over, because their rows are looked up in their data
    // sets through ListRows.
    for (QAbstractItemView *each : form.findChildren<QAbstractItemView *>()) {
        TControl *control = ControlOfWidget(each);
        if (dynamic_cast<TcxGrid *>(control) || dynamic_cast<TcxDBTreeList *>(control) || !each->isVisible()
            || !each->model())
            continue;
        QAbstractItemModel *model = each->model();
        for (int column = 0; column < model->columnCount(); ++column) {
            if (!heading.isEmpty()
                && model->headerData(column, Qt::Horizontal).toString().compare(heading, Qt::CaseInsensitive) != 0)
                continue;
            // Starts at the first row, goes down into child rows, and stops at the first hit. The
            // whole displayed text has to match, with case, while the heading above is compared
            // ignoring case.
            const QModelIndexList found = model->match(model->index(0, column), Qt::DisplayRole, text, 1,
                                                       Qt::MatchExactly | Qt::MatchRecursive);
            if (!found.isEmpty()) {
                *view = each;
                // The view is handed out only together with a valid cell, so callers must test the
                // cell before they use the view.
                return found.first();
            }
        }
    }
    return {};
}

bool HasRow(const TForm &form, const QString &row)
{
    // Only the first equals sign separates: "NAME=a=b" gives the field NAME and the value "a=b".
    const QString field = row.section(u'=', 0, 0);
    const QString value = row.section(u'=', 1);
    // The lookup asks for the very field it searches by, so a result that is not null means a row
    // with that value exists. Data sets that are not active or lack the field are passed over.
    for (const auto &[rows, list] : ListRows(form))
        if (rows->Active() && rows->FindField(field) && !rows->Lookup(field, value, field).isNull())
            return true;
    // Only when no data set has the row is the same text taken as column and cell text of a plain
    // list.
    QAbstractItemView *view = nullptr;
    return PlainListCell(form, field, value, &view).isValid();
}

// Makes the row current as a click on it does; empty when done.
QString ChooseRow(const TForm &form, const QString &row)
{
    // Splits and searches in the same way and order as HasRow, so the row found while waiting is
    // looked for in the same place when it is chosen.
    const QString field = row.section(u'=', 0, 0);
    const QString value = row.section(u'=', 1);
    for (const auto &[rows, list] : ListRows(form))
        if (rows->Active() && rows->FindField(field) && !rows->Lookup(field, value, field).isNull()) {
            // The first list that has the row decides. If it is hidden or disabled the step fails,
            // and the remaining lists are not tried.
            if (!list->isVisible() || !list->isEnabled())
                return QStringLiteral("the list showing the row ") + row + QStringLiteral(" is not shown");
            try {
                // Moving the current row can throw, and the exception's text becomes the reason
                // instead of leaving this function.
                rows->Locate(field, value);
            } catch (const std::exception &error) {
                return QStringLiteral("the row ") + row + QStringLiteral(" cannot be chosen: ")
                       + QString::fromUtf8(error.what());
            }
            return {};
        }
    QAbstractItemView *view = nullptr;
    const QModelIndex cell = PlainListCell(form, field, value, &view);
    if (!cell.isValid())
        return QStringLiteral("no list shows the row ") + row;
    // The cell is scrolled into view first, because the click goes to the place where it is drawn.
    // visualRect is given in viewport coordinates, hence the click on the viewport and not on the
    // list itself.
    view->scrollTo(cell);
    ClickAt(*view->viewport(), view->visualRect(cell).center());
    return {};
}

bool SameValue(const QVariant &key, const QString &value)
{
    // If both sides read as numbers they are compared as numbers, so the script's "12" matches a
    // key 12.0 and "007" matches 7. Otherwise the texts must be equal to the letter.
    bool keyNumber = false;
    bool valueNumber = false;
    const double k = key.toDouble(&keyNumber);
    const double v = value.toDouble(&valueNumber);
    if (keyNumber && valueNumber)
        return k == v;
    return key.toString() == value;
}

QString Quoted(const QString &text)
{
    return u'"' + text + u'"';
}

// Chooses what a list offers, as a person picks it: a drop-down's item by
// its text (or its number from 0), a lookup's record by its key (or its
// text), a check box's state. Null when the control is no list of choices;
// else empty when chosen, or why not.
std::optional<QString> ChooseOffered(const TTarget &target, const QString &name, const QString &value)
{
    const auto notOffered = [&name, &value] {
        return name + QStringLiteral(" does not offer the value ") + Quoted(value);
    };
    // All keys are tried before any text. With the value "3", the record whose key is 3 is chosen
    // even if an earlier record shows the text "3".
    if (auto *lookup = dynamic_cast<TcxLookupComboBox *>(target.Component)) {
        TcxLookupComboBoxProperties *list = lookup->Properties();
        std::optional<QVariant> chosen;
        for (int record = 0; record < list->RecordCount() && !chosen; ++record)
            if (SameValue(list->RecordKey(record), value))
                chosen = list->RecordKey(record);
        for (int record = 0; record < list->RecordCount() && !chosen; ++record)
            if (list->ListText(record) == value || list->GetDisplayLookupText(list->RecordKey(record)) == value)
                chosen = list->RecordKey(record);
        if (!chosen)
            return notOffered();
        // The editor is given the record's key, even when the script named the record by its text.
        lookup->SetEditValue(*chosen);
        return QString();
    }
    if (auto *combo = qobject_cast<QComboBox *>(target.Widget)) {
        // The text goes before the number. In a list of "A", "B", "C" the value "2" chooses C and
        // "3" is not offered; in a list of "2", "5", "9" the value "2" chooses the first item,
        // since its text matches.
        int index = combo->findText(value, Qt::MatchExactly);
        bool number = false;
        const int given = value.toInt(&number);
        if (index < 0 && number && given >= 0 && given < combo->count())
            index = given;
        if (index < 0)
            return notOffered();
        // A cx combo box is set through its component and any other through Qt, so that the choice
        // passes through the class that owns the control.
        if (auto *cx = dynamic_cast<TcxComboBox *>(target.Component))
            cx->SetItemIndex(index);
        else
            combo->setCurrentIndex(index);
        return QString();
    }
    if (auto *radio = dynamic_cast<TRadioGroup *>(target.Component)) {
        // Follows the same rule as the drop-down above: the item's text first, then its number
        // from 0 within the range.
        int index = int(radio->Items().indexOf(value));
        bool number = false;
        const int given = value.toInt(&number);
        if (index < 0 && number && given >= 0 && given < radio->Items().size())
            index = given;
        if (index < 0)
            return notOffered();
        radio->SetItemIndex(index);
        return QString();
    }
    // Only the listed words count, in any case. Any other value is refused instead of being read
    // as unchecked.
    if (auto *box = qobject_cast<QCheckBox *>(target.Widget)) {
        static const QStringList on{"1", "true", QString::fromUtf8("Да")};
        static const QStringList off{"0", "false", QString::fromUtf8("Нет")};
        const bool checked = on.contains(value, Qt::CaseInsensitive);
        if (!checked && !off.contains(value, Qt::CaseInsensitive))
            return notOffered();
        // A click toggles, so a box without a cx component is clicked only when its state differs
        // from the wanted one; otherwise setting "1" on a checked box would clear it.
        if (auto *cx = dynamic_cast<TcxCheckBox *>(target.Component))
            cx->SetEditValue(checked);
        else if (box->isChecked() != checked)
            box->click();
        return QString();
    }
    // Null means something other than a refusal: the control is no list of choices, and SetControl
    // may go on to give it the value directly.
    return std::nullopt;
}

// Types the text into the editor, as typed and taken; empty when done.
QString TypeText(const TTarget &target, const QString &name, const QString &text)
{
    // Hands the text over in one call, without key events; the "type" and "keys" actions are the
    // ones that send keys. An editor that rejects the text by throwing gives a reason and does not
    // break off the script's own code.
    try {
        if (auto *control = dynamic_cast<TControl *>(target.Component)) {
            // A control that is not known as an editor still passes if its widget has a "ReadOnly"
            // property, which is taken as the sign of a field that holds text.
            if (!IsEditor(target.Widget) && !dynamic_cast<TcxCustomEdit *>(control)
                && !HasProperty(target.Widget, "ReadOnly"))
                return name + QStringLiteral(" takes no text");
            control->SetText(text);
        } else if (auto *line = qobject_cast<QLineEdit *>(target.Widget)) {
            line->setText(text);
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(target.Widget)) {
            plain->setPlainText(text);
        } else if (auto *rich = qobject_cast<QTextEdit *>(target.Widget)) {
            rich->setPlainText(text);
        } else {
            return name + QStringLiteral(" takes no text");
        }
    } catch (const std::exception &error) {
        return name + QStringLiteral(" does not take the text ") + Quoted(text) + QStringLiteral(": ")
               + QString::fromUtf8(error.what());
    }
    return {};
}

// The "set" of a step: types the text, or chooses the value the control
// offers; empty when done, else why not.
QString SetControl(const TForm &form, const TScriptedSession::TScript::TStep &step)
{
    const TTarget editor = FindControl(form, step.Set);
    if (!editor)
        return QStringLiteral("the form has no control ") + step.Set;
    if (const QString why = Unusable(editor, step.Set); !why.isEmpty())
        return why;
    // An empty value cannot be told from a missing one, so such a step counts as typing and uses
    // its text, which may be empty and so clear the field.
    const bool choosing = !step.Value.isEmpty();
    auto *control = dynamic_cast<TControl *>(editor.Component);
    if (choosing && control && dynamic_cast<TcxButtonEdit *>(control) && TScriptedSession::Chooser()) {
        // A link edit's record is picked through its button, which a
        // read-only link edit keeps working.
        bool number = false;
        // A value that reads as a number is passed as a double, anything else as text. If the
        // chooser returns false, the editor goes on through the ordinary checks below, starting
        // with the one for read-only.
        const double numeric = step.Value.toDouble(&number);
        if (TScriptedSession::Chooser()(*control, number ? QVariant(numeric) : QVariant(step.Value))) {
            WriteLog(LogSource, "The script chooses " + step.Value + " in " + step.Set, llInfo);
            return {};
        }
    }
    if (ReadOnly(editor))
        return step.Set + QStringLiteral(" is read-only");
    // A drop-down is not typed into: its text chooses an item, as a value
    // does; nor is a check box.
    auto *combo = qobject_cast<QComboBox *>(editor.Widget);
    // An editable combo box is not counted as a list here, so a step with "text" types into it,
    // while a step with "value" still chooses one of its items.
    const bool list = dynamic_cast<TcxLookupComboBox *>(editor.Component) || (combo && !combo->isEditable())
                      || dynamic_cast<TRadioGroup *>(editor.Component) || qobject_cast<QCheckBox *>(editor.Widget);
    if (!choosing && !list) {
        if (const QString why = TypeText(editor, step.Set, step.Text); !why.isEmpty())
            return why;
        WriteLog(LogSource, "The script types into " + step.Set, llInfo);
        return {};
    }
    const QString value = choosing ? step.Value : step.Text;
    // Three outcomes: an empty reason is success, a filled one is a refusal, and null leads on to
    // the editors below that hold a value without offering a list.
    if (std::optional<QString> why = ChooseOffered(editor, step.Set, value)) {
        if (why->isEmpty())
            WriteLog(LogSource, "The script chooses " + value + " in " + step.Set, llInfo);
        return *why;
    }
    auto *edit = dynamic_cast<TcxCustomEdit *>(editor.Component);
    if (!edit)
        return step.Set + QStringLiteral(" offers no values to choose");
    // An editor of numbers or dates takes a value as typed.
    bool number = false;
    const double numeric = value.toDouble(&number);
    try {
        if (number)
            edit->SetEditValue(numeric);
        else
            edit->SetText(value);
    } catch (const std::exception &error) {
        return step.Set + QStringLiteral(" does not take the value ") + Quoted(value) + QStringLiteral(": ")
               + QString::fromUtf8(error.what());
    }
    WriteLog(LogSource, "The script puts " + value + " into " + step.Set, llInfo);
    return {};
}

// Double-clicks a grid's current row, where a person double-clicks it;
// empty when done.
QString DoubleClickRow(const TForm &form, const QString &name)
{
    const TTarget control = FindControl(form, name);
    auto *grid = dynamic_cast<TcxGrid *>(control.Component);
    TcxGridDBTableView *view = grid ? grid->ActiveView() : nullptr;
    TdxMemData *rows = view ? view->DataController().DataSet() : nullptr;
    if (!view || !rows || !view->Table()->isVisible() || !view->RowsModel())
        return QStringLiteral("the form has no list ") + name + QStringLiteral(" to double-click");
    if (rows->IsEmpty())
        return QStringLiteral("the list ") + name + QStringLiteral(" has no row to double-click");
    QTableView &table = *view->Table();
    int column = 0;
    // Finds the first column that is not hidden, since a hidden one has no place to click: with
    // columns 0 and 1 hidden it stops at 2. It never runs past the last column; if that is hidden
    // too, the empty rectangle below reports it.
    while (column < view->ColumnCount() - 1 && table.isColumnHidden(column))
        ++column;
    QModelIndex cell = view->RowsModel()->IndexOfRow(rows->CurrentRow(), column);
    // The table may show the rows through a model of its own over them; a
    // place asked with the rows' own index is no place, and the click
    // landed on the first row.
    if (auto *shown = qobject_cast<const QAbstractProxyModel *>(table.model());
        shown && shown->sourceModel() == cell.model())
        cell = shown->mapFromSource(cell);
    if (!cell.isValid())
        return QStringLiteral("the list ") + name + QStringLiteral(" does not show its current row");
    // Scrolling comes before the rectangle is asked for, because it moves the rows; a rectangle
    // taken earlier would point at another row.
    table.scrollTo(cell);
    const QRect place = table.visualRect(cell);
    if (place.isEmpty())
        return QStringLiteral("the list ") + name + QStringLiteral(" does not show its current row");
    WriteLog(LogSource, "The script double-clicks a row of " + name, llInfo);
    DoubleClickAt(*table.viewport(), place.center());
    return {};
}

// Clicks the first button of an editor (a link's chooser, a date's
// calendar) where it shows inside the editor; empty when done.
QString PressEditorButton(const TForm &form, const QString &name)
{
    const TTarget editor = FindControl(form, name);
    if (!editor)
        return QStringLiteral("the form has no editor ") + name;
    if (const QString why = Unusable(editor, name); !why.isEmpty())
        return why;
    // Takes the editor's buttons from the actions of its widget, in their order, and skips those
    // that are hidden or disabled.
    QAction *first = nullptr;
    for (QAction *action : editor.Widget->actions())
        if (action->isVisible() && action->isEnabled()) {
            first = action;
            break;
        }
    if (!first)
        return name + QStringLiteral(" has no button");
    WriteLog(LogSource, "The script presses the button of " + name, llInfo);
    // The button drawn for the action is found through its default action and gets a real click.
    // If none is shown, the action is triggered directly, which runs the same handler without a
    // mouse.
    for (QToolButton *button : editor.Widget->findChildren<QToolButton *>())
        if (button->defaultAction() == first && button->isVisible()) {
            ClickAt(*button, button->rect().center());
            return {};
        }
    first->trigger();
    return {};
}

// Types the text into the editor as a person does: a click into it (in a
// list, F2 on its current cell opens the cell's editor), everything it
// shows selected, then the keys; the text stays typed. Empty when done.
QString TypeInto(const TForm &form, const QString &name, const QString &text)
{
    const TTarget target = FindControl(form, name);
    if (!target.Widget)
        return QStringLiteral("the form has no control ") + name;
    if (const QString why = Unusable(target, name); !why.isEmpty())
        return why;
    auto *list = qobject_cast<QAbstractItemView *>(target.Widget);
    // A grid is typed into in its view's table.
    if (auto *grid = dynamic_cast<TcxGrid *>(target.Component); grid && grid->ActiveView())
        list = grid->ActiveView()->Table();
    // Lists are not asked whether they are read-only; for them it is decided by whether F2 opens
    // an editor.
    if (!list && ReadOnly(target))
        return name + QStringLiteral(" is read-only");
    if (list) {
        // F2 works on the current cell, so a list without one is refused before any key is sent.
        if (!list->currentIndex().isValid())
            return name + QStringLiteral(" has no current cell to type into");
        list->setFocus(Qt::MouseFocusReason);
        PressKey(*list, Qt::Key_F2);
        // While an editor is open on a cell, indexWidget returns it; null means that F2 opened
        // nothing there.
        QWidget *cell = list->indexWidget(list->currentIndex());
        if (!cell)
            return QStringLiteral("F2 opens no editor in ") + name;
        cell->setFocus(Qt::OtherFocusReason);
    } else if (!HasFocusIn(*target.Widget)) {
        target.Widget->setFocus(Qt::MouseFocusReason);
    }
    // The focus is read back because a control may pass it on to a child, and the keys must go to
    // the widget that really takes them. If the application has no focus widget, the keys go to
    // the target itself.
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        focus = target.Widget;
    // With everything selected, the first typed character replaces the old content. With an empty
    // text no key follows, and the old content stays.
    if (auto *line = qobject_cast<QLineEdit *>(focus))
        line->selectAll();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(focus))
        plain->selectAll();
    WriteLog(LogSource, "The script types into " + name, llInfo);
    TypeKeys(*focus, text);
    return {};
}

// Where a script clicks a column's header: the filter button at the right
// end of its section, the section's middle by the right button (its menu),
// or its caption (a person choosing the column typing searches in).
enum class THeaderClick { FilterButton, Menu, Caption };

// Clicks the header of the column of that field in the form's grid; a list
// or menu it opens stays open for the next steps. Empty when done, else why
// not.
QString ClickHeader(TForm &form, const QString &field, THeaderClick where)
{
    // Only views whose table is visible are considered, and the first one with a column of that
    // field settles the outcome, even if that column turns out to be hidden.
    for (TComponent *component : form.Components()) {
        auto *view = dynamic_cast<TcxGridDBTableView *>(component);
        if (!view || !view->Table() || !view->Table()->isVisible())
            continue;
        for (int i = 0; i < view->ColumnCount(); ++i) {
            if (view->Columns(i)->FieldName().compare(field, Qt::CaseInsensitive) != 0)
                continue;
            QHeaderView *header = view->Table()->horizontalHeader();
            const int section = i;
            if (header->isSectionHidden(section))
                return QStringLiteral("the column ") + field + QStringLiteral(" is not shown");
            // Scrolling to a cell of the column brings its header into sight in a wide grid; it
            // also moves the table to its first row. An empty table has no cell to scroll to and
            // is left as it stands.
            if (view->Table()->model()->rowCount() > 0)
                view->Table()->scrollTo(view->Table()->model()->index(0, section));
            const int left = header->sectionViewportPosition(section);
            const int width = header->sectionSize(section);
            // For a section starting at 200 and 100 wide, the filter button is clicked at 296, the
            // menu opened at 250 and the caption clicked at 225. The caption's point keeps well
            // away from the right end, where the filter button is.
            const QPoint at(where == THeaderClick::FilterButton ? left + width - 4
                            : where == THeaderClick::Menu       ? left + width / 2
                                                                : left + width / 4,
                            header->height() / 2);
            // Qt asks for a menu by an event of its own, apart from the mouse buttons, so this
            // event alone is sent. It needs the place in screen coordinates as well.
            if (where == THeaderClick::Menu) {
                QContextMenuEvent click(QContextMenuEvent::Mouse, at, header->viewport()->mapToGlobal(at));
                QCoreApplication::sendEvent(header->viewport(), &click);
            } else {
                ClickAt(*header->viewport(), at);
            }
            if (where == THeaderClick::Caption)
                return {};
            // Asked as soon as the click returns, so the list or menu has to be open by then to
            // count. A caption click opens none and has already returned above.
            return QApplication::activePopupWidget()
                       ? QString()
                       : QStringLiteral("the header of ") + field + QStringLiteral(" opens no list");
        }
    }
    return QStringLiteral("the form shows no column ") + field;
}

} // namespace

TForm *TScriptedSession::FindForm(const QString &name) const
{
    // One test for all candidates: visible, named so or captioned so, and reachable. The name
    // ignores case, while the caption must match exactly.
    const auto named = [&name](const TForm &form) {
        return form.isVisible() && (SameName(form.Name(), name) || form.Caption() == name) && Reachable(form);
    };
    // The windows in front of the main window first: a modal form, then the
    // others the program shows on their own.
    if (auto *modal = qobject_cast<TForm *>(QApplication::activeModalWidget()); modal && named(*modal))
        return modal;
    // The main window is left out although it is a top-level window; the forms inside its panel
    // are searched last, so a window in front wins over a panel form of the same name.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<TForm *>(window); form && form != FMain && named(*form))
            return form;
    // Before there is a main window, or once it is gone, only windows of their own can be found.
    if (FMain)
        for (TForm *form : FMain->pnlFrms->findChildren<TForm *>())
            if (named(*form))
                return form;
    return nullptr;
}

QString TScriptedSession::Missing(const TScript::TStep &step, const TForm &form)
{
    // The step's first action waits until a person could do it; what
    // follows it may depend on it (a button enabled once a row is chosen).
    bool first = true;
    // For a step with "row" and "click", only the row must be there and the button merely exist;
    // it may still be disabled, because choosing the row can enable it. ActOnForm tests it again
    // just before the click.
    if (!step.Row.isEmpty()) {
        if (!HasRow(form, step.Row))
            return QStringLiteral("the row ") + step.Row;
        first = false;
    }
    // These actions are not waited for themselves, but they can change what the form allows, so
    // the controls that follow need only exist.
    if (!step.Collapse.isEmpty() || !step.Expand.isEmpty() || !step.Filter.isEmpty())
        first = false;
    if (!step.Tab.isEmpty()) {
        if (!PageOf(form, step.Tab))
            return QStringLiteral("the tab ") + step.Tab;
        first = false;
    }
    // The names stand in the order in which ActOnForm uses them, so the first one filled in is the
    // one that has to be usable at once. Fields for "keys", "paste", "dblclick" and the header
    // actions are not looked for here; ActOnForm reports them.
    for (const QString *name :
         {&step.Hover, &step.Set, &step.Type, &step.Leave, &step.Enter, &step.Press, &step.Drop, &step.Click}) {
        if (name->isEmpty())
            continue;
        const TTarget target = FindControl(form, *name);
        if (!target)
            return QStringLiteral("the control ") + *name;
        if (first)
            if (const QString why = Unusable(target, *name); !why.isEmpty())
                return why;
        first = false;
    }
    return {};
}

QString TScriptedSession::ActOnForm(const TScript::TStep &step, QPointer<TForm> shown)
{
    // The reference is valid only while the pointer is set. The tests of "shown" further down
    // return an empty string when the form is gone: the step counts as done, and its remaining
    // actions are dropped.
    TForm &form = *shown;
    if (!step.Row.isEmpty()) {
        if (const QString why = ChooseRow(form, step.Row); !why.isEmpty())
            return why;
        WriteLog(LogSource, "The script chooses the row " + step.Row, llInfo);
    }
    // Filter and collapse are applied to every grid of the form that has an active view and a rows
    // model, since the step names no grid.
    if (!step.Collapse.isEmpty() || !step.Filter.isEmpty())
        for (TComponent *component : form.Components())
            if (auto *grid = dynamic_cast<TcxGrid *>(component); grid && grid->ActiveView())
                if (auto *model = grid->ActiveView()->RowsModel()) {
                    if (!step.Filter.isEmpty()) {
                        // "CITY=Tver|Omsk" gives the field CITY and the two texts Tver and Omsk,
                        // and rows with either text pass.
                        const QString field = step.Filter.section(u'=', 0, 0);
                        const QStringList texts = step.Filter.section(u'=', 1).split(u'|');
                        WriteLog(LogSource, "The script filters " + field + " by " + texts.join(u','),
                                 llInfo);
                        model->Controller().SetValueFilter(field, texts, false);
                    }
                    // Runs after the filter, so the group is looked for among the rows that are
                    // left.
                    if (!step.Collapse.isEmpty()) {
                        bool found = false;
                        // The row count is read anew on each pass. Only the start of the group's
                        // text has to match, so a heading is found even if more text follows it,
                        // and the first match ends the search.
                        for (int row = 0; row < model->rowCount() && !found; ++row)
                            if (const TDataGroup *group = model->GroupOf(model->index(row, 0));
                                group && model->GroupText(group).startsWith(step.Collapse)) {
                                model->Controller().SetExpanded(group, false);
                                found = true;
                            }
                        // A group that is not found is only logged as a warning. The step goes on,
                        // unlike with a missing row or control.
                        WriteLog(LogSource,
                                 (found ? "The script closes the group " : "The list shows no group ")
                                     + step.Collapse,
                                 found ? llInfo : llWarning);
                    }
                }
    if (!step.Expand.isEmpty()) {
        const QString field = step.Expand.section(u'=', 0, 0);
        bool found = false;
        for (TComponent *component : form.Components())
            if (auto *view = dynamic_cast<TcxGridDBTableView *>(component); view && view->InRowDetailView()) {
                TdxMemData *rows = view->DataController().DataSet();
                // The key is searched as a number: "ID=15" looks for 15. The row becomes the
                // current one on the way, because it is then opened through CurrentRow.
                if (rows && rows->FindField(field)
                    && rows->Locate(field, step.Expand.section(u'=', 1).toDouble())) {
                    view->SetRowExpanded(rows->CurrentRow(), true);
                    // Success is read back from the view, so a row that refused to open is logged
                    // as a warning like one that was not found.
                    found = view->RowExpanded(rows->CurrentRow());
                }
            }
        WriteLog(LogSource, (found ? "The script opens the row " : "No grid opens the row ") + step.Expand,
                 found ? llInfo : llWarning);
    }
    if (!step.Tab.isEmpty()) {
        TcxTabSheet *sheet = PageOf(form, step.Tab);
        TcxPageControl *pages = sheet ? sheet->PageControl() : nullptr;
        // An unknown page and a sheet without a page control both end as -1, so the one test below
        // covers them together with hidden tabs.
        const int index = pages ? pages->indexOf(sheet) : -1;
        // Only a tab the person sees can be clicked.
        if (index < 0 || pages->HideTabs() || !pages->isTabVisible(index) || !pages->isVisible())
            return QStringLiteral("the form shows no tab ") + step.Tab;
        WriteLog(LogSource, "The script switches to the tab " + step.Tab, llInfo);
        // The tab itself is clicked, in the tab bar's own coordinates, so the page changes by the
        // same way as under a person's mouse.
        ClickAt(*pages->tabBar(), pages->tabBar()->tabRect(index).center());
    }
    if (!step.Hover.isEmpty()) {
        const TTarget target = FindControl(form, step.Hover);
        if (!target.Widget || !target.Widget->isVisible())
            return QStringLiteral("the form shows no control ") + step.Hover
                   + QStringLiteral(" to move the mouse over");
        WriteLog(LogSource, "The script moves the mouse over " + step.Hover, llInfo);
        MoveTo(*target.Widget, target.Widget->rect().center());
    }
    if (!step.Set.isEmpty()) {
        if (const QString why = SetControl(form, step); !why.isEmpty())
            return why;
    }
    // Taking a value can run the form's own handlers, and these may have destroyed it; the
    // reference must not be touched then.
    if (!shown)
        return {};
    if (!step.Type.isEmpty()) {
        if (const QString why = TypeInto(form, step.Type, step.Text); !why.isEmpty())
            return why;
    }
    if (!step.Key.isEmpty()) {
        // Zero stands for an unknown name and is refused before anything is sent.
        const int key = KeyOfName(step.Key);
        QWidget *focus = QApplication::focusWidget();
        if (!key)
            return QStringLiteral("no key is named ") + step.Key;
        // A key goes to whatever has the focus, so it is sent only if that is in the form's
        // window. A form in the work panel shares the main window, so there the test accepts the
        // focus anywhere in that window.
        if (!focus || focus->window() != form.window())
            return QStringLiteral("nothing of the form has the focus for the key ") + step.Key;
        WriteLog(LogSource, "The script presses " + step.Key, llInfo);
        PressKey(*focus, key);
    }
    if (!shown)
        return {};
    if (!step.Keys.isEmpty()) {
        if (step.Keys != u"*") {
            QWidget *editor = FindControl(form, step.Keys).Widget;
            if (!editor || !editor->isVisible() || !editor->isEnabled())
                return QStringLiteral("the form has no field ") + step.Keys + QStringLiteral(" to type into");
            // A field that already has the focus is left alone, so the cursor and selection set by
            // earlier actions stay.
            if (!HasFocusIn(*editor))
                editor->setFocus(Qt::MouseFocusReason);
        }
        // Picked once before the typing starts, so all characters go to this widget even if the
        // focus moves on meanwhile.
        QWidget *focus = QApplication::focusWidget();
        if (!focus || focus->window() != form.window())
            return QStringLiteral("the form has no field with the focus to type into");
        WriteLog(LogSource, "The script types " + step.Text + " into " + focus->objectName(), llInfo);
        // Sends one key after the other, so the field can accept or refuse each by itself. In a
        // field that takes them all, "12\b3" ends as "13".
        for (const QChar c : step.Text)
            if (c == u'\b')
                PressKey(*focus, Qt::Key_Backspace);
            else
                TypeCharacter(*focus, c);
        if (!shown)
            return {};
    }
    if (!step.Paste.isEmpty()) {
        QWidget *editor = FindControl(form, step.Paste).Widget;
        if (!editor || !editor->isVisible() || !editor->isEnabled())
            return QStringLiteral("the form has no field ") + step.Paste + QStringLiteral(" to paste into");
        if (!HasFocusIn(*editor))
            editor->setFocus(Qt::MouseFocusReason);
        QWidget *focus = QApplication::focusWidget();
        if (!focus || !HasFocusIn(*editor))
            return QStringLiteral("the field ") + step.Paste + QStringLiteral(" takes no focus");
        // Replaces what the clipboard held, and the text stays there after the step.
        QGuiApplication::clipboard()->setText(step.Text);
        WriteLog(LogSource, "The script pastes " + step.Text + " into " + step.Paste, llInfo);
        // The event carries the control character 0x16 as its text, as Ctrl+V does, V being the
        // 22nd letter. sendEvent returns only after the field has handled the key, so the form can
        // be tested right after.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
        QCoreApplication::sendEvent(focus, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
        QCoreApplication::sendEvent(focus, &release);
        if (!shown)
            return {};
    }
    if (!step.Leave.isEmpty()) {
        const TTarget editor = FindControl(form, step.Leave);
        QWidget *widget = editor.Widget;
        if (!widget || !widget->isVisible() || !widget->isEnabled())
            return QStringLiteral("the form has no field ") + step.Leave + QStringLiteral(" to leave");
        // The person clicks into the field first when the focus is elsewhere.
        if (!HasFocusIn(*widget))
            widget->setFocus(Qt::MouseFocusReason);
        QWidget *focus = QApplication::focusWidget();
        // Tested again after the focus was set, because a widget may not accept it; Tab would then
        // leave some other field, and the wrong handler would run.
        if (!focus || !HasFocusIn(*widget))
            return QStringLiteral("the field ") + step.Leave + QStringLiteral(" takes no focus");
        WriteLog(LogSource, "The script leaves " + step.Leave, llInfo);
        PressKey(*focus, Qt::Key_Tab);
    }
    // Leaving a field runs what the field runs, which may close the form.
    if (!shown)
        return {};
    // Taken after typing and leaving but before Enter, the buttons and the click, so it shows the
    // form with the step's input in it.
    if (!step.Picture.isEmpty()) {
        SaveTexts(form, step.Picture + QStringLiteral(".txt"));
        SavePicture(form, step.Picture + QStringLiteral(".png"));
    }
    if (!step.Enter.isEmpty()) {
        const TTarget control = FindControl(form, step.Enter);
        QWidget *widget = control.Widget;
        // A grid takes its keys in the rows of the view it shows.
        if (auto *grid = dynamic_cast<TcxGrid *>(control.Component); grid && grid->ActiveView())
            widget = grid->ActiveView()->Table();
        if (!widget || !widget->isVisible() || !widget->isEnabled())
            return QStringLiteral("the form has no control ") + step.Enter
                   + QStringLiteral(" to press Enter in");
        if (!HasFocusIn(*widget))
            widget->setFocus(Qt::MouseFocusReason);
        // The key goes to the widget that holds the focus, which may be a child of the named
        // control.
        QWidget *focus = QApplication::focusWidget();
        if (!focus || !HasFocusIn(*widget))
            return QStringLiteral("the control ") + step.Enter + QStringLiteral(" takes no focus");
        WriteLog(LogSource, "The script presses Enter in " + step.Enter, llInfo);
        PressKey(*focus, Qt::Key_Return);
        if (!shown)
            return {};
    }
    if (!step.Press.isEmpty()) {
        if (const QString why = PressEditorButton(form, step.Press); !why.isEmpty())
            return why;
        if (!shown)
            return {};
    }
    if (!step.Drop.isEmpty()) {
        const TTarget control = FindControl(form, step.Drop);
        if (!control.Widget)
            return QStringLiteral("the form has no control ") + step.Drop;
        if (const QString why = Unusable(control, step.Drop); !why.isEmpty())
            return why;
        // A link edit's button opens its chooser, a window of its own.
        if (dynamic_cast<TcxButtonEdit *>(control.Widget)) {
            // The button's handler may run a window of its own and destroy this form before it
            // returns, hence the test that follows.
            if (const QString why = PressEditorButton(form, step.Drop); !why.isEmpty())
                return why;
            if (!shown)
                return {};
        } else {
            WriteLog(LogSource, "The script drops " + step.Drop + " down", llInfo);
            // The list stays down for now, so that the geometry further on can include it; it is
            // closed after that.
            if (const QString why = DropDown(*control.Widget); !why.isEmpty())
                return why;
        }
    }
    if (!step.HeaderFilter.isEmpty()) {
        WriteLog(LogSource, "The script opens the header filter of " + step.HeaderFilter, llInfo);
        if (const QString why = ClickHeader(form, step.HeaderFilter, THeaderClick::FilterButton);
            !why.isEmpty())
            return why;
    }
    if (!step.HeaderMenu.isEmpty()) {
        WriteLog(LogSource, "The script opens the header menu of " + step.HeaderMenu, llInfo);
        if (const QString why = ClickHeader(form, step.HeaderMenu, THeaderClick::Menu); !why.isEmpty())
            return why;
    }
    if (!step.Header.isEmpty()) {
        WriteLog(LogSource, "The script clicks the header of " + step.Header, llInfo);
        if (const QString why = ClickHeader(form, step.Header, THeaderClick::Caption); !why.isEmpty())
            return why;
    }
    // Comes after the lists and menus are opened, so they are part of what is written. For a form
    // in the work panel, window() is the main window, and that is what is recorded.
    if (!step.Geometry.isEmpty())
        SaveGeometry(*form.window(), step.Geometry);
    // Closed only once the geometry is written. The control is looked up again, since the form may
    // have changed in between.
    if (!step.Drop.isEmpty())
        if (const TTarget control = FindControl(form, step.Drop); control.Widget)
            CloseUp(*control.Widget);
    if (!step.DoubleClick.isEmpty()) {
        if (const QString why = DoubleClickRow(form, step.DoubleClick); !why.isEmpty())
            return why;
        if (!shown)
            return {};
    }
    if (!step.Click.isEmpty()) {
        // Looked up only now, because the actions before may have changed the form, for example by
        // switching to another page.
        const TTarget button = FindControl(form, step.Click);
        if (!button)
            return QStringLiteral("the form has no button ") + step.Click;
        // The button must be usable by now. Missing may have let it through while it was still
        // disabled, in the expectation that an earlier action enables it.
        if (const QString why = Unusable(button, step.Click); !why.isEmpty())
            return why;
        WriteLog(LogSource, "The script clicks " + step.Click, llInfo);
        // The most specific way comes first: a bar item has no widget to click, a control clicks
        // through its component, and a plain Qt button through Qt. Only something that is none of
        // these gets a mouse click at its centre. Nothing after this touches the form, so it may
        // close freely.
        if (auto *item = dynamic_cast<TdxBarItem *>(button.Component))
            item->Click();
        else if (auto *control = dynamic_cast<TControl *>(button.Component))
            control->Click();
        else if (auto *plain = qobject_cast<QAbstractButton *>(button.Widget))
            plain->click();
        else
            ClickAt(*button.Widget, button.Widget->rect().center());
    }
    return {};
}

} // namespace vorn
