/*
 * Turns what a scripted step asks for into mouse and key events for Qt widgets, and finds the
 * dialogs, bar tabs and buttons they are meant for. The events are sent, not posted, so their
 * handlers have run when a click or key function returns, and may have deleted the widget by then.
 * The functions that answer a dialog or work the bar check their target first, give the reason as
 * text when it fails them, and end in ClickAt; an empty text means done. CloseByTab builds on
 * BringForward, and that on BarEntry.
 */
#include "ScriptedInput.h"

#include "Form.h"
#include "StdControls.h"
#include "WindowsPanelManager.h"
#include "frmMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>

namespace vorn::scripted {

namespace {

// Depth first: a component comes before those it owns. A nested form is added itself but not
// entered, so its own components stay out of the list.
void CollectComponents(const TComponent &owner, std::vector<TComponent *> &into)
{
    for (TComponent *component : owner.Components()) {
        into.push_back(component);
        if (!dynamic_cast<TForm *>(component))
            CollectComponents(*component, into);
    }
}

} // namespace

std::vector<TComponent *> ComponentsOf(const TForm &form)
{
    std::vector<TComponent *> all;
    CollectComponents(form, all);
    return all;
}

// The release goes to the same widget right after the press, so the widget has to outlive its
// press. A handler that runs a modal box keeps this from returning until the box closes.
void ClickAt(QWidget &widget, const QPoint &point)
{
    const QPointF local(point);
    const QPointF global(widget.mapToGlobal(point));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &release);
}

void DoubleClickAt(QWidget &widget, const QPoint &point)
{
    // As a person's double click comes: a click, then a second press that
    // the platform reports as a double click, and its release.
    ClickAt(widget, point);
    const QPointF local(point);
    const QPointF global(widget.mapToGlobal(point));
    QMouseEvent twice(QEvent::MouseButtonDblClick, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &twice);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &release);
}

void MoveTo(QWidget &widget, const QPoint &point)
{
    QCursor::setPos(widget.screen(), widget.mapToGlobal(point));
}

// The number holds key and modifiers together: Ctrl+S is split into Qt::Key_S and
// Qt::ControlModifier. No text goes with it, so an editor does not take it as a character.
void PressKey(QWidget &widget, int key)
{
    // A key with its modifiers, as KeyOfName gives it.
    const QKeyCombination combination = QKeyCombination::fromCombined(key);
    QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
    QCoreApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, combination.key(), combination.keyboardModifiers());
    QCoreApplication::sendEvent(&widget, &release);
}

void TypeKeys(QWidget &widget, const QString &text)
{
    // A key may close the editor typed into (a cell's, on a refusal).
    const QPointer<QWidget> alive(&widget);
    // Asked before each character: once the widget is gone, the rest of the text is dropped and
    // the caller is not told.
    for (const QChar c : text)
        if (alive)
            TypeCharacter(widget, c);
}

// Strips the modifiers off the front, looks the rest up in the table and then tries it as a single
// letter or digit. "Ctrl+S" leaves "S", which the table lacks, and its code 83 is Qt::Key_S.
int KeyOfName(const QString &name)
{
    static const std::pair<const char *, int> keys[] = {
        {"Enter", Qt::Key_Return}, {"Return", Qt::Key_Return}, {"Escape", Qt::Key_Escape},
        {"Tab", Qt::Key_Tab},      {"F2", Qt::Key_F2},         {"Delete", Qt::Key_Delete},
        {"Up", Qt::Key_Up},        {"Down", Qt::Key_Down},     {"Home", Qt::Key_Home},
        {"End", Qt::Key_End},      {"Left", Qt::Key_Left},     {"Right", Qt::Key_Right},
        {"F10", Qt::Key_F10},      {"Alt", Qt::Key_Alt},       {"Space", Qt::Key_Space},
        {"F4", Qt::Key_F4},        {"Insert", Qt::Key_Insert}, {"PageDown", Qt::Key_PageDown},
        {"PageUp", Qt::Key_PageUp}};
    // "Ctrl+S", "Shift+Tab": the modifiers before the key.
    Qt::KeyboardModifiers modifiers;
    QString rest = name;
    static const std::pair<const char *, Qt::KeyboardModifier> prefixes[] = {
        {"Ctrl+", Qt::ControlModifier}, {"Shift+", Qt::ShiftModifier}, {"Alt+", Qt::AltModifier}};
    // Goes round until nothing is stripped, so the modifiers may stand in any order:
    // "Shift+Ctrl+Tab" loses "Shift+" in the first round and "Ctrl+" in the second. A bare "Alt"
    // has no plus sign and is left for the table.
    for (bool found = true; found;) {
        found = false;
        for (const auto &[prefix, modifier] : prefixes)
            if (rest.startsWith(QLatin1String(prefix), Qt::CaseInsensitive)) {
                modifiers |= modifier;
                rest = rest.mid(int(qstrlen(prefix)));
                found = true;
            }
    }
    int key = 0;
    for (const auto &[each, code] : keys)
        if (rest.compare(QLatin1String(each), Qt::CaseInsensitive) == 0)
            key = code;
    // A letter with a modifier is the key of its upper case, as the
    // keyboard names it in any layout ("Alt+Д").
    if (!key && rest.size() == 1 && rest.front().isLetterOrNumber()
        && (rest.front().unicode() < 128 || modifiers != Qt::NoModifier))
        key = rest.front().toUpper().unicode();
    // A letter alone is typed, not pressed.
    if (!key || (modifiers == Qt::NoModifier && rest.size() == 1))
        return 0;
    return QKeyCombination(modifiers, Qt::Key(key)).toCombined();
}

