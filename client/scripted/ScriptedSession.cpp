/*
 * Plays a JSON script against the running client: it answers the logon window and the boxes before
 * the main window, works through the steps, and writes pictures and texts of what it sees to the
 * script's folder. FromEnvironment reads the script; the event filter set by the constructor
 * notices windows showing and starts the rest. StepNext looks for what the current step acts on,
 * tries again by timer until it is there or the wait runs out, and then acts. Steps nest, as an
 * action may sit in a modal box that the next step answers: FActing counts the actions under way.
 */
#include "ScriptedSession.h"

#include "ScriptedGeometry.h"
#include "ScriptedInput.h"
#include "ScriptedSweep.h"

#include "BarManager.h"
#include "CxControls.h"
#include "CxEditors.h"
#include "DataFormEngine.h"
#include "DataSetModel.h"
#include "DataSource.h"
#include "Form.h"
#include "Grid.h"
#include "Log.h"
#include "MainMenuBuilder.h"
#include "MemData.h"
#include "StdControls.h"
#include "TreeList.h"
#include "frmLoading.h"
#include "frmLogon.h"
#include "frmMain.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace vorn {
namespace {

const QString LogSource = QStringLiteral("TScriptedSession");

// A script is no larger than a few lines.
constexpr qint64 MaxScriptSize = 64 * 1024;

} // namespace

// Gives nullopt and puts the reason into error, which may be null. The file's kind, owner, mode
// and size are checked before it is opened, and the JSON after that. Members that are missing or
// of another type are not refused: they come out as empty texts or as the defaults below.
std::optional<TScriptedSession::TScript> TScriptedSession::ReadScript(const QString &path, QString *error)
{
    const auto refuse = [error](const QString &reason) -> std::optional<TScript> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    // lstat wants the path in the file system's encoding and does not follow a link, so a symbolic
    // link fails the test for a regular file even when it points to one.
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (lstat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return refuse(QStringLiteral("no regular file"));
    // 077 covers the read, write and execute bits of the group and of others: mode 0600 passes,
    // 0640 is refused. The script carries a password, so the file must also belong to the
    // effective user.
    if (info.st_uid != geteuid() || (info.st_mode & 077) != 0)
        return refuse(QStringLiteral("others than the user may read or write it"));
    // A file of exactly 65536 bytes is still read; a larger one is refused without being opened.
    QFile file(path);
    if (info.st_size > MaxScriptSize || !file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("unreadable"));
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parse);
    // Valid JSON with an array at the top is refused too, since the steps are looked up as members
    // of an object.
    if (parse.error != QJsonParseError::NoError || !document.isObject())
        return refuse(QStringLiteral("no JSON object: ") + parse.errorString());
    const QJsonObject object = document.object();
    TScript script;
    script.Name = object[QStringLiteral("name")].toString();
    script.Password = object[QStringLiteral("password")].toString();
    script.Pictures = object[QStringLiteral("pictures")].toString();
    // A bare string is short for a step that clicks the menu item with that caption. An object
    // fills the fields it names, and StepNext decides by the first one it finds set, in its own
    // order.
    const auto stepOf = [](const QJsonValue &value) {
        if (value.isString()) {
            TScript::TStep step;
            step.Caption = value.toString();
            return step;
        }
        const QJsonObject object = value.toObject();
        // Numbers may stand where a text is expected: {"item": 1024} gives "1024", and 15 digits
        // keep a whole number of that length from turning into an exponent. A missing member gives
        // an empty text, which StepNext reads as not asked for.
        const auto text = [&object](const char *name) {
            const QJsonValue item = object[QLatin1String(name)];
            return item.isDouble() ? QString::number(item.toDouble(), 'g', 15) : item.toString();
        };
        TScript::TStep step;
        step.Item = text("item");
        step.Answer = text("answer");
        step.Box = text("box");
        step.Pick = text("pick");
        // An empty text is something a step may want to type, so whether the member is there is
        // kept apart from what it holds. The file below is treated the same way.
        step.HasInput = object.contains(QLatin1String("input"));
        step.Input = text("input");
        step.HasFile = object.contains(QLatin1String("file"));
        step.File = text("file");
        step.Preview = text("preview");
        step.Bar = text("bar");
        step.CloseTab = text("closetab");
        step.Form = text("form");
        step.Row = text("row");
        step.Set = text("set");
        step.Text = text("text");
        step.Value = text("value");
        step.Leave = text("leave");
        step.Type = text("type");
        step.Key = text("key");
        step.Hover = text("hover");
        step.Keys = text("keys");
        step.Paste = text("paste");
        step.Tab = text("tab");
        step.Collapse = text("collapse");
        step.Expand = text("expand");
        step.Filter = text("filter");
        step.Picture = text("picture");
        step.Press = text("press");
        step.Enter = text("enter");
        step.Drop = text("drop");
        step.HeaderFilter = text("headerfilter");
        step.HeaderMenu = text("headermenu");
        step.Header = text("header");
        step.Geometry = text("geometry");
        step.Click = text("click");
        step.Sweep = text("sweep");
        step.Part = object[QLatin1String("part")].toInt(0);
        // A count of 0 or below becomes 1, so the sweep gets at least one part.
        step.Parts = std::max(1, object[QLatin1String("parts")].toInt(1));
        step.ListClosed = object[QLatin1String("listclosed")].toBool(true);
        step.Resize = text("resize");
        step.Await = text("await");
        step.SweepTables = object[QLatin1String("tables")].toBool(false);
        // A record is an array of two numbers; one that is missing or no number reads as 0.
        for (const QJsonValue &record : object[QLatin1String("records")].toArray())
            step.SweepRecords.emplace_back(record[0].toDouble(), record[1].toDouble());
        step.SweepEditors = object[QLatin1String("editors")].toBool(false);
        step.DoubleClick = text("dblclick");
        return step;
    };
    // Both lists end up in one sequence, the clicks first: two clicks and three steps make five,
    // with the clicks at places 0 and 1. A bare string is taken here as a caption, while the
    // second list skips what is not an object.
    for (const QJsonValue &value : object[QStringLiteral("clicks")].toArray())
        script.Steps.push_back(stepOf(value));
    for (const QJsonValue &value : object[QStringLiteral("steps")].toArray())
        if (value.isObject())
            script.Steps.push_back(stepOf(value));
    return script;
}

