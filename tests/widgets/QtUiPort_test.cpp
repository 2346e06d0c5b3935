#include "QtUiPort.h"

#include "DesktopLook.h"
#include "ModalWindows.h"
#include "Printers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <functional>
#include <thread>

using namespace vorn;
using vorn::test::NextModal;
using vorn::test::NextPopup;
using vorn::test::TAwaitedWindow;

namespace {

struct TSeenBox {
    QString Title;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QStringList Buttons;
    QString Default;
};

// Waits for the next modal message box, notes what it shows and answers it.
TAwaitedWindow AnswerNextBox(TSeenBox &seen, std::function<void(QMessageBox *)> answer,
                             std::source_location where = std::source_location::current())
{
    return NextModal<QMessageBox>(
        "message box",
        [&seen, answer = std::move(answer)](QMessageBox &box) {
            seen.Title = box.windowTitle();
            seen.Text = box.text();
            seen.Icon = box.icon();
            for (QAbstractButton *button : box.buttons())
                seen.Buttons << button->text();
            seen.Buttons.sort();
            seen.Default = box.defaultButton() ? box.defaultButton()->text() : QString();
            answer(&box);
        },
        where);
}

void Press(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons())
        if (button->text() == text)
            button->click();
}

TEST(QtUiPort, Flags292AskYesOrNoWithNoAsTheDefault)
{
    TQtUiPort port;
    TSeenBox seen;
    const TAwaitedWindow answered = AnswerNextBox(seen, [](QMessageBox *box) { Press(box, "Да"); });
    EXPECT_EQ(port.MessageBox("Удалить запись?", "Вопрос", 292), IDYES);
    EXPECT_EQ(seen.Title, "Вопрос");
    EXPECT_EQ(seen.Text, "Удалить запись?");
    EXPECT_EQ(seen.Icon, QMessageBox::Question);
    EXPECT_EQ(seen.Buttons, (QStringList{"Да", "Нет"}));
    EXPECT_EQ(seen.Default, "Нет");
}

TEST(QtUiPort, ABoxGivenNoCaptionShowsTheProgramsTitle)
{
    TQtUiPort port;
    SetDefaultCaption(QString::fromUtf8("Vorn (Сервер - \"B\")"));
    TSeenBox seen;
    const TAwaitedWindow answered = AnswerNextBox(seen, [](QMessageBox *box) { Press(box, "ОК"); });
    port.MessageBox("Готово", QString(), 0);
    EXPECT_EQ(seen.Title, QString::fromUtf8("Vorn (Сервер - \"B\")"));
    SetDefaultCaption(QString());
}

// A short text under the program's long title: the box is wide enough for
// the whole title, so that no window manager cuts it in the middle.
TEST(QtUiPort, ABoxIsWideEnoughForItsTitle)
{
    TQtUiPort port;
    const QString title =
        QString::fromUtf8("Vorn — Центральная база страхования (Сервер - \"Головной офис, Алматы\")");
    int width = 0;
    const TAwaitedWindow answered = NextModal<QMessageBox>("message box", [&width](QMessageBox &box) {
        width = box.width();
        Press(&box, "ОК");
    });
    port.MessageBox("Готово", title, 0);
    EXPECT_GE(width, QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(title));
}