// Once the target is chosen, the name is read in three ways: "5" is typed, "F4" is pressed, and
// "Ab", which names no key, is typed letter by letter.
QString PressWhereKeysGo(const QString &name, QWidget &window)
{
    QWidget *target = QApplication::activePopupWidget();
    if (!target && !QApplication::focusWidget() && !QApplication::activeWindow())
        window.activateWindow(); // as the person's first key finds it in front
    if (!target)
        target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    if (!target)
        target = &window;
    if (name.size() == 1) {
        TypeCharacter(*target, name.front());
        return {};
    }
    const int key = KeyOfName(name);
    if (!key) {
        // Not a key's name: the text is typed, as into a list that finds
        // what its typed letters begin.
        TypeKeys(*target, name);
        return {};
    }
    // PressKey would send the same modifiers with press and release; here the release has to
    // report Alt as no longer held. "Alt+F4" does not come this way, its key being F4.
    if (QKeyCombination::fromCombined(key).key() == Qt::Key_Alt) {
        // The key of a modifier holds itself while down, as the keyboard
        // reports it.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &release);
        return {};
    }
    PressKey(*target, key);
    return {};
}

// "a" goes out with key 65 and the text "a", a "-" or a Cyrillic letter with key 0 and its text
// alone.
void TypeCharacter(QWidget &widget, QChar c)
{
    // A key code only where the keyboard has one for the character; the
    // editors read the text.
    const int key = c.unicode() < 128 && c.isLetterOrNumber() ? int(c.toUpper().unicode()) : 0;
    const QPointer<QWidget> alive(&widget);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
    if (alive)
        QCoreApplication::sendEvent(&widget, &release);
}

// Climbs from window to parent window until it meets the modal one. Visibility is not looked at:
// without a modal window a hidden widget gives true, so the dialog searches below ask isVisible
// themselves.
bool Reachable(const QWidget &widget)
{
    const QWidget *modal = QApplication::activeModalWidget();
    if (!modal)
        return true;
    // A window the modal one brought up (its parent chain leads to it) is
    // in front of it and reachable too.
    for (const QWidget *window = widget.window(); window;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr)
        if (window == modal)
            return true;
    return false;
}

bool SameName(const QString &a, const QString &b)
{
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

QInputDialog *ShownInputDialog()
{
    if (auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget()))
        return dialog;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QInputDialog *>(window); dialog && dialog->isVisible() && Reachable(*dialog))
            return dialog;
    return nullptr;
}

