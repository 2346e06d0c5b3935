#include "ModalWindows.h"

#include <gtest/gtest.h>

#include <QDialog>

namespace vorn::test {

namespace {

// A window as a failure names it: its class, its name and its caption.
std::string Describe(const QWidget &window)
{
    std::string text = window.metaObject()->className();
    if (!window.objectName().isEmpty())
        text += " \"" + window.objectName().toStdString() + '"';
    if (!window.windowTitle().isEmpty())
        text += " titled \"" + window.windowTitle().toStdString() + '"';
    return text;
}

std::chrono::milliseconds Bound{30000};

std::string Duration(std::chrono::milliseconds bound)
{
    return bound.count() % 1000 == 0 ? std::to_string(bound.count() / 1000) + " s"
                                     : std::to_string(bound.count()) + " ms";
}

} // namespace

std::chrono::milliseconds WindowBound()
{
    return Bound;
}

TWindowBoundScope::TWindowBoundScope(std::chrono::milliseconds bound) : FBefore(Bound)
{
    Bound = bound;
}

TWindowBoundScope::~TWindowBoundScope()
{
    Bound = FBefore;
}

void CloseLeftOpen(QWidget &window)
{
    // A modal form ends its run on a result; its close may be refused by a
    // close query of the form itself.
    if (window.metaObject()->indexOfProperty("ModalResult") >= 0)
        window.setProperty("ModalResult", 2); // IDCANCEL
    else if (auto *dialog = qobject_cast<QDialog *>(&window))
        dialog->reject();
    else
        window.close();
}

TAwaitedWindow::TAwaitedWindow(std::string awaited, std::function<QWidget *()> find,
                               std::function<void(QWidget &)> work, bool required, std::source_location where)
    : FAwaited(std::move(awaited)), FFind(std::move(find)), FWork(std::move(work)), FRequired(required),
      FWhere(where), FBefore(FFind())
{
    FPoll.setInterval(5);
    QObject::connect(&FPoll, &QTimer::timeout, [this] { Poll(); });
    FBound.setSingleShot(true);
    FBound.setInterval(WindowBound());
    QObject::connect(&FBound, &QTimer::timeout, [this] { Bound(); });
    FPoll.start();
    FBound.start();
}

TAwaitedWindow::~TAwaitedWindow()
{
    FPoll.stop();
    FBound.stop();
    if (FRequired && !FCame && !FGaveUp)
        Fail("No " + FAwaited + " showed: the run that was to open it ended without it");
}

void TAwaitedWindow::Poll()
{
    QWidget *window = FFind();
    if (!window || window == FBefore || !window->isVisible())
        return;
    FPoll.stop();
    FBound.stop();
    FWindow = window;
    FCame = true;
    FWork(*window);
    if (!FWindow || !FWindow->isVisible())
        return;
    // A work stopped by a failed assertion left its window open: close it
    // now, so that the run returns and the failure shows.
    if (::testing::Test::HasFatalFailure())
        CloseLeftOpen(*FWindow);
    else
        FBound.start();
}

void TAwaitedWindow::Bound()
{
    if (FCame) {
        if (FWindow && FWindow->isVisible()) {
            Fail("The " + FAwaited + " stayed open " + Duration(WindowBound())
                 + " after the work on it: closed");
            CloseLeftOpen(*FWindow);
        }
        return;
    }
    FPoll.stop();
    FGaveUp = true;
    // What holds the test instead: a popup above everything, or a modal window.
    QWidget *blocking = QApplication::activePopupWidget();
    if (!blocking)
        blocking = QApplication::activeModalWidget();
    if (!FRequired && !blocking)
        return;
    std::string text = "No " + FAwaited + " showed within " + Duration(WindowBound());
    if (blocking) {
        text += "; the " + Describe(*blocking) + " was up instead: closed";
        CloseLeftOpen(*blocking);
    }
    Fail(text);
}

void TAwaitedWindow::Fail(const std::string &text) const
{
    ADD_FAILURE_AT(FWhere.file_name(), static_cast<int>(FWhere.line())) << text;
}

} // namespace vorn::test