// A box shown while the splash or a status window stays in front of the
// program's windows (the start-up's boxes) stays in front too, so that its
// buttons are not covered; without such a window it is an ordinary window.
TEST(QtUiPort, ABoxShownUnderASplashStaysInFrontOfIt)
{
    TQtUiPort port;
    const struct {
        const char *Name;
        Qt::WindowFlags Flags; // of the window shown before the box; none: no window
        bool InFront;
    } cases[] = {
        {"no window in front", {}, false},
        {"a splash", Qt::SplashScreen | Qt::FramelessWindowHint, true},
        {"a status window kept on top", Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint,
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        QWidget front(nullptr, c.Flags);
        front.resize(300, 200);
        if (c.Flags)
            front.show();
        bool onTop = false;
        const TAwaitedWindow answered = NextModal<QMessageBox>("message box", [&onTop](QMessageBox &box) {
            onTop = box.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            Press(&box, "ОК");
        });
        port.MessageBox(QString::fromUtf8("Список серверов не прочитан"), QString(), 0);
        EXPECT_EQ(onTop, c.InFront);
    }
}

// Waits for the next popup menu and picks its action of that text, or
// closes it when there is none.
TAwaitedWindow PickFromNextPopup(QStringList &shown, const QString &text,
                                 std::source_location where = std::source_location::current())
{
    return NextPopup(
        "popup menu",
        [&shown, text](QMenu &menu) {
            QAction *pick = nullptr;
            for (QAction *action : menu.actions()) {
                shown << (action->isSeparator() ? QStringLiteral("-") : action->text());
                if (!text.isEmpty() && action->text() == text)
                    pick = action;
            }
            // Chosen or dismissed with the keyboard, as a person would.
            if (pick)
                menu.setActiveAction(pick);
            QTest::keyClick(&menu, pick ? Qt::Key_Return : Qt::Key_Escape);
        },
        where);
}

TEST(QtUiPort, APopupAnswersTheIndexOfTheChosenLineOrMinusOne)
{
    TQtUiPort port;
    const QList<TPopupEntry> entries{
        {"miSaveClose", "Сохранить и закрыть", true}, {"miLine", "-", true}, {"miSave", "Сохранить", true}};
    QStringList shown;
    const TAwaitedWindow saveChosen = PickFromNextPopup(shown, "Сохранить");
    EXPECT_EQ(port.PopupMenu(entries, QPoint(10, 10)), 2);
    EXPECT_EQ(shown, (QStringList{"Сохранить и закрыть", "-", "Сохранить"}));
    shown.clear();
    const TAwaitedWindow dismissed = PickFromNextPopup(shown, QString());
    EXPECT_EQ(port.PopupMenu(entries, QPoint(10, 10)), -1);
}

TEST(QtUiPort, EscapeAnswersCancelWhenTheBoxHasIt)
{
    TQtUiPort port;
    TSeenBox seen;
    const TAwaitedWindow answered =
        AnswerNextBox(seen, [](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(port.MessageBox("Сохранить?", "", MB_YESNOCANCEL | MB_ICONWARNING), IDCANCEL);
    EXPECT_EQ(seen.Buttons, (QStringList{"Да", "Нет", "Отмена"}));
    EXPECT_EQ(seen.Icon, QMessageBox::Warning);
}

TEST(QtUiPort, AQuestionAnswersThePressedChoiceAndEscapeTheLast)
{
    TQtUiPort port;
    const QStringList choices{"Заменить", "Оставить оба", "Пропустить"};
    TSeenBox seen;
    const TAwaitedWindow answered = AnswerNextBox(seen, [](QMessageBox *box) { Press(box, "Заменить"); });
    EXPECT_EQ(port.Question("Файл «итог.txt» уже есть", "Файл", choices, 1), 0);
    EXPECT_EQ(seen.Title, "Файл");
    EXPECT_EQ(seen.Text, "Файл «итог.txt» уже есть");
    EXPECT_EQ(seen.Icon, QMessageBox::Question);
    EXPECT_EQ(seen.Buttons, (QStringList{"Заменить", "Оставить оба", "Пропустить"}));
    EXPECT_EQ(seen.Default, "Оставить оба");
    const TAwaitedWindow escaped =
        AnswerNextBox(seen, [](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(port.Question("?", "", choices, 1), 2);
}

TEST(QtUiPort, CallsFromOtherThreadsAreServedOnTheMainThread)
{
    TQtUiPort port;
    TSeenBox seen;
    const TAwaitedWindow answered = AnswerNextBox(seen, [](QMessageBox *box) { Press(box, "ОК"); });
    std::atomic<int> result{-1};
    std::thread worker([&] { result = port.MessageBox("Готово", "", MB_OK | MB_ICONINFORMATION); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return result != -1; }, 5000));
    worker.join();
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(seen.Icon, QMessageBox::Information);
}

TEST(QtUiPort, ARefusedShellOpenTellsThePerson)
{
    QTemporaryDir dir;
    QFile script(dir.filePath("install.sh"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n");
    script.close();
    TQtUiPort port;
    TSeenBox seen;
    const TAwaitedWindow answered = AnswerNextBox(seen, [](QMessageBox *box) { Press(box, "ОК"); });
    EXPECT_FALSE(port.ShellOpen(script.fileName()));
    EXPECT_EQ(seen.Icon, QMessageBox::Warning);
    EXPECT_TRUE(seen.Text.contains("install.sh"));
}

// A bare name starts in the folder last used, else in the home folder;
// never in the working folder the program was started from.
TEST(QtUiPort, AFileDialogStartsInTheFolderLastUsedElseAtHome)
{
    QTemporaryDir last;
    const QString home = QDir::homePath();
    struct TCase {
        QString FileName;
        QString LastFolder;
        QString Start;
    };
    const TCase cases[] = {
        {"", "", home},
        {"report.xlsx", "", home + "/report.xlsx"},
        {"report.xlsx", last.path(), last.filePath("report.xlsx")},
        {"", last.path(), last.path()},
        {"sub/report.xlsx", last.path(), last.filePath("report.xlsx")},
        {"report.xlsx", last.filePath("gone"), home + "/report.xlsx"},
        {"/tmp/given.xlsx", last.path(), "/tmp/given.xlsx"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(FileDialogStart(c.FileName, c.LastFolder), c.Start)
            << c.FileName.toStdString() << " | " << c.LastFolder.toStdString();
}

// Qt's own texts (its dialogs' and editors' menus) speak Russian.
TEST(QtUiPort, QtsOwnTextsAreRussian)
{
    ASSERT_TRUE(InstallQtTranslations()) << "Debian's qt6-translations-l10n is missing";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8("Отмена"));
    EXPECT_EQ(QCoreApplication::translate("QWidgetTextControl", "&Copy"), QString::fromUtf8("&Копировать"));
}

TEST(QtUiPort, ClipboardAndNestedWaitCursor)
{
    TQtUiPort port;
    port.SetClipboardText("номер полиса");
    EXPECT_EQ(port.ClipboardText(), "номер полиса");
    port.BeginWaitCursor();
    port.BeginWaitCursor();
    port.EndWaitCursor();
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    port.EndWaitCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    port.EndWaitCursor(); // one end too many does no harm
}

} // namespace

namespace {

// A long wait says what runs in a window in front, whose text the person
// reads, while timers (and paints) go on; the window goes with the wait.
TEST(QtUiPortWait, ShowsWhatItWaitsForWhileTheProgramKeepsTurning)
{
    TQtUiPort port;
    QWidget behind;
    behind.resize(400, 300);
    behind.show();
    bool done = false;
    QString text;
    bool inFront = false;
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(WaitStepMs);
    QTimer::singleShot(0, [&] {
        const QWidget *window = QApplication::activeModalWidget();
        inFront = window && window->objectName() == QLatin1String(WaitWindowName) && window->isVisible();
        if (const auto *label = window ? window->findChild<QLabel *>(QStringLiteral("WaitText")) : nullptr)
            text = label->text();
    });
    QTimer::singleShot(10 * WaitStepMs, [&] { done = true; });
    port.WaitFor(QStringLiteral("Формируется отчет «Договоры за период»…"), [&] { return done; });
    EXPECT_TRUE(inFront);
    EXPECT_EQ(text, QStringLiteral("Формируется отчет «Договоры за период»…"));
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Nothing to wait for: no window at all.
    port.WaitFor(QStringLiteral("ничего"), [] { return true; });
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The program's own face reports an "average" letter 611 pixels wide: a
// wait window sized by it stood 29 350 pixels wide, its title and buttons off
// the screen. It is as wide as its text reads well, and stands on the screen.
TEST(QtUiPortWait, StandsOnTheScreenAsWideAsItsTextNeeds)
{
    TQtUiPort port;
    QWidget behind;
    behind.resize(800, 600);
    behind.move(QGuiApplication::primaryScreen()->availableGeometry().topLeft());
    behind.show();
    const QString what =
        QStringLiteral("Формируется отчет «Карточка клиента»…\nПервый отчет по шаблону готовится "
                       "дольше: сервер подготавливает его макет.");
    QRect seen;
    QRect area;
    int textHeight = 0;
    int textNeeds = 0;
    bool done = false;
    QTimer::singleShot(0, [&] {
        if (const QWidget *window = QApplication::activeModalWidget()) {
            seen = window->frameGeometry();
            area = window->screen()->availableGeometry();
            if (const auto *label = window->findChild<QLabel *>(QStringLiteral("WaitText"))) {
                textHeight = label->height();
                textNeeds = label->heightForWidth(label->width());
            }
        }
        done = true;
    });
    port.WaitFor(what, [&] { return done; });
    ASSERT_TRUE(seen.isValid());
    EXPECT_TRUE(area.contains(seen)) << seen.width() << "x" << seen.height() << " at " << seen.x() << ","
                                     << seen.y();
    EXPECT_LE(seen.width(), 600);
    EXPECT_GE(seen.width(), 200);
    EXPECT_GE(textHeight, textNeeds) << "the text shows whole";
}

} // namespace

namespace {

// The preview's tool bar was out of the keys' reach: Tab never came to its
// buttons, and Ctrl+P and Ctrl+S did nothing. Tab now goes round them,
// Ctrl+P asks for the printer as the "Печать" button does, and Ctrl+S asks
// for a file name and saves the PDF there as "Сохранить в PDF" does.
TEST(QtUiPort, ThePreviewsToolBarIsReachedByTabCtrlPPrintsAndCtrlSSaves)
{
    TQtUiPort port;
    TPrintJob job;
    job.Title = "Полис";
    job.PageCount = 1;
    job.PageSize = [](int) { return QSizeF(210, 297); };
    job.PaintPage = [](QPainter &painter, int, const QRectF &target) {
        painter.drawText(target, Qt::AlignCenter, "Полис");
    };
    QStringList saved;
    job.SavePdf = [&](const QString &file) { saved << file; };
    const QTemporaryDir folder;
    const QString named = folder.filePath("Полис по клавише.pdf");
    QStringList reached;
    bool printerAsked = false;
    const TAwaitedWindow preview =
        NextModal<QPrintPreviewDialog>("preview", [&](QPrintPreviewDialog &dialog) {
            dialog.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
            for (int press = 0; press < 60; ++press) {
                QWidget *focus = QApplication::focusWidget();
                QTest::keyClick(focus ? focus : &dialog, Qt::Key_Tab);
                if (auto *button = qobject_cast<QToolButton *>(QApplication::focusWidget());
                    button && button->defaultAction() && !reached.contains(button->defaultAction()->text()))
                    reached << button->defaultAction()->text();
            }
            {
                const TAwaitedWindow files = NextModal<QFileDialog>("file name", [&](QFileDialog &asked) {
                    EXPECT_EQ(asked.acceptMode(), QFileDialog::AcceptSave);
                    asked.selectFile(named);
                    static_cast<QDialog &>(asked).accept(); // the dialog's own checks of the name
                });
                QWidget *focus = QApplication::focusWidget();
                QTest::keyClick(focus ? focus : &dialog, Qt::Key_S, Qt::ControlModifier);
            }
            {
                const TAwaitedWindow printer = NextModal<QPrintDialog>("printer", [&](QPrintDialog &asked) {
                    printerAsked = true;
                    asked.reject();
                });
                QWidget *focus = QApplication::focusWidget();
                QTest::keyClick(focus ? focus : &dialog, Qt::Key_P, Qt::ControlModifier);
            }
            dialog.reject();
        });
    port.PreviewPages(job);
    EXPECT_TRUE(reached.contains("Сохранить в PDF")) << reached.join(", ").toStdString();
    EXPECT_TRUE(reached.contains("Закрыть")) << reached.join(", ").toStdString();
    EXPECT_TRUE(printerAsked);
    EXPECT_EQ(saved, QStringList{named});
}

} // namespace

namespace {

// The keys come back to the window the preview was opened over, with the
// focus where it was, also when the windows in front of it (the printer's
// dialog, the preview) went away with none active: the person once had to
// press Alt+Tab before any key did something.
TEST(QtUiPort, AfterThePreviewTheKeysAreBackWhereTheyWere)
{
    TQtUiPort port;
    TPrintJob job;
    job.Title = "Полис";
    job.PageCount = 1;
    job.PageSize = [](int) { return QSizeF(210, 297); };
    job.PaintPage = [](QPainter &painter, int, const QRectF &target) { painter.drawText(target, "Полис"); };
    QWidget window;
    new QLineEdit(&window);
    auto *typed = new QLineEdit(&window);
    typed->move(0, 40);
    window.resize(300, 100);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    typed->setFocus();
    ASSERT_TRUE(typed->hasFocus());
    const TAwaitedWindow preview =
        NextModal<QPrintPreviewDialog>("preview", [&](QPrintPreviewDialog &dialog) {
            // A window of the printer's shown over the preview and gone with
            // the preview, as a print by Ctrl+P ends: nothing is left active.
            QWidget printer;
            printer.show();
            printer.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&printer));
            dialog.reject();
            printer.hide();
        });
    port.PreviewPages(job);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }))
        << "active: " << (QApplication::activeWindow() ? "another window" : "none");
    EXPECT_EQ(QApplication::focusWidget(), typed);
}

} // namespace
