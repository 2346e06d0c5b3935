/*
 * Shows the start-up splash and lets loaders on another thread drive its gauge. The constructor
 * lays out the window and publishes it both as frmLoading and as the loading progress; ShowForm,
 * Renew and HideForm pass through OnMainThread to their Sync counterparts, which touch the
 * widgets.
 */
#include "frmLoading.h"

#include "ApplicationTitle.h"
#include "GridStyles.h"
#include "StdControls.h"

#include <QGuiApplication>
#include <QScreen>
#include <QThread>

namespace vorn {

std::atomic<TfrmLoading *> frmLoading{nullptr};

TGauge::TGauge(TComponent *owner) : TControl(this, owner)
{
    setTextVisible(false);
}

void TGauge::SetProgress(int progress)
{
    // QProgressBar ignores a value outside its range, so 130 on a range of 0 to 100 would leave
    // the bar where it was; clamped, it shows 100.
    setValue(qBound(minimum(), progress, maximum()));
}

TfrmLoading::TfrmLoading(TComponent *owner) : TForm(owner)
{
    SetName(QStringLiteral("frmLoading"));
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    const QColor background = ColorFromTColor(15527920);
    SetColor(background);
    setFont(QFont(QStringLiteral("Microsoft Sans Serif"), 8));

    pnlBody = new TPanel(this);
    pnlBody->SetName(QStringLiteral("pnlBody"));
    pnlBody->SetParent(this);
    pnlBody->setFrameShadow(QFrame::Raised);
    pnlBody->setLineWidth(1);
    pnlBody->SetColor(background);

    Image1 = new TImage(this);
    Image1->SetName(QStringLiteral("Image1"));
    Image1->SetParent(pnlBody);

    Text = new TLabel(this);
    Text->SetName(QStringLiteral("Text"));
    Text->SetParent(pnlBody);
    Text->SetBounds(0, 0, 328, 33);
    Text->setAlignment(Qt::AlignCenter);
    Text->setWordWrap(true);
    Text->setCursor(Qt::WaitCursor);

    gBar = new TGauge(this);
    gBar->SetName(QStringLiteral("gBar"));
    gBar->SetParent(pnlBody);
    gBar->setRange(0, 100);

    Text->SetCaption(ApplicationTitle());
    Text->SetVisible(true);
    Image1->SetVisible(false);
    gBar->SetBounds(0, Text->Height(), 325, 25);
    // The height follows from the parts: 33 for the text, 25 for the gauge and 2 spare make 60.
    setFixedSize(328, gBar->Top() + gBar->Height() + 2);
    pnlBody->SetBounds(0, 0, width(), height());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // The splash stands for the program on the task bar while it loads.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            ApplicationEvents1Activate();
    });

    // Published last, since a loader may use the window as soon as it sees the pointer.
    frmLoading = this;
    SetLoadingProgress(this);
}

TfrmLoading::~TfrmLoading()
{
    if (LoadingProgress() == this)
        SetLoadingProgress(nullptr);
    // The exchange clears the global only if it still points to this window. It needs a local
    // variable because a failed exchange writes the found pointer into it.
    TfrmLoading *self = this;
    frmLoading.compare_exchange_strong(self, nullptr);
}

// A blocking queued call to the caller's own thread would deadlock, hence the thread check. From
// another thread it returns only once the main thread's event loop has run the change.
void TfrmLoading::OnMainThread(void (TfrmLoading::*change)())
{
    // The loading thread waits until the main thread has made the change;
    // on the main thread itself the change is made at once.
    if (QThread::currentThread() == thread())
        (this->*change)();
    else
        QMetaObject::invokeMethod(
            this, [this, change] { (this->*change)(); }, Qt::BlockingQueuedConnection);
}

void TfrmLoading::ShowForm()
{
    OnMainThread(&TfrmLoading::SyncShowForm);
}

void TfrmLoading::Renew()
{
    OnMainThread(&TfrmLoading::SyncRenew);
}

void TfrmLoading::HideForm()
{
    OnMainThread(&TfrmLoading::SyncHideForm);
}

void TfrmLoading::SyncShowForm()
{
    Show();
}

void TfrmLoading::SyncHideForm()
{
    hide();
}

void TfrmLoading::SyncRenew()
{
    gBar->SetProgress(StepCount);
}

void TfrmLoading::ApplicationEvents1Activate()
{
    // A hidden splash must stay hidden when the application is activated, for example while the
    // logon dialog shows.
    if (isVisible())
        showNormal();
}

} // namespace vorn
