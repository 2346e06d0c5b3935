// A sweep of the program by a person who tries everything once: every item
// of the main menu as the main window shows it, one after the other; in a
// list, its first record opened and closed, a new record opened (where the
// list offers it) and closed unsaved, the first record opened again, the
// list closed before it and the record then saved unchanged and changed;
// every form closed at the end of its item. In each form it reaches, what
// a field cannot keep (a character past its size, an emoji in 8-bit text,
// letters in a number or a date) is pasted into one editor of each kind
// and into a cell of each list that takes typing. Boxes are pictured and
// answered as a careful person does (no to a question, else cancel, else
// OK); dialogs are cancelled and popup menus take their first item.
//
// It writes a report beside its pictures, one line per fact, tab-separated
// and flushed at once, so that a program that ends midway leaves what it
// did:
//   menu   number  item name  path of captions
//   item   number  path
//   step   number  move  picture file  note
//   box    number  move  picture file  caption  text  buttons (by "|")
//   new    number  table id  absent | disabled | offered
//   open   number  table id  editable | read-only
//   rows   number  table id  keys of the list's rows (by ",")
//   typed  number  the editor or cell a refused text was put into
//   note   number  what the sweep saw that is no fault
//   fault  number  move  why
//   kept   number  table id  value typed  form  field
//   done
// (the tables pass and the books pass write lines of their own instead of
// menu lines: see QueueTable and QueueBooks)
// A fault is what a person would call one: a form that does not close, a
// tab left in the bar, a command offered and then refused, a record or
// form that a command should open and does not, a form the sweep did not
// change that asks about changes as it closes, a refusal not told or that
// does not leave the value before.
//
// In an editable record with sub-grids it opens a sub-row, types into it
// and closes it ("Нет" to its question, which must come); the record then
// closes as one nobody changed. A sweep that did so opens such a record
// again at its end, types into a sub-row and leaves it open for the end of
// the program to keep: the "kept" line names the value typed.
#pragma once

#include <QFile>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class QAbstractItemView;
class QMessageBox;
class QTimer;
class QWidget;

namespace vorn {

class TForm;
class TdxBarManager;
class TfrmMain;

// An item of the main menu as the main window shows it: its bar item's
// name and its captions from the menu bar down ("Договоры → Поиск
// договоров").
struct TMenuLeaf {
    QString Name;
    QString Path;
};
// The items of the main menu a person can click, in menu order.
std::vector<TMenuLeaf> MenuLeaves(TdxBarManager &bar);

class TScriptedSweep : public QObject {
    Q_OBJECT
public:
    struct TOptions {
        // The report is Name + ".sweep.txt", the pictures Name + "-" + ...
        QString Name;
        QString Pictures;
        // The items swept are those whose number (from 0, in menu order)
        // modulo Parts is Part, so that several programs share a sweep.
        int Part = 0;
        int Parts = 1;
        // Whether a record is saved after the list it came from is closed;
        // otherwise it is saved with its list still open.
        bool SaveAfterTheListClosed = true;
        // Instead of the menu, every table of the description is handed
        // over as another instance hands over "/TABLEID:" (see QueueTable).
        bool Tables = false;
        // Instead of the menu, the books pass (see QueueBooks): these
        // records, table and key, handed over after the refused tables.
        std::vector<std::pair<double, double>> Records{};
        // Instead of the menu, each administration editor is opened and
        // changed, and the main window is closed over it (see QueueEditor).
        bool Editors = false;
    };

    TScriptedSweep(TfrmMain &main, TOptions options, std::function<void()> done);
    ~TScriptedSweep() override;

    // Enumerates the menu and starts; done is called once after "done".
    void Start();

    static constexpr auto ReportSuffix = ".sweep.txt";
    static constexpr int TickInterval = 50;
    // How long a move waits for what it brought about.
    static constexpr int WaitLimit = 30000;
    // How long a command that may open nothing is given to open something.
    static constexpr int OpenGrace = 1500;

private:
    struct TMove {
        TMove(QString name, std::function<QString()> act, std::function<bool()> until = {},
              QString awaited = {}, std::function<void()> then = {}, int limit = WaitLimit)
            : Name(std::move(name)), Act(std::move(act)), Until(std::move(until)),
              Awaited(std::move(awaited)), Then(std::move(then)), Limit(limit)
        {
        }
        QString Name;
        // Does the move; empty when done, else why it could not be done.
        std::function<QString()> Act;
        // What the move waits for once done; none: nothing.
        std::function<bool()> Until;
        QString Awaited;
        // Runs once Until holds: may queue the moves that follow.
        std::function<void()> Then;
        int Limit;
    };
    using TItem = TMenuLeaf;

    void Tick();
    // Does the move under way.
    void Act();
    // Runs what queues moves so that they come next, before the moves
    // queued already.
    QString InOrder(const std::function<QString()> &queueing);
    // Queues the next item of the part; false when none is left (done).
    bool NextItem();
    // Boxes, dialogs, popups and windows in front that no move expects;
    // true when one was handled.
    bool HandleFront();
    void AnswerBox(QMessageBox &box);

