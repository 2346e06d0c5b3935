/*
 * Runs a window in a nested event loop until a result other than 0 or an accepted close ends it,
 * and passes work from other threads to the application's thread.
 */
#include "ModalForm.h"

#include "UiPort.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <exception>

namespace vorn {

TModalForm::TModalForm(TComponent *owner) : TForm(owner) {}

void TModalForm::SetModalResult(int result)
{
    FModalResult = result;
    if (result != 0 && FLoop)
        FLoop->quit();
}

int TModalForm::ShowModal()
{
    FModalResult = 0;
    setWindowModality(Qt::ApplicationModal);
    Show();
    activateWindow();
    QEventLoop loop;
    FLoop = &loop;
    // A result set while the window was being shown found no loop to quit, so entering the loop
    // now could wait forever.
    if (FModalResult == 0)
        loop.exec(QEventLoop::DialogExec);
    FLoop = nullptr;
    hide();
    return FModalResult;
}

void TModalForm::closeEvent(QCloseEvent *event)
{
    TForm::closeEvent(event);
    // A result already chosen, such as IDOK, is not overwritten by the close.
    if (event->isAccepted() && FModalResult == 0)
        SetModalResult(IDCANCEL);
}

void RunOnMainThread(const std::function<void()> &work)
{
    QCoreApplication *application = QCoreApplication::instance();
    // A blocking queued call to the current thread would deadlock.
    if (!application || QThread::currentThread() == application->thread()) {
        work();
        return;
    }
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        application,
        [&] {
            // The exception is carried across by hand, as it must not pass through Qt's event
            // delivery.
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
}

} // namespace vorn
