// The sweep's moves: what it does with each menu item, list and form, and
// how it answers what stands in front of it.
#include "ScriptedSweep.h"

#include "ScriptedInput.h"

#include "BarManager.h"
#include "CxControls.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "DataFormEngine.h"
#include "DataSetModel.h"
#include "DataSource.h"
#include "Form.h"
#include "Grid.h"
#include "HandOver.h"
#include "LangResourceContainer.h"
#include "Log.h"
#include "LookupComboBox.h"
#include "MemData.h"
#include "RoleRights.h"
#include "StdControls.h"
#include "TreeList.h"
#include "WindowsPanelManager.h"
#include "dmMain.h"
#include "frmMain.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QRegularExpression>
#include <QTimer>

#include <memory>

namespace vorn {
namespace {

using namespace scripted;

const QString LogSource = QStringLiteral("TScriptedSweep");
// QueueTable and QueueBooks queue their hand-overs under this name, and AnswerBox compares against
// it to let a refusal pass without a fault. Both sides must go on using the one constant.
const QString HandOverMove = QStringLiteral("hand-over");

// The search stops at the first component of that name. If that one is no TControl the result is
// null, even if a later component would fit.
TControl *ControlNamed(const TForm &form, const QString &name)
{
    for (TComponent *component : ComponentsOf(form))
        if (SameName(component->Name(), name))
            return dynamic_cast<TControl *>(component);
    return nullptr;
}

// The control a person can click now: shown and enabled.
TControl *Usable(const TForm &form, const QString &name)
{
    // isVisible() is false for a widget whose parent is hidden, so a control on a tab page that is
    // not in front does not count as usable. ShowPagesOf has to bring its page forward first.
    TControl *control = ControlNamed(form, name);
    QWidget *widget = control ? control->Widget() : nullptr;
    return widget && widget->isVisible() && widget->isEnabled() ? control : nullptr;
}

// A list of the form that shows rows of a data set: its rows and the view
// a person clicks.
struct TListRows {
    // Null means that no list was found. Callers that need a row to click look at First instead.
    TdxMemData *Rows = nullptr;
    QAbstractItemView *View = nullptr;
    // Invalid when the data set is closed or no row is shown, even though Rows and View are set.
    QModelIndex First;
};

TListRows RowsOfGrid(TcxGrid &grid)
{
    TcxGridDBTableView *view = grid.ActiveView();
    TdxMemData *rows = view ? view->DataController().DataSet() : nullptr;
    // A hidden grid gives the empty result, like one without a data set, so ListOf goes on to the
    // next candidate.
    if (!rows || !grid.isVisible())
        return {};
    TListRows list{rows, view->Table(), {}};
    // A closed data set is treated as having no rows. The result then still names the list but
    // leaves First invalid.
    const std::vector<int> shown = rows->Active() ? view->ShownRows() : std::vector<int>();
    if (!shown.empty() && view->RowsModel()) {
        // The click needs a cell with a place on the screen, so hidden columns are passed over.
        // With three columns of which 0 and 1 are hidden, the loop stops at 2. The bound
        // ColumnCount() - 1 keeps it on the last column even if that one is hidden too, and on 0
        // when there are no columns.
        int column = 0;
        while (column < view->ColumnCount() - 1 && view->Table()->isColumnHidden(column))
            ++column;
        // ShownRows gives row numbers and the view works with model indexes, so the first row
        // shown is translated by the rows model before anything scrolls to it or clicks it.
        list.First = view->RowsModel()->IndexOfRow(shown.front(), column);
    }
    return list;
}

// The counterpart of RowsOfGrid for a tree. The tree is its own view, and a hidden tree or one
// without a data set gives the empty result.
TListRows RowsOfTree(TcxDBTreeList &tree)
{
    TdxMemData *rows = tree.DataSource() ? tree.DataSource()->DataSet() : nullptr;
    if (!rows || !tree.isVisible())
        return {};
    TListRows list{rows, &tree, {}};
    // The first top-level node stands for the first row, so no branch has to be expanded to reach
    // it.
    if (rows->Active() && tree.model() && tree.model()->rowCount() > 0)
        list.First = tree.model()->index(0, 0);
    return list;
}

// The form's list: its main grid, else the first list shown.
TListRows ListOf(const TForm &form)
{
    // A grdMain that is hidden or has no data set does not end the search; the loop below then
    // looks at the other lists.
    if (auto *main = dynamic_cast<TcxGrid *>(ControlNamed(form, QStringLiteral("grdMain"))))
        if (TListRows list = RowsOfGrid(*main); list.Rows)
            return list;
    // Components are tried in the order ComponentsOf gives them, and a list counts as soon as it
    // has a data set and is visible, even if it has no rows. A filled second list is therefore not
    // reached past an empty first one.
    for (TComponent *component : ComponentsOf(form)) {
        if (auto *grid = dynamic_cast<TcxGrid *>(component))
            if (TListRows list = RowsOfGrid(*grid); list.Rows)
                return list;
        if (auto *tree = dynamic_cast<TcxDBTreeList *>(component))
            if (TListRows list = RowsOfTree(*tree); list.Rows)
                return list;
    }
    return {};
}

// Gives 0 for a form that carries no THookData component under HookDataName, so callers get a
// number for every form.
double TableOf(const TForm &form)
{
    const auto *hook = dynamic_cast<const THookData *>(form.FindComponent(HookDataName));
    return hook ? hook->WindowTableID() : 0;
}

// Only the presence of btnEdit counts, not whether it can be clicked. A list whose edit button is
// disabled is still handled as a list; OpenFirstRecord or QueueTableRecord deals with the button
// later.
bool IsList(const TForm &form)
{
    return form.FindComponent(HookDataName) && ControlNamed(form, QStringLiteral("btnEdit"));
}

// Takes out the marks of the access keys and the characters the report uses as separators. A
// caption "&Open", tab, "Ctrl+O" becomes "Open Ctrl+O".
QString Plain(QString text)
{
    return text.remove(u'&').replace(u'\n', u' ').replace(u'\t', u' ').trimmed();
}

} // namespace

// Walks the first bar depth first and returns the items that can be clicked, in menu order. The
// position in the result becomes the item's number in the report and in the picture names.
std::vector<TMenuLeaf> MenuLeaves(TdxBarManager &bar)
{
    std::vector<TMenuLeaf> leaves;
    // A std::function rather than plain auto, because the lambda calls itself by name for each
    // sub-menu.
    std::function<void(const QList<QAction *> &, const QStringList &)> collect =
        [&](const QList<QAction *> &actions, const QStringList &path) {
            for (QAction *action : actions) {
                // Only hidden items are left out. A disabled one stays in the list, and QueueItem
                // notes it as disabled when its turn comes.
                if (action->isSeparator() || !action->isVisible())
                    continue;
                const QStringList here = path + QStringList{Plain(action->text())};
                // An action with a sub-menu is no leaf; it only adds its caption to the path of
                // what lies below it.
                if (QMenu *menu = action->menu()) {
                    collect(menu->actions(), here);
                    continue;
                }
                // An action whose parent is no TdxBarItem has no name to find it by later and is
                // dropped. For the others the path joins the captions, as in "File → Print".
                if (auto *item = dynamic_cast<TdxBarItem *>(action->parent()))
                    leaves.push_back({item->Name(), here.join(QStringLiteral(" → "))});
            }
        };
    if (bar.BarCount() > 0 && bar.Bar(0)->Widget())
        collect(bar.Bar(0)->Widget()->actions(), {});
    return leaves;
}

namespace {

// The moves that close a form the sweep did not change: a list, a record
// opened and closed, a new record closed unsaved, a form of a menu item.
bool ClosesAnUntouchedForm(const QString &move)
{
    // These are names given to QueueClose and they are compared as whole strings. A closing move
    // renamed there but not here silently loses the check in AnswerBox. Closings after a save or a
    // typed change, such as close-saved-record, are left out because a question is legitimate
    // there.
    static const QStringList untouched = {
        QStringLiteral("close-form"), QStringLiteral("close-record"),     QStringLiteral("close-new-unsaved"),
        QStringLiteral("close-list"), QStringLiteral("close-list-first"), QStringLiteral("close-list-again")};
    return untouched.contains(move);
}

// Fixed notation without decimals keeps large keys whole: 1234567 is written as "1234567", while
// the default format of QString::number would give "1.23457e+06". StartTables also stores this
// text as an item's name, and QueueTable turns it back into a number.
QString TableText(double table)
{
    return QString::number(table, 'f', 0);
}

// The keys of every row a list holds, "," between, so that a test can tell
// whether the server let through rows her rights' conditions exclude.
QString ListKeys(const TForm &list, double table)
{
    const TListRows rows = ListOf(list);
    // Without an open data set or without the key field the loop below does not run and the result
    // is empty, which looks the same as a list with no rows.
    const TField *key =
        rows.Rows && rows.Rows->Active() ? rows.Rows->FindField(GetPrimaryKeyField(table)) : nullptr;
    QStringList keys;
    // Goes over the rows of the data set and not over those the view shows.
    for (int row = 0; key && row < rows.Rows->RowCount(); ++row)
        keys << rows.Rows->RowText(row, *key);
    return keys.join(u',');
}

// Changes the first text the form lets a person type into, by a character
// typed at its end and the field left; the field's name, or empty when the
// form has none.
QString ChangeAField(TForm &form)
{
    // Only the first suitable field is changed, and the function returns right after it.
    for (TComponent *component : ComponentsOf(form)) {
        auto *edit = dynamic_cast<TcxCustomLineEdit *>(component);
        // Button, date, time, spin and currency editors are line edits too, but a "1" added to
        // their text need not be a value they accept, so only plain text editors with names in
        // "edt" remain.
        if (!edit || dynamic_cast<TcxButtonEdit *>(component) || dynamic_cast<TcxDateEdit *>(component)
            || dynamic_cast<TcxTimeEdit *>(component) || dynamic_cast<TcxSpinEdit *>(component)
            || dynamic_cast<TcxCurrencyEdit *>(component) || !edit->Name().startsWith(QLatin1String("edt")))
            continue;
        // Each of these conditions could keep the typed character out or alter it: a mask or
        // validator may reject it, and a text already at maxLength() has no room. Taking such a
        // field would report a change that never happened.
        if (!edit->isVisible() || !edit->isEnabled() || edit->isReadOnly() || edit->Properties()->ReadOnly()
            || edit->echoMode() != QLineEdit::Normal || !edit->inputMask().isEmpty() || edit->validator()
            || edit->text().size() >= edit->maxLength())
            continue;
        edit->setFocus(Qt::MouseFocusReason);
        // Moves the cursor to the end without selecting, so the character is added and does not
        // replace the text: "Smith" becomes "Smith1".
        edit->end(false);
        TypeCharacter(*edit, u'1');
        // Leaving the field by Tab runs what the form does when an editor loses the focus, as it
        // would for a person.
        PressKey(*edit, Qt::Key_Tab);
        return edit->Name();
    }
    return {};
}

// ---- sub-rows ----

// What the sweep types into a sub-row: a number a text or number field
// takes, found again in the duplicate that keeps it.
const QString SubRowMark = QStringLiteral("86420");

// Brings forward the pages that hold the widget, the outermost first.
void ShowPagesOf(QWidget &widget)
{
    // The walk goes from the widget up to the window and inserts each sheet at the front, which
    // turns the order round: the outermost page ends up first.
    std::vector<TcxTabSheet *> sheets;
    for (QWidget *up = &widget; up; up = up->parentWidget())
        if (auto *sheet = dynamic_cast<TcxTabSheet *>(up))
            sheets.insert(sheets.begin(), sheet);
    // A page already in front is left alone, so no page change is set off without need.
    for (TcxTabSheet *sheet : sheets)
        if (TcxPageControl *pages = sheet->PageControl(); pages && pages->currentWidget() != sheet)
            pages->SetActivePage(sheet);
}

// Types the mark over the first text, else number, the form lets a person
// type into, and leaves the field by Tab; the field's name, or empty.
QString TypeSubRowMark(TForm &form)
{
    // The prefix is the outer loop, so the whole form is searched for an "edt" field before any
    // "cur" is considered, and for "cur" before "spn". A text field near the end of the form wins
    // over a number field at its start.
    for (const char *prefix : {"edt", "cur", "spn"})
        for (TComponent *component : ComponentsOf(form)) {
            auto *edit = dynamic_cast<TcxCustomLineEdit *>(component);
            if (!edit || dynamic_cast<TcxButtonEdit *>(component) || dynamic_cast<TcxDateEdit *>(component)
                || dynamic_cast<TcxTimeEdit *>(component) || !edit->Name().startsWith(QLatin1String(prefix)))
                continue;
            // Unlike ChangeAField this replaces the text, so the present length does not matter.
            // What matters is that the field can hold all five characters of the mark, as a
            // shortened mark could not be found again.
            if (!edit->isVisible() || !edit->isEnabled() || edit->isReadOnly()
                || edit->Properties()->ReadOnly() || edit->echoMode() != QLineEdit::Normal
                || !edit->inputMask().isEmpty() || edit->maxLength() < SubRowMark.size())
                continue;
            edit->setFocus(Qt::MouseFocusReason);
            // With everything selected the typing overwrites the old value: "12" becomes "86420"
            // and not "1286420".
            edit->selectAll();
            TypeKeys(*edit, SubRowMark);
            PressKey(*edit, Qt::Key_Tab);
            return edit->Name();
        }
    return {};
}

} // namespace

TScriptedSweep::TScriptedSweep(TfrmMain &main, TOptions options, std::function<void()> done)
    : FMain(main), FOptions(std::move(options)), FDone(std::move(done)), FTimer(new QTimer(this))
{
    FTimer->setInterval(TickInterval);
    connect(FTimer, &QTimer::timeout, this, &TScriptedSweep::Tick);
    // The report lies in the same folder as the pictures, so the folder has to exist before the
    // file is opened.
    QDir().mkpath(FOptions.Pictures);
    FReport.setFileName(QDir(FOptions.Pictures).filePath(FOptions.Name + QLatin1String(ReportSuffix)));
    // A report that cannot be opened does not stop the sweep. Line then drops its output, and only
    // the log tells what happened.
    if (!FReport.open(QIODevice::WriteOnly | QIODevice::Truncate))
        WriteLog(LogSource, "The sweep's report cannot be written: " + FReport.fileName(), llError);
}

TScriptedSweep::~TScriptedSweep() = default;

// Chooses one pass by a fixed precedence: tables, then records, then editors, else the menu.
// NextItem tests the same options in the same order to queue the items, so a change here has to be
// made there too. Each branch fills FItems before the timer starts, because a tick that finds no
// items ends the sweep.
void TScriptedSweep::Start()
{
    if (FOptions.Tables) {
        StartTables();
        return;
    }
    if (!FOptions.Records.empty()) {
        StartBooks();
        return;
    }
    if (FOptions.Editors) {
        StartEditors();
        return;
    }
    if (FMain.bm)
        FItems = MenuLeaves(*FMain.bm);
    // All items are listed, also those that belong to other parts of a divided sweep, so the
    // numbers mean the same in the report of every part.
    for (size_t i = 0; i < FItems.size(); ++i)
        Line({QStringLiteral("menu"), QString::number(i), FItems[i].Name, FItems[i].Path});
    WriteLog(LogSource,
             QStringLiteral("The sweep %1 goes through %2 menu items").arg(FOptions.Name).arg(FItems.size()),
             llInfo);
    FTimer->start();
}

// Writes one line of the report, its cells separated by tabs. The first cell says what kind of
// line it is.
void TScriptedSweep::Line(const QStringList &cells)
{
    QStringList clean;
    // Tabs and line breaks inside a cell would shift the columns or split the line, so they are
    // replaced here for all callers. A box text of two lines, "A" and "B", arrives as "A / B".
    for (const QString &cell : cells)
        clean << QString(cell).replace(u'\t', u' ').replace(u'\n', QLatin1String(" / "));
    if (FReport.isOpen()) {
        FReport.write((clean.join(u'\t') + u'\n').toUtf8());
        // Flushed line by line, so that what was found so far is in the file even if the program
        // ends in the middle of a move.
        FReport.flush();
    }
}

// Records the fault and marks the item, but does not stop it. A caller that cannot go on calls
// Recover as well. The mark is what keeps QueueCleanUp from reporting the tabs left over as a
// second fault.
void TScriptedSweep::Fault(const QString &move, const QString &why)
{
    FItemFaulted = true;
    WriteLog(LogSource, "The sweep finds a fault at " + move + ": " + why, llError);
    Line({QStringLiteral("fault"), QString::number(FItem), move, why});
}

// For something worth knowing that is not wrong; unlike Fault it leaves FItemFaulted alone.
void TScriptedSweep::Note(const QString &what)
{
    Line({QStringLiteral("note"), QString::number(FItem), what});
}

// Each call uses up a number, so the name is kept in a variable when the picture and its report
// line both need it. For a sweep "s", item 3 and four pictures taken before, the move "open" gives
// "s-03-005-open.png".
QString TScriptedSweep::PictureName(const QString &move)
{
    return QStringLiteral("%1-%2-%3-%4.png")
        .arg(FOptions.Name)
        .arg(FItem, 2, 10, QLatin1Char('0'))
        .arg(++FPictures, 3, 10, QLatin1Char('0'))
        .arg(move);
}

void TScriptedSweep::Picture(QWidget &window, const QString &file)
{
    // grab() renders the widget itself, so a window covering it does not show in the picture.
    window.grab().save(QDir(FOptions.Pictures).filePath(file), "PNG");
}

// ---- what stands in front ------------------------------------------------

void TScriptedSweep::AnswerBox(QMessageBox &box)
{
    // A box can also come up while no move is current, and FMove is then empty.
    const QString move = FMove ? FMove->Name : QStringLiteral("between moves");
    // The picture is taken before any answer, because the click closes the box.
    const QString file = PictureName(QStringLiteral("box"));
    Picture(box, file);
    QStringList buttons;
    for (QAbstractButton *button : box.buttons())
        buttons << Plain(button->text());
    // Counts the boxes of the current move. QueueOpening takes a box as an answer in place of a
    // form, and the closing of a changed sub-row demands at least one. Tick sets it back when the
    // next move starts.
    ++FMoveBoxes;
    Line({QStringLiteral("box"), QString::number(FItem), move, file, box.windowTitle(), box.text(),
          buttons.join(u'|')});
    // A command offered and then refused; a table handed over from outside
    // the menu may be refused at once.
    if (box.text().startsWith(QStringLiteral("Нет прав")) && !(FMove && FMove->Name == HandOverMove))
        Fault(move, QStringLiteral("refused after it was offered: ") + box.text());
    // The main window closed over a changed editor: "Да" to the end, then
    // "Отмена" to the editor's question, which keeps the program going.
    if (FMove && FMove->Name == QLatin1String(EndOverEditorMove)) {
        // Only the exit question is recognised by its text. Any other box during this move is
        // taken to be the editor's question, which is noted in FEditorAsked.
        const bool end = box.text() == GetLangText(QStringLiteral("confirm_exit"), 0);
        if (!end) {
            FEditorAsked = true;
            Line({QStringLiteral("asked"), QString::number(FItem), FItems[size_t(FItem)].Name, box.text()});
        }
        if (QAbstractButton *answer = box.button(end ? QMessageBox::Yes : QMessageBox::Cancel)) {
            ClickAt(*answer, answer->rect().center());
            return;
        }
        // Without the wanted button the fault is recorded and control falls through to the general
        // answer below, so the box does not stay open.
        Fault(move, QStringLiteral("the box offers no ") + QString::fromUtf8(end ? "«Да»" : "«Отмена»"));
    }
    // A form the sweep only opened and looked at has nothing to keep.
    if (FMove && ClosesAnUntouchedForm(FMove->Name)
        && box.text() == GetLangText(QStringLiteral("data_changed_can_save"), 0))
        Fault(move, QStringLiteral("a form nobody changed asks about changes on closing: ") + box.text());
    // No to a question (keep nothing, end nothing), else cancel, else OK.
    QAbstractButton *answer = nullptr;
    // The first button found in this order wins. A box with Yes, No and Cancel gets No; one with
    // OK alone gets OK.
    for (QMessageBox::StandardButton wanted : {QMessageBox::No, QMessageBox::Cancel, QMessageBox::Ok})
        if (!answer)
            answer = box.button(wanted);
    // A box with only buttons of its own, and none of the three standard ones, is answered by its
    // last.
    if (!answer && !box.buttons().isEmpty())
        answer = box.buttons().last();
    WriteLog(LogSource,
             "The sweep answers " + (answer ? Plain(answer->text()) : QString()) + " to " + box.text(),
             llInfo);
    if (answer)
        ClickAt(*answer, answer->rect().center());
    else
        box.reject();
}

// Returns true when something stands in front, whether it was answered just now or is still being
// waited for. Tick then does nothing else, so no move starts and no wait is counted behind a
// window. The order of the tests matters: a message box is answered before the window it may have
// come from.
bool TScriptedSweep::HandleFront()
{
    const QString move = FMove ? FMove->Name : QStringLiteral("between moves");
    QWidget *modal = QApplication::activeModalWidget();
    QMessageBox *box = qobject_cast<QMessageBox *>(modal);
    // A box need not be the active modal widget, so the visible top-level windows are searched as
    // well.
    if (!box)
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *shown = qobject_cast<QMessageBox *>(window); shown && shown->isVisible())
                box = shown;
    if (box) {
        AnswerBox(*box);
        return true;
    }
    if (QInputDialog *input = ShownInputDialog()) {
        Note(QStringLiteral("an input dialog \"%1\" is cancelled").arg(input->labelText()));
        // Cancelled with no text, so the command that asked for input goes no further. The file
        // dialog below is treated the same way.
        AnswerInput(*input, {}, QStringLiteral("Cancel"));
        return true;
    }
    if (QFileDialog *files = ShownFileDialog()) {
        Note(QStringLiteral("a file dialog \"%1\" is cancelled").arg(files->windowTitle()));
        AnswerFile(*files, {}, QStringLiteral("Cancel"));
        return true;
    }
    if (QPrintPreviewDialog *preview = ShownPreview()) {
        const QString file = PictureName(QStringLiteral("preview"));
        Picture(*preview, file);
        Note(QStringLiteral("a print preview is closed: ") + file);
        // The preview is closed without printing.
        preview->reject();
        return true;
    }
    if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
        // Separators and hidden or disabled entries cannot be taken, so the first entry that
        // remains is the one clicked.
        for (QAction *action : menu->actions())
            if (!action->isSeparator() && action->isVisible() && action->isEnabled()) {
                Note(QStringLiteral("a popup menu's first item is taken: ") + Plain(action->text()));
                const QPoint at = menu->actionGeometry(action).center();
                // The click happens in a later call, and the menu may be gone by then; the guarded
                // pointer turns null in that case.
                const QPointer<QMenu> shown(menu);
                // Raised now and lowered after the click returns. Until then Tick starts no move,
                // but it still calls HandleFront, so a box opened by the click gets its answer
                // while the click is waiting in it.
                ++FActing;
                QTimer::singleShot(0, this, [this, shown, at] {
                    if (shown)
                        ClickAt(*shown, at);
                    --FActing;
                });
                return true;
            }
        // A menu with nothing to choose would hold up the sweep, so it is closed.
        menu->close();
        return true;
    }
    if (auto *form = qobject_cast<TForm *>(modal)) {
        // One that does not close is hidden, once said so.
        if (FModal == form && ++FModalTries > ModalTries) {
            Fault(move, QStringLiteral("the window %1 does not close").arg(form->Name()));
            form->hide();
            return true;
        }
        // The window was seen on an earlier tick and its closing is under way. Only the count of
        // tries above went up; no second click or picture is made.
        if (FModal == form)
            return true;
        // A window seen for the first time: the count starts anew, it is photographed once, and a
        // single attempt to close it is scheduled.
        FModal = form;
        FModalTries = 0;
        const QString file = PictureName(QStringLiteral("window"));
        Picture(*form, file);
        Line({QStringLiteral("step"), QString::number(FItem),
              move + QStringLiteral(" window ") + form->Name(), file, form->Caption()});
        const QPointer<TForm> shown(form);
        ++FActing;
        QTimer::singleShot(0, this, [this, shown] {
            // The close button comes before the cancel button. If neither can be clicked, Escape
            // is pressed below, and a window still visible after that is closed directly.
            for (const char *close : {"btnClose", "btnCancel"})
                if (TControl *button = shown ? Usable(*shown, QLatin1String(close)) : nullptr) {
                    // The click may close or destroy the form, so nothing after it touches the
                    // form.
                    button->Click();
                    --FActing;
                    return;
                }
            if (shown)
                PressKey(*shown, Qt::Key_Escape);
            // Checked again after Escape, as the key may already have closed or destroyed the
            // window.
            if (shown && shown->isVisible())
                shown->close();
            // Every way out of this call lowers FActing once. A way out that forgot it would keep
            // Tick from ever starting another move.
            --FActing;
        });
        return true;
    }
    return false;
}

