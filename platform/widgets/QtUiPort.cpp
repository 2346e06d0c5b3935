#include "QtUiPort.h"

#include "WorkArea.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>

namespace vorn {
namespace {

// What a title bar takes beside its text: the icon, the close, minimise and
// maximise buttons and the margins, at a common desktop's size.
constexpr int TitleBarButtonsWidth = 140;

// Runs f on the main thread, waiting for it when called from another one.
void OnMainThread(const std::function<void()> &f)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread())
        f();
    else
        QMetaObject::invokeMethod(application, f, Qt::BlockingQueuedConnection);
}

QWidget *DialogParent()
{
    return QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                             : QApplication::activeWindow();
}

// Whether one of the program's windows is kept in front of the others (the
// splash, the connection's status window): a box shown meanwhile must stay
// in front of it too, or its buttons are covered and nobody can answer it.
bool AWindowStaysInFront()
{
    for (const QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible()
            && (window->windowType() == Qt::SplashScreen
                || window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)))
            return true;
    return false;
}

std::mutex DefaultCaptionLock;
QString DefaultCaptionText;

QString Caption(const QString &caption)
{
    if (!caption.isEmpty())
        return caption;
    const QString program = DefaultCaption();
    return program.isEmpty() ? QGuiApplication::applicationDisplayName() : program;
}

// A box sizes itself to its text and buttons: a short text under the
// program's long title would have the window manager cut the title in the
// middle. The box grows (within the screen) until its title fits, with room
// for the title bar's own buttons.
void FitTitle(QMessageBox &box)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    const QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    int width = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) * 11 / 10 + TitleBarButtonsWidth;
    if (const QScreen *screen = box.screen())
        width = std::min(width, screen->availableGeometry().width() * 9 / 10);
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(),
                  0, 1, grid->columnCount());
}

// The width of the wait window's text: its longest line, broken past about
// sixty letters, never narrower than the title needs nor wider than the
// screen. A face's own "average" width is no guide here: the program's face
// gives 611 pixels for it.
int WaitTextWidth(const QString &what, const QFontMetrics &metrics, const QWidget *behind)
{
    const int letter = metrics.horizontalAdvance(QLatin1Char('x'));
    int widest = 0;
    for (const QString &line : what.split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const QScreen *screen = behind ? behind->screen() : QGuiApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().width() * 9 / 10 - 40 : 64 * letter;
    return std::max(1, std::min(std::clamp(widest, 48 * letter, 64 * letter), room));
}

struct TButtonText {
    int Result;
    QMessageBox::StandardButton Button;
    const char16_t *Text;
};

const TButtonText ButtonTexts[] = {
    {IDOK, QMessageBox::Ok, u"ОК"},
    {IDCANCEL, QMessageBox::Cancel, u"Отмена"},
    {IDABORT, QMessageBox::Abort, u"Прервать"},
    {IDRETRY, QMessageBox::Retry, u"Повторить"},
    {IDIGNORE, QMessageBox::Ignore, u"Пропустить"},
    {IDYES, QMessageBox::Yes, u"Да"},
    {IDNO, QMessageBox::No, u"Нет"},
};

const TButtonText &ButtonOf(int result)
{
    for (const TButtonText &button : ButtonTexts)
        if (button.Result == result)
            return button;
    return ButtonTexts[0];
}

// The name the save dialog offers for a job's PDF: its title, without what
// a file name may not hold.
QString PdfFileName(const QString &title)
{
    QString name = title.trimmed();
    for (QChar &c : name)
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            c = u'_';
    return (name.isEmpty() || name.startsWith(u'.') ? QStringLiteral("Отчет") + name : name)
           + QStringLiteral(".pdf");
}

} // namespace

void SetDefaultCaption(const QString &caption)
{
    std::lock_guard guard(DefaultCaptionLock);
    DefaultCaptionText = caption;
}

QString DefaultCaption()
{
    std::lock_guard guard(DefaultCaptionLock);
    return DefaultCaptionText;
}