// The line and the button are checked before anything is typed, so a refusal up to there leaves
// the dialog as it was. The text goes in whatever the answer is, before Cancel too.
QString AnswerInput(QInputDialog &dialog, const QString &text, const QString &answer)
{
    auto *line = dialog.findChild<QLineEdit *>();
    auto *box = dialog.findChild<QDialogButtonBox *>();
    if (!line || !line->isVisible() || !box)
        return QStringLiteral("the input dialog \"%1\" has no line to type into").arg(dialog.labelText());
    const QString pressed = answer.isEmpty() ? QStringLiteral("OK") : answer;
    QAbstractButton *button = nullptr;
    // OK and Cancel are also known by their standard button, so a translated caption does not hide
    // them; another answer has to equal the caption, case included. If two buttons match, the
    // later one is taken.
    for (QAbstractButton *each : box->buttons()) {
        const QDialogButtonBox::StandardButton standard = box->standardButton(each);
        if (each->text().remove(u'&') == pressed
            || (pressed.compare(QLatin1String("OK"), Qt::CaseInsensitive) == 0 && standard == QDialogButtonBox::Ok)
            || (pressed.compare(QLatin1String("Cancel"), Qt::CaseInsensitive) == 0
                && standard == QDialogButtonBox::Cancel))
            button = each;
    }
    if (!button || !button->isVisible() || !button->isEnabled())
        return QStringLiteral("the input dialog \"%1\" has no button %2").arg(dialog.labelText(), pressed);
    // The person clicks into the line, replaces what it holds and types.
    line->setFocus(Qt::MouseFocusReason);
    line->selectAll();
    // insert replaces the selection and, unlike setText, is held to the line's validator. The
    // comparison below catches a text that was refused or cut short.
    line->insert(text);
    if (line->text() != text)
        return QStringLiteral("the input dialog \"%1\" does not take the text typed").arg(dialog.labelText());
    ClickAt(*button, button->rect().center());
    return {};
}

namespace {

template <class TDialog>
TDialog *ShownDialog()
{
    if (auto *dialog = qobject_cast<TDialog *>(QApplication::activeModalWidget()))
        return dialog;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<TDialog *>(window); dialog && dialog->isVisible() && Reachable(*dialog))
            return dialog;
    return nullptr;
}

} // namespace

QFileDialog *ShownFileDialog()
{
    return ShownDialog<QFileDialog>();
}

// The line is found by the object name it has in Qt's own file dialog, so a dialog drawn by the
// platform is refused here.
QString AnswerFile(QFileDialog &dialog, const QString &path, const QString &answer)
{
    auto *line = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    auto *box = dialog.findChild<QDialogButtonBox *>();
    if (!line || !line->isVisible() || !line->isEnabled() || !box)
        return QStringLiteral("the file dialog \"%1\" has no file name to type").arg(dialog.windowTitle());
    // Empty and "OK" mean accepting, and then the path is typed; with another answer the line
    // keeps what the dialog proposed.
    const bool accepting = answer.isEmpty() || answer.compare(QLatin1String("OK"), Qt::CaseInsensitive) == 0;
    QAbstractButton *button = nullptr;
    // Roles are compared, not standard buttons, because the accepting button is Open or Save
    // depending on the dialog's mode.
    for (QAbstractButton *each : box->buttons()) {
        const QDialogButtonBox::ButtonRole role = box->buttonRole(each);
        if (each->text().remove(u'&') == answer || (accepting && role == QDialogButtonBox::AcceptRole)
            || (answer.compare(QLatin1String("Cancel"), Qt::CaseInsensitive) == 0
                && role == QDialogButtonBox::RejectRole))
            button = each;
    }
    // Whether the button is enabled is asked after the typing: the dialog may hold it back until
    // the line has a name.
    if (!button || !button->isVisible())
        return QStringLiteral("the file dialog \"%1\" has no button %2")
            .arg(dialog.windowTitle(), answer.isEmpty() ? QStringLiteral("OK") : answer);
    if (accepting) {
        // The person types the whole path into the name line: the dialog
        // takes it as it takes one typed by hand.
        line->setFocus(Qt::MouseFocusReason);
        line->selectAll();
        line->insert(path);
        if (line->text() != path)
            return QStringLiteral("the file dialog \"%1\" does not take the name typed").arg(dialog.windowTitle());
    }
    if (!button->isEnabled())
        return QStringLiteral("the file dialog \"%1\" does not let its button %2 be pressed")
            .arg(dialog.windowTitle(), button->text().remove(u'&'));
    ClickAt(*button, button->rect().center());
    return {};
}

QPrintPreviewDialog *ShownPreview()
{
    return ShownDialog<QPrintPreviewDialog>();
}

// The first matching action decides: if its button is hidden or disabled, the press is refused and
// no later match is tried.
QString PressPreviewButton(QPrintPreviewDialog &preview, const QString &button)
{
    for (QToolBar *tools : preview.findChildren<QToolBar *>())
        for (QAction *action : tools->actions()) {
            if (action->isSeparator()
                || !(SameName(action->objectName(), button) || action->text().remove(u'&') == button
                     || action->toolTip() == button))
                continue;
            auto *pressed = qobject_cast<QToolButton *>(tools->widgetForAction(action));
            if (!pressed || !pressed->isVisible() || !pressed->isEnabled())
                return QStringLiteral("the preview's button %1 cannot be pressed").arg(button);
            ClickAt(*pressed, pressed->rect().center());
            return {};
        }
    return QStringLiteral("the preview has no button ") + button;
}

