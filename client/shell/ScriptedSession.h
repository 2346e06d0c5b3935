// A person at the program played by a script, for the tests that run the
// program itself. It does only what a person at the screen could do: type
// the logon name (when the field takes input) and the password into the
// logon window and press OK, which the server then checks as always. It
// also saves pictures of the splash and of the main window for the tests.
#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace vorn {

class TfrmLogon;

class TScriptedSession : public QObject {
    Q_OBJECT
public:
    struct TScript {
        QString Name;
        QString Password;
        // Folder of "splash.png" and "main.png"; empty: no pictures.
        QString Pictures;
    };

    // The environment variable that names the script file.
    static constexpr auto Variable = "VORN_TEST_SESSION";

    // The session of the script that the variable names; the variable is
    // removed from the environment, so that nothing the program starts
    // inherits it. Null without the variable or with a script the program
    // refuses (logged).
    static std::unique_ptr<TScriptedSession> FromEnvironment();
    // A JSON object {"name", "password", "pictures"} in a regular file that
    // belongs to the user and that nobody else may read or write, as a file
    // holding a password must be. Nullopt with the reason otherwise.
    static std::optional<TScript> ReadScript(const QString &path, QString *error = nullptr);

    // Watches the application's windows.
    explicit TScriptedSession(TScript script);
    ~TScriptedSession() override;

    // Types the script's answer into the logon window and presses OK.
    void AnswerLogon(TfrmLogon &form);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SavePicture(QWidget &window, const QString &fileName) const;

    TScript FScript;
    bool FAnswered = false;
};

} // namespace vorn
