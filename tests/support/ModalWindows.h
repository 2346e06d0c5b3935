// Driving the windows a test opens modally: a message box, a list window, a
// search window, the logon dialog. The run that shows such a window returns
// only when it closes, so what the test does there runs from the event loop
// of that run. Every wait here is bounded: a window that never shows, or that
// stays open after the work on it, fails the test with what was awaited and
// is closed, so the test goes on to its end instead of hanging until CTest's
// time-out.
#pragma once

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <source_location>
#include <string>

namespace vorn::test {

// How long a test waits for a window to show, and for it to close after the
// work on it: 30 s. Only a failure waits that long.
std::chrono::milliseconds WindowBound();

// Another bound while it lives, for the tests of the kit itself.
class TWindowBoundScope {
public:
    explicit TWindowBoundScope(std::chrono::milliseconds bound);
    ~TWindowBoundScope();
    TWindowBoundScope(const TWindowBoundScope &) = delete;
    TWindowBoundScope &operator=(const TWindowBoundScope &) = delete;

private:
    std::chrono::milliseconds FBefore;
};

// From its making on, waits for the next window that `find` answers (not the
// one it answered at the making) and does the work on it once it shows.
// When the window is required, the test fails if none showed before the
// waiter goes; either way it fails when no window showed within the bound
// while a modal one is up (that one is closed), and when the window stays
// open a bound after the work (then it is closed). `awaited` names the window
// in the failure, which points at `where`.
class [[nodiscard]] TAwaitedWindow {
public:
    TAwaitedWindow(std::string awaited, std::function<QWidget *()> find, std::function<void(QWidget &)> work,
                   bool required, std::source_location where);
    ~TAwaitedWindow();
    TAwaitedWindow(const TAwaitedWindow &) = delete;
    TAwaitedWindow &operator=(const TAwaitedWindow &) = delete;

    // Whether the window showed and the work was done on it.
    bool Came() const { return FCame; }

private:
    void Poll();
    void Bound();
    void Fail(const std::string &text) const;

    std::string FAwaited;
    std::function<QWidget *()> FFind;
    std::function<void(QWidget &)> FWork;
    bool FRequired;
    std::source_location FWhere;
    QPointer<QWidget> FBefore;
    QPointer<QWidget> FWindow;
    bool FCame = false;
    bool FGaveUp = false;
    QTimer FPoll;
    QTimer FBound;
};

// Closes a window that a test left open: a modal form by its cancel result,
// a dialog by rejecting it, anything else by closing it.
void CloseLeftOpen(QWidget &window);

// The next modal window of class T that shows: a TModalForm, a QMessageBox,
// a form of the program's own class.
template <class T>
TAwaitedWindow NextModal(std::string awaited, std::function<void(T &)> work,
                         std::source_location where = std::source_location::current())
{
    return TAwaitedWindow(
        std::move(awaited),
        [] { return static_cast<QWidget *>(dynamic_cast<T *>(QApplication::activeModalWidget())); },
        [work = std::move(work)](QWidget &window) { work(dynamic_cast<T &>(window)); }, true, where);
}

// As NextModal, for a window that a case may not open at all; Came() says
// whether it did.
template <class T>
TAwaitedWindow MaybeModal(std::string awaited, std::function<void(T &)> work,
                          std::source_location where = std::source_location::current())
{
    return TAwaitedWindow(
        std::move(awaited),
        [] { return static_cast<QWidget *>(dynamic_cast<T *>(QApplication::activeModalWidget())); },
        [work = std::move(work)](QWidget &window) { work(dynamic_cast<T &>(window)); }, false, where);
}

// Does the work on the modal window of class T that the action opens, once
// it shows; returns when the action has returned.
template <class T>
void WithModal(std::string awaited, const std::function<void()> &action, std::function<void(T &)> work,
               std::source_location where = std::source_location::current())
{
    TAwaitedWindow window = NextModal<T>(std::move(awaited), std::move(work), where);
    action();
}

// The next popup menu that shows.
inline TAwaitedWindow NextPopup(std::string awaited, std::function<void(QMenu &)> work,
                                std::source_location where = std::source_location::current())
{
    return TAwaitedWindow(
        std::move(awaited),
        [] { return static_cast<QWidget *>(qobject_cast<QMenu *>(QApplication::activePopupWidget())); },
        [work = std::move(work)](QWidget &menu) { work(static_cast<QMenu &>(menu)); }, true, where);
}

} // namespace vorn::test
