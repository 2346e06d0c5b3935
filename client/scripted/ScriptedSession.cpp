#include "ScriptedSession.h"

#include "BarManager.h"
#include "CxControls.h"
#include "CxEditors.h"
#include "DataFormEngine.h"
#include "DataSetModel.h"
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
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace vorn {
namespace {

const QString LogSource = QStringLiteral("TScriptedSession");

// A script is no larger than a few lines.
constexpr qint64 MaxScriptSize = 64 * 1024;

} // namespace

std::optional<TScriptedSession::TScript> TScriptedSession::ReadScript(const QString &path, QString *error)
{
    const auto refuse = [error](const QString &reason) -> std::optional<TScript> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (lstat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return refuse(QStringLiteral("no regular file"));
    if (info.st_uid != geteuid() || (info.st_mode & 077) != 0)
        return refuse(QStringLiteral("others than the user may read or write it"));
    QFile file(path);
    if (info.st_size > MaxScriptSize || !file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("unreadable"));
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject())
        return refuse(QStringLiteral("no JSON object: ") + parse.errorString());
    const QJsonObject object = document.object();
    TScript script;
    script.Name = object[QStringLiteral("name")].toString();
    script.Password = object[QStringLiteral("password")].toString();
    script.Pictures = object[QStringLiteral("pictures")].toString();
    const auto stepOf = [](const QJsonValue &value) {
        if (value.isString()) {
            TScript::TStep step;
            step.Caption = value.toString();
            return step;
        }
        const QJsonObject step = value.toObject();
        const auto text = [&step](const char *name) {
            const QJsonValue item = step[QLatin1String(name)];
            return item.isDouble() ? QString::number(item.toDouble(), 'g', 15) : item.toString();
        };
        return TScript::TStep{{},           text("item"),     text("answer"), text("pick"),   text("form"),
                              text("row"),  text("set"),      text("text"),   text("value"),  text("leave"),
                              text("tab"),  text("collapse"), text("expand"), text("filter"), text("picture"),
                              text("click")};
    };
    for (const QJsonValue &value : object[QStringLiteral("clicks")].toArray())
        script.Steps.push_back(stepOf(value));
    for (const QJsonValue &value : object[QStringLiteral("steps")].toArray())
        if (value.isObject())
            script.Steps.push_back(stepOf(value));
    return script;
}

std::unique_ptr<TScriptedSession> TScriptedSession::FromEnvironment()
{
    const QString path = qEnvironmentVariable(Variable);
    if (path.isEmpty())
        return nullptr;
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

void TScriptedSession::AnswerLogon(TfrmLogon &form)
{
    // Only the first logon window is answered: a second one asks again
    // after a refusal, and a script does not insist.
    if (std::exchange(FAnswered, true))
        return;
    TEdit *name = form.edtDistinguishedName;
    if (name->isEnabled() && !name->ReadOnly()) {
        name->SetText(FScript.Name);
        // Leaving the field, as the person's next key does, looks the
        // name's system delimiters up.
        if (name->OnExit)
            name->OnExit(name);
    }
    form.edtPassword->SetText(FScript.Password);
    FScript.Password.clear();
    form.btnOk->Click();
}

bool TScriptedSession::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show) {
        if (auto *logon = qobject_cast<TfrmLogon *>(watched)) {
            // After the window has finished showing, as a person would.
            QTimer::singleShot(0, logon, [this, logon] { AnswerLogon(*logon); });
        } else if (auto *main = qobject_cast<TfrmMain *>(watched)) {
            QTimer::singleShot(0, main, [this, main] {
                SavePicture(*main, QStringLiteral("main.png"));
                if (!FMain) {
                    FMain = main;
                    StepNext();
                }
            });
        } else if (auto *form = qobject_cast<TForm *>(watched);
                   form && FMain && form->parentWidget() && FMain->pnlFrms->isAncestorOf(form)) {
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
TScriptedSession::TValueChooser &ValueChooser()
{
    static TScriptedSession::TValueChooser chooser;
    return chooser;
}

// A left click at a point of a widget, as the mouse gives it.
void ClickAt(QWidget &widget, const QPoint &point)
{
    const QPointF local(point);
    const QPointF global(widget.mapToGlobal(point));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &release);
}

void PressKey(QWidget &widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &release);
}

// The question box shown, if any.
QMessageBox *ShownMessageBox()
{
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

QAction *MenuAction(QMenu &menu, const QString &item)
{
    for (QAction *action : menu.actions())
        if (!action->isSeparator() && action->isVisible()
            && (action->objectName().compare(item, Qt::CaseInsensitive) == 0
                || action->text().remove(u'&') == item))
            return action;
    return nullptr;
}

// A page of the form by its name (ignoring case) or its caption.
TcxTabSheet *PageOf(TForm &form, const QString &page)
{
    for (TComponent *component : form.Components())
        if (auto *sheet = dynamic_cast<TcxTabSheet *>(component);
            sheet && (sheet->Name().compare(page, Qt::CaseInsensitive) == 0 || sheet->Caption() == page))
            return sheet;
    return nullptr;
}

bool HasFocusIn(const QWidget &widget)
{
    QWidget *focus = QApplication::focusWidget();
    return focus && (focus == &widget || widget.isAncestorOf(focus));
}

} // namespace

void TScriptedSession::SetValueChooser(TValueChooser chooser)
{
    ValueChooser() = std::move(chooser);
}

void TScriptedSession::StepNext()
{
    if (!FMain || FNextStep >= FScript.Steps.size())
        return;
    // A copy: the step's action may run the next steps (a box it brings up
    // is answered by them) before it returns.
    const TScript::TStep step = FScript.Steps[FNextStep];
    const bool answersBox = !step.Answer.isEmpty() || !step.Pick.isEmpty();
    const auto later = [this] { QTimer::singleShot(ClickStep, FMain, [this] { StepNext(); }); };
    if (FActing > 0 && !answersBox) {
        later();
        return;
    }
    // What the step acts on, once it is there.
    TdxBarItem *item = nullptr;
    QMessageBox *box = nullptr;
    QMenu *menu = nullptr;
    QPointer<TForm> form;
    QString awaited;
    if (!step.Caption.isEmpty() || !step.Item.isEmpty()) {
        TdxBarManager *bar = FMain->bm;
        if (!step.Item.isEmpty()) {
            item = bar ? bar->ItemByName(MenuItemName(step.Item.toDouble())) : nullptr;
            awaited = QStringLiteral("the menu item ") + step.Item;
        } else {
            for (int i = 0; bar && i < bar->ItemCount() && !item; ++i)
                if (bar->Item(i)->Caption() == step.Caption)
                    item = bar->Item(i);
            awaited = step.Caption;
        }
        if (item && !item->Enabled())
            item = nullptr;
    } else if (!step.Answer.isEmpty()) {
        box = ShownMessageBox();
        awaited = QStringLiteral("a question to answer ") + step.Answer;
    } else if (!step.Pick.isEmpty()) {
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        awaited = QStringLiteral("a popup menu to pick ") + step.Pick;
    } else {
        for (TForm *each : FMain->pnlFrms->findChildren<TForm *>())
            if (each->Name() == step.Form && each->isVisible() && each->FindComponent(HookDataName))
                form = each;
        awaited = step.Form;
        // Keys go to the active window only.
        if (form && !step.Leave.isEmpty() && !form->window()->isActiveWindow()) {
            form->window()->activateWindow();
            form = nullptr;
        }
    }
    if (!item && !box && !menu && !form) {
        if ((FStepWaited += ClickStep) <= ClickWait) {
            later();
            return;
        }
        FStepWaited = 0;
        // A menu item may never come (an alert already gone): the script
        // goes on. Without its form or box the rest has nothing to act on.
        if (!item && (!step.Caption.isEmpty() || !step.Item.isEmpty())) {
            WriteLog(LogSource, "The script gives up waiting for " + awaited, llWarning);
            ++FNextStep;
            later();
        } else {
            WriteLog(LogSource, "The script gives up waiting for " + awaited + " and stops", llWarning);
        }
        return;
    }
    ++FNextStep;
    FStepWaited = 0;
    // The next step is due before this one acts: a click may wait in a box
    // that the next step answers.
    later();
    ++FActing;
    struct TDone {
        int &Acting;
        ~TDone() { --Acting; }
    } done{FActing};
    if (item) {
        WriteLog(LogSource, "The script clicks " + item->Caption(), llInfo);
        item->Click();
    } else if (box) {
        if (QAbstractButton *button = AnswerButton(*box, step.Answer)) {
            WriteLog(LogSource, "The script answers " + step.Answer + " to " + box->text(), llInfo);
            ClickAt(*button, button->rect().center());
        } else {
            WriteLog(LogSource, "The question " + box->text() + " has no answer " + step.Answer, llWarning);
        }
    } else if (menu) {
        QAction *action = MenuAction(*menu, step.Pick);
        if (action && action->isEnabled()) {
            WriteLog(LogSource, "The script picks " + step.Pick, llInfo);
            ClickAt(*menu, menu->actionGeometry(action).center());
        } else {
            // As a person who does not find the item closes the menu.
            WriteLog(LogSource, "The popup menu offers no item " + step.Pick, llWarning);
            PressKey(*menu, Qt::Key_Escape);
        }
    } else {
        WriteLog(LogSource, "The script works on " + step.Form, llInfo);
        ActOnForm(step, form);
    }
}

void TScriptedSession::ActOnForm(const TScript::TStep &step, QPointer<TForm> shown)
{
    TForm &form = *shown;
    if (!step.Row.isEmpty()) {
        for (TComponent *component : form.Components())
            if (auto *grid = dynamic_cast<TcxGrid *>(component); grid && grid->ActiveView()) {
                TdxMemData *rows = grid->ActiveView()->DataController().DataSet();
                const QString field = step.Row.section(u'=', 0, 0);
                if (rows && rows->FindField(field))
                    rows->Locate(field, step.Row.section(u'=', 1).toDouble());
            }
    }
    if (!step.Collapse.isEmpty() || !step.Filter.isEmpty())
        for (TComponent *component : form.Components())
            if (auto *grid = dynamic_cast<TcxGrid *>(component); grid && grid->ActiveView())
                if (auto *model = grid->ActiveView()->RowsModel()) {
                    if (!step.Filter.isEmpty()) {
                        const QString field = step.Filter.section(u'=', 0, 0);
                        const QStringList texts = step.Filter.section(u'=', 1).split(u'|');
                        WriteLog(LogSource, "The script filters " + field + " by " + texts.join(u','),
                                 llInfo);
                        model->Controller().SetValueFilter(field, texts, false);
                    }
                    if (!step.Collapse.isEmpty()) {
                        bool found = false;
                        for (int row = 0; row < model->rowCount() && !found; ++row)
                            if (const TDataGroup *group = model->GroupOf(model->index(row, 0));
                                group && model->GroupText(group).startsWith(step.Collapse)) {
                                model->Controller().SetExpanded(group, false);
                                found = true;
                            }
                        WriteLog(LogSource,
                                 (found ? "The script closes the group " : "The list shows no group ")
                                     + step.Collapse,
                                 found ? llInfo : llWarning);
                    }
                }
    if (!step.Expand.isEmpty()) {
        const QString field = step.Expand.section(u'=', 0, 0);
        bool found = false;
        for (TComponent *component : form.Components())
            if (auto *view = dynamic_cast<TcxGridDBTableView *>(component); view && view->InRowDetailView()) {
                TdxMemData *rows = view->DataController().DataSet();
                if (rows && rows->FindField(field)
                    && rows->Locate(field, step.Expand.section(u'=', 1).toDouble())) {
                    view->SetRowExpanded(rows->CurrentRow(), true);
                    found = view->RowExpanded(rows->CurrentRow());
                }
            }
        WriteLog(LogSource, (found ? "The script opens the row " : "No grid opens the row ") + step.Expand,
                 found ? llInfo : llWarning);
    }
    if (!step.Tab.isEmpty()) {
        TcxTabSheet *sheet = PageOf(form, step.Tab);
        TcxPageControl *pages = sheet ? sheet->PageControl() : nullptr;
        const int index = pages ? pages->indexOf(sheet) : -1;
        // Only a tab the person sees can be clicked.
        if (index < 0 || pages->HideTabs() || !pages->isTabVisible(index) || !pages->isVisible()) {
            WriteLog(LogSource, "The form shows no tab " + step.Tab, llWarning);
        } else {
            WriteLog(LogSource, "The script switches to the tab " + step.Tab, llInfo);
            ClickAt(*pages->tabBar(), pages->tabBar()->tabRect(index).center());
        }
    }
    if (!step.Set.isEmpty())
        if (auto *editor = form.FindComponent<TControl>(step.Set)) {
            // A value is chosen as a person picks it from a list; a text is typed.
            auto *edit = dynamic_cast<TcxCustomEdit *>(editor);
            bool number = false;
            const double numeric = step.Value.toDouble(&number);
            const QVariant value = number ? QVariant(numeric) : QVariant(step.Value);
            if (step.Value.isEmpty()) {
                editor->SetText(step.Text);
            } else if (ValueChooser() && ValueChooser()(*editor, value)) {
                WriteLog(LogSource, "The script chooses " + step.Value + " in " + step.Set, llInfo);
            } else if (edit) {
                WriteLog(LogSource, "The script puts " + step.Value + " into " + step.Set, llInfo);
                edit->SetEditValue(value);
            }
        }
    if (!step.Leave.isEmpty()) {
        auto *editor = form.FindComponent<TControl>(step.Leave);
        QWidget *widget = editor ? editor->Widget() : nullptr;
        if (!widget || !widget->isVisible() || !widget->isEnabled()) {
            WriteLog(LogSource, "The form has no field " + step.Leave + " to leave", llWarning);
        } else {
            // The person clicks into the field first when the focus is elsewhere.
            if (!HasFocusIn(*widget))
                widget->setFocus(Qt::MouseFocusReason);
            if (QWidget *focus = QApplication::focusWidget(); focus && HasFocusIn(*widget)) {
                WriteLog(LogSource, "The script leaves " + step.Leave, llInfo);
                PressKey(*focus, Qt::Key_Tab);
            } else {
                WriteLog(LogSource, "The field " + step.Leave + " takes no focus", llWarning);
            }
        }
    }
    // Leaving a field runs what the field runs, which may close the form.
    if (!shown)
        return;
    if (!step.Picture.isEmpty()) {
        SaveTexts(form, step.Picture + QStringLiteral(".txt"));
        SavePicture(form, step.Picture + QStringLiteral(".png"));
    }
    if (!step.Click.isEmpty())
        if (auto *button = form.FindComponent<TControl>(step.Click))
            button->Click();
}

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
    QTimer::singleShot(0, form, [this, form] {
        // A form's name comes from the description: only letters, digits
        // and "_" of it name a file.
        QString name = form ? form->Name() : QString();
        name.replace(QRegularExpression(QStringLiteral("[^\\w]")), QStringLiteral("_"));
        if (name.isEmpty())
            return;
        // The texts first: a reader waits for the picture.
        SaveTexts(*form, name + QStringLiteral(".txt"));
        SavePicture(*form, name + QStringLiteral(".png"));
    });
}