QString FileDialogStart(const QString &fileName, const QString &lastFolder)
{
    if (QDir::isAbsolutePath(fileName))
        return fileName;
    const QString folder = !lastFolder.isEmpty() && QDir(lastFolder).exists() ? lastFolder : QDir::homePath();
    // A relative folder would be read from the working folder: only the
    // name part is kept.
    const QString name = QFileInfo(fileName).fileName();
    return name.isEmpty() ? folder : QDir(folder).filePath(name);
}

int TQtUiPort::MessageBox(const QString &text, const QString &caption, int flags)
{
    int result = 0;
    OnMainThread([&] {
        QMessageBox box(DialogParent());
        if (AWindowStaysInFront())
            box.setWindowFlag(Qt::WindowStaysOnTopHint);
        box.setWindowTitle(Caption(caption));
        box.setText(text);
        switch (MessageBoxIcon(flags)) {
        case TMessageBoxIcon::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        case TMessageBoxIcon::Question:
            box.setIcon(QMessageBox::Question);
            break;
        case TMessageBoxIcon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case TMessageBoxIcon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case TMessageBoxIcon::None:
            break;
        }
        for (int id : MessageBoxButtons(flags)) {
            const TButtonText &button = ButtonOf(id);
            box.addButton(button.Button)->setText(QString::fromUtf16(button.Text));
        }
        FitTitle(box);
        box.setDefaultButton(ButtonOf(MessageBoxDefaultButton(flags)).Button);
        const int close = MessageBoxCloseResult(flags);
        if (close != 0)
            box.setEscapeButton(ButtonOf(close).Button);
        const auto pressed = QMessageBox::StandardButton(box.exec());
        result = close;
        for (const TButtonText &button : ButtonTexts)
            if (button.Button == pressed)
                result = button.Result;
        if (result == 0)
            result = MessageBoxUnansweredResult(flags);
    });
    return result;
}

bool TQtUiPort::InputQuery(const QString &caption, const QString &prompt, QString &value, TInputEcho echo)
{
    bool accepted = false;
    OnMainThread([&] {
        const QString text = QInputDialog::getText(
            DialogParent(), Caption(caption), prompt,
            echo == TInputEcho::Masked ? QLineEdit::Password : QLineEdit::Normal, value, &accepted);
        if (accepted)
            value = text;
    });
    return accepted;
}

QStringList TQtUiPort::FileDialog(const TFileDialog &dialog)
{
    QStringList files;
    OnMainThread([&] {
        QFileDialog box(DialogParent(), dialog.Caption, FileDialogStart(dialog.FileName, FLastFolder),
                        dialog.Filter);
        switch (dialog.Kind) {
        case TFileDialogKind::Open:
            box.setFileMode(QFileDialog::ExistingFile);
            break;
        case TFileDialogKind::OpenMany:
            box.setFileMode(QFileDialog::ExistingFiles);
            break;
        case TFileDialogKind::Save:
            box.setAcceptMode(QFileDialog::AcceptSave);
            box.setFileMode(QFileDialog::AnyFile);
            break;
        case TFileDialogKind::Folder:
            box.setFileMode(QFileDialog::Directory);
            box.setOption(QFileDialog::ShowDirsOnly);
            break;
        }
        box.setDefaultSuffix(dialog.DefaultSuffix);
        if (box.exec() == QDialog::Accepted) {
            files = box.selectedFiles();
            if (!files.isEmpty())
                FLastFolder = dialog.Kind == TFileDialogKind::Folder
                                  ? files.first()
                                  : QFileInfo(files.first()).absolutePath();
        }
    });
    return files;
}

