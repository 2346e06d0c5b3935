// The test kit's driver of modal windows: the work is done on the window
// the action opens, and a window that never comes fails the test, naming
// it, rather than leaving the test waiting.
#include "ModalWindows.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QDialog>
#include <QMessageBox>

#include <chrono>

using namespace vorn::test;

namespace {

TEST(ModalWindows, TheWorkIsDoneOnTheWindowTheActionOpens)
{
    QDialog dialog;
    dialog.setWindowTitle("Выбор");
    QString seen;
    int result = -1;
    WithModal<QDialog>(
        "choice dialog", [&] { result = dialog.exec(); },
        [&](QDialog &shown) {
            seen = shown.windowTitle();
            shown.accept();
        });
    EXPECT_EQ(seen, "Выбор");
    EXPECT_EQ(result, QDialog::Accepted);
}

// Only a window that was not up when the wait began is awaited: a dialog
// opened from inside another is driven by a wait of its own.
TEST(ModalWindows, ANestedWindowIsTheNextOneNotTheOneUp)
{
    QDialog outer;
    QMessageBox inner(QMessageBox::Question, "Вопрос", "Продолжить?", QMessageBox::Yes | QMessageBox::No);
    int answer = -1;
    WithModal<QDialog>(
        "outer dialog", [&] { outer.exec(); },
        [&](QDialog &shown) {
            WithModal<QMessageBox>(
                "question", [&] { answer = inner.exec(); },
                [](QMessageBox &box) { box.button(QMessageBox::No)->click(); });
            shown.reject();
        });
    EXPECT_EQ(answer, QMessageBox::No);
    EXPECT_FALSE(outer.isVisible());
}

TEST(ModalWindows, AWindowThatNeverComesFailsTheTestNamingIt)
{
    EXPECT_NONFATAL_FAILURE(WithModal<QDialog>("list of contracts", [] {}, [](QDialog &) {}),
                            "No list of contracts showed");
}

TEST(ModalWindows, AWindowThatMayNotComeFailsNothing)
{
    const TAwaitedWindow maybe = MaybeModal<QDialog>("dialog", [](QDialog &dialog) { dialog.reject(); });
    EXPECT_FALSE(maybe.Came());
}

// The windows of the bound tests; a failure's statement may reach no local.
QDialog *Shown = nullptr;

// A window the work left open is closed a bound after the work, failing
// the test; the run that showed it returns.
TEST(ModalWindows, AWindowLeftOpenAfterTheWorkFailsTheTestAndIsClosed)
{
    const TWindowBoundScope bound(std::chrono::milliseconds(200));
    QDialog dialog;
    Shown = &dialog;
    EXPECT_NONFATAL_FAILURE(WithModal<QDialog>("choice dialog", [] { Shown->exec(); }, [](QDialog &) {}),
                            "The choice dialog stayed open 200 ms after the work on it: closed");
    EXPECT_FALSE(dialog.isVisible());
    Shown = nullptr;
}

// Another modal window than the one awaited holds the test: at the bound it
// is named and closed.
TEST(ModalWindows, AnotherModalWindowUpAtTheBoundIsNamedAndClosed)
{
    const TWindowBoundScope bound(std::chrono::milliseconds(200));
    QDialog dialog;
    dialog.setObjectName("frmOther");
    Shown = &dialog;
    EXPECT_NONFATAL_FAILURE(
        WithModal<QMessageBox>("question", [] { Shown->exec(); }, [](QMessageBox &) {}),
        "No question showed within 200 ms; the QDialog \"frmOther\" was up instead: closed");
    EXPECT_FALSE(dialog.isVisible());
    Shown = nullptr;
}

} // namespace
