// The program's UI port: Qt dialogs, the desktop's shell-open, the system
// clipboard. Calls from other threads wait for the main thread to serve them.
#pragma once

#include "UiPort.h"
#include "Waiting.h"

namespace vorn {

// The object name of the window that says what the program waits for.
inline constexpr auto WaitWindowName = "WaitWindow";

// Where a file dialog starts: a file name with a folder as it is; a bare
// name (or none) in the folder last used, else in the home folder, never in
// the program's working folder.
QString FileDialogStart(const QString &fileName, const QString &lastFolder);

// The caption of a box given none: the program's title. Windows carry their
// own captions; Qt's application display name stays unset, since a desktop
// would append it to every window's caption. Any thread may call these.
void SetDefaultCaption(const QString &caption);
QString DefaultCaption();

// The job on paper of the orientation asked (landscape: the longer side
// across). A page lying the other way is laid out anew by the job where it
// can (TPrintJob::Turned), else put on the turned paper whole, scaled alike
// both ways and centred: a page turned keeps its letters' shape. The job as
// it is when every page lies as asked. Its PDF holds the pages it paints.
TPrintJob OrientedJob(const TPrintJob &job, bool landscape);

class TQtUiPort : public TUiPort, public TWaitingPort {
public:
    int MessageBox(const QString &text, const QString &caption, int flags) override;
    bool InputQuery(const QString &caption, const QString &prompt, QString &value,
                    TInputEcho echo = TInputEcho::Normal) override;
    QStringList FileDialog(const TFileDialog &dialog) override;
    void Beep() override;
    QString ClipboardText() override;
    void SetClipboardText(const QString &text) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    void ProcessMessages() override;
    // A small window in front of the others says what the program waits
    // for, its bar moving, while the windows stay painted; the person's
    // clicks and keys wait until it is done.
    void WaitFor(const QString &what, const std::function<bool()> &done) override;
    int PopupMenu(const QList<TPopupEntry> &entries, const QPoint &screenPos) override;
    int Question(const QString &text, const QString &caption, const QStringList &choices,
                 int defaultChoice) override;
    bool PrintPages(const TPrintJob &job) override;
    void PreviewPages(const TPrintJob &job) override;

protected:
    bool DoShellOpen(const QString &target) override;
    void ShellOpenRefused(const QString &target, const QString &reason) override;

private:
    // Where the person last chose a file or folder; the next dialog starts there.
    QString FLastFolder;
};

} // namespace vorn
