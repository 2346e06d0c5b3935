// A person at the program played by a script, for the tests that run the
// program itself. It does only what a person at the screen could do: type
// the logon name (when the field takes input) and the password into the
// logon window and press OK, which the server then checks as always, then
// click menu items, buttons, rows and tabs, type, choose what a list
// offers, leave fields, answer question boxes and input dialogs, pick
// popup-menu items and bring forms forward from the bar of open forms, by
// real input events or the widgets' own clicks, on any form of the work
// panel and any window the program shows in front of it. A step that cannot
// be done as a person would do it ends the script, saying why. It also saves
// pictures of the splash, of the main window and of every form shown in its
// work panel.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QMessageBox;
class QWidget;

namespace vorn {

class TControl;
class TForm;
class TfrmLogon;
class TfrmMain;
class TScriptedSweep;

class TScriptedSession : public QObject {
    Q_OBJECT
public:
    struct TScript {
        QString Name;
        QString Password;
        // Folder of "splash.png", "main.png" and of a picture per form shown
        // in the work panel, named by the form ("frmCLIENTS1.png", with the
        // texts of its editors in "frmCLIENTS1.txt"); empty: no pictures.
        QString Pictures;
        // What the person does once the main window shows, one step after
        // the other, each waiting (up to ClickWait) for what it acts on:
        // "caption" (a string) clicks the main-menu item of that caption
        // (an alert too); one not there in time is passed over.
        // {"item": id} clicks the main-menu item of that id, where two
        // items share a caption.
        // {"answer": "Yes"} presses the button of the question box shown,
        // by its answer (OK, Cancel, Yes, No, Abort, Retry, Ignore) or by
        // its caption ("Да"); with "picture": name it pictures the box
        // first as name (its caption, text and buttons in name.txt).
        // {"box": name} pictures the question box shown as name, as
        // "answer" does, and leaves it up.
        // {"pick": item} chooses the item of the popup menu shown, by its
        // name (ignoring case) or its caption.
        // {"input": text} types the text into the input dialog shown and
        // presses OK; with "answer" it presses that button instead
        // ("Cancel", or the button's caption).
        // {"file": path} types the path into the file dialog shown and
        // presses its accepting button (Save, Open); with "answer" it
        // presses that button instead ("Cancel", or the button's caption).
        // {"preview": button} clicks the tool-bar button of the print
        // preview shown, by its name (ignoring case), caption or tip
        // ("Сохранить в PDF", "Закрыть").
        // {"bar": caption} brings the form of that caption forward by a
        // click on its tab in the bar of open forms (scrolling the bar by
        // its arrows first when the tab is out of sight).
        // {"closetab": caption} brings it forward so and clicks the cross
        // on its tab. Both find the form by its name too.
        // The others act on a form, {"form": name, ...}: a form of the work
        // panel shown now, or a window in front of it (a modal form), found
        // by its name (ignoring case) or its caption. Its controls are found
        // by their names (ignoring case), else by a Qt object name, else by
        // a caption: a button's, a bar item's, or a label's for the editor
        // beside it.
        // "row": "field=value" makes the list's row current (in a list
        // without fields, "column=text" clicks the row that shows the text),
        // "tab": page switches to the page (its name or caption) by its tab,
        // "set": control with "text" types into an editor (in a drop-down,
        // chooses the item of that text),
        // "set": control with "value" chooses a value the control offers:
        // a drop-down's item (its text or its number from 0), a lookup's
        // record (its key or its text), a check box's state (1 or 0), a link
        // edit's record; a value not offered ends the script,
        // "type": control with "text" types the text into the editor key by
        // key over what it shows, and leaves it typed, not yet taken (a
        // person who goes on to click a button); in a list (a tree, a
        // grid) F2 first opens the current cell's editor,
        // "hover": control moves the mouse over the control, as a person
        // does to bring up the buttons that show only then,
        // "key": name presses the key ("Enter", "Escape", "Tab", "F2",
        // "Delete", "Down", "Ctrl+S" with its modifiers) where the focus
        // is, after the typing,
        // "keys": control with "text" types the text key by key into the
        // editor (clicking into it first when the focus is elsewhere;
        // "*" is the field that has the focus, as a person types without
        // clicking), "\b" pressing Backspace; what the field refuses stays
        // typed,
        // "paste": control with "text" puts the text on the clipboard and
        // pastes it into the editor by Ctrl+V (clicking into it first when
        // the focus is elsewhere),
        // "leave": control leaves the editor by Tab, as the person's next
        // key does (clicking into it first when the focus is elsewhere), so
        // that what runs on leaving a field runs,
        // "collapse": heading closes the list's group of that heading
        // ("Филиал: Головной офис"), as a person's click on it does,
        // "expand": "field=value" opens the row of that key to its detail
        // rows, in a grid that shows them inside its rows, as a click on
        // the row's button does,
        // "filter": "field=text|text" lets through only the rows whose
        // field shows one of the texts, as checking them in the header's
        // drop-down does,
        // "picture": name pictures the form again as name,
        // "enter": control presses Enter in the control (in a grid: in its
        // rows, at the current one), focusing it first as a click would,
        // "press": editor clicks the editor's first button (a link's
        // chooser, a date's calendar),
        // "drop": control drops its list or calendar down (a link edit's
        // button opens its chooser, which the next steps act in), and
        // "headerfilter": field opens the list of values of the grid's
        // column of that field by a click on its header's filter button;
        // the list stays open for the keys of the next steps,
        // "headermenu": field opens the header's menu of that column by a
        // right click, for a "pick" step to choose from,
        // "header": field clicks the caption of that column's header, which
        // makes it the column typing in the grid searches,
        // "geometry": name writes what the window shows with its popups as
        // name.png and its rectangles as name.geometry.txt (see
        // ScriptedGeometry.h); a list dropped down is closed again after,
        // "dblclick": list double-clicks the list's current row (after
        // "row"), as a person opens a sub-table's row,
        // "click": button clicks a button (or a bar item of the form); in
        // this order when a step has several of them.
        // {"geometry": name} without a form does the same for the window in
        // front: a modal window, else the main window.
        // {"sweep": name} sweeps the main menu (see ScriptedSweep.h), its
        // report and pictures named by name; with "part" and "parts" only
        // the items whose number modulo parts is part; with "listclosed":
        // false a record is saved with its list still open. The next step
        // waits until the sweep is done.
        // With "tables": true the sweep hands over every table of the
        // description instead, as another instance hands over "/TABLEID:".
        // With "records": [[table, key], ...] it plays the books pass: the
        // tables the person's roles refuse handed over, then those records,
        // the last one saved, then the books reloaded.
        // With "editors": true it closes the main window over each changed
        // administration editor instead.
        // {"key": name} without a form presses the key (or types a text that
        // names no key) where the person's keys go now: into the popup menu
        // shown, else where the focus is ("F10", "Alt", "Right", "Ctrl+Tab").
        // {"resize": "WxH"} makes the main window W by H pixels, as a
        // person drags its corner (a maximised window is restored first).
        // While a step waits on a question box, an input dialog, a popup
        // menu or a modal form (what a click brought up), only the steps
        // that act on it go on.
        struct TStep {
            QString Caption;
            QString Item;
            QString Answer;
            QString Box;
            QString Pick;
            QString Input;
            bool HasInput = false;
            QString File;
            bool HasFile = false;
            QString Preview;
            QString Bar;
            QString CloseTab;
            QString Form;
            QString Row;
            QString Set;
            QString Text;
            QString Value;
            QString Leave;
            QString Type;
            QString Key;
            QString Hover;
            QString Keys;
            QString Paste;
            QString Tab;
            QString Collapse;
            QString Expand;
            QString Filter;
            QString Picture;
            QString Press;
            QString Enter;
            QString Drop;
            QString HeaderFilter;
            QString HeaderMenu;
            QString Header;
            QString Geometry;
            QString Click;
            QString Sweep;
            int Part = 0;
            int Parts = 1;
            bool ListClosed = true;
            QString Resize;
            // A file whose coming says that what happens outside the
            // program (another person's work in her own program) is done:
            // the script waits for it.
            QString Await;
            bool SweepTables = false;
            std::vector<std::pair<double, double>> SweepRecords;
            bool SweepEditors = false;
            QString DoubleClick;
        };
        QList<TStep> Steps;
    };