// Text and caption are compared exactly, the form's name without case. Entries with a missing part
// or a hidden panel are passed over, and a client without a bar gives null.
TWindowsPanelManagerButton *BarEntry(const QString &caption)
{
    TWindowsPanelManager *bar = WindowsPanelManager;
    for (int i = 0; bar && i < bar->GetCount(); ++i) {
        TWindowsPanelManagerButton *entry = bar->GetEntry(i);
        if (entry && entry->Form && entry->CaptionEdit && entry->Panel && entry->Panel->isVisible()
            && (entry->CaptionEdit->Text() == caption || entry->Form->Caption() == caption
                || entry->Form->Name().compare(caption, Qt::CaseInsensitive) == 0))
            return entry;
    }
    return nullptr;
}

namespace {

// Where the tab is against the visible part of the bar: 0 in sight, -1
// before it, 1 after it.
int TabSide(const QWidget &tab, const QScrollArea &strip)
{
    // In the viewport's coordinates, so the scrolling is already counted in: in a view 300 wide, a
    // tab at -20 gives -1, and one at 280 that is 60 wide has its right edge at 339 and gives 1.
    const QWidget *view = strip.viewport();
    const QRect shown(tab.mapTo(view, QPoint(0, 0)), tab.size());
    if (shown.left() < 0)
        return -1;
    return shown.right() > view->width() ? 1 : 0;
}

} // namespace

QString BringForward(TfrmMain &main, const QString &caption)
{
    TWindowsPanelManagerButton *entry = BarEntry(caption);
    if (!entry)
        return QStringLiteral("the bar of open forms has no tab ") + caption;
    // Guarded, as the clicks below run handlers that may delete the form; it then reads as null
    // and counts as not brought forward.
    const QPointer<TForm> form = entry->Form;
    QWidget *tab = entry->CaptionEdit;
    // The arrows move the bar by a step; a bar is a few dozen steps long.
    for (int clicks = 0; clicks < 200; ++clicks) {
        const int side = main.sbForms && main.sbForms->isAncestorOf(tab) ? TabSide(*tab, *main.sbForms) : 0;
        if (side == 0)
            break;
        TImage *arrow = side > 0 ? main.iScrollForward : main.iScrollBackward;
        if (!arrow || !arrow->isVisible() || !arrow->isEnabled())
            return QStringLiteral("the tab ") + caption
                   + QStringLiteral(" is out of sight and no arrow shows");
        ClickAt(*arrow, arrow->rect().center());
        // Looked up again after the arrow's click, whose handlers may change the bar; the earlier
        // entry and tab are not used any more.
        if (!(entry = BarEntry(caption)))
            return QStringLiteral("the tab ") + caption + QStringLiteral(" left the bar");
        tab = entry->CaptionEdit;
    }
    // Left of the middle: the close cross sits at the tab's right end.
    ClickAt(*tab, QPoint(tab->width() / 3, tab->height() / 2));
    if (!form || !form->isVisible())
        return QStringLiteral("the bar did not bring ") + caption + QStringLiteral(" forward");
    return {};
}

// An empty result says that the cross was clicked, not that the form is closed: the form may still
// ask something first.
QString CloseByTab(TfrmMain &main, const QString &caption)
{
    if (const QString why = BringForward(main, caption); !why.isEmpty())
        return why;
    TWindowsPanelManagerButton *entry = BarEntry(caption);
    // Qt shows an action added to a line edit as a tool button with that action as its default,
    // which is how the cross is told from other buttons in the edit.
    QLineEdit *edit = entry ? entry->CaptionEdit : nullptr;
    // The cross is the caption edit's trailing button.
    for (QToolButton *cross : edit ? edit->findChildren<QToolButton *>() : QList<QToolButton *>())
        if (cross->isVisible() && cross->defaultAction() == entry->CloseButton) {
            ClickAt(*cross, cross->rect().center());
            return {};
        }
    return QStringLiteral("the tab ") + caption + QStringLiteral(" shows no close cross");
}

} // namespace vorn::scripted
