// The one way code below the forms reaches a person: message boxes, questions,
// input and file dialogs, shell-open, beep, clipboard, wait cursor and the
// event loop. The program installs a Qt port; tests install a scripted one.
#pragma once

#include <QList>
#include <QPoint>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>

class QPainter;

namespace vorn {

// Message box flags and results keep the Windows numbers, so that code and
// stored settings written against them read the same (292 = Yes/No with the
// question icon and the second button as default; 6 = Yes).
inline constexpr int MB_OK = 0x0;
inline constexpr int MB_OKCANCEL = 0x1;
inline constexpr int MB_ABORTRETRYIGNORE = 0x2;
inline constexpr int MB_YESNOCANCEL = 0x3;
inline constexpr int MB_YESNO = 0x4;
inline constexpr int MB_RETRYCANCEL = 0x5;
inline constexpr int MB_ICONERROR = 0x10; // also "hand" and "stop"
inline constexpr int MB_ICONQUESTION = 0x20;
inline constexpr int MB_ICONWARNING = 0x30;     // also "exclamation"
inline constexpr int MB_ICONINFORMATION = 0x40; // also "asterisk"
inline constexpr int MB_DEFBUTTON1 = 0x0;
inline constexpr int MB_DEFBUTTON2 = 0x100;
inline constexpr int MB_DEFBUTTON3 = 0x200;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

enum class TMessageBoxIcon { None, Error, Question, Warning, Information };

// The buttons of a box with these flags, as result numbers in screen order.
QList<int> MessageBoxButtons(int flags);
// The result number of the default button (the first one when the flags
// name a button the box does not have, as Windows does).
int MessageBoxDefaultButton(int flags);
TMessageBoxIcon MessageBoxIcon(int flags);
// The result of closing the box without a button (Escape, the window's
// close box): Cancel when the box has it, OK for a lone OK button, else 0
// (such a box cannot be dismissed without an answer).
int MessageBoxCloseResult(int flags);
// The answer of a box that ends without a choice because the program is
// ending: the close result when there is one, else the refusing button (No,
// then Abort), never a Yes that would start what the person did not choose.
int MessageBoxUnansweredResult(int flags);

enum class TFileDialogKind { Open, OpenMany, Save, Folder };

struct TFileDialog {
    TFileDialogKind Kind = TFileDialogKind::Open;
    QString Caption;
    // The file or folder the dialog starts with.
    QString FileName;
    // Qt's form: "Excel (*.xls *.xlsx);;All files (*)".
    QString Filter;
    // Added to a typed file name without one (save dialogs).
    QString DefaultSuffix;
};

// One line of a popup menu: the item's component name and what it shows
// ("-" a separator line, which cannot be chosen).
struct TPopupEntry {
    QString Name;
    QString Caption;
    bool Enabled = true;
};

// Pages to print or preview: how many, the paper of each, and how to paint
// one into a rectangle of a painter (in the painter's coordinates).
struct TPrintJob {
    QString Title;
    int PageCount = 0;
    std::function<QSizeF(int page)> PageSize; // millimetres
    std::function<void(QPainter &painter, int page, const QRectF &target)> PaintPage;
    // Writes the pages to a PDF file, the file whole or not at all; raises
    // std::runtime_error (a text for the person) when it cannot. Empty: the
    // preview offers no saving.
    std::function<void(const QString &fileName)> SavePdf;
    // The pages laid out anew on paper of the other orientation (landscape:
    // the longer side across), as a layout is prepared again for a page
    // turned. Empty: the job's pages are put on turned paper as they are.
    std::function<TPrintJob(bool landscape)> Turned;
};

// Why the shell must not open a target (an executable, a script, a desktop
// launcher, an unknown kind of link), or an empty text when it may.
QString ShellOpenRefusal(const QString &target);

enum class TInputEcho { Normal, Masked };

class TUiPort {
public:
    virtual ~TUiPort() = default;