int TQtUiPort::Question(const QString &text, const QString &caption, const QStringList &choices,
                        int defaultChoice)
{
    if (choices.isEmpty())
        return -1;
    int result = int(choices.size()) - 1;
    OnMainThread([&] {
        QMessageBox box(DialogParent());
        if (AWindowStaysInFront())
            box.setWindowFlag(Qt::WindowStaysOnTopHint);
        box.setWindowTitle(Caption(caption));
        box.setText(text);
        box.setIcon(QMessageBox::Question);
        QList<QAbstractButton *> buttons;
        for (const QString &choice : choices)
            buttons << box.addButton(choice, QMessageBox::ActionRole);
        if (defaultChoice >= 0 && defaultChoice < buttons.size())
            box.setDefaultButton(qobject_cast<QPushButton *>(buttons[defaultChoice]));
        box.setEscapeButton(buttons.last());
        box.exec();
        if (const qsizetype pressed = buttons.indexOf(box.clickedButton()); pressed >= 0)
            result = int(pressed);
    });
    return result;
}

int TQtUiPort::PopupMenu(const QList<TPopupEntry> &entries, const QPoint &screenPos)
{
    int chosen = -1;
    OnMainThread([&] {
        QMenu menu(DialogParent());
        QList<QAction *> actions;
        for (const TPopupEntry &entry : entries) {
            QAction *action = entry.Caption == u"-" ? menu.addSeparator() : menu.addAction(entry.Caption);
            action->setEnabled(entry.Enabled);
            // By the item's name, as the form knows it.
            action->setObjectName(entry.Name);
            actions << action;
        }
        if (QAction *picked = menu.exec(screenPos))
            chosen = int(actions.indexOf(picked));
    });
    return chosen;
}

void TQtUiPort::Beep()
{
    OnMainThread([] { QApplication::beep(); });
}

QString TQtUiPort::ClipboardText()
{
    QString text;
    OnMainThread([&] { text = QGuiApplication::clipboard()->text(); });
    return text;
}

void TQtUiPort::SetClipboardText(const QString &text)
{
    OnMainThread([&] { QGuiApplication::clipboard()->setText(text); });
}

void TQtUiPort::BeginWaitCursor()
{
    OnMainThread([] { QApplication::setOverrideCursor(Qt::WaitCursor); });
}

void TQtUiPort::EndWaitCursor()
{
    OnMainThread([] {
        if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    });
}

void TQtUiPort::ProcessMessages()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (application && QThread::currentThread() == application->thread())
        QCoreApplication::processEvents();
}

void TQtUiPort::WaitFor(const QString &what, const std::function<bool()> &done)
{
    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!application || QThread::currentThread() != application->thread()) {
        while (!done())
            QThread::msleep(WaitStepMs);
        return;
    }
    if (done())
        return;
    QDialog window(QApplication::activeWindow(), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    window.setObjectName(QLatin1String(WaitWindowName));
    window.setWindowTitle(DefaultCaption());
    // Modal at once: nothing the person or a timer does may reach the
    // windows behind while their work is under way.
    window.setWindowModality(Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(&window);
    auto *text = new QLabel(what, &window);
    text->setObjectName(QStringLiteral("WaitText"));
    text->setWordWrap(true);
    text->setFixedWidth(WaitTextWidth(what, text->fontMetrics(), window.parentWidget()));
    auto *bar = new QProgressBar(&window);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    layout->addWidget(text);
    layout->addWidget(bar);
    window.adjustSize();
    if (const QWidget *behind = window.parentWidget()) {
        // Over the middle of the window behind, and wholly on its screen.
        QRect place(QPoint(), window.frameGeometry().size());
        place.moveCenter(behind->window()->frameGeometry().center());
        if (const QScreen *screen = behind->screen()) {
            const QRect area = screen->availableGeometry();
            place.moveLeft(
                std::clamp(place.left(), area.left(), std::max(area.left(), area.right() - place.width())));
            place.moveTop(
                std::clamp(place.top(), area.top(), std::max(area.top(), area.bottom() - place.height())));
        }
        window.move(place.topLeft());
    }
    window.show();

    QEventLoop loop;
    QTimer look;
    look.setInterval(WaitStepMs);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    look.start();
    // The clicks and keys of the wait are taken afterwards, by what is in
    // front then.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

namespace {

// Whether the desktop has a program for the local file, as far as its
// association tools tell: the launcher itself starts and answers "done"
// whether or not anything opens the file. Without such a tool, the launch
// is left to say.
bool DesktopHasProgramFor(const QString &file)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file);
    QStringList types{type.name()};
    types += type.allAncestors();
    types.removeAll(QStringLiteral("application/octet-stream"));
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    const QString gio = xdgMime.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("gio")) : QString();
    if (xdgMime.isEmpty() && gio.isEmpty())
        return true;
    for (const QString &name : std::as_const(types)) {
        QProcess query;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        query.setProcessEnvironment(environment);
        if (!xdgMime.isEmpty())
            query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), name});
        else
            query.start(gio, {QStringLiteral("mime"), name});
        if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit) {
            query.kill();
            query.waitForFinished(1000);
            return true; // the tool could not say: the launch will
        }
        const QString answer = QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
        if (!xdgMime.isEmpty() ? !answer.isEmpty()
                               : query.exitCode() == 0
                                     && (answer.contains(QLatin1String("Default application for"))
                                         || answer.contains(QLatin1String("Registered applications:"))))
            return true;
    }
    return false;
}

} // namespace