// ---- the engine of moves -------------------------------------------------

void TScriptedSweep::Tick()
{
    // A timer does not fire again while its own tick is on the stack: what
    // may wait in a box (a move, a click in a window in front) runs from a
    // call of its own, so that the ticks go on and answer the box.
    if (FFinished || HandleFront() || FActing > 0)
        return;
    // A move lives over several ticks: taken from the queue, its Act started, its Until awaited,
    // then its Then run. When the queue is empty NextItem fills it for the next item, or ends the
    // sweep and returns false.
    if (!FMove) {
        if (FMoves.empty() && !NextItem())
            return;
        FMove = std::move(FMoves.front());
        FMoves.pop_front();
        FActed = false;
        FWaited = 0;
        // Reset at the start of a move and not at its end, so that Then can still ask whether a
        // box came up.
        FMoveBoxes = 0;
    }
    if (!FActed) {
        // Set before the act is scheduled, so that it runs once. The following ticks return early
        // while FActing is above zero, so Until is not asked before the act has returned.
        FActed = true;
        WriteLog(LogSource, "The sweep moves: " + FMove->Name, llInfo);
        if (FMove->Act) {
            ++FActing;
            QTimer::singleShot(0, this, [this] { Act(); });
        }
        return;
    }
    if (FMove->Until && !FMove->Until()) {
        // Only ticks that get this far add to the wait; those spent on a box or a running act do
        // not. With an interval of 100 and a limit of 1000, the tenth tick reaches 1000 and still
        // waits, and the eleventh makes 1100 and ends in the fault.
        if ((FWaited += TickInterval) <= FMove->Limit)
            return;
        Fault(FMove->Name, QStringLiteral("no ") + FMove->Awaited);
        Recover();
        return;
    }
    // Taken out before Then runs, so FMove is already empty while Then queues what follows.
    const TMove done = std::move(*FMove);
    FMove.reset();
    const QString file = PictureName(done.Name);
    Picture(FMain, file);
    Line({QStringLiteral("step"), QString::number(FItem), done.Name, file, QString()});
    // Run through InOrder, so that the moves it queues come before those already waiting, such as
    // the clean-up.
    if (done.Then)
        InOrder([&] {
            done.Then();
            return QString();
        });
}