    // A move whose command may open a form in the bar of open forms; then
    // gets the form, null when none opened (a fault when it must open one
    // and nothing said why).
    void QueueOpening(const QString &move, std::function<QString()> command, bool mustOpen,
                      std::function<void(QPointer<TForm>)> then);
    void QueueItem(int number);
    // The tables pass: the table's list asked for as a second instance
    // asks the running one; what opens, the commands its list offers, and
    // its first record opened from the list, each reported as a line:
    //   table   number  table id  caption
    //   list    number  table id  opened | nothing
    //   command number  table id  button name  offered | disabled | absent
    //   record  number  table id  editable | read-only
    // The test judges the lines against the person's roles.
    void QueueTable(int number);
    void QueueTableRecord(QPointer<TForm> list, double table);
    void StartTables();
    void QueueList(QPointer<TForm> list);
    void QueueRecords(QPointer<TForm> list, double table);
    void QueueSaves(const QString &record, QPointer<TForm> list);
    // The list opened again by its menu item, its first record opened, the
    // list closed and the record changed and saved.
    void QueueReopen();
    // Closes the form by its own close button (else its tab's cross), or
    // byTab by the cross on its tab.
    void QueueClose(const QString &move, QPointer<TForm> form, bool byTab = false, int limit = WaitLimit);
    void QueueCloseLeft(const QString &record);
    // Closes what is left open at the end of an item; what is left without
    // a fault before is one.
    void QueueCleanUp();
    // The item's remaining moves are dropped: its forms are closed.
    void Recover();

    // The editors pass (ScriptedSweepEditors.cpp): the user card, a system
    // trigger, the table designer, the audit settings and the menu
    // designer, each opened and changed as a person changes it; then the
    // main window is closed, "Да" to its "Вы уверены…?". The end must ask
    // about the editor's changes ("Отмена" to it keeps the program), and
    // the editor's own close must ask too ("Нет" lets it go):
    //   editor  number  editor
    //   asked   number  editor  the question
    // An editor the end or its own close does not ask about is a fault.
    void StartEditors();
    void QueueEditor(int number);
    // The question the main window's end asked during the move.
    bool FEditorAsked = false;
    static constexpr const char *EndOverEditorMove = "end-over-editor";

    // The typing pass (ScriptedSweepTyping.cpp): what the form's fields
    // cannot keep pasted into one editor of each kind, then into a cell of
    // each list that takes typing; each refusal must be told and leave the
    // value before.
    void QueueTyping(QPointer<TForm> form);
    QString TypeRefused(TForm &form);
    void QueueCellTyping(QPointer<TForm> form, QPointer<QAbstractItemView> view, QPersistentModelIndex cell);

    // A search window's search by one choice after the other until rows show.
    QString Search(TForm &list);
    // The record's save, after a change of one of its texts when change.
    QString Save(const QString &record, bool change);

    // Remembers the forms in the bar of open forms, so that NewForm finds
    // the one a command opens.
    void Snapshot();
    TForm *NewForm() const;
    TForm *BarForm(const QString &name) const;
    bool Gone(const QPointer<TForm> &form) const;
    QString OpenFirstRecord(TForm &list);
    QString CloseForm(TForm &form);

    void Line(const QStringList &cells);
    void Fault(const QString &move, const QString &why);
    void Note(const QString &what);
    QString PictureName(const QString &move);
    void Picture(QWidget &window, const QString &file);

    // How long a cell's refusal is given to be told.
    static constexpr int CellRefusalWait = 5000;

    // The books pass: as another instance hands over "/TABLEID:", every
    // table the person's roles do not let her see, each box answered; then
    // the records of the options by key ("/ID:"), the last one changed and
    // saved; then the books reloaded by their menu item, clicked in its
    // menu opened by the mouse, twice; then the records closed. Its lines:
    //   refused  number  table id  box | opened | nothing
    //   handed   number  table id  key  editable | read-only | nothing
    //   reload   number  done | why not
    void StartBooks();
    void QueueBooks(int number);
    void QueueReload(const QString &move);
    // The menu item that reloads the books, clicked as a person clicks it;
    // empty when clicked, else why not.
    QString ReloadBooksByMouse();

    // ---- sub-rows ----
    // The first sub-row of the record opened, typed into and closed.
    void QueueSubRow(QPointer<TForm> record);
    // At the sweep's end: a sub-row typed into and left open, once; false
    // when the sweep changed none or has done so.
    bool QueueKeptSubRow();
    // The record's first sub-row that its grid offers to open, opened; the
    // nothing-clicked mark when there is none.
    QString OpenSubRow(TForm &record);
    int FSubRowItem = -1; // the item whose record's sub-row the sweep changed
    bool FSubRowKept = false;

    static constexpr int CleanUpLimit = 3;
    static constexpr int CleanUpWait = 10000;
    static constexpr int ModalTries = 40;

    TfrmMain &FMain;
    TOptions FOptions;
    std::function<void()> FDone;
    QTimer *FTimer;
    QFile FReport;
    std::vector<TItem> FItems;
    int FNextItem = 0;
    int FItem = -1; // the item swept now
    std::deque<TMove> FMoves;
    std::optional<TMove> FMove;
    bool FActed = false;
    int FWaited = 0;
    // A move is acting (perhaps waiting in a box it brought up): only what
    // stands in front is handled.
    int FActing = 0;
    int FMoveBoxes = 0;           // boxes answered during the move
    bool FNothingClicked = false; // the move's command found nothing to click
    int FPictures = 0;
    bool FItemFaulted = false;
    int FCleanUps = 0;
    QPointer<TForm> FModal;
    int FModalTries = 0;
    std::set<std::uint64_t> FBefore;
    bool FFinished = false;
};

} // namespace vorn