// Null when no script is named and when the script is refused; just the refusal is logged.
std::unique_ptr<TScriptedSession> TScriptedSession::FromEnvironment()
{
    const QString path = qEnvironmentVariable(Variable);
    if (path.isEmpty())
        return nullptr;
    // Removed as soon as it is read, so that programs started from the client do not inherit it
    // and a second call finds no script.
    qunsetenv(Variable);
    QString error;
    std::optional<TScript> script = ReadScript(path, &error);
    if (!script) {
        WriteLog(LogSource, "The script " + path + " is refused: " + error, llInfo);
        return nullptr;
    }
    WriteLog(LogSource, "The session is played by the script " + path, llInfo);
    return std::make_unique<TScriptedSession>(std::move(*script));
}

// The application object has to exist by now. A filter on it sees the events of the program's
// objects before they do; without it no window would be noticed and the script would not start.
TScriptedSession::TScriptedSession(TScript script) : FScript(std::move(script))
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

TScriptedSession::~TScriptedSession()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

// FAnswered has a second use: eventFilter takes message boxes for start boxes once it is set and
// until the main window has come.
void TScriptedSession::AnswerLogon(TfrmLogon &form)
{
    // Only the first logon window is answered: a second one asks again
    // after a refusal, and a script does not insist.
    if (std::exchange(FAnswered, true))
        return;
    TEdit *name = form.edtDistinguishedName;
    // A name field that is disabled or read-only keeps what it holds; the password is filled in
    // all the same.
    if (name->isEnabled() && !name->ReadOnly()) {
        name->SetText(FScript.Name);
        // Leaving the field, as the person's next key does, looks the
        // name's system delimiters up.
        if (name->OnExit)
            name->OnExit(name);
    }
    form.edtPassword->SetText(FScript.Password);
    // Dropped before the click, because the click may run the whole logon before it returns, and
    // no later step needs the password.
    FScript.Password.clear();
    form.btnOk->Click();
}

// Pictures the box under a number of its own and presses its default button, or the first one when
// it has no default. A box without buttons is pictured and left up.
void TScriptedSession::AnswerStartBox(QMessageBox &box)
{
    // The main window may have come while the box waited for its turn.
    if (FMain || !box.isVisible())
        return;
    const QString name = QStringLiteral("start-box-%1").arg(++FStartBoxes);
    SaveBox(box, name);
    QAbstractButton *button = box.defaultButton();
    if (!button && !box.buttons().isEmpty())
        button = box.buttons().first();
    WriteLog(LogSource, "The script answers the box " + name + ": " + box.text(), llInfo);
    if (button)
        button->click();
}

// Watches without holding anything back: the base class answers false, so the events go on to
// their receivers. The answers run from zero timers that have the window as their context, and a
// window deleted before its turn takes its timer with it.
bool TScriptedSession::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show) {
        if (auto *logon = qobject_cast<TfrmLogon *>(watched)) {
            // After the window has finished showing, as a person would.
            QTimer::singleShot(0, logon, [this, logon] { AnswerLogon(*logon); });
        } else if (auto *box = qobject_cast<QMessageBox *>(watched); box && FAnswered && !FMain) {
            // Boxes that come once the main window is known are left to the script's steps.
            QTimer::singleShot(0, box, [this, box] { AnswerStartBox(*box); });
        } else if (auto *main = qobject_cast<TfrmMain *>(watched)) {
            // The main window is saved again at each show, but its first one alone sets FMain and
            // starts the steps, so hiding and showing it does not start a second run.
            QTimer::singleShot(0, main, [this, main] {
                SaveMainTexts(*main);
                SavePicture(*main, QStringLiteral("main.png"));
                if (!FMain) {
                    FMain = main;
                    StepNext();
                }
            });
        } else if (auto *form = qobject_cast<TForm *>(watched);
                   form && FMain && form->parentWidget() && FMain->pnlFrms->isAncestorOf(form)) {
            // Forms standing inside pnlFrms get here; a form shown as a window of its own is not
            // pictured by this filter.
            PictureWhenReady(form, 0);
        }
    } else if (event->type() == QEvent::Hide) {
        // The splash leaves once the loading is done: the last picture of
        // it shows the whole progress.
        if (auto *splash = qobject_cast<TfrmLoading *>(watched))
            SavePicture(*splash, QStringLiteral("splash.png"));
    }
    return QObject::eventFilter(watched, event);
}

namespace {

using namespace scripted;

// The question box shown, if any.
QMessageBox *ShownMessageBox()
{
    // Unlike the dialog searches in scripted, the second pass below does not ask Reachable, so a
    // box behind another modal window is found too.
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
        return box;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(window); box && box->isVisible())
            return box;
    return nullptr;
}