void TScriptedSweep::Act()
{
    QString why;
    // An exception must not leave through the timer's call into the event loop. It becomes the
    // reason for a fault, and the sweep goes on with the clean-up.
    try {
        why = FMove && FMove->Act ? InOrder(FMove->Act) : QString();
    } catch (const std::exception &error) {
        why = QStringLiteral("the move raised: ") + QString::fromUtf8(error.what());
    }
    // Lowered on success and on failure alike, before Recover, so the next tick is free to take
    // the clean-up.
    --FActing;
    // Any text returned by an act means failure and gives up the rest of the item. An act that
    // only has something to tell uses Note and returns an empty string.
    if (!why.isEmpty()) {
        Fault(FMove ? FMove->Name : QString(), why);
        Recover();
    }
}

// Lets a move put its follow-ups at the front of the queue. The waiting moves are set aside,
// queueing fills an empty queue, and the old ones are added behind. With C waiting, an act that
// queues A and B leaves A, B, C; without this the clean-up would run before the forms were dealt
// with.
QString TScriptedSweep::InOrder(const std::function<QString()> &queueing)
{
    std::deque<TMove> rest;
    rest.swap(FMoves);
    const QString why = queueing();
    for (TMove &move : rest)
        FMoves.push_back(std::move(move));
    return why;
}

