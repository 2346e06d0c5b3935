// The scripted person of the program's own tests: which script files it
// accepts, and that it only types into the logon window what a person could.
#include "Journal.h"
#include "LogonTestKit.h"

#include "ScriptedSession.h"
#include "frmLoading.h"
#include "frmLogon.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace vorn::test {
namespace {

// Leaves one script per folder: each call replaces session.json. The old file is removed first, so
// the new one does not take over the permissions of the case before, and the wanted permissions
// are set only after the text is written and closed.
QString WriteScript(const QTemporaryDir &folder, const QByteArray &text, QFile::Permissions permissions)
{
    const QString path = folder.filePath("session.json");
    QFile::remove(path);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text);
    file.close();
    file.setPermissions(permissions);
    return path;
}

TEST(ScriptedSessionScript, OnlyAPrivateFileOfTheUserIsAccepted)
{
    QTemporaryDir folder;
    const QByteArray good =
        R"({"name": "operator3", "password": "pass-3", "pictures": "/tmp/p", "clicks": ["Новый клиент", "Выход"]})";
    // The baseline of the table: each refused permission case adds one bit to it, while the last
    // case keeps it and spoils the text instead, so a refusal has one possible cause.
    const QFile::Permissions own = QFile::ReadOwner | QFile::WriteOwner;
    struct TCase {
        const char *Title;
        QByteArray Text;
        QFile::Permissions Permissions;
        bool Accepted;
    } cases[] = {
        {"read and written by the user alone", good, own, true},
        {"readable by the group", good, own | QFile::ReadGroup, false},
        {"readable by everyone", good, own | QFile::ReadOther, false},
        {"writable by others", good, own | QFile::WriteOther, false},
        {"no JSON object", "name=operator3", own, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Title);
        QString error;
        const auto script = TScriptedSession::ReadScript(WriteScript(folder, c.Text, c.Permissions), &error);
        EXPECT_EQ(script.has_value(), c.Accepted) << error.toStdString();
        // A refused script has no value to look into; if the refusal was wrong, the check above
        // has already failed with the reader's error text.
        if (script) {
            EXPECT_EQ(script->Name, "operator3");
            EXPECT_EQ(script->Password, "pass-3");
            EXPECT_EQ(script->Pictures, "/tmp/p");
            // An assertion and not an expectation, because the next lines index the list and would
            // read past its end if a step were missing.
            ASSERT_EQ(script->Steps.size(), 2);
            EXPECT_EQ(script->Steps[0].Caption, "Новый клиент");
            EXPECT_EQ(script->Steps[1].Caption, "Выход");
        }
    }
    // The folder itself exists but is not a regular file. The error argument may be left out.
    EXPECT_FALSE(TScriptedSession::ReadScript(folder.path()));
    const QString link = folder.filePath("link.json");
    // The link's target is the very script that the first case accepts, so only the link can be
    // the reason for the refusal.
    QFile::link(WriteScript(folder, good, own), link);
    EXPECT_FALSE(TScriptedSession::ReadScript(link)) << "a link may point anywhere";
    EXPECT_FALSE(TScriptedSession::ReadScript(folder.filePath("missing.json")));
}

