// A person at the program played by a script, for the tests that run the
// program itself. It does only what a person at the screen could do: type
// the logon name (when the field takes input) and the password into the
// logon window and press OK, which the server then checks as always, and
// click main-menu items by their captions. It also saves pictures of the
// splash, of the main window and of every form shown in its work panel.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace vorn {

class TControl;
class TForm;
class TfrmLogon;
class TfrmMain;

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
        // Captions of main-menu items (alerts too) clicked one after the
        // other once the main window shows; an item not there yet is waited
        // for, up to ClickWait.
        QStringList Clicks;
        // Then, one after the other, what a person does on the forms of
        // the work panel, each waiting for its form (up to ClickWait):
        // {"form", "row": "field=value"} makes the list's row current,
        // {"form", "set": control, "text"} types into an editor,
        // {"form", "set": control, "value"} chooses a value (a list's key),
        // {"form", "click": button} clicks a button,
        // {"form", "picture": name} pictures the form again as name.
        struct TStep {
            QString Form;
            QString Row;
            QString Set;
            QString Text;
            QString Click;
            QString Picture;
            QString Value;
        };
        QList<TStep> Steps;
    };

    // Chooses a value in an editor whose value the record forms keep
    // themselves (a link edit's record), as a person's pick does; the
    // program installs it. False when it does not handle the editor.
    using TValueChooser = std::function<bool(TControl &editor, const QVariant &value)>;
    static void SetValueChooser(TValueChooser chooser);

    // The environment variable that names the script file.
    static constexpr auto Variable = "VORN_TEST_SESSION";

    // The session of the script that the variable names; the variable is
    // removed from the environment, so that nothing the program starts
    // inherits it. Null without the variable or with a script the program
    // refuses (logged).
    static std::unique_ptr<TScriptedSession> FromEnvironment();
    // A JSON object {"name", "password", "pictures", "clicks"} in a regular file that
    // belongs to the user and that nobody else may read or write, as a file
    // holding a password must be. Nullopt with the reason otherwise.
    static std::optional<TScript> ReadScript(const QString &path, QString *error = nullptr);

    // Watches the application's windows.
    explicit TScriptedSession(TScript script);
    ~TScriptedSession() override;

    // Types the script's answer into the logon window and presses OK.
    void AnswerLogon(TfrmLogon &form);

    static constexpr int ClickWait = 60000;
    static constexpr int ClickStep = 200;
    static constexpr int FormReadyWait = 2000;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SavePicture(QWidget &window, const QString &fileName) const;
    // What the form's editors show, a line "name<TAB>text" each, under
    // its caption, then "button<TAB>name" for each button shown and
    // "list<TAB>name" for each list: the screen as text, for the tests to read.
    void SaveTexts(TForm &form, const QString &fileName) const;
    // Clicks the next item of the script once it is there.
    void ClickNext();
    // Does the next step of the script once its form is there.
    void StepNext();
    // The list's rows, a line "row<TAB>texts" each, after the editors.
    // Pictures a form of the work panel once it is ready.
    void PictureWhenReady(QPointer<TForm> form, int waited);

    TScript FScript;
    bool FAnswered = false;
    QPointer<TfrmMain> FMain;
    qsizetype FNextClick = 0;
    int FClickWaited = 0;
    qsizetype FNextStep = 0;
    int FStepWaited = 0;
};

} // namespace vorn
