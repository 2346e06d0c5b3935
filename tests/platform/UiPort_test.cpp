/*
 * Checks how message box flags are decoded and how the program talks to its user through a UI
 * port. The scripted port takes queued answers, gives one to each dialog that asks, and records
 * the calls as TUiCall entries, which the tests read back by kind. Code that reaches the port
 * through UiPort() needs a TUiPortScope alive around it. The later tests run ShellOpen and
 * OpenDocument on real files in a temporary folder, and tell a target that was refused from one
 * the desktop could not open.
 */
#include "OpenDocument.h"
#include "ScriptedUiPort.h"
#include "UiPort.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <stdexcept>

using namespace vorn;

namespace {

// One flags word with the answers expected from the five functions that decode it.
struct TFlagsCase {
    int Flags;
    QList<int> Buttons;
    int Default;
    TMessageBoxIcon Icon;
    // 0 where the box has neither a cancel button nor a lone OK button: closing it then answers
    // nothing.
    int Close;
    int Unanswered; // the program ends while the box waits
};

// The fixture holds no state; it exists so that the flag cases can be supplied as parameters.
class MessageBoxFlags : public ::testing::TestWithParam<TFlagsCase> {};

TEST_P(MessageBoxFlags, DecodeLikeWindows)
{
    const TFlagsCase &c = GetParam();
    EXPECT_EQ(MessageBoxButtons(c.Flags), c.Buttons);
    EXPECT_EQ(MessageBoxDefaultButton(c.Flags), c.Default);
    EXPECT_EQ(MessageBoxIcon(c.Flags), c.Icon);
    EXPECT_EQ(MessageBoxCloseResult(c.Flags), c.Close);
    EXPECT_EQ(MessageBoxUnansweredResult(c.Flags), c.Unanswered);
}

// In the first case 292 is 256 + 32 + 4: the second button as default, the question icon and the
// yes/no pair, hence IDNO as default. The flags value forms the test name, so two cases with equal
// flags would clash.
INSTANTIATE_TEST_SUITE_P(
    UiPort, MessageBoxFlags,
    ::testing::Values(TFlagsCase{292, {IDYES, IDNO}, IDNO, TMessageBoxIcon::Question, 0, IDNO},
                      TFlagsCase{
                          35, {IDYES, IDNO, IDCANCEL}, IDYES, TMessageBoxIcon::Question, IDCANCEL, IDCANCEL},
                      TFlagsCase{16, {IDOK}, IDOK, TMessageBoxIcon::Error, IDOK, IDOK},
                      TFlagsCase{MB_OKCANCEL | MB_ICONWARNING,
                                 {IDOK, IDCANCEL},
                                 IDOK,
                                 TMessageBoxIcon::Warning,
                                 IDCANCEL,
                                 IDCANCEL},
                      TFlagsCase{MB_ABORTRETRYIGNORE | MB_DEFBUTTON3,
                                 {IDABORT, IDRETRY, IDIGNORE},
                                 IDIGNORE,
                                 TMessageBoxIcon::None,
                                 0,
                                 IDABORT},
                      // A default button the box lacks falls back to the first.
                      TFlagsCase{MB_YESNO | MB_DEFBUTTON3 | MB_ICONINFORMATION,
                                 {IDYES, IDNO},
                                 IDYES,
                                 TMessageBoxIcon::Information,
                                 0,
                                 IDNO}),
    [](const auto &info) { return "Flags" + std::to_string(info.param.Flags); });

// A queued answer is used once; after that the box answers with the default button its flags name.
TEST(ScriptedUiPort, AnswersFromTheScriptThenWithTheDefaultButton)
{
    TScriptedUiPort port;
    port.AnswerMessageBox(IDYES);
    EXPECT_EQ(port.MessageBox("Удалить?", "Вопрос", 292), IDYES);
    // The queue is empty by now, and the default button for 292 is IDNO.
    EXPECT_EQ(port.MessageBox("Ещё раз?", "Вопрос", 292), IDNO);
    EXPECT_FALSE(port.HasPendingAnswers());

    // Both calls are recorded, whether the answer came from the script or from the default.
    const QList<TUiCall> calls = port.Calls(TUiCallKind::MessageBox);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].Text, "Удалить?");
    EXPECT_EQ(calls[0].Caption, "Вопрос");
    EXPECT_EQ(calls[0].Flags, 292);
    EXPECT_EQ(calls[0].Result, IDYES);
    EXPECT_EQ(calls[1].Result, IDNO);
}

TEST(ScriptedUiPort, RefusesAnAnswerTheBoxHasNoButtonFor)
{
    TScriptedUiPort port;
    port.AnswerMessageBox(IDCANCEL);
    // The mismatch shows when the box is displayed, not when the answer is queued, because only
    // then are its buttons known.
    EXPECT_THROW(port.MessageBox("?", "", MB_YESNO), std::logic_error);
}