bool TScriptedSweep::NextItem()
{
    // Closes the previous item with a picture of the main window. On the first call there is no
    // previous item.
    if (FItem >= 0) {
        const QString file = PictureName(QStringLiteral("end"));
        Picture(FMain, file);
        Line({QStringLiteral("step"), QString::number(FItem), QStringLiteral("end"), file, QString()});
    }
    // Divides the items between parallel sweeps. With Parts 3 and Part 1 this one takes the items
    // 1, 4, 7 and so on. Parts must not be 0, and Part has to lie below Parts or no item is ever
    // chosen.
    while (FNextItem < int(FItems.size()) && FNextItem % FOptions.Parts != FOptions.Part)
        ++FNextItem;
    if (FNextItem < int(FItems.size())) {
        // The same precedence as in Start. The number is handed over and stepped past in one go,
        // so an item is not taken twice even if its moves fail.
        if (FOptions.Tables)
            QueueTable(FNextItem++);
        else if (!FOptions.Records.empty())
            QueueBooks(FNextItem++);
        else if (FOptions.Editors)
            QueueEditor(FNextItem++);
        else
            QueueItem(FNextItem++);
        return true;
    }
    // Runs after the last item and returns true at most once, so the call after it reaches the end
    // below.
    if (QueueKeptSubRow())
        return true;
    FFinished = true;
    FTimer->stop();
    Line({QStringLiteral("done")});
    WriteLog(LogSource, "The sweep " + FOptions.Name + " is done", llInfo);
    // Called after this tick has returned, as FDone may tear down what the tick still uses. With
    // the sweep as context object the call is dropped if the sweep is destroyed first.
    if (FDone)
        QTimer::singleShot(0, this, FDone);
    return false;
}

// Gives up the current item: its remaining moves build on the one that failed. Only the clean-up
// is left, after which NextItem goes on with the next item.
void TScriptedSweep::Recover()
{
    FMove.reset();
    FMoves.clear();
    QueueCleanUp();
}

// ---- the bar of open forms -------------------------------------------------

void TScriptedSweep::Snapshot()
{
    // Remembers which tabs are open, by their serials. NewForm counts every tab outside this set
    // as new, so the snapshot has to be taken right before the command whose form is awaited.
    FBefore.clear();
    TWindowsPanelManager *bar = WindowsPanelManager;
    for (int i = 0; bar && i < bar->GetCount(); ++i)
        if (TWindowsPanelManagerButton *entry = bar->GetEntry(i))
            FBefore.insert(entry->Serial);
}

TForm *TScriptedSweep::NewForm() const
{
    TWindowsPanelManager *bar = WindowsPanelManager;
    // The first new tab is taken, and it gives way only to a new one that is the active tab. If a
    // command opens several forms, the one in front is the one followed.
    TForm *found = nullptr;
    for (int i = 0; bar && i < bar->GetCount(); ++i)
        if (TWindowsPanelManagerButton *entry = bar->GetEntry(i);
            entry && entry->Form && !FBefore.count(entry->Serial) && (!found || entry == bar->ActiveEntry()))
            found = entry->Form;
    return found;
}

// Looks a form up by name at the time of use. Moves that run after a save keep the name and not
// the pointer, because the saved record may stand there again as another form.
TForm *TScriptedSweep::BarForm(const QString &name) const
{
    TWindowsPanelManager *bar = WindowsPanelManager;
    for (int i = 0; bar && i < bar->GetCount(); ++i)
        if (TWindowsPanelManagerButton *entry = bar->GetEntry(i);
            entry && entry->Form && SameName(entry->Form->Name(), name))
            return entry->Form;
    return nullptr;
}

bool TScriptedSweep::Gone(const QPointer<TForm> &form) const
{
    TWindowsPanelManager *bar = WindowsPanelManager;
    // A form with a tab on the bar is not gone, even if it is hidden already. Both the tab and the
    // window have to disappear.
    for (int i = 0; bar && i < bar->GetCount(); ++i)
        if (TWindowsPanelManagerButton *entry = bar->GetEntry(i); entry && entry->Form && entry->Form == form)
            return false;
    // A form may be destroyed or merely hidden on closing; either counts.
    return !form || !form->isVisible();
}

QString TScriptedSweep::OpenFirstRecord(TForm &list)
{
    const TListRows rows = ListOf(list);
    if (!rows.View || !rows.First.isValid())
        return QStringLiteral("the list %1 shows no row to open").arg(list.Name());
    // The row has to be inside the viewport, or the rectangle used for the click would lie outside
    // what can be clicked.
    rows.View->scrollTo(rows.First);
    ClickAt(*rows.View->viewport(), rows.View->visualRect(rows.First).center());
    // Looked up after the click, so that its state is the one it has with the row selected.
    TControl *edit = Usable(list, QStringLiteral("btnEdit"));
    if (!edit)
        return QStringLiteral("the list %1 offers no button to open its row").arg(list.Name());
    // Replaces the snapshot QueueOpening took before the command, so only a tab that the button
    // adds counts as new.
    Snapshot();
    edit->Click();
    return {};
}

QString TScriptedSweep::CloseForm(TForm &form)
{
    // Its own close button, as a person first looks for; else the cross on
    // its tab.
    if (TControl *close = Usable(form, QStringLiteral("btnClose"))) {
        // Only clicks. Whether the form really closes is left to the caller's wait on Gone.
        close->Click();
        return {};
    }
    return CloseByTab(FMain, form.Name());
}

// ---- the moves -------------------------------------------------------------

