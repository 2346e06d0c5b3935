// What the scripted person's hands do, shared by its steps: clicks and keys
// as the mouse and the keyboard give them, and what a person can reach
// while a window is modal.
#pragma once

#include <QString>

#include <vector>

class QFileDialog;
class QInputDialog;
class QPrintPreviewDialog;
class QPoint;
class QWidget;

namespace vorn {

class TComponent;
class TForm;
class TfrmMain;
struct TWindowsPanelManagerButton;

namespace scripted {

// What the form owns and what those own in turn (a bar manager's items),
// but not the forms it owns: they are windows of their own.
std::vector<TComponent *> ComponentsOf(const TForm &form);

// A left click at a point of a widget.
void ClickAt(QWidget &widget, const QPoint &point);
void DoubleClickAt(QWidget &widget, const QPoint &point);
// Moves the pointer over a point of a widget, where it stays: the windows
// get the moves a mouse gives, and what reads the pointer's place (a panel
// shown while the pointer is over its list) finds it there.
void MoveTo(QWidget &widget, const QPoint &point);
// Presses the key (with its modifiers, as KeyOfName combines them).
void PressKey(QWidget &widget, int key);
// The keys of the text, one character after the other, as a person types.
void TypeKeys(QWidget &widget, const QString &text);
// The key of a name a person reads on the keyboard ("Enter", "Escape",
// "Tab", "F2", "Down"), after the modifiers held with it ("Ctrl+S",
// "Shift+Tab"); 0 for any other.
int KeyOfName(const QString &name);
// Presses the key of that name (or types the text that names no key) where a
// person's keys go now: into the popup menu shown, else the widget that has
// the focus, else the active window (the window given when none is
// active); empty when done, else why not.
QString PressWhereKeysGo(const QString &name, QWidget &window);
// Types one character as its key press and release.
void TypeCharacter(QWidget &widget, QChar c);
// Whether a person can reach the widget now: no modal window is shown, or
// the widget is in it or in a window that it brought up.
bool Reachable(const QWidget &widget);
// The names compared as the forms compare them: ignoring case.
bool SameName(const QString &a, const QString &b);

// The input dialog shown, if any.
QInputDialog *ShownInputDialog();
// Types the text into the dialog's line and presses the button of that
// answer (OK when empty, "Cancel", or a caption); empty when done, else why not.
QString AnswerInput(QInputDialog &dialog, const QString &text, const QString &answer);

// The entry of the bar of open forms whose tab shows that caption; null when none.
// The file dialog shown, if any.
QFileDialog *ShownFileDialog();
// Types the path into the dialog's file name and presses its accepting
// button (answer empty or "OK"), or presses the button of that answer
// ("Cancel", or a caption) instead; empty when done, else why not.
QString AnswerFile(QFileDialog &dialog, const QString &path, const QString &answer);

// The print preview shown, if any.
QPrintPreviewDialog *ShownPreview();
// Clicks the tool-bar button of the preview named so (its action's object
// name, ignoring case, its caption or its tip); empty when done, else why not.
QString PressPreviewButton(QPrintPreviewDialog &preview, const QString &button);

TWindowsPanelManagerButton *BarEntry(const QString &caption);
// Clicks the entry's tab, scrolling the bar by its arrows first when the tab
// is out of sight; empty when its form came forward, else why not.
QString BringForward(TfrmMain &main, const QString &caption);
// Brings the form forward so and clicks the close cross on its tab; empty
// when clicked, else why not.
QString CloseByTab(TfrmMain &main, const QString &caption);

} // namespace scripted
} // namespace vorn
