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
    Popup,
    ShellOpen,
    ShellOpenRefused,
    Beep,
    SetClipboard,
};

struct TUiCall {
    TUiCallKind Kind = TUiCallKind::MessageBox;
    QString Caption;
    // The box's text, the input's prompt, the shell target, a popup's chosen item.
    QString Text;
    int Flags = 0;
    // The input's value before the call, the clipboard text, the refusal reason.
    QString Value;
    // The button pressed; for input and file dialogs 1 when accepted, 0 when cancelled.
    int Result = 0;
    // What the call answered: input text, chosen files; a popup's item names.
    QStringList Answer;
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
    // Picks the popup's item of that name (ignoring case); an empty name, or
    // one the popup does not offer enabled, closes it without a choice.
    void AnswerPopup(const QString &itemName);
    // What DoShellOpen answers for allowed targets (true unless told otherwise).
    void SetShellOpenResult(bool result);
    bool HasPendingAnswers() const;

    QList<TUiCall> Calls() const;
    QList<TUiCall> Calls(TUiCallKind kind) const;
    void ClearCalls();
    int WaitCursorDepth() const;
    int ProcessMessagesCount() const;

    int MessageBox(const QString &text, const QString &caption, int flags) override;
    bool InputQuery(const QString &caption, const QString &prompt, QString &value) override;
    QStringList FileDialog(const TFileDialog &dialog) override;
    int Popup(const QList<TPopupEntry> &entries, const QPoint &screenPos) override;
    void Beep() override;
    QString ClipboardText() override;
    void SetClipboardText(const QString &text) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    // Runs queued events, so code waiting on other threads still progresses.
    void ProcessMessages() override;

protected:
    bool DoShellOpen(const QString &target) override;
    void ShellOpenRefused(const QString &target, const QString &reason) override;

private:
    void Record(TUiCall call);

    mutable std::mutex FLock;
    std::deque<int> FButtons;
    std::deque<std::optional<QString>> FInputs;
    std::deque<QStringList> FFiles;
    std::deque<QString> FPopupItems;
    QList<TUiCall> FCalls;
    QString FClipboard;
    bool FShellOpenResult = true;
    int FWaitCursorDepth = 0;
    int FProcessMessagesCount = 0;
};

} // namespace vorn