    // Chooses a value in an editor whose value the record forms keep
    // themselves (a link edit's record), as a person's pick does; the
    // program installs it. False when it does not handle the editor.
    using TValueChooser = std::function<bool(TControl &editor, const QVariant &value)>;
    static void SetValueChooser(TValueChooser chooser);
    static TValueChooser &Chooser();

    // The environment variable that names the script file.
    static constexpr auto Variable = "VORN_TEST_SESSION";

    // The session of the script that the variable names; the variable is
    // removed from the environment, so that nothing the program starts
    // inherits it. Null without the variable or with a script the program
    // refuses (logged).
    static std::unique_ptr<TScriptedSession> FromEnvironment();
    // A JSON object {"name", "password", "pictures", "clicks"} in a regular
    // file that belongs to the user and that nobody else may read or write,
    // as a file holding a password must be; "clicks" lists the steps, as
    // captions or step objects, and the steps of "steps" (objects) follow
    // them. Nullopt with the reason otherwise.
    static std::optional<TScript> ReadScript(const QString &path, QString *error = nullptr);

    // Watches the application's windows.
    explicit TScriptedSession(TScript script);
    ~TScriptedSession() override;

    // Types the script's answer into the logon window and presses OK.
    void AnswerLogon(TfrmLogon &form);
    // A box shown after the logon window was answered and before the main
    // window (why the logon was refused, why the start-up ended): pictured
    // as "start-box-" and its number, and answered as a person pressing
    // Enter does, since no step can reach it.
    void AnswerStartBox(QMessageBox &box);