bool TQtUiPort::DoShellOpen(const QString &target)
{
    bool opened = false;
    OnMainThread([&] {
        const QUrl url = QUrl::fromUserInput(target, QString(), QUrl::AssumeLocalFile);
        // A file nothing on this machine opens is reported as not opened, so
        // that the person is told where it is.
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()
            && !DesktopHasProgramFor(url.toLocalFile()))
            return;
        opened = url.isValid() && QDesktopServices::openUrl(url);
    });
    return opened;
}

void TQtUiPort::ShellOpenRefused(const QString &, const QString &reason)
{
    MessageBox(reason, QString(), MB_OK | MB_ICONWARNING);
}

} // namespace vorn

namespace vorn {
namespace {

bool LiesAcross(const QSizeF &size)
{
    return size.width() > size.height();
}

// A page's paper as a printer takes it: its size upright, turned by the
// printer's orientation.
QPageSize UprightPaper(const QSizeF &size)
{
    return QPageSize(LiesAcross(size) ? size.transposed() : size, QPageSize::Millimeter);
}

// The printer starts with the orientation of the job's first page: a
// landscape layout is shown and printed across until the person turns it.
void OrientAsTheJob(QPrinter &printer, const TPrintJob &job)
{
    if (job.PageCount > 0)
        printer.setPageOrientation(LiesAcross(job.PageSize(0)) ? QPageLayout::Landscape
                                                               : QPageLayout::Portrait);
}

bool LandscapePaper(const QPrinter &printer)
{
    return printer.pageLayout().orientation() == QPageLayout::Landscape;
}

// Paints the job's pages (laid out for the printer's orientation) onto a
// printer, each on paper of its own size.
void PaintJob(QPrinter &printer, const TPrintJob &job)
{
    const auto pageSize = [&](int page) { return UprightPaper(job.PageSize(page)); };
    if (job.PageCount > 0)
        printer.setPageSize(pageSize(0));
    printer.setPageMargins(QMarginsF());
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    // The printer dialog's range, when the person chose one.
    int first = printer.fromPage() > 0 ? printer.fromPage() - 1 : 0;
    int last = printer.toPage() > 0 ? std::min(printer.toPage(), job.PageCount) - 1 : job.PageCount - 1;
    for (int page = first; page <= last; ++page) {
        if (page > first) {
            printer.setPageSize(pageSize(page));
            printer.newPage();
        }
        job.PaintPage(painter, page,
                      QRectF(QPointF(), printer.pageLayout().paintRectPixels(printer.resolution()).size()));
    }
    painter.end();
}

// The preview's tool bar as a desktop program's: its buttons are reached
// by Tab as its other controls are, Ctrl+P prints and Ctrl+S saves as
// PDF. Qt's bar takes its buttons out of the Tab order and gives its print
// no key.
class TPreviewKeys final : public QObject {
public:
    TPreviewKeys(QDialog &dialog, QToolBar &tools) : QObject(&dialog), FDialog(dialog)
    {
        const QString print = QCoreApplication::translate("QPrintPreviewDialog", "Print");
        for (QAction *action : tools.actions()) {
            if (action->objectName() == u"actSavePdf")
                FSave = action;
            else if (!FPrint && (action->text() == print || action->text() == u"Печать"))
                FPrint = action;
            if (QWidget *button = tools.widgetForAction(action); button && !action->isSeparator())
                button->setFocusPolicy(Qt::TabFocus);
        }
        for (QAction *action : {FSave.data(), FPrint.data()})
            if (action)
                action->setToolTip(
                    action->text()
                    + (action == FSave ? QStringLiteral(" (Ctrl+S)") : QStringLiteral(" (Ctrl+P)")));
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()
            || static_cast<QWidget *>(watched)->window() != &FDialog)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier)
            return false;
        QAction *action = key->key() == Qt::Key_S   ? FSave.data()
                          : key->key() == Qt::Key_P ? FPrint.data()
                                                    : nullptr;
        if (!action || !action->isEnabled())
            return false;
        action->trigger();
        return true;
    }

private:
    QDialog &FDialog;
    QPointer<QAction> FSave;
    QPointer<QAction> FPrint;
};

