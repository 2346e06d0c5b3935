#include "WindowsPanelManager.h"

#include "CaseNames.h"
#include "Log.h"
#include "ScriptedUiPort.h"
#include "StdControls.h"
#include "TableForm.h"
#include "TestOutput.h"
#include "WindowHelpers.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>

using namespace vorn;
using vorn::test::CaseName;

namespace {

class BarOfOpenForms : public ::testing::Test {
protected:
    void SetUp() override
    {
        Main.SetBounds(0, 0, 150 * 6 + 8 + 40, 400);
        Work = new TPanel(&Main);
        Work->SetParent(&Main);
        Work->SetBounds(0, 60, Main.Width(), 340);
        Scroll = new TScrollBox(&Main);
        Scroll->SetParent(&Main);
        Buttons = new TPanel(&Main);
        Buttons->SetParent(Scroll);
        Arrows = new TPanel(&Main);
        Arrows->SetParent(&Main);
        Arrows->SetWidth(40);
        Forward = new TImage(&Main);
        Forward->SetParent(Arrows);
        Backward = new TImage(&Main);
        Backward->SetParent(Arrows);
        HeaderImage = new TImage(&Main);
        HeaderLabel = new TLabel(&Main);
        Bar = std::make_unique<TWindowsPanelManager>(Buttons, Scroll, Arrows, HeaderImage, HeaderLabel,
                                                     Forward, Backward);
        Main.Show();
    }

    // A form embedded in the work panel, as the main window places them.
    template <class T = TForm> T *Open(const QString &name)
    {
        auto *form = new T;
        form->SetName(QStringLiteral("frm") + name);
        form->SetCaption(name);
        form->SetParent(Work);
        form->SetBorderStyle(bsNone);
        AlignClient(form);
        Forms[name] = form;
        return form;
    }

    void Add(const QString &name, bool activate, double recordId = 0, TFormCloseFunction close = {},
             bool closable = true, bool switchLock = false)
    {
        TForm *form = Forms.count(name) ? Forms[name].data() : Open(name);
        Bar->AddNewForm(form, activate, {}, true, recordId, std::move(close), switchLock, closable);
    }

    // "A0 B1 C2 *A": each entry with its activation order, then the active one.
    QString State() const
    {
        QStringList parts;
        for (int i = 0; i < Bar->GetCount(); ++i)
            parts << Bar->GetEntry(i)->Form->Caption() + QString::number(Bar->GetEntry(i)->ActivationOrder);
        parts << QStringLiteral("*")
                     + (Bar->ActiveEntry() ? Bar->ActiveEntry()->Form->Caption() : QString("-"));
        return parts.join(' ');
    }