void TScriptedSweep::QueueOpening(const QString &move, std::function<QString()> command, bool mustOpen,
                                  std::function<void(QPointer<TForm>)> then)
{
    // Shared, because the act starts the clock and the condition reads it, and the two lambdas
    // hold separate copies of their captures.
    auto since = std::make_shared<QElapsedTimer>();
    FMoves.push_back({move,
                      [this, command, since]() -> QString {
                          Snapshot();
                          FNothingClicked = false;
                          const QString why = command();
                          // Started after the command has returned, so time spent in a modal
                          // window inside the command does not use up the grace period.
                          since->start();
                          return why;
                      },
                      // A box in its stead (answered) ends the wait too.
                      [this, since] {
                          // The wait ends with a form, a box, a command that clicked nothing, or
                          // when OpenGrace has passed. The last is what lets a command that opens
                          // nothing go on to Then without a fault of its own.
                          return NewForm() || FMoveBoxes > 0 || FNothingClicked || !since->isValid()
                                 || since->elapsed() >= OpenGrace;
                      },
                      QStringLiteral("form opened"),
                      [this, move, mustOpen, then] {
                          const QPointer<TForm> form = NewForm();
                          // A fault only if a form was required and nothing explains its absence:
                          // no box came up and the command did click something.
                          if (!form && mustOpen && FMoveBoxes == 0 && !FNothingClicked)
                              Fault(move, QStringLiteral("the command opens nothing and says nothing"));
                          // Called with or without a form, so every caller has to test the
                          // pointer.
                          then(form);
                      },
                      WaitLimit});
}

void TScriptedSweep::QueueClose(const QString &move, QPointer<TForm> form, bool byTab, int limit)
{
    // The name is read now, because the form may be destroyed before the text of a failed wait is
    // needed.
    const QString name = form ? form->Name() : QString();
    FMoves.push_back({move,
                      [this, form, byTab]() -> QString {
                          // A form that is already gone needs no closing. The wait below is then
                          // met at once and the move succeeds.
                          if (!form)
                              return {};
                          return byTab ? CloseByTab(FMain, form->Name()) : CloseForm(*form);
                      },
                      [this, form] { return Gone(form); },
                      QStringLiteral("closing of the form ") + name + QStringLiteral(" and of its tab"),
                      {},
                      limit});
}

void TScriptedSweep::QueueItem(int number)
{
    FItem = number;
    // The counters and the fault mark belong to one item and start anew with it. Without resetting
    // FCleanUps, a stubborn item would use up the tries of the next.
    FPictures = 0;
    FItemFaulted = false;
    FCleanUps = 0;
    // A copy, because the moves run long after this call has returned.
    const TItem item = FItems[size_t(number)];
    Line({QStringLiteral("item"), QString::number(number), item.Path});
    QueueOpening(
        QStringLiteral("open"),
        [this, item]() -> QString {
            // The item is found by its name at the time of the click. The menu may have been
            // rebuilt since MenuLeaves ran, and a stored pointer would then be stale.
            TdxBarItem *bar = FMain.bm ? FMain.bm->ItemByName(item.Name) : nullptr;
            if (!bar)
                return QStringLiteral("the menu has no item ") + item.Path + QStringLiteral(" any more");
            if (!bar->Enabled()) {
                Note(QStringLiteral("the item is disabled"));
                // Tells QueueOpening that there is nothing to wait for, so a disabled item does
                // not cost the whole grace period.
                FNothingClicked = true;
                return {};
            }
            WriteLog(LogSource, "The sweep clicks " + item.Path, llInfo);
            bar->Click();
            return {};
        },
        false,
        [this](QPointer<TForm> form) {
            if (!form)
                Note(QStringLiteral("the item opens no form"));
            else if (IsList(*form))
                QueueList(form);
            else {
                QueueTyping(form);
                // A form that is no list is typed into and closed. The name close-form makes a
                // question about changes a fault.
                QueueClose(QStringLiteral("close-form"), form);
            }
            // Queued after the moves of the branch above, so it runs last and finds the bar empty
            // if they all did their work.
            QueueCleanUp();
        });
}

QString TScriptedSweep::Search(TForm &list)
{
    // Nothing to do for a list that already shows a row, or for a form that cannot search.
    if (ListOf(list).First.isValid() || !Usable(list, QStringLiteral("btnSearch")))
        return {};
    // A search window lists nothing until it searches: each condition that
    // offers a choice is tried with its first choice until one finds rows.
    const QPointer<TForm> alive(&list);
    for (TComponent *component : ComponentsOf(list)) {
        auto *choice = dynamic_cast<TcxLookupComboBox *>(component);
        // Drops the three letters of the control's prefix to get the field. A box "cmbCity_Simple"
        // gives "City_Simple" and so belongs to the check box "Enabled_City_Simple". A component
        // that is no lookup box gives an empty field and is skipped below.
        const QString field = choice ? choice->Name().mid(3) : QString();
        auto *enabled =
            field.endsWith(QLatin1String("_Simple"))
                ? dynamic_cast<TcxCheckBox *>(ControlNamed(list, QStringLiteral("Enabled_") + field))
                : nullptr;
        // A condition with no check box in sight, or with no entry to choose, is passed over.
        // RecordKey(0) below relies on there being at least one entry.
        if (!enabled || !enabled->isVisible() || choice->Properties()->RecordCount() == 0)
            continue;
        enabled->SetEditValue(true);
        choice->SetEditValue(choice->Properties()->RecordKey(0));
        Note(QStringLiteral("the search window searches by ") + field);
        if (TControl *search = Usable(list, QStringLiteral("btnSearch")))
            search->Click();
        // The click may have closed and destroyed the window, so this is checked before the list
        // is touched again.
        if (!alive)
            return QStringLiteral("the search window closed on its search");
        if (ListOf(list).First.isValid())
            return {};
        // Switched off again before the next condition is tried, so that each search runs on one
        // of these conditions and not on a growing combination.
        enabled->SetEditValue(false);
    }
    // Finding nothing is no failure; the callers look at the list and decide.
    return {};
}

void TScriptedSweep::QueueList(QPointer<TForm> list)
{
    // Read while the form is surely there. The moves below may run after it has closed, and they
    // still need the number for the report.
    const double table = TableOf(*list);
    FMoves.push_back({QStringLiteral("search"),
                      [this, list]() -> QString { return list ? Search(*list) : QString(); },
                      {},
                      {},
                      [this, list, table] {
                          // Written after the search, so the keys are those of the rows it found.
                          // A list with no rows gives a line with an empty last cell.
                          if (list)
                              Line({QStringLiteral("rows"), QString::number(FItem), TableText(table),
                                    ListKeys(*list, table)});
                          // Without a row there is no record to open, so the list is only closed.
                          // A list that vanished during the search takes the same path, and its
                          // closing succeeds at once.
                          if (list && ListOf(*list).First.isValid()) {
                              QueueTyping(list);
                              QueueRecords(list, table);
                          } else {
                              Note(QStringLiteral("the list shows no rows"));
                              QueueClose(QStringLiteral("close-list"), list);
                          }
                      }});
}

void TScriptedSweep::QueueRecords(QPointer<TForm> list, double table)
{
    const auto openFirst = [this, list]() -> QString {
        return list ? OpenFirstRecord(*list) : QStringLiteral("the list closed");
    };
    // The rest of the record's moves are queued only when the first record has opened. If it does
    // not, the list stays open and the clean-up closes it.
    QueueOpening(
        QStringLiteral("first-record"), openFirst, true, [this, list, table](QPointer<TForm> record) {
            if (!record)
                return;
            Line({QStringLiteral("open"), QString::number(FItem), TableText(table),
                  Usable(*record, QStringLiteral("btnSave")) ? QStringLiteral("editable")
                                                             : QStringLiteral("read-only")});
            // The record is typed into and its sub-row opened before it is closed, and the new
            // record comes only after that, so two records of the list are not open at once.
            QueueTyping(record);
            QueueSubRow(record);
            QueueClose(QStringLiteral("close-record"), record);
            QueueOpening(
                QStringLiteral("new-record"),
                [this, list, table]() -> QString {
                    TControl *button = list ? ControlNamed(*list, QStringLiteral("btnNew")) : nullptr;
                    QWidget *widget = button ? button->Widget() : nullptr;
                    // Three states and not two, so the report can tell a command that is not shown
                    // from one that is shown but refused. A button that exists but is hidden
                    // counts as absent.
                    const QString state = !widget || !widget->isVisible() ? QStringLiteral("absent")
                                          : !widget->isEnabled()          ? QStringLiteral("disabled")
                                                                          : QStringLiteral("offered");
                    // Written before the click, so the state is in the report even if the click
                    // raises an error.
                    Line({QStringLiteral("new"), QString::number(FItem), TableText(table), state});
                    // Offered implies that the control was found, so the pointer can be used
                    // without another test.
                    if (state == QLatin1String("offered"))
                        button->Click();
                    else
                        FNothingClicked = true;
                    return {};
                },
                false,
                [this](QPointer<TForm> created) {
                    if (created)
                        QueueClose(QStringLiteral("close-new-unsaved"), created);
                });
            QueueOpening(
                QStringLiteral("record-again"),
                [list, this] { return list ? OpenFirstRecord(*list) : QStringLiteral("the list closed"); },
                true,
                [this, list](QPointer<TForm> again) {
                    // Passes the name on and not the form, for the saves look the record up again
                    // each time.
                    if (again)
                        QueueSaves(again->Name(), list);
                });
        });
}

