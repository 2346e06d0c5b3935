/*
 * Plays the person behind the user interface in tests. A test queues answers first, then runs the
 * code under test; a call that needs an answer takes the front of its own queue, or falls back to
 * a default when that queue is empty, and most calls leave a TUiCall behind that the test reads
 * afterwards. One mutex, FLock, guards the queues, the recorded calls and the counters, so the
 * test and the code under test may sit on different threads. The mutex is not recursive, so code
 * that holds it must not call another method that locks.
 */
#include "ScriptedUiPort.h"

#include <QCoreApplication>
#include <QThread>

#include <stdexcept>

namespace vorn {

// The button is not checked here, because the flags that decide which buttons exist are known only
// when the box is shown.
void TScriptedUiPort::AnswerMessageBox(int button)
{
    std::lock_guard lock(FLock);
    FButtons.push_back(button);
}

void TScriptedUiPort::AnswerInput(std::optional<QString> value)
{
    std::lock_guard lock(FLock);
    FInputs.push_back(std::move(value));
}

void TScriptedUiPort::AnswerFileDialog(QStringList files)
{
    std::lock_guard lock(FLock);
    FFiles.push_back(std::move(files));
}

void TScriptedUiPort::AnswerPopupMenu(std::optional<QString> item)
{
    std::lock_guard lock(FLock);
    FMenuItems.push_back(std::move(item));
}

void TScriptedUiPort::AnswerQuestion(std::optional<QString> choice)
{
    std::lock_guard lock(FLock);
    FChoices.push_back(std::move(choice));
}

void TScriptedUiPort::SetShellOpenResult(bool result)
{
    std::lock_guard lock(FLock);
    FShellOpenResult = result;
}

// Lets a test find answers that no call consumed. The shell and print results do not count, since
// they are standing settings and not queued answers.
bool TScriptedUiPort::HasPendingAnswers() const
{
    std::lock_guard lock(FLock);
    return !FButtons.empty() || !FInputs.empty() || !FFiles.empty() || !FMenuItems.empty()
           || !FChoices.empty();
}

// Returns a copy taken under the lock, so calls recorded later do not appear in it.
QList<TUiCall> TScriptedUiPort::Calls() const
{
    std::lock_guard lock(FLock);
    return FCalls;
}

QList<TUiCall> TScriptedUiPort::Calls(TUiCallKind kind) const
{
    std::lock_guard lock(FLock);
    QList<TUiCall> calls;
    for (const TUiCall &call : FCalls)
        if (call.Kind == kind)
            calls.append(call);
    return calls;
}

// Forgets the recorded calls only: queued answers, the clipboard, the counters and the kept print
// job stay as they are.
void TScriptedUiPort::ClearCalls()
{
    std::lock_guard lock(FLock);
    FCalls.clear();
}

int TScriptedUiPort::WaitCursorDepth() const
{
    std::lock_guard lock(FLock);
    return FWaitCursorDepth;
}

int TScriptedUiPort::ProcessMessagesCount() const
{
    std::lock_guard lock(FLock);
    return FProcessMessagesCount;
}

// Takes no lock itself: each caller already holds FLock, and locking it a second time here would
// deadlock.
void TScriptedUiPort::Record(TUiCall call)
{
    FCalls.append(std::move(call));
}

int TScriptedUiPort::MessageBox(const QString &text, const QString &caption, int flags)
{
    std::lock_guard lock(FLock);
    int button = MessageBoxDefaultButton(flags);
    if (!FButtons.empty()) {
        button = FButtons.front();
        // The answer leaves the queue before it is checked, so a refused one does not serve the
        // next box, and the throw skips the recording below.
        FButtons.pop_front();
        if (!MessageBoxButtons(flags).contains(button))
            throw std::logic_error("Scripted answer " + std::to_string(button)
                                   + " is not a button of the box with flags " + std::to_string(flags));
    }
    TUiCall call;
    call.Kind = TUiCallKind::MessageBox;
    call.Caption = caption;
    call.Text = text;
    call.Flags = flags;
    call.Result = button;
    Record(std::move(call));
    return button;
}

bool TScriptedUiPort::InputQuery(const QString &caption, const QString &prompt, QString &value, TInputEcho echo)
{
    std::lock_guard lock(FLock);
    std::optional<QString> answer;
    if (!FInputs.empty()) {
        answer = FInputs.front();
        FInputs.pop_front();
    }
    TUiCall call;
    call.Kind = TUiCallKind::InputQuery;
    call.Caption = caption;
    call.Text = prompt;
    // Masking is decided once and applied to both texts, the old value and the answer; Result
    // still tells whether the input was accepted.
    const bool masked = echo == TInputEcho::Masked;
    call.Flags = masked ? 1 : 0;
    if (!masked)
        call.Value = value;
    call.Result = answer ? 1 : 0;
    if (answer && !masked)
        call.Answer = QStringList{*answer};
    Record(std::move(call));
    // On a cancel the caller's value stays untouched.
    if (answer)
        value = *answer;
    return answer.has_value();
}

QStringList TScriptedUiPort::FileDialog(const TFileDialog &dialog)
{
    std::lock_guard lock(FLock);
    QStringList files;
    if (!FFiles.empty()) {
        files = FFiles.front();
        FFiles.pop_front();
    }
    // Only an OpenMany dialog can return several files; for the other kinds a script of three
    // files yields the first one alone, and the record shows that same shortened list.
    if (dialog.Kind != TFileDialogKind::OpenMany && files.size() > 1)
        files = files.mid(0, 1);
    TUiCall call;
    call.Kind = TUiCallKind::FileDialog;
    call.Caption = dialog.Caption;
    call.Text = dialog.FileName;
    call.Dialog = dialog;
    call.Result = files.isEmpty() ? 0 : 1;
    call.Answer = files;
    Record(std::move(call));
    return files;
}

void TScriptedUiPort::Beep()
{
    std::lock_guard lock(FLock);
    TUiCall call;
    call.Kind = TUiCallKind::Beep;
    Record(std::move(call));
}

QString TScriptedUiPort::ClipboardText()
{
    std::lock_guard lock(FLock);
    // Reads a string of the port's own, so tests neither see nor disturb the system clipboard.
    // Reading is not recorded, setting is.
    return FClipboard;
}

void TScriptedUiPort::SetClipboardText(const QString &text)
{
    std::lock_guard lock(FLock);
    FClipboard = text;
    TUiCall call;
    call.Kind = TUiCallKind::SetClipboard;
    call.Value = text;
    Record(std::move(call));
}

void TScriptedUiPort::BeginWaitCursor()
{
    std::lock_guard lock(FLock);
    ++FWaitCursorDepth;
}

void TScriptedUiPort::EndWaitCursor()
{
    std::lock_guard lock(FLock);
    // An end without a begin leaves the depth at 0, so a later begin still counts as 1.
    if (FWaitCursorDepth > 0)
        --FWaitCursorDepth;
}

void TScriptedUiPort::ProcessMessages()
{
    {
        // The count rises on any thread, but events run only on the application's own thread;
        // elsewhere, or without an application, the call just counts.
        std::lock_guard lock(FLock);
        ++FProcessMessagesCount;
    }
    // Outside the lock: an event handler may well call the port again.
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        QCoreApplication::processEvents();
}

int TScriptedUiPort::PopupMenu(const QList<TPopupEntry> &entries, const QPoint &screenPos)
{
    std::lock_guard lock(FLock);
    std::optional<QString> answer;
    if (!FMenuItems.empty()) {
        answer = FMenuItems.front();
        FMenuItems.pop_front();
    }
    TUiCall call;
    call.Kind = TUiCallKind::PopupMenu;
    call.Position = screenPos;
    // Stays -1 unless an enabled item is picked, which covers an empty script, a scripted close
    // and a disabled item alike.
    call.Result = -1;
    int offered = -1;
    for (int i = 0; i < entries.size(); ++i) {
        const TPopupEntry &entry = entries[i];
        call.Answer << entry.Caption;
        call.Names << entry.Name;
        // The first match wins. A separator, captioned "-", is never matched, and the empty name
        // check keeps an unnamed item from matching an empty answer. The loop runs on after a
        // match so that the record lists the whole menu.
        if (answer && offered < 0 && entry.Caption != u"-"
            && (entry.Caption == *answer
                || (!entry.Name.isEmpty() && entry.Name.compare(*answer, Qt::CaseInsensitive) == 0)))
            offered = i;
    }
    if (answer) {
        if (offered < 0)
            throw std::logic_error("Scripted menu item \"" + answer->toStdString()
                                   + "\" is not an item of the menu");
        if (entries[offered].Enabled) {
            call.Result = offered;
            call.Value = entries[offered].Name;
        }
    }
    const int chosen = call.Result;
    Record(std::move(call));
    return chosen;
}

int TScriptedUiPort::Question(const QString &text, const QString &caption, const QStringList &choices,
                              int defaultChoice)
{
    std::lock_guard lock(FLock);
    // A default outside the list falls back to the first choice: with three choices, 5 and -1 both
    // become 0.
    int chosen = defaultChoice >= 0 && defaultChoice < choices.size() ? defaultChoice : 0;
    if (!FChoices.empty()) {
        const std::optional<QString> answer = FChoices.front();
        FChoices.pop_front();
        // indexOf gives -1 for an unknown caption, which the check below turns into an exception.
        chosen = answer ? int(choices.indexOf(*answer)) : int(choices.size()) - 1;
        if (answer && chosen < 0)
            throw std::logic_error("Scripted choice \"" + answer->toStdString()
                                   + "\" is not a choice of the question");
    }
    // With no choices the index 0 from above would point at nothing, so the result is -1, and
    // value(-1) below records an empty string.
    if (choices.isEmpty())
        chosen = -1;
    TUiCall call;
    call.Kind = TUiCallKind::Question;
    call.Caption = caption;
    call.Text = text;
    call.Answer = choices;
    call.Result = chosen;
    call.Value = choices.value(chosen);
    Record(std::move(call));
    return chosen;
}

bool TScriptedUiPort::DoShellOpen(const QString &target)
{
    std::lock_guard lock(FLock);
    TUiCall call;
    call.Kind = TUiCallKind::ShellOpen;
    call.Text = target;
    // The result is a standing setting: it serves each open until it is set again, unlike the
    // queued answers.
    call.Result = FShellOpenResult ? 1 : 0;
    Record(std::move(call));
    return FShellOpenResult;
}

void TScriptedUiPort::ShellOpenRefused(const QString &target, const QString &reason)
{
    std::lock_guard lock(FLock);
    TUiCall call;
    call.Kind = TUiCallKind::ShellOpenRefused;
    call.Text = target;
    call.Value = reason;
    Record(std::move(call));
}

// A print or a preview: the call recorded, the job kept for a test to paint.
void TScriptedUiPort::KeepPrintJob(TUiCallKind kind, const TPrintJob &job)
{
    // The caller holds FLock, as Record needs.
    TUiCall call;
    call.Kind = kind;
    call.Caption = job.Title;
    call.Result = job.PageCount;
    Record(std::move(call));
    // Only the latest job is kept; a preview after a print replaces the printed one.
    FPrintJob = job;
}

bool TScriptedUiPort::PrintPages(const TPrintJob &job)
{
    std::lock_guard lock(FLock);
    KeepPrintJob(TUiCallKind::Print, job);
    return FPrintResult;
}

void TScriptedUiPort::PreviewPages(const TPrintJob &job)
{
    std::lock_guard lock(FLock);
    KeepPrintJob(TUiCallKind::Preview, job);
}

void TScriptedUiPort::SetPrintResult(bool printed)
{
    std::lock_guard lock(FLock);
    FPrintResult = printed;
}

std::optional<TPrintJob> TScriptedUiPort::LastPrintJob() const
{
    std::lock_guard lock(FLock);
    // Empty until the first print or preview.
    return FPrintJob;
}

} // namespace vorn