// The result is an index into the choices, while the script names a choice by its text.
TEST(ScriptedUiPort, AQuestionAnswersTheScriptedChoiceTheDefaultOrTheLastOnEscape)
{
    TScriptedUiPort port;
    const QStringList choices{"Заменить", "Оставить оба", "Пропустить"};
    port.AnswerQuestion(QString("Заменить"));
    // An empty optional plays the Escape key, which picks the last choice, index 2 here. The third
    // question finds no script and takes its default, index 1.
    port.AnswerQuestion(std::nullopt);
    EXPECT_EQ(port.Question("Файл есть", "Файл", choices, 1), 0);
    EXPECT_EQ(port.Question("Файл есть", "Файл", choices, 1), 2);
    EXPECT_EQ(port.Question("Файл есть", "Файл", choices, 1), 1);
    EXPECT_FALSE(port.HasPendingAnswers());
    const QList<TUiCall> calls = port.Calls(TUiCallKind::Question);
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].Text, "Файл есть");
    EXPECT_EQ(calls[0].Caption, "Файл");
    EXPECT_EQ(calls[0].Answer, choices);
    // Value keeps the text of the chosen answer and Result its index, so either can be checked.
    EXPECT_EQ(calls[1].Value, "Пропустить");
    EXPECT_EQ(calls[2].Result, 1);

    // A text that is not among the choices raises an error when the question is asked.
    port.AnswerQuestion(QString("Удалить"));
    EXPECT_THROW(port.Question("?", "", choices, 0), std::logic_error);
}

TEST(ScriptedUiPort, InputAndFileDialogsCancelUnlessScripted)
{
    TScriptedUiPort port;
    QString value = "старое";
    EXPECT_FALSE(port.InputQuery("Ввод", "Имя", value));
    // A cancelled input must leave the caller's variable untouched.
    EXPECT_EQ(value, "старое");

    port.AnswerInput(QString("новое"));
    EXPECT_TRUE(port.InputQuery("Ввод", "Имя", value));
    EXPECT_EQ(value, "новое");
    // The only scripted input is used up, so InputBox falls back to the default text it was given.
    EXPECT_EQ(port.InputBox("Ввод", "Имя", "как было"), "как было");

    EXPECT_EQ(port.GetOpenFileName("Открыть", "", "*.xls"), "");
    port.AnswerFileDialog({"/tmp/a.xls", "/tmp/b.xls"});
    // A save dialog yields one file: of the two scripted paths the first is returned, and only
    // that one is recorded.
    EXPECT_EQ(port.GetSaveFileName("Сохранить", "out", "Excel (*.xls)", "xls"), "/tmp/a.xls");
    const QList<TUiCall> files = port.Calls(TUiCallKind::FileDialog);
    ASSERT_EQ(files.size(), 2);
    // Entry 0 is the cancelled open dialog above, which is recorded as well.
    EXPECT_EQ(files[1].Dialog.Kind, TFileDialogKind::Save);
    EXPECT_EQ(files[1].Dialog.DefaultSuffix, "xls");
    EXPECT_EQ(files[1].Answer, QStringList{"/tmp/a.xls"});
}

// A masked input answers as any other but keeps no text of it in the record
// of calls, which tests print on failure.
TEST(ScriptedUiPort, AMaskedInputRecordsNoText)
{
    TScriptedUiPort port;
    QString value = "прежний";
    port.AnswerInput(QString("секрет-1"));
    EXPECT_TRUE(port.InputQuery("Пароль", "Текущий пароль", value, TInputEcho::Masked));
    // The caller still receives the typed text; only the record leaves it out.
    EXPECT_EQ(value, "секрет-1");
    port.AnswerInput(QString("видно"));
    QString plain;
    EXPECT_TRUE(port.InputQuery("Ввод", "Имя", plain));
    const QList<TUiCall> calls = port.Calls(TUiCallKind::InputQuery);
    ASSERT_EQ(calls.size(), 2);
    // In an input record Flags is 1 for masked and 0 for plain, and Result 1 means that the input
    // was accepted.
    EXPECT_EQ(calls[0].Flags, 1);
    EXPECT_EQ(calls[0].Result, 1);
    EXPECT_EQ(calls[0].Text, "Текущий пароль");
    // Neither the earlier value nor the typed one may appear in the record.
    EXPECT_TRUE(calls[0].Value.isEmpty());
    EXPECT_TRUE(calls[0].Answer.isEmpty());
    EXPECT_EQ(calls[1].Flags, 0);
    EXPECT_EQ(calls[1].Answer, QStringList{"видно"});
}