// The button of a box that gives the answer, named as the message box
// results are or by its caption.
QAbstractButton *AnswerButton(QMessageBox &box, const QString &answer)
{
    static const struct {
        const char *Name;
        QMessageBox::StandardButton Button;
    } answers[] = {
        {"OK", QMessageBox::Ok},         {"Cancel", QMessageBox::Cancel}, {"Yes", QMessageBox::Yes},
        {"No", QMessageBox::No},         {"Abort", QMessageBox::Abort},   {"Retry", QMessageBox::Retry},
        {"Ignore", QMessageBox::Ignore},
    };
    // A button's caption is compared first, case included, then its standard name without case:
    // "yes" finds the button that stands for QMessageBox::Yes even when its caption is translated.
    // Null when no button fits.
    for (QAbstractButton *button : box.buttons()) {
        if (button->text().remove(u'&') == answer)
            return button;
        for (const auto &each : answers)
            if (answer.compare(QLatin1String(each.Name), Qt::CaseInsensitive) == 0
                && box.standardButton(button) == each.Button)
                return button;
    }
    return nullptr;
}

// Searches the entries of this menu, not those of its submenus. Object name and bar item name are
// compared without case, the caption exactly once its & is removed. A disabled entry is returned
// too, and StepNext checks for that before it clicks.
QAction *MenuAction(QMenu &menu, const QString &item)
{
    for (QAction *action : menu.actions()) {
        // A bar item's entry goes by the item's name.
        const auto *bar = dynamic_cast<const TdxBarItem *>(action->parent());
        if (!action->isSeparator() && action->isVisible()
            && (action->objectName().compare(item, Qt::CaseInsensitive) == 0
                || (bar && bar->Name().compare(item, Qt::CaseInsensitive) == 0)
                || action->text().remove(u'&') == item))
            return action;
    }
    return nullptr;
}

} // namespace

// The static is built at first use, so a chooser may be set before a session exists. It is shared
// by the sessions of the program.
TScriptedSession::TValueChooser &TScriptedSession::Chooser()
{
    static TValueChooser chooser;
    return chooser;
}

void TScriptedSession::SetValueChooser(TValueChooser chooser)
{
    Chooser() = std::move(chooser);
}

// Once FStopped is set, StepNext returns at once, so timers already started do nothing more. An
// action that is still under way is not broken off. The reason goes to the log first and then, if
// the script names a folder for pictures, into a file there.
void TScriptedSession::Stop(const QString &reason)
{
    FStopped = true;
    WriteLog(LogSource, "The script stops: " + reason, llError);
    if (FScript.Pictures.isEmpty())
        return;
    QDir().mkpath(FScript.Pictures);
    // QSaveFile writes aside and puts the file in place at commit, so a reader finds the reason
    // whole or not at all.
    QSaveFile file(QDir(FScript.Pictures).filePath(QLatin1String(StoppedFile)));
    if (!file.open(QIODevice::WriteOnly) || file.write((reason + u'\n').toUtf8()) < 0 || !file.commit())
        WriteLog(LogSource, "The reason the script stopped cannot be written", llWarning);
}