// Captions and step objects of "clicks" keep their order; the steps of
// "steps" follow them.
TEST(ScriptedSessionScript, ClicksAndStepsArePlayedInTheirOrder)
{
    QTemporaryDir folder;
    const QByteArray text = R"({"name": "a", "clicks": [
        "Клиенты",
        {"form": "frmCLIENTS", "row": "client_id=2", "click": "btnDel"},
        {"answer": "Yes"},
        {"item": 7},
        {"pick": "miCopy"},
        {"form": "frmCONTRACTS1", "tab": "tsGroup2", "set": "edtNAME", "text": "X", "leave": "edtNAME"}],
        "steps": [{"form": "frmCLIENTS", "filter": "NAME=a|b", "collapse": "Регион: Алматы", "expand": "ID=4",
                   "picture": "after"},
                  "not a step",
                  {"input": "", "answer": "Cancel"},
                  {"bar": "Клиенты"}]})";
    const auto script =
        TScriptedSession::ReadScript(WriteScript(folder, text, QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(script);
    // Six entries of "clicks" and three of the four in "steps" make nine: a bare string is a
    // caption in "clicks", but in "steps" it is dropped without failing the whole script.
    ASSERT_EQ(script->Steps.size(), 9);
    const auto &steps = script->Steps;
    EXPECT_EQ(steps[0].Caption, "Клиенты");
    EXPECT_EQ(steps[1].Form, "frmCLIENTS");
    EXPECT_EQ(steps[1].Row, "client_id=2");
    EXPECT_EQ(steps[1].Click, "btnDel");
    // Only a bare string fills Caption; a step object leaves it empty, which tells the two kinds
    // apart.
    EXPECT_TRUE(steps[1].Caption.isEmpty());
    EXPECT_EQ(steps[2].Answer, "Yes");
    // The script gives the item as the JSON number 7, and the step holds it as text.
    EXPECT_EQ(steps[3].Item, "7");
    EXPECT_EQ(steps[4].Pick, "miCopy");
    EXPECT_EQ(steps[5].Tab, "tsGroup2");
    EXPECT_EQ(steps[5].Set, "edtNAME");
    EXPECT_EQ(steps[5].Text, "X");
    EXPECT_EQ(steps[5].Leave, "edtNAME");
    EXPECT_EQ(steps[6].Filter, "NAME=a|b");
    EXPECT_EQ(steps[6].Collapse, "Регион: Алматы");
    EXPECT_EQ(steps[6].Expand, "ID=4");
    EXPECT_EQ(steps[6].Picture, "after");
    // This step has no "input" key. The flag is needed because an empty Input alone could mean
    // either a missing key or an empty text.
    EXPECT_FALSE(steps[6].HasInput);
    // Typing nothing into an input dialog is a step too.
    EXPECT_TRUE(steps[7].HasInput);
    EXPECT_TRUE(steps[7].Input.isEmpty());
    EXPECT_EQ(steps[7].Answer, "Cancel");
    EXPECT_EQ(steps[8].Bar, "Клиенты");
}

// FromEnvironment takes the variable out of the environment whether it accepts the script or
// refuses it, so the path is used once and child processes started later do not inherit it.
TEST(ScriptedSessionScript, TheVariableLeavesTheEnvironment)
{
    QTemporaryDir folder;
    qputenv(TScriptedSession::Variable,
            WriteScript(folder, R"({"name": "a"})", QFile::ReadOwner | QFile::WriteOwner).toLocal8Bit());
    EXPECT_NE(TScriptedSession::FromEnvironment(), nullptr);
    EXPECT_FALSE(qEnvironmentVariableIsSet(TScriptedSession::Variable));

    // The same text as before, now readable by others: the permissions alone turn the session into
    // a null pointer.
    qputenv(TScriptedSession::Variable,
            WriteScript(folder, R"({"name": "a"})", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther)
                .toLocal8Bit());
    EXPECT_EQ(TScriptedSession::FromEnvironment(), nullptr);
    EXPECT_FALSE(qEnvironmentVariableIsSet(TScriptedSession::Variable));
    // With the variable already gone, a further call finds nothing to read and also gives null.
    EXPECT_EQ(TScriptedSession::FromEnvironment(), nullptr);
}

class ScriptedSessionLogon : public LogonTest {
protected:
    // The store asks for its logon data through the real dialog, so a logon in these tests needs
    // somebody to fill in the window: the scripted session.
    std::shared_ptr<TClientStoreConnectionManager> MakeWindowStore()
    {
        auto store = MakeStore();
        store->AskLogonDataProc = &AskLogonDataWithDialog;
        return store;
    }
    // The name that went out with the latest Connect request, taken from the journal. With no
    // request it is an empty string, since last() must not be called on an empty list.
    QString ConnectName() const
    {
        const QList<QJsonObject> connects = Requests("Connect");
        return connects.isEmpty() ? QString() : JournalParameter(connects.last(), "ConnectName").toString();
    }
};

TEST_F(ScriptedSessionLogon, TypesTheNameAndPasswordIntoTheLogonWindow)
{
    // The session is never handed to the store: it acts on the logon window merely by being alive,
    // so it has to exist before Logon opens the dialog.
    TScriptedSession session({"operator3", "pass-3", {}, {}});
    auto store = MakeWindowStore();
    ASSERT_TRUE(store->Logon(false));
    EXPECT_EQ(store->Info.UserID, 103);
    EXPECT_EQ(ConnectName(), "operator3");
}

TEST_F(ScriptedSessionLogon, ANameThatTheWindowDoesNotTakeIsNotTyped)
{
    // The scripted name differs from the proposed one on purpose: had it been typed, Connect would
    // carry operator2.
    TScriptedSession session({"operator2", "pass-3", {}, {}});
    auto store = MakeWindowStore();
    // A relogon proposes the name of the session in a locked field.
    store->SetLogonData("operator3", QString());
    ASSERT_TRUE(store->Logon(false));
    EXPECT_EQ(ConnectName(), "operator3");
}

TEST(ScriptedSessionPictures, TheSplashIsPicturedWhenItLeaves)
{
    QTemporaryDir folder;
    // Only the picture folder is set; without a name, password or steps the session has nothing to
    // type or click.
    TScriptedSession session({{}, {}, folder.path(), {}});
    {
        // The inner block ends the splash's life before the picture is looked for, so the file
        // must have been written by the time the window is closed and destroyed.
        TfrmLoading splash;
        splash.Show();
        splash.StepCount = 40;
        splash.Renew();
        splash.Close();
    }
    // QImage is null for a missing file as well as for one it cannot decode, so one check covers
    // both.
    const QImage picture(QDir(folder.path()).filePath("splash.png"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.width(), 328);
    // The partial name must not stay behind once the finished picture stands under its own name.
    EXPECT_FALSE(QFile::exists(QDir(folder.path()).filePath("splash.png.part.png")));
}

} // namespace
} // namespace vorn::test