void TScriptedSweep::QueueSaves(const QString &record, QPointer<TForm> list)
{
    // With this option the record is saved after the list it came from has gone, otherwise while
    // the list is still open. The list is then closed here and not at the end.
    if (FOptions.SaveAfterTheListClosed)
        QueueClose(QStringLiteral("close-list-first"), list, true);
    FMoves.push_back({QStringLiteral("save-unchanged"), [this, record] { return Save(record, false); }});
    FMoves.push_back({QStringLiteral("save-changed"), [this, record, list]() -> QString {
                          // Decided when the move runs, because only then is it known whether the
                          // first save closed the record.
                          if (BarForm(record))
                              return Save(record, true);
                          // Saved and closed: the record is opened again, its
                          // list closed as before, for the change.
                          Note(QStringLiteral("the record %1 closed on its save").arg(record));
                          // Queued from inside an act, so InOrder puts the reopening before the
                          // closing of the record that is waiting below.
                          QueueReopen();
                          return {};
                      }});
    QueueCloseLeft(record);
    if (!FOptions.SaveAfterTheListClosed)
        QueueClose(QStringLiteral("close-list"), list);
}

void TScriptedSweep::QueueReopen()
{
    // Read now, so the moves do not depend on FItem when they run.
    const QString item = FItems[size_t(FItem)].Name;
    QueueOpening(
        QStringLiteral("list-again"),
        [this, item]() -> QString {
            TdxBarItem *bar = FMain.bm ? FMain.bm->ItemByName(item) : nullptr;
            if (!bar || !bar->Enabled())
                return QStringLiteral("the menu item that opened the list is gone");
            bar->Click();
            return {};
        },
        false,
        [this](QPointer<TForm> list) {
            // A list still open comes forward instead.
            if (!list && WindowsPanelManager && WindowsPanelManager->ActiveEntry())
                list = WindowsPanelManager->ActiveEntry()->Form;
            if (!list || !IsList(*list)) {
                // The fault is recorded without Recover, so the moves already waiting, which close
                // what is left, still run.
                Fault(QStringLiteral("list-again"), QStringLiteral("the menu item opens its list no more"));
                return;
            }
            // The list opened anew may again show nothing until it searches, so the search is
            // repeated before a record is opened.
            FMoves.push_back({QStringLiteral("search-again"),
                              [this, list]() -> QString { return list ? Search(*list) : QString(); }});
            QueueOpening(
                QStringLiteral("record-to-change"),
                [this, list] { return list ? OpenFirstRecord(*list) : QString(); }, true,
                [this, list](QPointer<TForm> again) {
                    if (!again)
                        return;
                    // The same order as in QueueSaves: the list goes either before the changed
                    // save or after the record is closed.
                    if (FOptions.SaveAfterTheListClosed)
                        QueueClose(QStringLiteral("close-list-again"), list, true);
                    const QString name = again->Name();
                    FMoves.push_back(
                        {QStringLiteral("save-changed"), [this, name] { return Save(name, true); }});
                    QueueCloseLeft(name);
                    if (!FOptions.SaveAfterTheListClosed)
                        QueueClose(QStringLiteral("close-list-again"), list);
                });
        });
}

// Returns a reason only when the record cannot be reached or loses its save button after a change.
// A record that offers no save, or has no text to change, gets a note and counts as done.
QString TScriptedSweep::Save(const QString &record, bool change)
{
    TForm *form = BarForm(record);
    if (!form)
        return QStringLiteral("the record %1 is no longer open").arg(record);
    // Usable demands a visible control, so the record's tab has to be in front before its button
    // is looked for.
    if (const QString why = BringForward(FMain, record); !why.isEmpty())
        return why;
    TControl *button = Usable(*form, QStringLiteral("btnSave"));
    if (!button) {
        Note(QStringLiteral("the record %1 offers no save").arg(record));
        return {};
    }
    if (change) {
        const QString field = ChangeAField(*form);
        if (field.isEmpty()) {
            Note(QStringLiteral("the record %1 has no text to change").arg(record));
            return {};
        }
        Note(QStringLiteral("the record %1 is changed in %2").arg(record, field));
        // Typing and leaving the field run the form's own handlers, which may close or replace it
        // or change its buttons. The form and the button are therefore looked up again and the
        // earlier pointers dropped.
        form = BarForm(record);
        button = form ? Usable(*form, QStringLiteral("btnSave")) : nullptr;
        if (!button)
            return QStringLiteral("the record %1 changed offers no save").arg(record);
    }
    button->Click();
    return {};
}

void TScriptedSweep::QueueCloseLeft(const QString &record)
{
    // A record saved stays open, or opens again under its key: closed
    // without saving what the sweep may have left in it.
    FMoves.push_back({QStringLiteral("close-saved"), [this, record]() -> QString {
                          // Nothing is queued if the record is already closed. The move name is
                          // not among those of untouched forms, so a question about the typed
                          // change is answered and is no fault.
                          if (const QPointer<TForm> form = BarForm(record))
                              QueueClose(QStringLiteral("close-saved-record"), form);
                          return {};
                      }});
}

// Closes one leftover form per round and queues itself again, since the bar changes with each
// closing. It stops when the bar is empty or the rounds of the item are used up.
void TScriptedSweep::QueueCleanUp()
{
    FMoves.push_back(
        {QStringLiteral("clean-up"), [this]() -> QString {
             TWindowsPanelManager *bar = WindowsPanelManager;
             // The normal end: the item's own moves have closed everything.
             if (!bar || bar->GetCount() == 0)
                 return {};
             // A form that closes by no means is left to the next item.
             if (++FCleanUps > CleanUpLimit) {
                 Note(QStringLiteral("the forms left open stay open"));
                 return {};
             }
             QStringList left;
             for (int i = 0; i < bar->GetCount(); ++i)
                 if (TWindowsPanelManagerButton *entry = bar->GetEntry(i))
                     left << (entry->Form ? entry->Form->Name() : QStringLiteral("(no form)"));
             // After a fault its forms are expected to be left.
             if (!FItemFaulted)
                 Fault(QStringLiteral("clean-up"), QStringLiteral("tabs left behind: ") + left.join(u' '));
             // The active tab is taken first, as its form is the one in front; without an active
             // tab the first one serves.
             TWindowsPanelManagerButton *entry = bar->ActiveEntry() ? bar->ActiveEntry() : bar->GetEntry(0);
             if (!entry || !entry->Form)
                 return QStringLiteral("the bar of open forms holds a tab without its form");
             const QPointer<TForm> form = entry->Form;
             // If this closing runs into its limit, Recover queues another clean-up, and the count
             // above bounds those rounds too.
             QueueClose(QStringLiteral("close-left"), form);
             // And again until the bar is empty.
             QueueCleanUp();
             return {};
         }});
}

// ---- the tables pass ------------------------------------------------------

void TScriptedSweep::StartTables()
{
    // The table's number travels as text in the place where a menu item has its name, and its
    // caption in the place of the path. Without a description there are no items and the pass ends
    // at once.
    if (const std::shared_ptr<const TDBDescription> description = CurrentDBDescription())
        for (const TTableInfo &table : description->Tables())
            FItems.push_back({TableText(table.Table_ID), table.Table_Caption});
    // Lists only the tables of this part, unlike the menu pass. The number is still the position
    // in the whole list, so the parts can be put together.
    for (size_t i = 0; i < FItems.size(); ++i)
        if (int(i) % FOptions.Parts == FOptions.Part)
            Line({QStringLiteral("table"), QString::number(i), FItems[i].Name, FItems[i].Path});
    WriteLog(LogSource,
             QStringLiteral("The sweep %1 hands over %2 tables").arg(FOptions.Name).arg(FItems.size()),
             llInfo);
    FTimer->start();
}