    static constexpr int ClickWait = 60000;
    static constexpr int ClickStep = 200;
    static constexpr int FormReadyWait = 2000;
    // How long an "await" step waits for its file.
    static constexpr int AwaitWait = 300000;
    // The file of the pictures' folder that says why the script ended
    // before its last step.
    static constexpr auto StoppedFile = "stopped.txt";

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SavePicture(QWidget &window, const QString &fileName) const;
    // Pictures a question box as name.png, with its caption, text and
    // buttons in name.txt.
    void SaveBox(QMessageBox &box, const QString &name) const;
    // The window with its popups as name.png, its rectangles as
    // name.geometry.txt.
    void SaveGeometry(QWidget &window, const QString &name) const;
    // What the form's editors show, a line "name<TAB>text" each, under
    // its caption, then "button<TAB>name" for each button shown and
    // "list<TAB>name" for each list: the screen as text, for the tests to read.
    void SaveTexts(TForm &form, const QString &fileName) const;
    // The main window's texts: its caption and the path of each item its
    // menu offers ("menu\tДоговоры → Поиск договоров").
    void SaveMainTexts(TfrmMain &main) const;
    // Does the next step of the script once what it acts on is there.
    void StepNext();
    // The form a step names, among those a person can reach now; null when
    // none.
    TForm *FindForm(const QString &name) const;
    // What the form step still waits for on its form (a row, a control, a
    // button to be enabled); empty when all is there.
    static QString Missing(const TScript::TStep &step, const TForm &form);
    // What the step does on its form; empty when done, else why it could
    // not be done.
    QString ActOnForm(const TScript::TStep &step, QPointer<TForm> shown);
    // Ends the script: the rest of its steps are not done.
    void Stop(const QString &reason);
    // Does a key step that names no form.
    void PressKeyWhereKeysGo(const TScript::TStep &step);
    // Pictures a form of the work panel once it is ready.
    void PictureWhenReady(QPointer<TForm> form, int waited);

    TScript FScript;
    bool FAnswered = false;
    int FStartBoxes = 0;
    QPointer<TfrmMain> FMain;
    qsizetype FNextStep = 0;
    int FStepWaited = 0;
    // Steps under way: a step waits in a box it brought up, so only the
    // answer to the box may run until it is done.
    int FActing = 0;
    bool FStopped = false;
    std::unique_ptr<TScriptedSweep> FSweep;
};

} // namespace vorn
