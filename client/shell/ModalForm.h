// Windows shown modally by the shell, and running work on the main thread
// for code that runs on the loading thread.
#pragma once

#include "Form.h"

#include <functional>

class QEventLoop;

namespace vorn {

// ShowModal runs until ModalResult is set (IDOK, IDCANCEL ...) or the
// window is closed, which answers IDCANCEL.
class TModalForm : public TForm {
    Q_OBJECT
    // Buttons with a modal result set it by name.
    Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
public:
    explicit TModalForm(TComponent *owner = nullptr);

    int ModalResult() const { return FModalResult; }
    // A result other than 0 ends ShowModal.
    void SetModalResult(int result);
    int ShowModal();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    int FModalResult = 0;
    QEventLoop *FLoop = nullptr;
};

// Runs work on the main thread and waits for it; what it throws is thrown
// again on the calling thread. On the main thread it runs at once.
void RunOnMainThread(const std::function<void()> &work);

} // namespace vorn