void TScriptedSweep::QueueTable(int number)
{
    FItem = number;
    FPictures = 0;
    FItemFaulted = false;
    FCleanUps = 0;
    const TItem item = FItems[size_t(number)];
    // Undoes TableText from StartTables.
    const double table = item.Name.toDouble();
    Line({QStringLiteral("item"), QString::number(number), item.Path});
    QueueOpening(
        HandOverMove,
        [this, table]() -> QString {
            THandOverRequest request;
            request.TableID = table;
            // A table handed over without a particular record carries -1 here, as it does in
            // QueueBooks.
            request.RecordID = -1;
            WriteLog(LogSource, "The sweep hands over the table " + TableText(table), llInfo);
            // Calls the main window's handler directly, so the request passes through the same
            // code as one from outside the menu.
            FMain.ApplicationEvents1Message(request);
            return {};
        },
        false,
        [this, table](QPointer<TForm> list) {
            // Written for a table that opened nothing as well, so every table handed over without
            // a fault has its answer in the report.
            Line({QStringLiteral("list"), QString::number(FItem), TableText(table),
                  list ? QStringLiteral("opened") : QStringLiteral("nothing")});
            if (list) {
                // Only the state of the commands is reported; none of them is clicked in this
                // pass.
                for (const char *name : {"btnNew", "btnDel", "btnUnion"}) {
                    TControl *button = ControlNamed(*list, QLatin1String(name));
                    QWidget *widget = button ? button->Widget() : nullptr;
                    Line({QStringLiteral("command"), QString::number(FItem), TableText(table),
                          QLatin1String(name),
                          !widget || !widget->isVisible() ? QStringLiteral("absent")
                          : !widget->isEnabled()          ? QStringLiteral("disabled")
                                                          : QStringLiteral("offered")});
                }
                // Only a list has a record to open; any other form is closed as it is.
                if (IsList(*list))
                    QueueTableRecord(list, table);
                else
                    QueueClose(QStringLiteral("close-form"), list);
            }
            QueueCleanUp();
        });
}

void TScriptedSweep::QueueTableRecord(QPointer<TForm> list, double table)
{
    FMoves.push_back(
        {QStringLiteral("search"),
         [this, list]() -> QString { return list ? Search(*list) : QString(); },
         {},
         {},
         [this, list, table] {
             if (list)
                 Line({QStringLiteral("rows"), QString::number(FItem), TableText(table),
                       ListKeys(*list, table)});
             // The edit button is tested beforehand, because OpenFirstRecord would return a reason
             // without it and that would count as a fault. Here a list that lets nobody open its
             // rows is an expected case.
             if (!list || !ListOf(*list).First.isValid() || !Usable(*list, QStringLiteral("btnEdit"))) {
                 QueueClose(QStringLiteral("close-list"), list);
                 return;
             }
             QueueOpening(
                 QStringLiteral("first-record"),
                 [this, list]() -> QString {
                     return list ? OpenFirstRecord(*list) : QStringLiteral("the list closed");
                 },
                 false,
                 [this, list, table](QPointer<TForm> record) {
                     if (record) {
                         Line({QStringLiteral("record"), QString::number(FItem), TableText(table),
                               Usable(*record, QStringLiteral("btnSave")) ? QStringLiteral("editable")
                                                                          : QStringLiteral("read-only")});
                         // The record is only opened and closed; unlike QueueRecords, this pass
                         // types and saves nothing.
                         QueueClose(QStringLiteral("close-record"), record);
                     }
                     // Outside the condition, so the list is closed even when no record opened.
                     QueueClose(QStringLiteral("close-list"), list);
                 });
         }});
}

// ---- the books pass --------------------------------------------------------

void TScriptedSweep::StartBooks()
{
    // The whole pass is a single item with number 0. In a divided sweep it therefore falls to Part
    // 0: with Parts 3 and Part 1, 0 % 3 is 0 and not 1, and that sweep ends without doing
    // anything.
    FItems.push_back({QStringLiteral("books"),
                      QStringLiteral("refused tables and records handed over, a save, the books reloaded")});
    WriteLog(LogSource, "The sweep " + FOptions.Name + " hands over and reloads the books", llInfo);
    FTimer->start();
}

void TScriptedSweep::QueueBooks(int number)
{
    FItem = number;
    FPictures = 0;
    FItemFaulted = false;
    FCleanUps = 0;
    Line({QStringLiteral("item"), QString::number(number), FItems[size_t(number)].Path});
    // Copied into each move below. It returns an empty string to fit the signature of an act; what
    // the hand-over led to is judged by the functions that follow.
    const auto handOver = [this](double table, double key) {
        THandOverRequest request;
        request.TableID = table;
        request.RecordID = key;
        WriteLog(LogSource,
                 QStringLiteral("The sweep hands over the table %1, record %2")
                     .arg(TableText(table), TableText(key)),
                 llInfo);
        FMain.ApplicationEvents1Message(request);
        return QString();
    };

    TdxMemData *rights = FMain.DataModule() ? FMain.DataModule()->mdUserRolesActions : nullptr;
    if (const std::shared_ptr<const TDBDescription> description = CurrentDBDescription())
        for (const TTableInfo &info : description->Tables()) {
            const double table = info.Table_ID;
            // Only tables her roles do not let her look at are tried. Without the rights data none
            // can be told apart, and all are skipped.
            if (!rights || RolesAllowLooking(rights, table))
                continue;
            QueueOpening(
                HandOverMove, [handOver, table] { return handOver(table, -1); }, false,
                [this, table](QPointer<TForm> form) {
                    // Three outcomes are kept apart: a form, a refusal in a box, or silence.
                    // FMoveBoxes still holds the count of this hand-over, as the next move has not
                    // started.
                    Line({QStringLiteral("refused"), QString::number(FItem), TableText(table),
                          form             ? QStringLiteral("opened")
                          : FMoveBoxes > 0 ? QStringLiteral("box")
                                           : QStringLiteral("nothing")});
                    if (form) {
                        Fault(HandOverMove, QStringLiteral("the table %1 opens, though her roles "
                                                           "do not let her see it")
                                                .arg(TableText(table)));
                        // A form that should not have opened is closed at once, so it is not among
                        // the forms the reloads have to carry along.
                        QueueClose(QStringLiteral("close-refused"), form);
                    }
                });
        }

    // The records stay open through the save and the reloads.
    auto records = std::make_shared<std::vector<QPointer<TForm>>>();
    // These hand-overs must open a form, in contrast to the refused tables above: with no form and
    // no box a fault is recorded.
    for (const auto &[table, key] : FOptions.Records)
        QueueOpening(
            HandOverMove, [handOver, table, key] { return handOver(table, key); }, true,
            [this, records, table, key](QPointer<TForm> record) {
                Line({QStringLiteral("handed"), QString::number(FItem), TableText(table), TableText(key),
                      !record                                      ? QStringLiteral("nothing")
                      : Usable(*record, QStringLiteral("btnSave")) ? QStringLiteral("editable")
                                                                   : QStringLiteral("read-only")});
                // Kept in the order of opening, so back() is the last one that did open.
                if (record)
                    records->push_back(record);
            });
    FMoves.push_back({QStringLiteral("save-handed"), [this, records]() -> QString {
                          // A guarded pointer, null if the form has closed since. The reason
                          // returned then ends the item early, reloads included.
                          const QPointer<TForm> last = records->empty() ? nullptr : records->back();
                          if (!last)
                              return QStringLiteral("the last record handed over is not open");
                          return Save(last->Name(), true);
                      }});
    QueueReload(QStringLiteral("reload-books"));
    // ReloadBooksByMouse looks up the item anew each time, so the second reload works on the menu
    // the first one built.
    QueueReload(QStringLiteral("reload-books-again"));
    // What was open before the reloads closes after them: the records, the
    // saved one as the form it opened again in.
    FMoves.push_back({QStringLiteral("close-handed"), [this]() -> QString {
                          TWindowsPanelManager *bar = WindowsPanelManager;
                          // The loop only queues. The forms close in later moves, so the bar does
                          // not shrink while it is being counted through.
                          for (int i = 0; bar && i < bar->GetCount(); ++i)
                              if (TWindowsPanelManagerButton *entry = bar->GetEntry(i); entry && entry->Form)
                                  QueueClose(QStringLiteral("close-handed-record"), entry->Form);
                          return {};
                      }});
    QueueCleanUp();
}

void TScriptedSweep::QueueReload(const QString &move)
{
    // Carries the outcome from the act to the report line. The act itself always returns an empty
    // string, so a failed reload is written to the report but the closing moves still run.
    auto clicked = std::make_shared<QString>();
    FMoves.push_back({move,
                      [this, clicked]() -> QString {
                          *clicked = ReloadBooksByMouse();
                          return {};
                      },
                      {},
                      {},
                      [this, clicked] {
                          Line({QStringLiteral("reload"), QString::number(FItem),
                                clicked->isEmpty() ? QStringLiteral("done") : *clicked});
                      }});
}