void KeysForPreview(QDialog &dialog, QToolBar &tools)
{
    new TPreviewKeys(dialog, tools);
}

// Gives the keys back, once the preview or the printer dialog is gone, to
// the window it was opened over, with the focus where it was. A preview
// whose print closes its printer dialog and itself at once once left no
// window active at all, nor any focus, until Alt+Tab.
class TKeysBack {
public:
    TKeysBack() : FWindow(DialogParent()), FFocus(QApplication::focusWidget()) {}
    ~TKeysBack()
    {
        // A window still in front of it (another box) keeps the keys.
        const QWidget *modal = QApplication::activeModalWidget();
        if (!FWindow || !FWindow->isVisible() || (modal && modal != FWindow))
            return;
        if (FFocus && FFocus->window() == FWindow && FFocus->isVisible() && FFocus->isEnabled())
            FFocus->setFocus(Qt::ActiveWindowFocusReason);
        FWindow->activateWindow();
    }
    TKeysBack(const TKeysBack &) = delete;
    TKeysBack &operator=(const TKeysBack &) = delete;

private:
    QPointer<QWidget> FWindow;
    QPointer<QWidget> FFocus;
};

// The job's pages painted into a PDF file, each on paper of its size: what
// a preview of the job shows. The file is whole or not there.
void WriteJobPdf(const TPrintJob &job, const QString &fileName)
{
    QSaveFile file(fileName);
    const auto refused = [&] {
        return std::runtime_error(
            QStringLiteral("Файл %1 не записан: %2").arg(fileName, file.errorString()).toStdString());
    };
    if (!file.open(QIODevice::WriteOnly))
        throw refused();
    {
        QPdfWriter writer(&file);
        writer.setTitle(job.Title);
        writer.setCreator(QStringLiteral("Vorn"));
        writer.setResolution(600);
        writer.setPageMargins(QMarginsF());
        const auto pageSize = [&](int page) { return QPageSize(job.PageSize(page), QPageSize::Millimeter); };
        if (job.PageCount > 0)
            writer.setPageSize(pageSize(0));
        QPainter painter;
        if (!painter.begin(&writer))
            throw refused();
        for (int page = 0; page < job.PageCount; ++page) {
            if (page > 0) {
                writer.setPageSize(pageSize(page));
                writer.newPage();
            }
            job.PaintPage(painter, page, QRectF(QPointF(), QSizeF(writer.width(), writer.height())));
        }
        painter.end();
    }
    if (!file.commit())
        throw refused();
}

} // namespace