TEST(ScriptedUiPort, ClipboardBeepAndNestedWaitCursor)
{
    TScriptedUiPort port;
    // UiPort() finds the scripted port only while this scope lives, so it has to come before the
    // first call.
    TUiPortScope scope(port);
    UiPort().SetClipboardText("строка");
    EXPECT_EQ(UiPort().ClipboardText(), "строка");
    UiPort().Beep();
    {
        TWaitCursor outer;
        {
            // Wait cursors are counted, not switched: the end of the inner one lowers the depth to
            // 1, and the outer one stays in force.
            TWaitCursor inner;
            EXPECT_EQ(port.WaitCursorDepth(), 2);
        }
        EXPECT_EQ(port.WaitCursorDepth(), 1);
    }
    EXPECT_EQ(port.WaitCursorDepth(), 0);
    EXPECT_EQ(port.Calls(TUiCallKind::Beep).size(), 1);
}

// Scopes nest like a stack, each giving back the port that was current before it.
TEST(UiPortAccessor, MissingPortIsAnErrorAndScopesRestore)
{
    // The test rests on no port being installed at its start, so a scope left over from elsewhere
    // stops it here.
    ASSERT_FALSE(HasUiPort());
    EXPECT_THROW(UiPort(), std::logic_error);
    TScriptedUiPort outer;
    TScriptedUiPort inner;
    {
        TUiPortScope a(outer);
        {
            TUiPortScope b(inner);
            EXPECT_EQ(&UiPort(), &inner);
        }
        EXPECT_EQ(&UiPort(), &outer);
    }
    EXPECT_FALSE(HasUiPort());
}