QString TScriptedSweep::ReloadBooksByMouse()
{
    TdxMemData *menu =
        FMain.DataModule()
            ? FMain.DataModule()->FindComponent<TdxMemData>(QStringLiteral("mddirMAIN_MENU_ITEMS"))
            : nullptr;
    // Without the data set or either of the two fields the search loop does not run, and the
    // function reports that no item was found.
    const TField *type = menu ? menu->FindField(u"Menu_Item_Type_ID") : nullptr;
    const TField *id = menu ? menu->FindField(u"MAIN_MENU_ITEM_ID") : nullptr;
    TdxBarItem *item = nullptr;
    // Stops at the first row of type 6 whose item the bar manager knows. A row whose item is not
    // in the menu does not end the search.
    for (int row = 0; type && id && !item && row < menu->RecordCount(); ++row)
        if (menu->RowValue(row, *type).toInt() == 6)
            item = FMain.bm->ItemByName(QStringLiteral("mimc")
                                        + QString::number(menu->RowValue(row, *id).toDouble(), 'g', 15));
    if (!item)
        return QStringLiteral("the menu offers no reload of the books");
    // The sub-menu of the bar that holds the item, opened by a click on the
    // bar, and the item clicked in it: the menu the reload rebuilds is the
    // one that handles the click.
    QMenuBar *bar = FMain.bm->BarCount() > 0 ? FMain.bm->Bar(0)->Widget() : nullptr;
    for (QAction *top : bar ? bar->actions() : QList<QAction *>()) {
        QMenu *sub = top->menu();
        // Only the menus directly on the bar are looked through. An item deeper in a nested menu
        // is not found, and the last return says so.
        if (!sub || !sub->actions().contains(item->Action()))
            continue;
        const QString caption = Plain(top->text());
        WriteLog(LogSource, "The sweep opens " + caption + " by the mouse", llInfo);
        ClickAt(*bar, bar->actionGeometry(top).center());
        // The click has to open the menu before it returns, since the item's place in it is needed
        // for the next click.
        if (!sub->isVisible())
            return QStringLiteral("the menu %1 does not open").arg(caption);
        WriteLog(LogSource, "The sweep clicks " + Plain(item->Action()->text()) + " by the mouse", llInfo);
        const QPointer<QMenu> shown(sub);
        // Copied before the click, because the reload may free the item and its name with it.
        // Afterwards the old pointer is only compared and not followed.
        const QString name = item->Name();
        ClickAt(*sub, sub->actionGeometry(item->Action()).center());
        // Qt's menu goes on with the click after the item's handler: one
        // freed meanwhile has its memory written after it was freed, which
        // ends the program sooner or later.
        if (!shown)
            return QStringLiteral("the menu %1 is freed while it handles the click").arg(caption);
        // The reload builds the menu anew.
        if (FMain.bm->ItemByName(name) == item)
            return QStringLiteral("the click on the item reloads nothing");
        return {};
    }
    return QStringLiteral("the reload of the books is in no menu of the bar");
}

// ---- sub-rows ----------------------------------------------------------

QString TScriptedSweep::OpenSubRow(TForm &record)
{
    for (TComponent *component : ComponentsOf(record)) {
        auto *grid = dynamic_cast<TcxGrid *>(component);
        if (!grid || !grid->Name().startsWith(QLatin1String("DynamicGRD")))
            continue;
        TcxGridDBTableView *view = grid->ActiveView();
        TdxMemData *rows = view ? view->DataController().DataSet() : nullptr;
        // A grid without rows has nothing to open, so the next one is tried.
        if (!rows || !rows->Active() || rows->IsEmpty())
            continue;
        // Has to come before RowsOfGrid and Usable, as both turn down what lies on a page that is
        // not in front.
        ShowPagesOf(*grid);
        const TListRows list = RowsOfGrid(*grid);
        // The button's name is built round the grid's: the grid "DynamicGRD5" has
        // "btnDynamicGRD5EditButton".
        TControl *edit = Usable(record, QStringLiteral("btn") + grid->Name() + QStringLiteral("EditButton"));
        if (!edit || !list.View || !list.First.isValid())
            continue;
        list.View->scrollTo(list.First);
        ClickAt(*list.View->viewport(), list.View->visualRect(list.First).center());
        WriteLog(LogSource, "The sweep opens the first row of " + grid->Name(), llInfo);
        edit->Click();
        return {};
    }
    // No grid offers a row to open. This ends the wait in QueueOpening at once and also keeps it
    // from reporting a fault where a form was required.
    FNothingClicked = true;
    return {};
}

void TScriptedSweep::QueueSubRow(QPointer<TForm> record)
{
    // In a record that cannot be saved, a change to a sub-row would prove nothing, so it is left
    // out.
    if (!record || !Usable(*record, QStringLiteral("btnSave")))
        return;
    QueueOpening(
        QStringLiteral("sub-row"),
        [this, record]() -> QString {
            return record ? OpenSubRow(*record) : QStringLiteral("the record closed");
        },
        false,
        [this](QPointer<TForm> sub) {
            if (!sub)
                return;
            // Tells the closing move whether anything was typed. Only then is a question on
            // closing to be expected.
            auto typed = std::make_shared<bool>(false);
            FMoves.push_back(
                {QStringLiteral("sub-row-change"), [this, sub, typed]() -> QString {
                     if (!sub)
                         return QStringLiteral("the sub-row's form closed");
                     const QString field = TypeSubRowMark(*sub);
                     if (field.isEmpty()) {
                         Note(QStringLiteral("the sub-row %1 has nothing to type into").arg(sub->Name()));
                         return {};
                     }
                     Note(QStringLiteral("the sub-row %1 is changed in %2").arg(sub->Name(), field));
                     *typed = true;
                     // Remembers the first item whose sub-row could be changed. QueueKeptSubRow
                     // returns to it after all the others, and later items do not replace it.
                     if (FSubRowItem < 0)
                         FSubRowItem = FItem;
                     return {};
                 }});
            // Closed, "Нет" to its question, which a changed sub-row asks.
            FMoves.push_back({QStringLiteral("close-sub-row"),
                              [this, sub]() -> QString { return sub ? CloseForm(*sub) : QString(); },
                              [this, sub] { return Gone(sub); },
                              QStringLiteral("closing of the sub-row's form"),
                              [this, typed] {
                                  // The general answer in AnswerBox is No, which discards the
                                  // change. No box at all means the change was lost without a
                                  // word.
                                  if (*typed && FMoveBoxes == 0)
                                      Fault(QStringLiteral("close-sub-row"),
                                            QStringLiteral("a changed sub-row closes without a question"));
                              }});
        });
}

bool TScriptedSweep::QueueKeptSubRow()
{
    // Nothing to do if no sub-row was ever changed, or if this extra round has been made already.
    // Without the second test NextItem would start it again and again.
    if (FSubRowItem < 0 || FSubRowKept)
        return false;
    FSubRowKept = true;
    // Set back to the item the sub-row belongs to, so the lines of this round carry its number.
    FItem = FSubRowItem;
    FItemFaulted = false;
    FCleanUps = 0;
    const QString item = FItems[size_t(FItem)].Name;
    // Repeats the way from the menu to the sub-row: list, search, first record, first sub-row.
    // Each step is queued only after the one before has opened its form.
    QueueOpening(
        QStringLiteral("kept-list"),
        [this, item]() -> QString {
            TdxBarItem *bar = FMain.bm ? FMain.bm->ItemByName(item) : nullptr;
            if (!bar || !bar->Enabled())
                return QStringLiteral("the menu item of the sub-row's record is gone");
            bar->Click();
            return {};
        },
        true,
        [this](QPointer<TForm> list) {
            if (!list || !IsList(*list)) {
                Fault(QStringLiteral("kept-list"), QStringLiteral("the menu item opens its list no more"));
                return;
            }
            FMoves.push_back({QStringLiteral("kept-search"),
                              [this, list]() -> QString { return list ? Search(*list) : QString(); }});
            QueueOpening(
                QStringLiteral("kept-record"),
                [this, list] { return list ? OpenFirstRecord(*list) : QStringLiteral("the list closed"); },
                true,
                [this](QPointer<TForm> record) {
                    if (!record)
                        return;
                    QueueOpening(
                        QStringLiteral("kept-sub-row"),
                        [this, record] {
                            return record ? OpenSubRow(*record) : QStringLiteral("the record closed");
                        },
                        true,
                        [this](QPointer<TForm> sub) {
                            if (!sub)
                                return;
                            FMoves.push_back(
                                {QStringLiteral("kept-sub-row-change"), [this, sub]() -> QString {
                                     if (!sub)
                                         return QStringLiteral("the sub-row's form closed");
                                     const QString field = TypeSubRowMark(*sub);
                                     // Here a form with nothing to type into is a failure and not
                                     // a note, because FSubRowItem is only set after typing worked
                                     // the first time.
                                     if (field.isEmpty())
                                         return QStringLiteral("the sub-row %1 has nothing to type into")
                                             .arg(sub->Name());
                                     // Names the table, the mark, the form and the field, which is
                                     // what is needed to find the typed value again. No closing
                                     // and no clean-up follow, so on this path the sweep ends with
                                     // the changed sub-row still open.
                                     Line({QStringLiteral("kept"), QString::number(FItem),
                                           TableText(TableOf(*sub)), SubRowMark, sub->Name(), field});
                                     return {};
                                 }});
                        });
                });
        });
    // Tells NextItem that there are moves to run, so the end of the sweep waits for them.
    return true;
}

} // namespace vorn