    // Lets the deferred close of a cross click happen.
    void WaitForPendingClose()
    {
        QElapsedTimer waited;
        waited.start();
        while (Bar->PendingClose() && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    TScriptedUiPort Port;
    TUiPortScope PortScope{Port};
    TForm Main;
    TPanel *Work = nullptr;
    TScrollBox *Scroll = nullptr;
    TPanel *Buttons = nullptr;
    TPanel *Arrows = nullptr;
    TImage *Forward = nullptr;
    TImage *Backward = nullptr;
    TImage *HeaderImage = nullptr;
    TLabel *HeaderLabel = nullptr;
    std::unique_ptr<TWindowsPanelManager> Bar;
    std::map<QString, QPointer<TForm>> Forms;
};

// A scenario: steps "+A" (register and select A), "A" (register without
// selecting), "sel A", "rm A" (its owner removes it), "close A" (the form
// closes), "free A" (the form is freed); then the bar's state.
struct TBarCase {
    const char *Name;
    const char *Steps;
    const char *State;
};

const TBarCase BarCases[] = {
    {"orders follow registration", "+A B C", "A0 B1 C2 *A"},
    {"selecting moves to the front", "+A B C sel:C", "A1 B2 C0 *C"},
    {"closing the active brings back the previous", "+A B C sel:C close:C", "A0 B1 *A"},
    {"most recently used wins after removals", "+A +B +C rm:C", "A1 B0 *B"},
    {"removing a background entry keeps the active", "+A B C sel:C rm:B", "A1 C0 *C"},
    {"a freed form leaves the bar", "+A +B free:B", "A0 *A"},
    {"the same form twice keeps one button", "+A +A", "A0 *A"},
    {"unregistered forms are ignored", "+A sel:X rm:X", "A0 *A"},
    {"the last one gone leaves none active", "+A rm:A", "*-"},
};

class BarScenarios : public BarOfOpenForms, public ::testing::WithParamInterface<TBarCase> {};

TEST_P(BarScenarios, KeepOneActiveFormInMostRecentlyUsedOrder)
{
    Open(QStringLiteral("X")); // never registered
    for (const QString &step : QString::fromUtf8(GetParam().Steps).split(' ')) {
        const QString verb = step.section(':', 0, 0);
        const QString name = step.section(':', 1);
        if (step.startsWith('+'))
            Add(step.mid(1), true);
        else if (!step.contains(':'))
            Add(step, false);
        else if (verb == "sel")
            Bar->ActivateForm(Forms[name]);
        else if (verb == "rm")
            Bar->RemoveForm(Forms[name]);
        else if (verb == "close")
            Forms[name]->Close();
        else if (verb == "free")
            delete Forms[name].data();
    }
    EXPECT_EQ(State(), QString::fromUtf8(GetParam().State));
    // Exactly the active form is visible.
    for (int i = 0; i < Bar->GetCount(); ++i) {
        TWindowsPanelManagerButton *entry = Bar->GetEntry(i);
        EXPECT_EQ(entry->Form->isVisible(), entry == Bar->ActiveEntry())
            << entry->Form->Caption().toStdString();
    }
    if (Bar->ActiveEntry()) {
        EXPECT_EQ(HeaderLabel->Caption(), Bar->ActiveEntry()->Form->Caption());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BarScenarios, ::testing::ValuesIn(BarCases), [](const auto &info) {
    std::string name = info.param.Name;
    for (char &c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

TEST_F(BarOfOpenForms, RegisteringAgainChangesOnlyTheRecordIdAndClosable)
{
    Add("A", true, 5, {}, false);
    Add("B", true);
    Bar->AddNewForm(Forms["A"], false, {}, true, 9, {}, false, true);
    EXPECT_EQ(Bar->GetCount(), 2);
    EXPECT_EQ(Bar->GetEntry(0)->RecordID, 9);
    EXPECT_FALSE(Bar->GetEntry(0)->Closable); // only an activating registration changes it
    EXPECT_EQ(State(), "A1 B0 *B");
    Bar->AddNewForm(Forms["A"], true, {}, true, 9, {}, false, true);
    EXPECT_TRUE(Bar->GetEntry(0)->Closable);
    EXPECT_EQ(State(), "A0 B1 *A");
}

// Lookups by class-name key (or a key callback's key), record id and form name.
struct TFindCase {
    const char *Key;
    const char *FormName;
    double RecordId;
    const char *Found; // caption, or "" for none
};

const TFindCase FindCases[] = {
    {"TTableForm", "", 5, "X"},        {"TTableForm", "", 7.0, "Y"},
    {"TTableForm", "", 6, ""},         {"TTableForm", "frmY", 7, "Y"},
    {"TTableForm", "frmOther", 7, ""}, {"TForm", "", 0, "Z"},
    {"ttableform", "", 5, ""},                                // keys compare exactly
    {"TfrmReportParams", "", 42, "W"}, {"TForm", "", 42, ""}, // W answers by its callback's key only
};

class BarLookups : public BarOfOpenForms, public ::testing::WithParamInterface<TFindCase> {};

TEST_P(BarLookups, FindByKeyRecordIdAndName)
{
    Bar->AddNewForm(Open<TTableForm>("X"), true, {}, true, 5, {}, false, true);
    Bar->AddNewForm(Open<TTableForm>("Y"), false, {}, true, 7, {}, false, true);
    Bar->AddNewForm(Open("Z"), false, {}, true, 0, {}, false, true);
    Bar->AddNewForm(
        Open("W"), false,
        [](QString &key, double &id, QString &) {
            key = QStringLiteral("TfrmReportParams");
            id = 42;
        },
        true, 0, {}, false, true);
    const TFindCase &c = GetParam();
    TWindowsPanelManagerButton *entry = Bar->FindForm(c.Key, c.FormName, c.RecordId);
    EXPECT_EQ(entry ? entry->Form->Caption() : QString(), QString::fromUtf8(c.Found));
    EXPECT_EQ(Bar->FindAndActivateForm(c.Key, c.FormName, c.RecordId, false), entry != nullptr);
    EXPECT_EQ(Bar->ActiveEntry()->Form->Caption(), entry ? entry->Form->Caption() : QString("X"));
}

INSTANTIATE_TEST_SUITE_P(Table, BarLookups, ::testing::ValuesIn(FindCases), [](const auto &info) {
    return CaseName(info.param.Key) + (*info.param.FormName ? "_" + CaseName(info.param.FormName) : "") + "_"
           + CaseName(info.param.RecordId);
});

// A form whose key callback fails cannot say which record it shows: taking
// that as "not open" would let the same record open a second time.
TEST_F(BarOfOpenForms, AFailingKeyCallbackMeansCannotTellNotNotOpen)
{
    InitLog(lfUtf8);
    QFile::remove(GetLogFileName());
    Bar->AddNewForm(Open<TTableForm>("X"), true, {}, true, 5, {}, false, true);
    Bar->AddNewForm(
        Open<TTableForm>("R"), false,
        [](QString &, double &, QString &) { throw std::runtime_error("the template is gone"); }, true, 0, {},
        false, true);

    // Another record of the class: the failing form is taken as the match,
    // shown to the person, and reported.
    EXPECT_TRUE(Bar->FindAndActivateForm("TTableForm", "", 42, false));
    EXPECT_EQ(Bar->ActiveEntry()->Form->Caption(), "R");
    const QList<TUiCall> boxes = Port.Calls(TUiCallKind::MessageBox);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].Text, "the template is gone");
    EXPECT_EQ(boxes[0].Flags, MB_OK | MB_ICONERROR);

    // A form that does answer still wins, and other classes are not held up.
    EXPECT_EQ(Bar->FindForm("TTableForm", "", 5)->Form->Caption(), "X");
    EXPECT_EQ(Bar->FindForm("TfrmOther", "", 42), nullptr);
    EXPECT_EQ(Port.Calls(TUiCallKind::MessageBox).size(), 1);

    QFile log(GetLogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Each lookup that had to ask R logged its failure (X matched before R was asked).
    EXPECT_EQ(QString::fromUtf8(log.readAll()).count("FindForm - ошибка:the template is gone"), 2);
    InitLog(0);
}

TEST_F(BarOfOpenForms, SwitchLockKeepsTheActiveFormAndBeeps)
{
    Add("A", false);
    Add("L", true, 0, {}, true, /*switchLock*/ true);
    EXPECT_TRUE(Bar->FindAndActivateForm("TForm", "frmA", 0, true));
    EXPECT_EQ(Bar->ActiveEntry()->Form->Caption(), "L");
    EXPECT_TRUE(Bar->GetEntry(0)->Closable);
    Bar->ButtonClick(Bar->GetEntry(0));
    Bar->CloseButtonClick(Bar->GetEntry(0));
    EXPECT_EQ(Port.Calls(TUiCallKind::Beep).size(), 2);
    EXPECT_EQ(Bar->PendingClose(), nullptr);
    EXPECT_EQ(Bar->ActiveEntry()->Form->Caption(), "L");
}

TEST_F(BarOfOpenForms, TheCrossClosesAClosableFormAfterItsClickReturned)
{
    Add("A", true);
    Add("R", true, 3, {}, /*closable*/ false);
    Bar->CloseButtonClick(Bar->GetEntry(1));
    EXPECT_EQ(Bar->PendingClose(), nullptr); // a record form's cross does nothing
    EXPECT_FALSE(Forms["R"]->Close());       // and it refuses the window system's close
    Bar->ButtonClick(Bar->GetEntry(0));
    Bar->CloseButtonClick(Bar->GetEntry(0));
    EXPECT_EQ(Bar->PendingClose(), Forms["A"]);
    EXPECT_EQ(Bar->GetCount(), 2); // not inside the click
    WaitForPendingClose();
    EXPECT_EQ(State(), "R0 *R");
}

TEST_F(BarOfOpenForms, OwnCloseQueryMayOverruleTheBar)
{
    TForm *form = Open("R");
    bool asked = false;
    form->OnCloseQuery = [&](TComponent *, bool &canClose) {
        asked = true;
        EXPECT_FALSE(canClose); // the bar's answer for a form that is not closable
        canClose = true;
    };
    Add("R", true, 3, {}, false);
    EXPECT_TRUE(form->Close());
    EXPECT_TRUE(asked);
    EXPECT_EQ(Bar->GetCount(), 0);
}

TEST_F(BarOfOpenForms, CloseAllWithNoFormsSucceeds)
{
    EXPECT_TRUE(Bar->CloseAllForms());
}

// Close functions: "close" leaves the bar, "refuse" answers false, "stay"
// answers true but stays registered, "throw" fails; "-" has none.
struct TCloseAllCase {
    const char *Name;
    const char *Functions; // one per form A, B, C ...
    bool Result;
    const char *Asked;     // the forms asked, in order
    const char *Remaining; // the forms still on the bar
};

const TCloseAllCase CloseAllCases[] = {
    {"all close", "close close close", true, "A B C", ""},
    {"a refusing form stops it", "close refuse close", false, "A B", "B C"},
    {"a form that stays is asked once", "stay close stay", true, "A B C", "A C"},
    {"a failure goes on with the next", "throw close", true, "A B", "A"},
    {"forms without a close function stay", "- close -", true, "B", "A C"},
};

class BarCloseAll : public BarOfOpenForms, public ::testing::WithParamInterface<TCloseAllCase> {};

TEST_P(BarCloseAll, AsksEveryFormAtMostOnce)
{
    QStringList asked;
    const QStringList functions = QString::fromUtf8(GetParam().Functions).split(' ');
    for (int i = 0; i < functions.size(); ++i) {
        const QString name(QChar('A' + i));
        const QString kind = functions[i];
        TFormCloseFunction close;
        if (kind != "-")
            close = [this, name, kind, &asked] {
                asked << name;
                if (kind == "throw")
                    throw std::runtime_error("no");
                if (kind == "close")
                    Bar->RemoveForm(Forms[name]);
                return kind != "refuse";
            };
        Add(name, i == 0, 0, close);
    }
    EXPECT_EQ(Bar->CloseAllForms(), GetParam().Result);
    EXPECT_EQ(asked.join(' '), QString::fromUtf8(GetParam().Asked));
    QStringList remaining;
    for (int i = 0; i < Bar->GetCount(); ++i)
        remaining << Bar->GetEntry(i)->Form->Caption();
    EXPECT_EQ(remaining.join(' '), QString::fromUtf8(GetParam().Remaining));
}

INSTANTIATE_TEST_SUITE_P(Table, BarCloseAll, ::testing::ValuesIn(CloseAllCases), [](const auto &info) {
    std::string name = info.param.Name;
    for (char &c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

TEST_F(BarOfOpenForms, ArrowsAppearWhenTheButtonsDoNotFit)
{
    // Short captions take the narrowest buttons: ten of them fill the strip.
    const int fit = (Main.Width() - 8 - Arrows->Width()) / TWindowsPanelManager::MinButtonWidth;
    for (int i = 0; i < fit; ++i)
        Add(QString(QChar('A' + i)), i == 0);
    EXPECT_FALSE(Arrows->Visible());
    Add("Z", false);
    ASSERT_TRUE(Arrows->Visible());
    // Both arrows stand; the one with nothing to scroll to is disabled.
    EXPECT_TRUE(Backward->Visible());
    EXPECT_TRUE(Forward->Visible());
    EXPECT_FALSE(Backward->Enabled());
    EXPECT_TRUE(Forward->Enabled());
    Bar->ScrollForward();
    EXPECT_TRUE(Backward->Enabled());
    for (int i = 0; i < 4 && Forward->Enabled(); ++i)
        Bar->ScrollForward();
    EXPECT_EQ(Bar->ScrollPosition(),
              (fit + 1) * TWindowsPanelManager::MinButtonWidth - (Main.Width() - 8 - Arrows->Width()));
    EXPECT_TRUE(Forward->Visible());
    EXPECT_FALSE(Forward->Enabled());
    Bar->RemoveForm(Forms["Z"]);
    EXPECT_FALSE(Arrows->Visible());
}

// A tab scrolled partly out on the left shows no cross, pointed at or not:
// a cross alone at the strip's edge would close a form nobody can name.
// Scrolled back into sight, the pointed tab shows its cross again.
TEST_F(BarOfOpenForms, ATabScrolledPartlyOutShowsNoCrossAlone)
{
    const int fit = (Main.Width() - 8 - Arrows->Width()) / TWindowsPanelManager::MinButtonWidth;
    for (int i = 0; i <= fit + 1; ++i)
        Add(QString(QChar('A' + i)), i == fit + 1);
    ASSERT_TRUE(Arrows->Visible());
    for (int i = 0; i < 20 && Bar->ScrollPosition() > 0; ++i)
        Bar->ScrollBackward();
    ASSERT_EQ(Bar->ScrollPosition(), 0);
    Bar->ScrollForward();
    TWindowsPanelManagerButton *first = Bar->GetEntry(0);
    ASSERT_LT(first->Panel->Left(), Bar->ScrollPosition());
    ASSERT_GT(first->Panel->Left() + first->Panel->Width(), Bar->ScrollPosition())
        << "the first tab stands partly in sight";
    QWidget *caption = static_cast<QLineEdit *>(first->CaptionEdit);
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(caption, &enter);
    ASSERT_TRUE(first->Hovered);
    EXPECT_FALSE(first->CloseButton->isVisible()) << "pointed at, partly out";
    Bar->ScrollBackward();
    EXPECT_TRUE(first->CloseButton->isVisible()) << "pointed at, whole in sight";
    Bar->ScrollForward();
    EXPECT_FALSE(first->CloseButton->isVisible());
    EXPECT_TRUE(Bar->ActiveEntry()->CloseButton->isVisible()) << "the active tab keeps its cross";
}

// Nine forms as a person opens them: each button as wide as its caption
// (within a limit), the caption read from its first letter beside the icon,
// and the chosen form's button always in view.
TEST_F(BarOfOpenForms, NineButtonsFitTheirCaptionsAndTheActiveOneStaysInView)
{
    Scroll->SetBounds(0, 0, Main.Width() - Arrows->Width(), TWindowsPanelManager::ButtonHeight + 4);
    Arrows->SetBounds(Main.Width() - Arrows->Width(), 0, Arrows->Width(), TWindowsPanelManager::ButtonHeight);
    const QStringList captions{
        QString::fromUtf8("Поиск договоров"),
        QString::fromUtf8("Роли пользователей"),
        QString::fromUtf8("Клиенты"),
        QString::fromUtf8("Договор страхования № 2027-000145 от 15.12.2026, Петрова Анна Ивановна"),
        QString::fromUtf8("Агенты"),
        QString::fromUtf8("Справочники"),
        QString::fromUtf8("Пользователи"),
        QString::fromUtf8("Дизайнер меню"),
        QString::fromUtf8("Платежи за месяц")};
    for (const QString &caption : captions)
        Add(caption, true);
    ASSERT_EQ(Bar->GetCount(), 9);
    EXPECT_TRUE(Arrows->Visible());
    const auto inView = [this](TWindowsPanelManagerButton *entry) {
        const QRect shown(Bar->ScrollPosition(), 0, Main.Width() - 8 - Arrows->Width(), 1);
        const QRect button = entry->Panel->Widget()->geometry();
        return button.left() >= shown.left() && button.right() <= shown.right();
    };
    for (int i = 0; i < Bar->GetCount(); ++i) {
        TWindowsPanelManagerButton *entry = Bar->GetEntry(i);
        SCOPED_TRACE(entry->ShownCaption.toStdString());
        const int width = entry->Panel->Width();
        EXPECT_GE(width, TWindowsPanelManager::MinButtonWidth);
        EXPECT_LE(width, TWindowsPanelManager::MaxButtonWidth);
        // The icon ends before the caption starts, and the caption shows
        // from its first letter.
        EXPECT_LT(entry->Icon->Left() + entry->Icon->Width(), entry->CaptionEdit->Left() + 1);
        EXPECT_EQ(entry->CaptionEdit->cursorPosition(), 0);
        const int text = QFontMetrics(entry->CaptionEdit->font()).horizontalAdvance(entry->ShownCaption);
        if (width < TWindowsPanelManager::MaxButtonWidth) {
            EXPECT_LE(text + 20, entry->CaptionEdit->Width());
            EXPECT_EQ(entry->CaptionEdit->text(), entry->ShownCaption);
        }
        if (i > 0) {
            const TPanel *before = Bar->GetEntry(i - 1)->Panel;
            EXPECT_EQ(entry->Panel->Left(), before->Left() + before->Width());
        }
    }
    EXPECT_LT(Bar->GetEntry(4)->Panel->Width(), Bar->GetEntry(1)->Panel->Width());
    EXPECT_EQ(Bar->GetEntry(3)->Panel->Width(), TWindowsPanelManager::MaxButtonWidth);
    // The caption too long for its tab shows its beginning, ending in an
    // ellipsis before the close cross, not cut under it.
    const TEdit *cut = Bar->GetEntry(3)->CaptionEdit;
    EXPECT_TRUE(cut->text().endsWith(QChar(0x2026))) << cut->text().toStdString();
    EXPECT_TRUE(captions[3].startsWith(cut->text().chopped(1))) << cut->text().toStdString();
    EXPECT_LE(QFontMetrics(cut->font()).horizontalAdvance(cut->text()) + 20, cut->Width());
    EXPECT_TRUE(inView(Bar->ActiveEntry()));
    EXPECT_EQ(Bar->ActiveEntry()->ShownCaption, captions.last());
    EXPECT_TRUE(Main.grab(QRect(0, 0, Main.Width(), Scroll->Height()))
                    .save(test::TestOutputFolder() + "/tab-bar-nine-forms.png"));
    // Choosing the first form brings its button back into view.
    Bar->ButtonClick(Bar->GetEntry(0));
    EXPECT_EQ(Bar->ActiveEntry(), Bar->GetEntry(0));
    EXPECT_TRUE(inView(Bar->GetEntry(0)));
    EXPECT_EQ(Bar->ScrollPosition(), 0);
    Bar->ButtonClick(Bar->GetEntry(7));
    EXPECT_TRUE(inView(Bar->GetEntry(7)));
}

// The strip laid out as the main window lays it out: the scroll box beside
// the arrows in a row. Twelve forms opened one after the other, with no
// layout pass between them: both arrows stand, and the active one's tab
// stands whole in sight with its cross, not under the arrows, also after
// the window was made narrower.
TEST(BarInALaidOutWindow, TheActiveTabsCrossStaysBesideTheArrows)
{
    TScriptedUiPort port;
    TUiPortScope scope(port);
    TForm main;
    main.SetBounds(0, 0, 800, 300);
    auto *strip = new TPanel(&main);
    strip->SetParent(&main);
    strip->SetBounds(0, 0, 800, TWindowsPanelManager::ButtonHeight + 2);
    auto *always = new TPanel(&main);
    always->SetParent(strip);
    auto *scroll = new TScrollBox(&main);
    scroll->SetParent(always);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AlignClient(scroll);
    auto *buttons = new TPanel(&main);
    buttons->SetParent(scroll);
    auto *arrows = new TPanel(&main);
    arrows->SetParent(strip);
    arrows->setFixedWidth(40);
    auto *forward = new TImage(&main);
    forward->SetParent(arrows);
    forward->SetBounds(22, 4, 16, 16);
    auto *backward = new TImage(&main);
    backward->SetParent(arrows);
    backward->SetBounds(2, 4, 16, 16);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(always, 1);
    row->addWidget(arrows);
    auto *work = new TPanel(&main);
    work->SetParent(&main);
    work->SetBounds(0, 30, 800, 270);
    TWindowsPanelManager bar(buttons, scroll, arrows, new TImage(&main), new TLabel(&main), forward,
                             backward);
    main.Show();
    QApplication::processEvents();

    for (int i = 0; i < 12; ++i) {
        auto *form = new TForm;
        form->SetName(QStringLiteral("frm%1").arg(i));
        form->SetCaption(QString::fromUtf8("Справочник номер %1").arg(i + 1));
        form->SetParent(work);
        form->SetBorderStyle(bsNone);
        bar.AddNewForm(form, true, {}, true, 0, {}, false, true);
    }
    QApplication::processEvents();
    QApplication::processEvents();

    ASSERT_TRUE(arrows->isVisible());
    EXPECT_TRUE(forward->isVisible() && backward->isVisible()) << "both arrows stand";
    EXPECT_TRUE(backward->isEnabled());
    EXPECT_FALSE(forward->isEnabled()) << "the last tab is in sight: nothing more to scroll to";
    QWidget *view = scroll->viewport();
    QWidget *tab = bar.ActiveEntry()->Panel->Widget();
    const QRect shown(tab->mapTo(view, QPoint(0, 0)), tab->size());
    EXPECT_GE(shown.left(), 0);
    EXPECT_LE(shown.right(), view->width() - 1) << "the active tab ends under the arrows";
    EXPECT_LE(view->mapTo(&main, QPoint(view->width(), 0)).x(), arrows->mapTo(&main, QPoint(0, 0)).x());

    // The window made narrower: the strip fits itself again.
    main.SetBounds(0, 0, 600, 300);
    strip->SetBounds(0, 0, 600, TWindowsPanelManager::ButtonHeight + 2);
    QApplication::processEvents();
    QApplication::processEvents();
    const QRect narrower(tab->mapTo(view, QPoint(0, 0)), tab->size());
    EXPECT_GE(narrower.left(), 0);
    EXPECT_LE(narrower.right(), view->width() - 1) << "the active tab ends under the arrows";
}

// The pointer rests on a tab while its form is freed, and on another while
// the bar goes with the main window: a tab's widgets tell the bar that the
// pointer left them while they are destroyed, and the bar reads no entry
// that is going away (the sanitized build sees any read of a freed one).
TEST_F(BarOfOpenForms, TabsGoingUnderThePointerLeaveTheBarWhole)
{
    Add("A", true);
    Add("B", true);
    Add("C", true);
    QApplication::processEvents();
    const auto pointAt = [this](const QString &caption) {
        for (int i = 0; i < Bar->GetCount(); ++i)
            if (Bar->GetEntry(i)->Form->Caption() == caption) {
                QWidget *edit = Bar->GetEntry(i)->CaptionEdit;
                QCursor::setPos(edit->mapToGlobal(edit->rect().center()));
                QApplication::processEvents();
                return edit->underMouse();
            }
        return false;
    };

    ASSERT_TRUE(pointAt("C"));
    delete Forms["C"].data();
    QApplication::processEvents();
    EXPECT_EQ(State(), "A1 B0 *B");
    ASSERT_TRUE(pointAt("A"));
    Bar.reset();
    QApplication::processEvents();
    QCursor::setPos(0, 0);
}

TEST_F(BarOfOpenForms, FocusReturnsToTheRememberedControl)
{
    Add("A", true);
    auto *edit = new TEdit(Forms["A"]);
    edit->SetParent(Forms["A"]);
    Bar->SetActiveControl(Forms["A"], edit);
    Add("B", true);
    Main.activateWindow();
    Bar->ActivateForm(Forms["A"]);
    EXPECT_EQ(Main.focusWidget(), static_cast<QWidget *>(edit));
}

TEST_F(BarOfOpenForms, TheBarGivesTheFormsTheirOwnHandlersBack)
{
    TForm *form = Open("A");
    int ownCloses = 0, ownDestroys = 0;
    form->OnClose = [&](TComponent *, TCloseAction &) { ++ownCloses; };
    form->OnDestroy = [&](TComponent *) { ++ownDestroys; };
    Add("A", true);
    Bar.reset();
    EXPECT_TRUE(form->Close());
    EXPECT_EQ(ownCloses, 1);
    delete form;
    EXPECT_EQ(ownDestroys, 1);
}

TEST_F(BarOfOpenForms, OwnCloseHandlerMayKeepTheForm)
{
    TForm *form = Open("A");
    form->OnClose = [](TComponent *, TCloseAction &action) { action = caNone; };
    Add("A", true);
    EXPECT_FALSE(form->Close());
    EXPECT_EQ(Bar->GetCount(), 1);
}

} // namespace