// Gives each test its own temporary folder and scripted port; the folder and its files go when the
// test ends.
class ShellOpen : public ::testing::Test {
protected:
    // Writes a file and returns its full path. By default it gets no execute permission, so a case
    // about an executable file has to ask for it.
    QString Make(const QString &name, const QByteArray &content,
                 QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
    {
        const QString path = FDir.filePath(name);
        QFile file(path);
        // An ASSERT macro returns without a value and would not compile in a function that returns
        // a string, so the check is an EXPECT.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing first writes out the buffered content before the permissions change.
        file.close();
        file.setPermissions(permissions);
        return path;
    }

    QTemporaryDir FDir;
    TScriptedUiPort FPort;
};

TEST_F(ShellOpen, OpensDocumentsFoldersAndWebLinks)
{
    const QString pdf = Make("report.out.pdf", "%PDF-1.4\n");
    // 64 zero bytes are no real spreadsheet, yet the file opens: content is not required to match
    // the extension.
    const QString xls = Make("Отчёт.xls", QByteArray(64, '\0'));
    for (const QString &target : {pdf, xls, FDir.path(), QUrl::fromLocalFile(pdf).toString(),
                                  QString("https://example.org/help"), QString("mailto:support@example.org")})
        EXPECT_TRUE(FPort.ShellOpen(target)) << target.toStdString();
    // One entry for each target: two files, the folder, the file given as a URL, the web link and
    // the mail link.
    EXPECT_EQ(FPort.Calls(TUiCallKind::ShellOpen).size(), 6);
    EXPECT_TRUE(FPort.Calls(TUiCallKind::ShellOpenRefused).isEmpty());
}

TEST_F(ShellOpen, RefusesProgramsScriptsLaunchersAndOddLinks)
{
    QFile elf("/bin/true");
    ASSERT_TRUE(elf.open(QIODevice::ReadOnly));
    // The beginning of a real program serves as the content of manual.pdf, so the extension alone
    // cannot decide.
    const QByteArray program = elf.read(4096);
    const QString script = Make("run.sh", "#!/bin/sh\necho\n");
    const QList<QString> targets = {
        script,
        Make("launcher.desktop", "[Desktop Entry]\nType=Application\nExec=sh\n"),
        Make("setup.EXE", "MZ"),
        // A program dressed as a document is told by its content.
        Make("manual.pdf", program),
        Make("update", "#!/bin/sh\nrm -rf ~\n", QFile::ReadOwner | QFile::ExeOwner),
        QUrl::fromLocalFile(script).toString(),
        FDir.filePath("missing.pdf"),
        QString("javascript:alert(1)"),
        QString("smb://server/share/x.pdf"),
        QString("   "),
    };
    // The link has a document's name but leads to the script, so the name of the link must not
    // decide either.
    QFile::link(script, FDir.filePath("link.pdf"));
    QList<QString> all = targets;
    all.append(FDir.filePath("link.pdf"));
    for (const QString &target : all) {
        EXPECT_FALSE(FPort.ShellOpen(target)) << target.toStdString();
        // The free function has to agree with the port by giving a reason for each target the port
        // refuses.
        EXPECT_FALSE(ShellOpenRefusal(target).isEmpty()) << target.toStdString();
    }
    // Refused targets are recorded under a kind of their own and never appear as opened.
    EXPECT_TRUE(FPort.Calls(TUiCallKind::ShellOpen).isEmpty());
    EXPECT_EQ(FPort.Calls(TUiCallKind::ShellOpenRefused).size(), all.size());
}

TEST_F(ShellOpen, ReportsWhenTheDesktopCannotOpen)
{
    // The text file itself is acceptable. False here means that the desktop failed, which a caller
    // cannot tell from a refusal by the return value alone.
    FPort.SetShellOpenResult(false);
    EXPECT_FALSE(FPort.ShellOpen(Make("a.txt", "text")));
}

// A report the program wrote that nothing on the computer opens: the
// person is told so with the file's full path and may open its folder.
struct TOpenDocumentCase {
    const char *Name;
    // Set once for the port, so it holds for the file and for its folder alike.
    bool Opens;
    int Answer;         // to the box; 0 when none is expected
    QStringList Opened; // what the shell was asked to open: "file", "folder"
    int Boxes;
};

// The base fixture is already a gtest Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class OpeningADocument : public ShellOpen, public ::testing::WithParamInterface<TOpenDocumentCase> {};

TEST_P(OpeningADocument, TellsWhereAFileNothingOpensIs)
{
    const TOpenDocumentCase &c = GetParam();
    const QString file = Make("Договоры за период_1.out.pdf", "%PDF-1.4\n");
    // OpenDocument takes no port argument, so the fixture's port has to be installed as the
    // current one.
    const TUiPortScope scope(FPort);
    FPort.SetShellOpenResult(c.Opens);
    // Nothing is queued for 0, so a case that expects no box also leaves no answer behind.
    if (c.Answer)
        FPort.AnswerMessageBox(c.Answer);
    EXPECT_EQ(OpenDocument(file), c.Opens);

    QStringList opened;
    // Turns the recorded paths into the words the cases use, since the temporary folder differs on
    // each run. A path that is neither stays as it is and shows up in the failure.
    for (const TUiCall &call : FPort.Calls(TUiCallKind::ShellOpen))
        opened << (call.Text == file          ? QStringLiteral("file")
                   : call.Text == FDir.path() ? QStringLiteral("folder")
                                              : call.Text);
    EXPECT_EQ(opened, c.Opened);
    const QList<TUiCall> boxes = FPort.Calls(TUiCallKind::MessageBox);
    // Stops on a wrong count, because the checks below index into the list.
    ASSERT_EQ(boxes.size(), c.Boxes);
    if (c.Boxes > 0) {
        EXPECT_TRUE(boxes[0].Text.contains(QDir::toNativeSeparators(file))) << boxes[0].Text.toStdString();
        EXPECT_TRUE(boxes[0].Text.contains(QString::fromUtf8("Открыть папку с файлом?")));
        EXPECT_EQ(boxes[0].Flags, MB_YESNO | MB_ICONWARNING);
        EXPECT_FALSE(boxes[0].Caption.isEmpty());
    }
    // The second box has to name the folder, the target that failed last. It gets its default
    // button, as the single scripted answer went to the first box.
    if (c.Boxes > 1) {
        EXPECT_TRUE(boxes[1].Text.contains(QDir::toNativeSeparators(FDir.path())))
            << boxes[1].Text.toStdString();
    }
}

// With IDNO the folder is not tried and one box is shown. With IDYES the folder is tried, fails by
// the same setting, and a second box follows.
INSTANTIATE_TEST_SUITE_P(
    Desktops, OpeningADocument,
    ::testing::Values(TOpenDocumentCase{"AnOpenerOpensItSilently", true, 0, {"file"}, 0},
                      TOpenDocumentCase{"NoOpenerTellsThePath", false, IDNO, {"file"}, 1},
                      // Nothing opens the folder either: that is told too.
                      TOpenDocumentCase{"NoOpenerForTheFolderEither", false, IDYES, {"file", "folder"}, 2}),
    [](const auto &info) { return std::string(info.param.Name); });

// A program is refused as ShellOpen refuses it, without the question.
TEST_F(ShellOpen, OpenDocumentRefusesWhatShellOpenRefuses)
{
    const TUiPortScope scope(FPort);
    EXPECT_FALSE(OpenDocument(Make("run.sh", "#!/bin/sh\necho\n")));
    // The refusal is recorded once, with no attempt to open the script and no offer to open its
    // folder.
    EXPECT_EQ(FPort.Calls(TUiCallKind::ShellOpenRefused).size(), 1);
    EXPECT_TRUE(FPort.Calls(TUiCallKind::ShellOpen).isEmpty());
    EXPECT_TRUE(FPort.Calls(TUiCallKind::MessageBox).isEmpty());
}

} // namespace
