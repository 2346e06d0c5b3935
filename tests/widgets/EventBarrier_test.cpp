/*
 * Checks that an exception thrown by an application's event handler stops at the point that
 * dispatched it: it is logged under the component and event name, normally shown once in an error
 * box, and the event loop keeps running. A table supplies one failing handler per dispatch point,
 * and a single parameterized test arms it, fires it inside a live loop and then reads the recorded
 * boxes and the log file. A scripted port stands in for real message boxes, so nothing waits for a
 * person. Two further tests cover a thrown value that is no std::exception, and failures that
 * arrive while a box is still up.
 */
#include "EventBarrier.h"

#include "BarManager.h"
#include "Form.h"
#include "Log.h"
#include "ScriptedUiPort.h"
#include "StdControls.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QEventLoop>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <stdexcept>

using namespace vorn;

namespace {

// A handler that fails as application code does.
[[noreturn]] void Fail(const char *what)
{
    throw std::runtime_error(what);
}

class Barrier : public ::testing::Test {
public:
    void SetUp() override
    {
        InitLog(lfUtf8);
        // Log lines left by an earlier test would spoil the exact counts that the tests expect.
        QFile::remove(GetLogFileName());
        Form->SetName("frmCard");
        Form->SetBounds(0, 0, 300, 200);
    }
    // GoogleTest calls this before the fixture's members are destroyed, so the form still exists
    // here.
    void TearDown() override { InitLog(0); }

    template <class T> T *Make(const QString &name)
    {
        auto *control = new T(Form.get());
        control->SetName(name);
        control->SetParent(Form.get());
        // The top grows by 30 per component against a height of 24, so controls do not overlap and
        // a click lands on the intended one. With a component count of 2 the top is 70.
        control->SetBounds(10, 10 + 30 * Form->ComponentCount(), 100, 24);
        return control;
    }

    // Focus and key events need an active window. The return type must stay void, because
    // ASSERT_TRUE leaves the function with a plain return.
    void ShowActive()
    {
        Form->Show();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    }

    // Fires the event from inside a running event loop, then asks the loop
    // to end: true when the loop went on to that request and ended normally.
    bool RunInEventLoop(const std::function<void()> &fire)
    {
        QEventLoop loop;
        bool wentOn = false;
        // Both calls are queued with a delay of 0, so the firing comes before the request to quit.
        // If the firing runs a nested loop, the quit may be handled in there, and this loop then
        // ends once the firing returns.
        QTimer::singleShot(0, &loop, fire);
        QTimer::singleShot(0, &loop, [&] {
            wentOn = true;
            loop.quit();
        });
        // quit() makes exec() return 0. The flag is tested second, so it is read only after the
        // loop has ended.
        return loop.exec() == 0 && wentOn;
    }