TPrintJob OrientedJob(const TPrintJob &job, bool landscape)
{
    bool turned = false;
    for (int page = 0; page < job.PageCount && !turned; ++page)
        turned = LiesAcross(job.PageSize(page)) != landscape;
    if (!turned)
        return job;
    if (job.Turned)
        return job.Turned(landscape);
    TPrintJob oriented = job;
    oriented.Turned = nullptr;
    oriented.PageSize = [job, landscape](int page) {
        const QSizeF size = job.PageSize(page);
        return LiesAcross(size) == landscape ? size : size.transposed();
    };
    oriented.PaintPage = [job](QPainter &painter, int page, const QRectF &target) {
        QRectF box(QPointF(), job.PageSize(page).scaled(target.size(), Qt::KeepAspectRatio));
        box.moveCenter(target.center());
        job.PaintPage(painter, page, box);
    };
    if (job.SavePdf)
        oriented.SavePdf = [painted = oriented](const QString &fileName) { WriteJobPdf(painted, fileName); };
    return oriented;
}

bool TQtUiPort::PrintPages(const TPrintJob &job)
{
    bool printed = false;
    OnMainThread([&] {
        const TKeysBack back;
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(job.Title);
        OrientAsTheJob(printer, job);
        printer.setFromTo(1, std::max(1, job.PageCount));
        QPrintDialog dialog(&printer, DialogParent());
        dialog.setMinMax(1, std::max(1, job.PageCount));
        if (dialog.exec() != QDialog::Accepted)
            return;
        PaintJob(printer, OrientedJob(job, LandscapePaper(printer)));
        printed = true;
    });
    return printed;
}

void TQtUiPort::PreviewPages(const TPrintJob &job)
{
    OnMainThread([&] {
        const TKeysBack back;
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(job.Title);
        OrientAsTheJob(printer, job);
        QPrintPreviewDialog dialog(&printer, DialogParent());
        dialog.setWindowTitle(job.Title);
        // The pages as the person turned the paper, each orientation's laid
        // out once: the preview paints them again at every change of zoom.
        std::map<bool, TPrintJob> oriented;
        const auto jobFor = [&](const QPrinter &target) -> const TPrintJob & {
            const bool landscape = LandscapePaper(target);
            auto found = oriented.find(landscape);
            if (found == oriented.end())
                found = oriented.emplace(landscape, OrientedJob(job, landscape)).first;
            return found->second;
        };
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                         [&](QPrinter *target) { PaintJob(*target, jobFor(*target)); });
        // Qt's own way to a PDF goes through the printer dialog; the preview
        // saves the pages as the report paints them, under a name the person chooses.
        QToolBar *tools = dialog.findChild<QToolBar *>();
        if (tools)
            tools->addSeparator();
        if (tools && job.SavePdf) {
            QAction *save = tools->addAction(QIcon::fromTheme(QStringLiteral("document-save")),
                                             QStringLiteral("Сохранить в PDF"));
            save->setObjectName(QStringLiteral("actSavePdf"));
            save->setToolTip(QStringLiteral("Сохранить в PDF"));
            QObject::connect(save, &QAction::triggered, &dialog, [this, &job, &printer, &jobFor] {
                const QString file =
                    GetSaveFileName(QStringLiteral("Сохранить в PDF"), PdfFileName(job.Title),
                                    QStringLiteral("Документы PDF (*.pdf)"), QStringLiteral("pdf"));
                if (file.isEmpty())
                    return;
                try {
                    // The PDF is what the preview shows: its pages lie as
                    // the person turned them.
                    jobFor(printer).SavePdf(file);
                } catch (const std::exception &e) {
                    MessageBox(QString::fromStdString(e.what()), QStringLiteral("Сохранить в PDF"),
                               MB_OK | MB_ICONERROR);
                }
            });
        }
        if (tools) {
            QAction *close =
                tools->addAction(QIcon::fromTheme(QStringLiteral("window-close")), QStringLiteral("Закрыть"));
            close->setObjectName(QStringLiteral("actClose"));
            QObject::connect(close, &QAction::triggered, &dialog, &QDialog::reject);
            KeysForPreview(dialog, *tools);
        }
        // A page stands whole in it, within the screen's work area.
        PlaceWithinWorkArea(dialog, QSize(900, 1000));
        dialog.exec();
    });
}

} // namespace vorn
