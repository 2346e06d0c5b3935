#include "ScriptedSession.h"

#include "BarManager.h"
#include "CxControls.h"
#include "CxEditors.h"
#include "DataFormEngine.h"
#include "Form.h"
#include "Grid.h"
#include "Log.h"
#include "MemData.h"
#include "StdControls.h"
#include "TreeList.h"
#include "frmLoading.h"
#include "frmLogon.h"
#include "frmMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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
    for (const QJsonValue &click : object[QStringLiteral("clicks")].toArray())
        script.Clicks << click.toString();
    for (const QJsonValue &value : object[QStringLiteral("steps")].toArray()) {
        const QJsonObject step = value.toObject();
        const auto text = [&step](const char *name) {
            const QJsonValue item = step[QLatin1String(name)];
            return item.isDouble() ? QString::number(item.toDouble(), 'g', 15) : item.toString();
        };
        script.Steps.push_back({text("form"), text("row"), text("set"), text("text"), text("click"),
                                text("picture"), text("value")});
    }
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
                    ClickNext();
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

void TScriptedSession::ClickNext()
{
    if (!FMain)
        return;
    if (FNextClick >= FScript.Clicks.size()) {
        StepNext();
        return;
    }
    const QString caption = FScript.Clicks[FNextClick];
    TdxBarManager *menu = FMain->bm;
    for (int i = 0; menu && i < menu->ItemCount(); ++i) {
        TdxBarItem *item = menu->Item(i);
        if (item->Caption() != caption || !item->Enabled())
            continue;
        WriteLog(LogSource, "The script clicks " + caption, llInfo);
        ++FNextClick;
        FClickWaited = 0;
        item->Click();
        QTimer::singleShot(ClickStep, FMain, [this] { ClickNext(); });
        return;
    }
    // Not there yet (an alert comes with the next poll).
    if ((FClickWaited += ClickStep) > ClickWait) {
        WriteLog(LogSource, "The script gives up waiting for " + caption, llWarning);
        ++FNextClick;
        FClickWaited = 0;
    }
    QTimer::singleShot(ClickStep, FMain, [this] { ClickNext(); });
}

namespace {
TScriptedSession::TValueChooser &ValueChooser()
{
    static TScriptedSession::TValueChooser chooser;
    return chooser;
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
    const TScript::TStep &step = FScript.Steps[FNextStep];
    TForm *form = nullptr;
    for (TForm *each : FMain->pnlFrms->findChildren<TForm *>())
        if (each->Name() == step.Form && each->isVisible() && each->FindComponent(HookDataName))
            form = each;
    if (!form) {
        if ((FStepWaited += ClickStep) > ClickWait) {
            WriteLog(LogSource, "The script gives up waiting for " + step.Form, llWarning);
            return;
        }
        QTimer::singleShot(ClickStep, FMain, [this] { StepNext(); });
        return;
    }
    ++FNextStep;
    FStepWaited = 0;
    WriteLog(LogSource, "The script works on " + step.Form, llInfo);
    if (!step.Row.isEmpty()) {
        for (TComponent *component : form->Components())
            if (auto *grid = dynamic_cast<TcxGrid *>(component); grid && grid->ActiveView()) {
                TdxMemData *rows = grid->ActiveView()->DataController().DataSet();
                const QString field = step.Row.section(u'=', 0, 0);
                if (rows && rows->FindField(field))
                    rows->Locate(field, step.Row.section(u'=', 1).toDouble());
            }
    }
    if (!step.Set.isEmpty())
        if (auto *editor = form->FindComponent<TControl>(step.Set)) {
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
    if (!step.Picture.isEmpty()) {
        SaveTexts(*form, step.Picture + QStringLiteral(".txt"));
        SavePicture(*form, step.Picture + QStringLiteral(".png"));
    }
    if (!step.Click.isEmpty())
        if (auto *button = form->FindComponent<TControl>(step.Click))
            button->Click();
    QTimer::singleShot(ClickStep, FMain, [this] { StepNext(); });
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
            if (TdxMemData *rows = grid->ActiveView()->DataController().DataSet())
                for (int row : grid->ActiveView()->ShownRows()) {
                    QStringList cells;
                    for (int i = 0; i < rows->FieldCount(); ++i)
                        if (&rows->Fields(i) != rows->RecIdField())
                            cells << rows->RowText(row, rows->Fields(i));
                    lines << QStringLiteral("row\t") + cells.join(u'\t');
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