// A call takes up one step at most. The branches decide by the first field set what kind of step
// it is, leave its target in one of the pointers and name it in awaited. Then come two checks, one
// for an action under way that blocks this step and one for a target that is not there yet, and
// after them the action itself. Waiting adds ClickStep to FStepWaited at each try, and FNextStep
// stays where it is.
void TScriptedSession::StepNext()
{
    // This is also how the script ends: past the last step no timer is started, and the chain of
    // calls runs out.
    if (!FMain || FStopped || FNextStep >= FScript.Steps.size())
        return;
    // A copy: the step's action may run the next steps (a box it brings up
    // is answered by them) before it returns.
    const TScript::TStep step = FScript.Steps[FNextStep];
    // The main window is the timer's context, so a step that waits is dropped when that window is
    // deleted.
    const auto later = [this] { QTimer::singleShot(ClickStep, FMain, [this] { StepNext(); }); };
    // What the step acts on, once it is there.
    TdxBarItem *item = nullptr;
    QMessageBox *box = nullptr;
    QInputDialog *input = nullptr;
    QFileDialog *files = nullptr;
    QPrintPreviewDialog *preview = nullptr;
    QMenu *menu = nullptr;
    bool tab = false;
    QPointer<TForm> form;
    QString awaited;
    // The step acts in a window that a step under way brought up.
    bool inFront = false;
    if (!step.Sweep.isEmpty()) {
        // The sweep runs on its own and hands the script back when done.
        if (FActing > 0) {
            // The time spent here is not counted in FStepWaited: the sweep simply starts after the
            // actions under way have returned.
            later();
            return;
        }
        // Moved on before the sweep starts, because the StepNext it calls at its end must find the
        // step that follows. No timer is started meanwhile, so the script rests while the sweep
        // runs.
        ++FNextStep;
        WriteLog(LogSource, "The script sweeps the menu as " + step.Sweep, llInfo);
        TScriptedSweep::TOptions options{step.Sweep, FScript.Pictures, step.Part, step.Parts,
                                         step.ListClosed};
        options.Tables = step.SweepTables;
        options.Records = step.SweepRecords;
        options.Editors = step.SweepEditors;
        FSweep = std::make_unique<TScriptedSweep>(*FMain, std::move(options), [this] { StepNext(); });
        FSweep->Start();
        return;
    }
    // Input and file steps come before Answer, as they may carry an answer of their own, the
    // button to press. Tested later, {"input": "5", "answer": "OK"} would wait for a question box
    // instead.
    if (step.HasInput) {
        input = ShownInputDialog();
        awaited = QStringLiteral("an input dialog to type into");
        inFront = true;
    } else if (step.HasFile) {
        files = ShownFileDialog();
        awaited = QStringLiteral("a file dialog to name ") + step.File;
        inFront = true;
    } else if (!step.Preview.isEmpty()) {
        preview = ShownPreview();
        awaited = QStringLiteral("a print preview to press ") + step.Preview;
        inFront = true;
    } else if (!step.Caption.isEmpty() || !step.Item.isEmpty()) {
        TdxBarManager *bar = FMain->bm;
        if (!step.Item.isEmpty()) {
            // Item was kept as text and is turned back into the number from which MenuItemName
            // makes the bar item's name.
            item = bar ? bar->ItemByName(MenuItemName(step.Item.toDouble())) : nullptr;
            awaited = QStringLiteral("the menu item ") + step.Item;
        } else {
            for (int i = 0; bar && i < bar->ItemCount() && !item; ++i)
                if (bar->Item(i)->Caption() == step.Caption)
                    item = bar->Item(i);
            awaited = step.Caption;
        }
        // A disabled item, or a main window behind a modal one, is treated like an item that has
        // not come yet, so the step waits for it.
        if (item && (!item->Enabled() || !Reachable(*FMain)))
            item = nullptr;
    } else if (!step.Answer.isEmpty()) {
        box = ShownMessageBox();
        awaited = QStringLiteral("a question to answer ") + step.Answer;
        inFront = true;
    } else if (!step.Box.isEmpty()) {
        box = ShownMessageBox();
        awaited = QStringLiteral("a box to picture as ") + step.Box;
        inFront = true;
    } else if (!step.Pick.isEmpty()) {
        // A drop-down list may be the active popup as well, but it is no QMenu; the cast then
        // gives null and the step goes on waiting.
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        awaited = QStringLiteral("a popup menu to pick ") + step.Pick;
        inFront = true;
    } else if (!step.Bar.isEmpty() || !step.CloseTab.isEmpty()) {
        const QString &caption = step.Bar.isEmpty() ? step.CloseTab : step.Bar;
        // Being scrolled out of sight does not matter here: BringForward moves the bar before it
        // clicks.
        tab = BarEntry(caption) && Reachable(*FMain);
        awaited = QStringLiteral("the tab ") + caption + QStringLiteral(" in the bar of open forms");
    } else if (!step.Key.isEmpty() && step.Form.isEmpty()) {
        // A key step without a form does its own waiting and starts its own timer, so it must not
        // run into the code below. With a form named it goes to the last branch instead.
        PressKeyWhereKeysGo(step);
        return;
    } else if (!step.Await.isEmpty()) {
        // Uses the same FStepWaited counter as the other waits but its own limit, AwaitWait. The
        // counter is set back on both ways out, or the next step would start with part of its time
        // used up.
        if (!QFileInfo::exists(step.Await)) {
            if ((FStepWaited += ClickStep) <= AwaitWait) {
                later();
                return;
            }
            FStepWaited = 0;
            Stop(QStringLiteral("no file ") + step.Await + QStringLiteral(" within five minutes"));
            return;
        }
        WriteLog(LogSource, "The script has waited for " + step.Await, llInfo);
        FStepWaited = 0;
        ++FNextStep;
        later();
        return;
    } else if (!step.Resize.isEmpty()) {
        // "1024x768" gives 1024 and 768. "1024" alone, "axb" and "800x600x1" leave a side at 0,
        // which stops the script.
        const QStringList size = step.Resize.split(u'x');
        const int width = size.value(0).toInt();
        const int height = size.size() == 2 ? size[1].toInt() : 0;
        if (width <= 0 || height <= 0) {
            Stop(QStringLiteral("no size to make the main window: ") + step.Resize);
            return;
        }
        WriteLog(LogSource, QStringLiteral("The script makes the main window %1").arg(step.Resize), llInfo);
        // Made normal first, since a maximised or full-screen window does not keep a size set on
        // it.
        if (FMain->isMaximized() || FMain->isFullScreen())
            FMain->showNormal();
        FMain->resize(width, height);
        ++FNextStep;
        later();
        return;
    } else if (!step.Geometry.isEmpty() && step.Form.isEmpty()) {
        // What the person has in front of her now; nothing to wait for.
        QWidget *front = QApplication::activeModalWidget();
        // Runs even while another action waits, because this branch returns before the check of
        // FActing; that lets a script measure a modal window while it is open.
        SaveGeometry(front ? *front : *FMain, step.Geometry);
        ++FNextStep;
        later();
        return;
    } else {
        // What is left acts on a form. Missing names what the form does not show yet; the form
        // then counts as not there, and the name goes into the message should the wait run out.
        form = FindForm(step.Form);
        awaited = QStringLiteral("the form ") + step.Form;
        if (form) {
            // A form in the active modal window was opened over the rest, so its step may go on
            // while the action that opened it is still waiting.
            inFront = form->window() == QApplication::activeModalWidget();
            if (const QString missing = Missing(step, *form); !missing.isEmpty()) {
                awaited += QStringLiteral(" to show ") + missing;
                form = nullptr;
            }
        }
        // Keys go to the active window only.
        if (form
            && (!step.Leave.isEmpty() || !step.Type.isEmpty() || !step.Key.isEmpty() || !step.Keys.isEmpty()
                || !step.Paste.isEmpty())
            && !form->window()->isActiveWindow()) {
            // The activation is only asked for here and may be granted later. Dropping the form
            // makes this try count as a wait, and a later one finds the window active.
            form->window()->activateWindow();
            form = nullptr;
        }
    }
    // While a step waits in what it brought up, only what acts on that goes
    // on; a window in front that no step answers ends the script in time.
    if (FActing > 0 && !inFront) {
        // When this wait runs out the whole script stops, even for a menu item, which the wait
        // further down would skip: the window in front would hold up the following steps just the
        // same.
        if ((FStepWaited += ClickStep) <= ClickWait) {
            later();
            return;
        }
        FStepWaited = 0;
        QMessageBox *front = ShownMessageBox();
        Stop(QStringLiteral("no ") + awaited + QStringLiteral(" within a minute")
             + (front ? QStringLiteral(": the box \"") + front->text() + QStringLiteral("\" is not answered")
                      : QStringLiteral(": a window in front is not answered")));
        return;
    }
    if (!item && !box && !input && !files && !preview && !menu && !tab && !form) {
        if ((FStepWaited += ClickStep) <= ClickWait) {
            later();
            return;
        }
        FStepWaited = 0;
        // A menu item may never come (an alert already gone): the script
        // goes on. Without its form or box the rest has nothing to act on.
        if (!step.Caption.isEmpty() || !step.Item.isEmpty()) {
            WriteLog(LogSource, "The script gives up waiting for " + awaited, llWarning);
            ++FNextStep;
            later();
        } else {
            Stop(QStringLiteral("no ") + awaited + QStringLiteral(" within a minute"));
        }
        return;
    }
    // Has to come before the action: a modal loop inside it runs StepNext again, and that call
    // would otherwise take the same step a second time.
    ++FNextStep;
    FStepWaited = 0;
    // The next step is due before this one acts: a click may wait in a box
    // that the next step answers.
    later();
    // Stays raised while the action runs, nested event loops included. The guard's destructor
    // lowers it however the function is left, so a nested StepNext can rely on FActing above 0
    // meaning that some action has not returned.
    ++FActing;
    struct TDone {
        int &Acting;
        ~TDone() { --Acting; }
    } done{FActing};
    if (item) {
        WriteLog(LogSource, "The script clicks " + item->Caption(), llInfo);
        item->Click();
    } else if (input) {
        WriteLog(LogSource, "The script answers the input dialog " + input->labelText(), llInfo);
        if (const QString why = AnswerInput(*input, step.Input, step.Answer); !why.isEmpty())
            Stop(why);
    } else if (files) {
        // What the dialog proposed before the script typed over it.
        const auto *proposed = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        WriteLog(LogSource,
                 "The script answers the file dialog " + files->windowTitle() + " proposing "
                     + (proposed ? proposed->text() : QString()) + " with " + step.File,
                 llInfo);
        if (const QString why = AnswerFile(*files, step.File, step.Answer); !why.isEmpty())
            Stop(why);
    } else if (preview) {
        WriteLog(LogSource,
                 "The script presses " + step.Preview + " in the preview " + preview->windowTitle(), llInfo);
        if (const QString why = PressPreviewButton(*preview, step.Preview); !why.isEmpty())
            Stop(why);
    } else if (box && !step.Box.isEmpty()) {
        // Left up: what comes while a box waits for its answer.
        SaveBox(*box, step.Box);
        WriteLog(LogSource, "The script pictures the box " + box->text(), llInfo);
    } else if (box) {
        if (QAbstractButton *button = AnswerButton(*box, step.Answer)) {
            // Pictured before the click, because the click closes the box.
            if (!step.Picture.isEmpty())
                SaveBox(*box, step.Picture);
            WriteLog(LogSource, "The script answers " + step.Answer + " to " + box->text(), llInfo);
            ClickAt(*button, button->rect().center());
        } else {
            // A box that lacks the button gets no second try: waiting would not add one, so the
            // script stops at once.
            Stop(QStringLiteral("the question \"") + box->text() + QStringLiteral("\" has no answer ")
                 + step.Answer);
        }
    } else if (menu) {
        QAction *action = MenuAction(*menu, step.Pick);
        if (action && action->isEnabled()) {
            WriteLog(LogSource, "The script picks " + step.Pick, llInfo);
            // A QMenu's entries are not widgets, so the menu itself is clicked, at the middle of
            // the entry's rectangle.
            ClickAt(*menu, menu->actionGeometry(action).center());
        } else {
            // As a person who does not find the item closes the menu.
            WriteLog(LogSource, "The popup menu offers no item " + step.Pick, llWarning);
            // Closing the menu lets the action that opened it return. The script goes on with the
            // next step, unlike a question without the wanted button, which stops it.
            PressKey(*menu, Qt::Key_Escape);
        }
    } else if (tab && !step.CloseTab.isEmpty()) {
        WriteLog(LogSource, "The script closes " + step.CloseTab + " by its tab's cross", llInfo);
        if (const QString why = CloseByTab(*FMain, step.CloseTab); !why.isEmpty())
            Stop(why);
    } else if (tab) {
        WriteLog(LogSource, "The script brings " + step.Bar + " forward", llInfo);
        if (const QString why = BringForward(*FMain, step.Bar); !why.isEmpty())
            Stop(why);
    } else {
        WriteLog(LogSource, "The script works on " + step.Form, llInfo);
        if (const QString why = ActOnForm(step, form); !why.isEmpty())
            Stop(step.Form + QStringLiteral(": ") + why);
    }
}

