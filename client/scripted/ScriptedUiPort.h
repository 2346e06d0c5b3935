// The UI port of tests: records every call, answers from a script and never
// blocks. Unscripted questions get the answer a person pressing Enter would
// give (the box's default button; cancel for input and file dialogs).
#pragma once

#include "UiPort.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <mutex>
#include <optional>

namespace vorn {

enum class TUiCallKind {
    MessageBox,
    InputQuery,
    FileDialog,
    ShellOpen,
    ShellOpenRefused,
    Beep,
    SetClipboard,
    PopupMenu,
    Question,
    Print,
    Preview,
};

struct TUiCall {
    TUiCallKind Kind = TUiCallKind::MessageBox;
    QString Caption;
    // The box's text, the input's prompt, the shell target.
    QString Text;
    // Where a popup menu showed.
    QPoint Position;
    int Flags = 0;
    // The input's value before the call, the clipboard text, the refusal reason.
    QString Value;
    // The button pressed; for input and file dialogs 1 when accepted, 0 when cancelled.
    int Result = 0;
    // What the call answered: input text, chosen files; a popup menu's
    // captions (Result: the index chosen, -1 none; Value: the name chosen);
    // a question's choices (Result: the index chosen; Value: its caption).
    QStringList Answer;
    // A popup menu's item names.
    QStringList Names;
    TFileDialog Dialog;
};

class TScriptedUiPort : public TUiPort {
public:
    // Script: each answer serves the next call of its kind.
    // A button the box does not have raises std::logic_error when it is used.
    void AnswerMessageBox(int button);
    // nullopt cancels.
    void AnswerInput(std::optional<QString> value);
    // An empty list cancels.
    void AnswerFileDialog(QStringList files);
    // The item of the next popup menu the person picks, by its name (ignoring
    // case) or its caption; nullopt closes the menu without a choice (so does
    // a menu nothing was scripted for, or a disabled item). An item the menu
    // does not offer raises std::logic_error.
    void AnswerPopupMenu(std::optional<QString> item);
    // The choice of the next question, by its caption; nullopt answers as
    // Escape does (the last choice). A choice the question does not offer
    // raises std::logic_error.
    void AnswerQuestion(std::optional<QString> choice);
    // What DoShellOpen answers for allowed targets (true unless told otherwise).
    void SetShellOpenResult(bool result);
    bool HasPendingAnswers() const;

    QList<TUiCall> Calls() const;
    QList<TUiCall> Calls(TUiCallKind kind) const;
    void ClearCalls();
    int WaitCursorDepth() const;
    int ProcessMessagesCount() const;

    int MessageBox(const QString &text, const QString &caption, int flags) override;
    // A masked input is recorded without its text (Flags 1): neither the
    // value before the call nor the answer.
    bool InputQuery(const QString &caption, const QString &prompt, QString &value,
                    TInputEcho echo = TInputEcho::Normal) override;
    QStringList FileDialog(const TFileDialog &dialog) override;
    void Beep() override;
    QString ClipboardText() override;
    void SetClipboardText(const QString &text) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    // Runs queued events, so code waiting on other threads still progresses.
    void ProcessMessages() override;
    int PopupMenu(const QList<TPopupEntry> &entries, const QPoint &screenPos) override;
    int Question(const QString &text, const QString &caption, const QStringList &choices,
                 int defaultChoice) override;
    // Recorded with the title as caption and the page count as result; the
    // job is kept so that a test can paint its pages.
    bool PrintPages(const TPrintJob &job) override;
    void PreviewPages(const TPrintJob &job) override;
    // What the next PrintPages answers (true: printed, as when the person
    // presses Print).
    void SetPrintResult(bool printed);
    std::optional<TPrintJob> LastPrintJob() const;

protected:
    bool DoShellOpen(const QString &target) override;
    void ShellOpenRefused(const QString &target, const QString &reason) override;

private:
    void Record(TUiCall call);
    void KeepPrintJob(TUiCallKind kind, const TPrintJob &job);

    mutable std::mutex FLock;
    std::deque<int> FButtons;
    std::deque<std::optional<QString>> FInputs;
    std::deque<QStringList> FFiles;
    std::deque<std::optional<QString>> FMenuItems;
    std::deque<std::optional<QString>> FChoices;
    QList<TUiCall> FCalls;
    QString FClipboard;
    bool FShellOpenResult = true;
    int FWaitCursorDepth = 0;
    int FProcessMessagesCount = 0;
    bool FPrintResult = true;
    std::optional<TPrintJob> FPrintJob;
};

} // namespace vorn
