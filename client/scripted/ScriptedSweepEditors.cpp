// The sweep's editors pass: each administration editor opened and changed
// as a person changes it, then the main window closed over it; the end and
// the editor's own close must both ask about the change.
#include "ScriptedSweep.h"

#include "ScriptedInput.h"

#include "BarManager.h"
#include "CxEditors.h"
#include "Form.h"
#include "HandOver.h"
#include "Log.h"
#include "StdControls.h"
#include "WindowsPanelManager.h"
#include "frmMain.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>

namespace vorn {
namespace {

using namespace scripted;

const QString LogSource = QStringLiteral("TScriptedSweep");

// An editor of the pass: opened by handing its record over (a table and a
// record) or by its menu item's caption, and changed by typing a character
// at the end of one text or by clicking one box.
struct TEditor {
    const char *Name;
    double Table = 0;
    double Record = 0;
    const char *MenuCaption = nullptr;
    // Clicked first, where the change needs a command (an item to edit).
    const char *Command = nullptr;
    const char *Text = nullptr;
    const char *Box = nullptr;
};

// The demo office's: the operator's user card, a trigger of the contracts,
// the clients' table.
const TEditor Editors[] = {
    {"user card", 136, 2, nullptr, nullptr, "edtUSER_NAME", nullptr},
    {"system trigger", 80, 9001, nullptr, nullptr, "edtSYSTEM_TRIGGER_NAME", nullptr},
    {"table designer", 1, 10, nullptr, nullptr, "edtTABLE_CAPTION", nullptr},
    {"audit settings", 0, 0, "Настройки аудита", nullptr, nullptr, "chkLogInsertDelete"},
    {"menu designer", 0, 0, "Конструктор меню", "btnEdit", "dleMAIN_MENU_ITEM_CAPTION", nullptr},
};

QString PlainCaption(QString text)
{
    return text.remove(u'&').trimmed();
}

// The main menu's command of that caption, anywhere in the menu.
QAction *MenuCommand(const QList<QAction *> &actions, const QString &caption)
{
    for (QAction *action : actions) {
        if (QMenu *menu = action->menu()) {
            if (QAction *found = MenuCommand(menu->actions(), caption))
                return found;
            continue;
        }
        if (!action->isSeparator() && action->isVisible() && PlainCaption(action->text()) == caption)
            return action;
    }
    return nullptr;
}

TControl *NamedControl(const TForm &form, const char *name)
{
    for (TComponent *component : ComponentsOf(form))
        if (SameName(component->Name(), QLatin1String(name)))
            return dynamic_cast<TControl *>(component);
    return nullptr;
}

// Changes the editor as a person does; empty when done, else why not.
QString Change(TForm &form, const TEditor &editor)
{
    if (editor.Command) {
        TControl *command = NamedControl(form, editor.Command);
        if (!command || !command->Widget()->isVisible() || !command->Widget()->isEnabled())
            return QStringLiteral("the editor offers no ") + QLatin1String(editor.Command);
        command->Click();
    }
    if (editor.Box) {
        auto *box = dynamic_cast<QAbstractButton *>(NamedControl(form, editor.Box));
        if (!box || !box->isVisible() || !box->isEnabled())
            return QStringLiteral("the editor shows no box ") + QLatin1String(editor.Box);
        ClickAt(*box, QPoint(8, box->height() / 2));
        return {};
    }
    auto *edit = dynamic_cast<TcxCustomLineEdit *>(NamedControl(form, editor.Text));
    if (!edit || !edit->isVisible() || !edit->isEnabled() || edit->isReadOnly())
        return QStringLiteral("the editor shows no text ") + QLatin1String(editor.Text)
               + QStringLiteral(" to type into");
    edit->setFocus(Qt::MouseFocusReason);
    edit->end(false);
    TypeCharacter(*edit, u'1');
    PressKey(*edit, Qt::Key_Tab);
    return {};
}

} // namespace

void TScriptedSweep::StartEditors()
{
    for (const TEditor &editor : Editors)
        FItems.push_back({QString::fromUtf8(editor.Name), QString::fromUtf8(editor.Name)});
    WriteLog(LogSource,
             QStringLiteral("The sweep %1 closes the program over %2 editors")
                 .arg(FOptions.Name)
                 .arg(FItems.size()),
             llInfo);
    FTimer->start();
}

void TScriptedSweep::QueueEditor(int number)
{
    FItem = number;
    FPictures = 0;
    FItemFaulted = false;
    FCleanUps = 0;
    const TEditor &editor = Editors[number];
    Line({QStringLiteral("editor"), QString::number(number), FItems[size_t(number)].Name});
    QueueOpening(
        QStringLiteral("open-editor"),
        [this, &editor]() -> QString {
            if (editor.MenuCaption) {
                const QString caption = QString::fromUtf8(editor.MenuCaption);
                TdxBarManager *bar = FMain.bm;
                QAction *command = bar && bar->BarCount() > 0 && bar->Bar(0)->Widget()
                                       ? MenuCommand(bar->Bar(0)->Widget()->actions(), caption)
                                       : nullptr;
                if (!command || !command->isEnabled())
                    return QStringLiteral("the menu offers no ") + caption;
                command->trigger();
                return {};
            }
            THandOverRequest request;
            request.TableID = editor.Table;
            request.RecordID = editor.Record;
            FMain.ApplicationEvents1Message(request);
            return {};
        },
        true,
        [this, &editor](QPointer<TForm> form) {
            if (!form)
                return;
            FMoves.push_back({QStringLiteral("change-editor"), [form, &editor]() -> QString {
                                  return form ? Change(*form, editor) : QStringLiteral("the editor closed");
                              }});
            FMoves.push_back({QLatin1String(EndOverEditorMove),
                              [this]() -> QString {
                                  FEditorAsked = false;
                                  // Returns once the boxes of the end are answered.
                                  FMain.close();
                                  return {};
                              },
                              {},
                              {},
                              [this, form] {
                                  if (!FMain.isVisible())
                                      Fault(QLatin1String(EndOverEditorMove),
                                            QStringLiteral("the program ended over a changed "
                                                           "editor"));
                                  else if (!FEditorAsked)
                                      Fault(QLatin1String(EndOverEditorMove),
                                            QStringLiteral("the main window's end asked nothing about the "
                                                           "changed editor"));
                                  else if (Gone(form))
                                      Fault(QLatin1String(EndOverEditorMove),
                                            QStringLiteral("\"Отмена\" did not keep the editor"));
                              }});
            FMoves.push_back({QStringLiteral("close-changed-editor"),
                              [this, form]() -> QString { return form ? CloseForm(*form) : QString(); },
                              [this, form] { return Gone(form); },
                              QStringLiteral("closing of the changed editor"),
                              [this] {
                                  if (FMoveBoxes == 0)
                                      Fault(QStringLiteral("close-changed-editor"),
                                            QStringLiteral("the changed editor closes without a question"));
                              }});
            QueueCleanUp();
        });
}

} // namespace vorn