    QString Log() const
    {
        QFile file(GetLogFileName());
        // A missing or unreadable file gives an empty string, which then fails the caller's
        // expectation about the log.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Counts only what reached the fixture's own port; a test that installs another port must ask
    // that one.
    qsizetype Boxes() const { return Port.Calls(TUiCallKind::MessageBox).size(); }

    // Members are destroyed in reverse order, so the form goes first, while the port and its scope
    // are still in place.
    TScriptedUiPort Port;
    TUiPortScope Scope{Port};
    std::unique_ptr<TForm> Form = std::make_unique<TForm>();
};

// A case works in two stages: Arm prepares the controls before the loop starts, and the function
// it returns runs inside the loop.
struct TDispatchCase {
    const char *Point;   // how the log line names the dispatch point
    const char *Message; // what the handler raised
    // Installs the failing handler and returns what fires it.
    std::function<std::function<void()>(Barrier &, TForm &)> Arm;
    // The paint case alone overrides this, with 0: its failure is logged without a box.
    int BoxesShown = 1;
};

class DispatchPoints : public Barrier, public ::testing::WithParamInterface<TDispatchCase> {};

TEST_P(DispatchPoints, AFailingHandlerIsBoxedOnceLoggedAndTheLoopGoesOn)
{
    const TDispatchCase &c = GetParam();
    const std::function<void()> fire = c.Arm(*this, *Form);
    ASSERT_TRUE(RunInEventLoop(fire));
    EXPECT_EQ(Boxes(), c.BoxesShown);
    if (c.BoxesShown > 0) {
        const TUiCall box = Port.Calls(TUiCallKind::MessageBox).first();
        EXPECT_EQ(box.Text, c.Message);
        EXPECT_EQ(box.Flags, MB_OK | MB_ICONERROR);
    }
    const QString log = Log();
    // A count of 0 would mean the failure was lost, and 2 that it was reported twice on its way
    // up.
    EXPECT_EQ(log.count(c.Point), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(c.Message)) << log.toStdString();
}

const TDispatchCase Cases[] = {
    {"btnSave.OnClick", "save failed",
     [](Barrier &t, TForm &) {
         auto *button = t.Make<TButton>("btnSave");
         button->OnClick = [](TComponent *) { Fail("save failed"); };
         return [button] { QTest::mouseClick(button, Qt::LeftButton); };
     }},
    {"lblLink.OnClick", "link failed",
     [](Barrier &t, TForm &form) {
         auto *label = t.Make<TLabel>("lblLink");
         label->SetCaption("link");
         form.Show();
         label->OnClick = [](TComponent *) { Fail("link failed"); };
         return [label] { QTest::mouseClick(label, Qt::LeftButton); };
     }},
    {"lblLink.OnDblClick", "open failed",
     [](Barrier &t, TForm &form) {
         auto *label = t.Make<TLabel>("lblLink");
         form.Show();
         label->OnDblClick = [](TComponent *) { Fail("open failed"); };
         return [label] { QTest::mouseDClick(label, Qt::LeftButton); };
     }},
    {"edtName.OnChange", "lookup failed",
     [](Barrier &t, TForm &) {
         auto *edit = t.Make<TEdit>("edtName");
         t.ShowActive();
         edit->SetFocus();
         // Installed after the window is active and focused, so that the setup cannot set it off.
         edit->OnChange = [](TComponent *) { Fail("lookup failed"); };
         return [edit] { QTest::keyClick(edit, Qt::Key_A); };
     }},
    {"edtName.OnKeyDown", "shortcut failed",
     [](Barrier &t, TForm &) {
         auto *edit = t.Make<TEdit>("edtName");
         t.ShowActive();
         edit->SetFocus();
         edit->OnKeyDown = [](TComponent *, std::uint16_t &, TShiftState) { Fail("shortcut failed"); };
         return [edit] {
             QTest::keyClick(edit, Qt::Key_A);
             // What the handler would have decided is unknown: the key is swallowed.
             EXPECT_EQ(edit->Text(), "");
         };
     }},
    {"edtName.OnKeyUp", "release failed",
     [](Barrier &t, TForm &) {
         auto *edit = t.Make<TEdit>("edtName");
         t.ShowActive();
         edit->SetFocus();
         edit->OnKeyUp = [](TComponent *, std::uint16_t &, TShiftState) { Fail("release failed"); };
         // A key click is a press followed by a release; the press meets no handler, and only the
         // release fails.
         return [edit] { QTest::keyClick(edit, Qt::Key_A); };
     }},
    {"edtName.OnKeyPress", "character failed",
     [](Barrier &t, TForm &) {
         auto *edit = t.Make<TEdit>("edtName");
         t.ShowActive();
         edit->SetFocus();
         edit->OnKeyPress = [](TComponent *, QChar &) { Fail("character failed"); };
         return [edit] {
             QTest::keyClick(edit, Qt::Key_A);
             EXPECT_EQ(edit->Text(), "");
         };
     }},
    {"edtSecond.OnEnter", "enter failed",
     [](Barrier &t, TForm &) {
         auto *first = t.Make<TEdit>("edtFirst");
         auto *second = t.Make<TEdit>("edtSecond");
         t.ShowActive();
         // Focus starts on the other edit, so the later SetFocus is a real change and raises
         // OnEnter.
         first->SetFocus();
         second->OnEnter = [](TComponent *) { Fail("enter failed"); };
         return [second] { second->SetFocus(); };
     }},
    {"edtFirst.OnExit", "exit failed",
     [](Barrier &t, TForm &) {
         auto *first = t.Make<TEdit>("edtFirst");
         auto *second = t.Make<TEdit>("edtSecond");
         t.ShowActive();
         first->SetFocus();
         first->OnExit = [](TComponent *) { Fail("exit failed"); };
         return [second] { second->SetFocus(); };
     }},
    {"frmCard.OnShow", "show failed",
     [](Barrier &, TForm &form) {
         form.OnShow = [](TComponent *) { Fail("show failed"); };
         return [&form] { form.Show(); };
     }},
    {"frmCard.OnCloseQuery", "query failed",
     [](Barrier &, TForm &form) {
         form.Show();
         form.OnCloseQuery = [](TComponent *, bool &) { Fail("query failed"); };
         return [&form] {
             // A form that could not finish asking stays open.
             EXPECT_FALSE(form.Close());
             EXPECT_TRUE(form.isVisible());
         };
     }},
    {"frmCard.OnClose", "close failed",
     [](Barrier &, TForm &form) {
         form.Show();
         form.OnClose = [](TComponent *, TCloseAction &action) {
             // Chosen before the failure to show that the choice is not carried out: the form must
             // stay open, although the handler had already asked for it to be freed.
             action = caFree;
             Fail("close failed");
         };
         return [&form] {
             EXPECT_FALSE(form.Close());
             EXPECT_TRUE(form.isVisible());
         };
     }},
    {"tmrPoll.OnTimer", "poll failed",
     [](Barrier &, TForm &form) {
         auto *timer = new TTimer(&form);
         timer->SetName("tmrPoll");
         timer->SetInterval(1);
         timer->SetEnabled(true);
         timer->OnTimer = [timer](TComponent *) {
             // Stopping before the throw keeps the failure to one log entry, and it is also the
             // signal that the wait below looks for.
             timer->SetEnabled(false);
             Fail("poll failed");
         };
         // However slow the machine, the loop goes on until the timer fired.
         return [timer] { EXPECT_TRUE(QTest::qWaitFor([timer] { return !timer->Enabled(); }, 10000)); };
     }},
    {"btnPrint.OnClick", "print failed",
     [](Barrier &, TForm &form) {
         auto *manager = new TdxBarManager(&form);
         auto *item = new TdxBarButton(manager);
         item->SetName("btnPrint");
         item->OnClick = [](TComponent *) { Fail("print failed"); };
         return [item] { item->Action()->trigger(); };
     }},
    // A box would uncover the control and bring the same failure back.
    {"pbxChart.OnPaint", "paint failed",
     [](Barrier &t, TForm &form) {
         auto *box = t.Make<TPaintBox>("pbxChart");
         form.Show();
         // Lets the first paint pass before the failing handler is installed.
         QTest::qWait(1);
         box->OnPaint = [box](TComponent *) {
             // Cleared before the throw, so a later repaint cannot fail again and raise the log
             // count above 1.
             box->OnPaint = nullptr;
             Fail("paint failed");
         };
         // repaint() paints at once, whereas update() would only queue it, so the failure happens
         // within the firing.
         return [box] { box->repaint(); };
     },
     0},
};

INSTANTIATE_TEST_SUITE_P(Controls, DispatchPoints, ::testing::ValuesIn(Cases), [](const auto &info) {
    QString name = QString::fromUtf8(info.param.Point);
    // GoogleTest allows only letters, digits and underscores here, and names must be unique:
    // "btnSave.OnClick" becomes "btnSaveOnClick", so two cases cannot share a Point.
    name.remove('.');
    return name.toStdString();
});

TEST_F(Barrier, AHandlerThatRaisesNoStdExceptionIsReportedToo)
{
    auto *button = Make<TButton>("btnOdd");
    // An int carries no what() text, so the box has to show a fixed message instead.
    button->OnClick = [](TComponent *) { throw 42; };
    ASSERT_TRUE(RunInEventLoop([button] { button->Click(); }));
    ASSERT_EQ(Boxes(), 1);
    EXPECT_EQ(Port.Calls(TUiCallKind::MessageBox).first().Text, "Неизвестная ошибка");
    EXPECT_TRUE(Log().contains("btnOdd.OnClick"));
}

// The person's error box runs an event loop of its own; a timer failing in it
// again and again must not stack boxes on the screen. The box stays up until
// the test has seen what it waits for (the bound matters only on failure).
class ModalPort : public TScriptedUiPort {
public:
    explicit ModalPort(std::function<bool()> closeWhen) : FCloseWhen(std::move(closeWhen)) {}
    int MessageBox(const QString &text, const QString &caption, int flags) override
    {
        // Waiting here processes events, so timers go on firing while the box counts as open. The
        // base class is called only afterwards.
        EXPECT_TRUE(QTest::qWaitFor(FCloseWhen, 30000));
        return TScriptedUiPort::MessageBox(text, caption, flags);
    }

private:
    std::function<bool()> FCloseWhen;
};

TEST_F(Barrier, FailuresWhileItsBoxIsUpAreLoggedOnly)
{
    int failures = 0;
    ModalPort modal([&failures] { return failures == 5; });
    // Takes over from the fixture's port until the test ends; declared after the port it refers
    // to, so it is destroyed first.
    TUiPortScope scope(modal);
    auto *timer = new TTimer(Form.get());
    timer->SetName("tmrBlink");
    timer->SetEnabled(false);
    timer->SetInterval(1);
    timer->OnTimer = [&](TComponent *) {
        // Ticks 1 to 4 leave the timer running; the fifth stops it and still fails, giving five
        // log entries. A sixth would carry the counter past the value that closes the box.
        if (++failures == 5)
            timer->SetEnabled(false);
        Fail("blink failed");
    };
    auto *button = Make<TButton>("btnSave");
    button->OnClick = [&](TComponent *) {
        // Must precede the throw, since nothing after it runs; without the ticks the box would
        // wait out its full 30 seconds.
        timer->SetEnabled(true);
        Fail("save failed");
    };
    ASSERT_TRUE(RunInEventLoop([button] { button->Click(); }));
    EXPECT_EQ(failures, 5);
    const QList<TUiCall> boxes = modal.Calls(TUiCallKind::MessageBox);
    // Only the click's failure may have a box; the five from the timer appear in the log alone.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].Text, "save failed");
    EXPECT_EQ(Log().count("tmrBlink.OnTimer"), 5);
}

} // namespace