void TScriptedSession::SaveTexts(TForm &form, const QString &fileName) const
{
    if (FScript.Pictures.isEmpty())
        return;
    QDir().mkpath(FScript.Pictures);
    QStringList lines{form.Caption()};
    for (TComponent *component : form.Components())
        if (auto *editor = dynamic_cast<TcxCustomEdit *>(component); editor && editor->Visible())
            lines << editor->Name() + u'\t' + editor->Text();
    // The notes the form shows beside its editors (its "lbl" labels, such
    // as the one that says why the record may only be looked at).
    for (TComponent *component : form.Components())
        if (auto *label = dynamic_cast<TLabel *>(component);
            label && label->Name().startsWith(QLatin1String("lbl")) && label->isVisibleTo(&form))
            lines << QStringLiteral("label\t") + label->Name() + u'\t' + label->Text();
    // The buttons a person can see and the lists, by name.
    for (TComponent *component : form.Components()) {
        if (auto *button = dynamic_cast<TcxButton *>(component); button && button->isVisibleTo(&form))
            lines << QStringLiteral("button\t") + button->Name();
        else if (dynamic_cast<TcxGrid *>(component) || dynamic_cast<TcxDBTreeList *>(component))
            lines << QStringLiteral("list\t") + component->Name();
    }
    // A list's rows as it shows them.
    for (TComponent *component : form.Components())
        if (auto *grid = dynamic_cast<TcxGrid *>(component); grid && grid->ActiveView())
            if (TdxMemData *rows = grid->ActiveView()->DataController().DataSet()) {
                // The columns shown, with the widths they have on the screen.
                TcxGridDBTableView *view = grid->ActiveView();
                for (int i = 0; i < view->ColumnCount(); ++i)
                    if (!view->Table()->isColumnHidden(i))
                        lines << QStringLiteral("column\t") + view->Columns(i)->FieldName() + u'\t'
                                     + QString::number(view->Table()->columnWidth(i));
                // The headings of its groups as they stand, open or closed.
                if (auto *model = grid->ActiveView()->RowsModel())
                    for (int row = 0; row < model->rowCount(); ++row)
                        if (const TDataGroup *group = model->GroupOf(model->index(row, 0)))
                            lines << QStringLiteral("group\t") + model->GroupText(group)
                                         + (group->Expanded() ? QString() : QStringLiteral("\tclosed"));
                for (int row : grid->ActiveView()->ShownRows()) {
                    QStringList cells;
                    for (int i = 0; i < rows->FieldCount(); ++i)
                        if (&rows->Fields(i) != rows->RecIdField())
                            cells << rows->RowText(row, rows->Fields(i));
                    lines << QStringLiteral("row\t") + cells.join(u'\t');
                }
            }
    QSaveFile file(QDir(FScript.Pictures).filePath(fileName));
    if (!file.open(QIODevice::WriteOnly) || file.write((lines.join(u'\n') + u'\n').toUtf8()) < 0
        || !file.commit())
        WriteLog(LogSource, "The texts " + fileName + " cannot be written", llWarning);
}

void TScriptedSession::SavePicture(QWidget &window, const QString &fileName) const
{
    if (FScript.Pictures.isEmpty())
        return;
    QDir().mkpath(FScript.Pictures);
    // Written aside and renamed, so that a reader never sees half a picture.
    const QString path = QDir(FScript.Pictures).filePath(fileName);
    const QString partial = path + QStringLiteral(".part.png");
    if (!window.grab().save(partial, "PNG")) {
        WriteLog(LogSource, "The picture " + path + " cannot be written", llWarning);
        return;
    }
    QFile::remove(path);
    QFile::rename(partial, path);
}

} // namespace vorn