    // A modal box; returns the pressed button's number (IDYES ...).
    virtual int MessageBox(const QString &text, const QString &caption, int flags) = 0;
    // Asks for one line of text; false when the person cancels (value unchanged).
    // A masked box shows dots for what is typed (passwords): its text must
    // not be kept or shown anywhere else either.
    virtual bool InputQuery(const QString &caption, const QString &prompt, QString &value,
                            TInputEcho echo = TInputEcho::Normal) = 0;
    // The chosen files (one for Open, Save and Folder); empty when cancelled.
    virtual QStringList FileDialog(const TFileDialog &dialog) = 0;
    virtual void Beep() = 0;
    virtual QString ClipboardText() = 0;
    virtual void SetClipboardText(const QString &text) = 0;
    // Nested: the wait cursor shows until every begin has had its end.
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
    // Lets queued events (paint, timers, signals from other threads) run.
    virtual void ProcessMessages() = 0;
    // A menu of the entries at a point of the screen, waiting for the
    // person; the index of the entry chosen, -1 when the menu closed without
    // a choice. Separator lines and disabled entries cannot be chosen.
    virtual int PopupMenu(const QList<TPopupEntry> &entries, const QPoint &screenPos) = 0;
    // A question whose answers are named: one button per choice, in this
    // order, `defaultChoice` the default one. Returns the index of the choice
    // pressed. The last choice is the refusing one: Escape, the window's
    // close box and a box that ends unanswered choose it.
    virtual int Question(const QString &text, const QString &caption, const QStringList &choices,
                         int defaultChoice) = 0;

    // Prints the pages on a printer the person chooses; false when cancelled.
    virtual bool PrintPages(const TPrintJob &job) = 0;
    // Shows the pages in a preview, from which the person may print them or,
    // when the job can, save them as a PDF file she names.
    virtual void PreviewPages(const TPrintJob &job) = 0;

    // Opens a file, folder or link with the program the desktop associates
    // with it. Programs, scripts and launchers are refused (and the person
    // is told so): a file that came from the server must never run.
    // Returns false when refused or when the desktop could not open it.
    bool ShellOpen(const QString &target);

    // Conveniences over the calls above.
    void ShowMessage(const QString &text);
    bool Confirm(const QString &text, const QString &caption); // 292, true on Yes
    QString InputBox(const QString &caption, const QString &prompt, const QString &defaultValue);
    QString GetOpenFileName(const QString &caption, const QString &fileName, const QString &filter);
    QString GetSaveFileName(const QString &caption, const QString &fileName, const QString &filter,
                            const QString &defaultSuffix = {});

protected:
    virtual bool DoShellOpen(const QString &target) = 0;
    // Tells the person why a target was not opened.
    virtual void ShellOpenRefused(const QString &target, const QString &reason) = 0;
};

// The process-wide port. Raises std::logic_error when none is installed,
// so that a missing port shows at once instead of as a silent "No".
TUiPort &UiPort();
bool HasUiPort();
// Installs a port (not owned; null uninstalls) and returns the previous one.
TUiPort *SetUiPort(TUiPort *port);

// Installs a port for a scope and puts the previous one back.
class TUiPortScope {
public:
    explicit TUiPortScope(TUiPort &port) : FPrevious(SetUiPort(&port)) {}
    ~TUiPortScope() { SetUiPort(FPrevious); }
    TUiPortScope(const TUiPortScope &) = delete;
    TUiPortScope &operator=(const TUiPortScope &) = delete;

private:
    TUiPort *FPrevious;
};

// Shows the wait cursor for a scope, on every path out of it.
class TWaitCursor {
public:
    TWaitCursor() : FPort(UiPort()) { FPort.BeginWaitCursor(); }
    ~TWaitCursor() { FPort.EndWaitCursor(); }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;

private:
    TUiPort &FPort;
};

} // namespace vorn