// Keeps the same books as the end of StepNext: move on, start the timer, raise FActing, act. While
// an action is under way the key is held back until a popup is open, or until ClickWait has
// passed, which stops the script.
void TScriptedSession::PressKeyWhereKeysGo(const TScript::TStep &step)
{
    // The key goes where the person's keys go now: no window to wait for.
    if (FActing > 0 && !QApplication::activePopupWidget()) {
        if ((FStepWaited += ClickStep) > ClickWait) {
            Stop(QStringLiteral("no key ") + step.Key
                 + QStringLiteral(" within a minute: a window in front is not answered"));
            return;
        }
        QTimer::singleShot(ClickStep, FMain, [this] { StepNext(); });
        return;
    }
    ++FNextStep;
    FStepWaited = 0;
    // Started before the key is sent, as the key may open a menu or a box that holds this call
    // until a later step deals with it.
    QTimer::singleShot(ClickStep, FMain, [this] { StepNext(); });
    ++FActing;
    struct TDone {
        int &Acting;
        ~TDone() { --Acting; }
    } done{FActing};
    WriteLog(LogSource, "The script presses " + step.Key, llInfo);
    if (const QString why = PressWhereKeysGo(step.Key, *FMain); !why.isEmpty())
        Stop(why);
}

// Comes back every quarter of ClickStep until the form has the component HookDataName or
// FormReadyWait is used up, then saves its texts and its picture. The form is the context of the
// timers and is held by a QPointer, so closing it ends the chain.
void TScriptedSession::PictureWhenReady(QPointer<TForm> form, int waited)
{
    if (!form)
        return;
    // A form shows while it is built; the engine has done with it once it
    // carries its hook data. A form no engine hooks is pictured after a while.
    if (!form->FindComponent(HookDataName) && waited < FormReadyWait) {
        QTimer::singleShot(ClickStep / 4, form,
                           [this, form, waited] { PictureWhenReady(form, waited + ClickStep / 4); });
        return;
    }
    // One more turn of the event loop, so that what is already posted to the form is handled
    // before it is read.
    QTimer::singleShot(0, form, [this, form] {
        // A form's name comes from the description: only letters, digits
        // and "_" of it name a file.
        QString name = form ? form->Name() : QString();
        // Without the Unicode option \w means the Latin letters, the digits and "_", so "My.Form
        // 1" becomes "My_Form_1". Names that differ in other characters alone share a file, and
        // the later form replaces the earlier one's.
        name.replace(QRegularExpression(QStringLiteral("[^\\w]")), QStringLiteral("_"));
        if (name.isEmpty())
            return;
        // The texts first: a reader waits for the picture.
        SaveTexts(*form, name + QStringLiteral(".txt"));
        SavePicture(*form, name + QStringLiteral(".png"));
    });
}

// Writes tab-separated lines that start with their kind, apart from the caption on the first line
// and the editors, which start with their name. The components are run through once per topic,
// which fixes the order in the file: editors, labels, buttons and lists, focus, grids, trees.
// Without a folder for pictures nothing is read or written.
void TScriptedSession::SaveTexts(TForm &form, const QString &fileName) const
{
    if (FScript.Pictures.isEmpty())
        return;
    QDir().mkpath(FScript.Pictures);
    QStringList lines{form.Caption()};
    for (TComponent *component : form.Components())
        if (auto *editor = dynamic_cast<TcxCustomEdit *>(component); editor && editor->Visible()) {
            // A password box shows dots, and so do its texts: a secret never
            // reaches a file.
            const auto *line = qobject_cast<const QLineEdit *>(editor->Widget());
            // Any echo mode but Normal counts as secret, and the text becomes as many bullets as
            // it has characters: "abc" gives three.
            const bool secret = line && line->echoMode() != QLineEdit::Normal;
            lines << editor->Name() + u'\t'
                         + (secret ? QString(editor->Text().size(), QChar(0x2022)) : editor->Text());
        }
    // The notes the form shows beside its editors (its "lbl" labels, such
    // as the one that says why the record may only be looked at).
    for (TComponent *component : form.Components())
        if (auto *label = dynamic_cast<TLabel *>(component);
            label && label->Name().startsWith(QLatin1String("lbl")) && label->isVisibleTo(&form))
            lines << QStringLiteral("label\t") + label->Name() + u'\t' + label->Text();
    // The buttons a person can see and the lists, by name.
    for (TComponent *component : form.Components()) {
        // isVisibleTo asks whether the button would show if the form did, so a form that is hidden
        // at the moment still lists its buttons. The lines for a disabled button and for its place
        // are written for this kind of button alone.
        if (auto *button = dynamic_cast<TcxButton *>(component); button && button->isVisibleTo(&form)) {
            lines << QStringLiteral("button\t") + button->Name();
            // Shown but not to be pressed now.
            if (!button->isEnabled())
                lines << QStringLiteral("disabled\t") + button->Name();
            // Where it stands in the form: a button that moves is pressed
            // by a click meant for another.
            const QPoint at = button->mapTo(&form, QPoint(0, 0));
            lines << QStringLiteral("at\t%1\t%2 %3").arg(button->Name()).arg(at.x()).arg(at.y());
        } else if (auto *push = dynamic_cast<TButton *>(component); push && push->isVisibleTo(&form))
            lines << QStringLiteral("button\t") + push->Name();
        else if (auto *speed = dynamic_cast<TSpeedButton *>(component); speed && speed->isVisibleTo(&form))
            lines << QStringLiteral("button\t") + speed->Name();
        else if (dynamic_cast<TcxGrid *>(component) || dynamic_cast<TcxDBTreeList *>(component))
            lines << QStringLiteral("list\t") + component->Name();
    }
    // Where the keys typed next would go: in a window not active yet (a box
    // just closed over it, with no window manager here to hand the window
    // back), to the widget that takes the focus as the window comes forward.
    QWidget *window = form.window();
    // The application's focus widget counts while the window is active; otherwise the window's own
    // memory of its focus is asked. A widget outside the form is named by its control or, where it
    // has none, by its class, so that a reader can tell who holds the keys.
    if (QWidget *focus = window->isActiveWindow() ? QApplication::focusWidget() : window->focusWidget();
        focus && form.isAncestorOf(focus)) {
        if (TControl *control = ControlOfWidget(focus))
            lines << QStringLiteral("focus\t") + control->Name();
    } else if (focus && focus->window() == window) {
        // Out of the form, in the window around it: what holds the keys.
        const TControl *control = ControlOfWidget(focus);
        lines << QStringLiteral("focus-outside\t")
                     + (control ? control->Name() : QString::fromLatin1(focus->metaObject()->className()));
    }
    // A list's rows as it shows them.
    for (TComponent *component : form.Components())
        if (auto *grid = dynamic_cast<TcxGrid *>(component); grid && grid->ActiveView())
            if (TdxMemData *rows = grid->ActiveView()->DataController().DataSet()) {
                // The columns shown, with the widths they have on the screen.
                TcxGridDBTableView *view = grid->ActiveView();
                // The table's columns and the view's Columns are read with the same index, so the
                // two must stay in the same order.
                for (int i = 0; i < view->ColumnCount(); ++i)
                    if (!view->Table()->isColumnHidden(i))
                        lines << QStringLiteral("column\t") + view->Columns(i)->FieldName() + u'\t'
                                     + QString::number(view->Table()->columnWidth(i));
                // And the captions their headers show a person.
                for (int i = 0; i < view->ColumnCount(); ++i)
                    if (!view->Table()->isColumnHidden(i))
                        lines << QStringLiteral("heading\t") + view->Columns(i)->FieldName() + u'\t'
                                     + view->Columns(i)->Caption();
                // The headings of its groups as they stand, open or closed.
                if (auto *model = grid->ActiveView()->RowsModel())
                    for (int row = 0; row < model->rowCount(); ++row)
                        if (const TDataGroup *group = model->GroupOf(model->index(row, 0)))
                            lines << QStringLiteral("group\t") + model->GroupText(group)
                                         + (group->Expanded() ? QString() : QStringLiteral("\tclosed"));
                // A "row" line holds the fields of the data set, whether a column shows them or
                // not, without the record id. The "cells" lines further down hold what the model
                // displays in the columns shown, so the two may differ for one and the same row.
                for (int row : grid->ActiveView()->ShownRows()) {
                    QStringList cells;
                    for (int i = 0; i < rows->FieldCount(); ++i)
                        if (&rows->Fields(i) != rows->RecIdField())
                            cells << rows->RowText(row, rows->Fields(i));
                    lines << QStringLiteral("row\t") + cells.join(u'\t');
                }
                // What the typing that searches a column found, as told.
                if (const QString told = view->IncSearchTold(); !told.isEmpty())
                    lines << QStringLiteral("search\t") + grid->Name() + u'\t' + told;
                // The row the keys stand on.
                if (rows->Active() && !rows->IsEmpty()) {
                    QStringList cells;
                    for (int i = 0; i < rows->FieldCount(); ++i)
                        if (&rows->Fields(i) != rows->RecIdField())
                            cells << rows->RowText(rows->CurrentRow(), rows->Fields(i));
                    lines << QStringLiteral("current\t") + grid->Name() + u'\t' + cells.join(u'\t');
                }
                // And the texts its cells show a person, in the columns shown.
                if (TDataSetModel *model = view->RowsModel())
                    for (int row : view->ShownRows()) {
                        // The model has group headings among its rows, so the number of a data set
                        // row is not its place in the model; IndexOfRow translates it.
                        QStringList cells;
                        for (int i = 0; i < view->ColumnCount(); ++i)
                            if (!view->Table()->isColumnHidden(i))
                                cells << model->IndexOfRow(row, i).data().toString();
                        lines << QStringLiteral("cells\t") + cells.join(u'\t');
                    }
                // What its footer says under the columns shown.
                if (view->FooterVisible())
                    for (int i = 0; i < view->ColumnCount(); ++i)
                        if (const QString footer = view->FooterText(view->Columns(i));
                            !view->Table()->isColumnHidden(i) && !footer.isEmpty())
                            lines << QStringLiteral("footer\t") + view->Columns(i)->FieldName() + u'\t'
                                         + footer;
            }
    // A tree's rows, in the order of its data set, then the record the keys
    // stand on, the tree's current node and the nodes it shows chosen
    // (highlighted).
    for (TComponent *component : form.Components())
        if (auto *tree = dynamic_cast<TcxDBTreeList *>(component); tree && tree->DataSource())
            if (TdxMemData *rows = tree->DataSource()->DataSet(); rows && rows->Active()) {
                // Makes one text of a record, without its id field. The row, current, focused and
                // chosen lines all come from it, so a reader can match them by comparing texts.
                const auto cellsOf = [rows](int row) {
                    QStringList cells;
                    for (int i = 0; i < rows->FieldCount(); ++i)
                        if (&rows->Fields(i) != rows->RecIdField())
                            cells << rows->RowText(row, rows->Fields(i));
                    return cells.join(u'\t');
                };
                // Goes through the data set and not through the tree, so records under a closed
                // node are listed too.
                for (int row = 0; row < rows->RowCount(); ++row)
                    lines << QStringLiteral("row\t") + cellsOf(row);
                if (!rows->IsEmpty())
                    lines << QStringLiteral("current\t") + tree->Name() + u'\t' + cellsOf(rows->CurrentRow());
                // The current record belongs to the data set and the focused row to the tree, and
                // they get lines of their own because they can differ. The range check leaves out
                // a tree without a focused node, and a row that the data set does not have.
                if (const int focused = tree->FocusedRow(); focused >= 0 && focused < rows->RowCount())
                    lines << QStringLiteral("focused\t") + tree->Name() + u'\t' + cellsOf(focused);
                for (const int shown : tree->SelectedRows())
                    if (shown >= 0 && shown < rows->RowCount())
                        lines << QStringLiteral("chosen\t") + tree->Name() + u'\t' + cellsOf(shown);
            }
    // Nothing replaces an earlier file of that name until commit succeeds; a failed open or write
    // leaves it as it was.
    QSaveFile file(QDir(FScript.Pictures).filePath(fileName));
    if (!file.open(QIODevice::WriteOnly) || file.write((lines.join(u'\n') + u'\n').toUtf8()) < 0
        || !file.commit())
        WriteLog(LogSource, "The texts " + fileName + " cannot be written", llWarning);
}

// Writes the caption and then one line for each leaf of the menu, by its path. Without a bar
// manager the file holds the caption alone.
void TScriptedSession::SaveMainTexts(TfrmMain &main) const
{
    if (FScript.Pictures.isEmpty())
        return;
    QDir().mkpath(FScript.Pictures);
    QStringList lines{main.Caption()};
    if (main.bm)
        for (const TMenuLeaf &leaf : MenuLeaves(*main.bm))
            lines << QStringLiteral("menu\t") + leaf.Path;
    QSaveFile file(QDir(FScript.Pictures).filePath(QStringLiteral("main.txt")));
    if (!file.open(QIODevice::WriteOnly) || file.write((lines.join(u'\n') + u'\n').toUtf8()) < 0
        || !file.commit())
        WriteLog(LogSource, "The texts main.txt cannot be written", llWarning);
}

// The name comes without an ending, and two files are made of it: "ask" gives ask.txt and ask.png.
// The texts are written first, so they are there once the picture appears. The box is read and
// left unanswered, and callers that press a button do so afterwards.
void TScriptedSession::SaveBox(QMessageBox &box, const QString &name) const
{
    if (FScript.Pictures.isEmpty())
        return;
    QDir().mkpath(FScript.Pictures);
    QStringList lines{QStringLiteral("caption\t") + box.windowTitle(), QStringLiteral("text\t") + box.text()};
    for (QAbstractButton *button : box.buttons())
        lines << QStringLiteral("button\t") + button->text().remove(u'&');
    QSaveFile file(QDir(FScript.Pictures).filePath(name + QStringLiteral(".txt")));
    if (!file.open(QIODevice::WriteOnly) || file.write((lines.join(u'\n') + u'\n').toUtf8()) < 0
        || !file.commit())
        WriteLog(LogSource, "The texts of the box " + name + " cannot be written", llWarning);
    SavePicture(box, name + QStringLiteral(".png"));
}

// The picture comes from PictureWithPopups and not from SavePicture, as a grab of the window would
// leave out the lists and calendars open over it.
void TScriptedSession::SaveGeometry(QWidget &window, const QString &name) const
{
    if (FScript.Pictures.isEmpty())
        return;
    QDir().mkpath(FScript.Pictures);
    // The rectangles first: a reader waits for the picture.
    QSaveFile file(QDir(FScript.Pictures).filePath(name + QStringLiteral(".geometry.txt")));
    if (!file.open(QIODevice::WriteOnly)
        || file.write((scripted::GeometryLines(window).join(u'\n') + u'\n').toUtf8()) < 0 || !file.commit())
        WriteLog(LogSource, "The geometry " + name + " cannot be written", llWarning);
    const QString path = QDir(FScript.Pictures).filePath(name + QStringLiteral(".png"));
    const QString partial = path + QStringLiteral(".part.png");
    // Saved under the partial name first; when that fails, the function returns before the earlier
    // picture is touched.
    if (!scripted::PictureWithPopups(window).save(partial, "PNG")) {
        WriteLog(LogSource, "The picture " + path + " cannot be written", llWarning);
        return;
    }
    QFile::remove(path);
    QFile::rename(partial, path);
}

// grab has the widget draw itself instead of copying the screen, so a window that is covered, or
// the splash as it hides, still gives its picture.
void TScriptedSession::SavePicture(QWidget &window, const QString &fileName) const
{
    if (FScript.Pictures.isEmpty())
        return;
    QDir().mkpath(FScript.Pictures);
    // Written aside and renamed, so that a reader never sees half a picture.
    const QString path = QDir(FScript.Pictures).filePath(fileName);
    // main.png is first written as main.png.part.png, in the same folder, so the rename at the end
    // has no data to copy.
    const QString partial = path + QStringLiteral(".part.png");
    if (!window.grab().save(partial, "PNG")) {
        WriteLog(LogSource, "The picture " + path + " cannot be written", llWarning);
        return;
    }
    // QFile::rename does not replace an existing file, so the old picture has to be removed first,
    // or the new one would stay under its partial name.
    QFile::remove(path);
    QFile::rename(partial, path);
}

} // namespace vorn
