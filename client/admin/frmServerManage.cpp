/*
 * Shows which application server the program works with and how many sessions it holds, and pauses
 * or resumes it. The state lives in one place, the caption of btnPause: ShowState derives the
 * labels and the hint from it, and btnPauseClick changes it after the server has accepted the
 * call. The constructor therefore creates the button before it first calls ShowState, while the
 * session count waits for FormShow.
 */
#include "frmServerManage.h"

#include "ClientStoreASManage.h"
#include "ConnectionInformation.h"
#include "MemData.h"
#include "StdControls.h"
#include "WindowHelpers.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vorn {

// Set at the end of the constructor and cleared on close or destruction. Both clear it after
// comparing it with this, so an older form going away doesn't wipe the pointer to a newer one.
TfrmServerManage *frmServerManage = nullptr;

namespace {

// These captions are also compared to learn the state. Each names what a click will do, so "ПАУЗА"
// means the server is running.
const QString PauseCaption = QStringLiteral("ПАУЗА");
const QString RunCaption = QStringLiteral("ЗАПУСК");

} // namespace

TfrmServerManage::TfrmServerManage(TComponent *owner) : TForm(owner)
{
    SetName(QStringLiteral("frmServerManage"));
    SetCaption(QStringLiteral("Управление сервером"));
    resize(360, 200);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    pnlTools = MakeToolBar(this, this, QStringLiteral("pnlTools"));
    AddToolsStretch(pnlTools);
    btnClose = MakeTool(this, pnlTools, QStringLiteral("btnClose"), QStringLiteral("Закрыть"));
    layout->addWidget(pnlTools);

    auto *state = new QVBoxLayout;
    state->setContentsMargins(16, 12, 16, 0);
    lblServer = MakeControl<TLabel>(this, this, QStringLiteral("lblServer"));
    lblState = MakeControl<TLabel>(this, this, QStringLiteral("lblState"));
    lblSessions = MakeControl<TLabel>(this, this, QStringLiteral("lblSessions"));
    QFont bold = lblState->font();
    bold.setBold(true);
    lblState->setFont(bold);
    for (TLabel *label : {lblServer, lblState, lblSessions}) {
        label->setWordWrap(true);
        state->addWidget(label);
    }
    layout->addLayout(state);

    btnPause = MakeButton<TButton>(this, this, QStringLiteral("btnPause"), PauseCaption, QString());
    btnPause->setFixedSize(160, 33);
    QFont font = btnPause->font();
    font.setBold(true);
    btnPause->setFont(font);
    btnPause->setStyleSheet(QStringLiteral("color: red;"));
    auto *middle = new QGridLayout;
    middle->addWidget(btnPause, 0, 0, Qt::AlignCenter);
    layout->addLayout(middle, 1);
    ShowState();

    btnPause->OnClick = [this](TComponent *sender) { btnPauseClick(sender); };
    OnShow = [this](TComponent *sender) { FormShow(sender); };
    btnClose->OnClick = [this](TComponent *sender) { btnCloseClick(sender); };
    OnClose = [this](TComponent *sender, TCloseAction &action) { FormClose(sender, action); };
    frmServerManage = this;
}

TfrmServerManage::~TfrmServerManage()
{
    if (frmServerManage == this)
        frmServerManage = nullptr;
}

// Which server, whether it runs, and how many sessions it holds: the
// sessions are counted afresh each time the form is shown.
void TfrmServerManage::FormShow(TComponent *)
{
    TClientStoreASManage *store = TClientStoreASManage::Instance();
    TdxMemData sessions;
    // A missing store and a failed call end in the same message, so an unread count isn't shown as
    // zero sessions.
    if (store && store->GetConnectedUsers(sessions))
        lblSessions->SetCaption(QStringLiteral("Подключено сеансов: %1").arg(sessions.RecordCount()));
    else
        lblSessions->SetCaption(QStringLiteral("Сеансы сервера прочитать не удалось"));
}

void TfrmServerManage::ShowState()
{
    const bool running = btnPause->Caption() == PauseCaption;
    const TConnectionInformation *session =
        TClientStoreASManage::Instance() ? TClientStoreASManage::Instance()->GetSessionRecord() : nullptr;
    // With no store, no session or an empty title, the label falls back to a general sentence.
    const QString title = session ? session->ServerTitle : QString();
    lblServer->SetCaption(title.isEmpty() ? QStringLiteral("Сервер приложений, с которым работает программа")
                                          : QStringLiteral("Сервер приложений: ") + title);
    lblState->SetCaption(running ? QStringLiteral("Состояние: работает, принимает запросы")
                                 : QStringLiteral("Состояние: приостановлен, запросы не принимает"));
    btnPause->SetHint(running ? QStringLiteral("Приостановить работу сервера")
                              : QStringLiteral("Возобновить работу сервера"));
}

// The caption shows the server's state, so it follows only a change the
// server confirmed: a refused or failed call leaves the server as it was.
void TfrmServerManage::btnPauseClick(TComponent *)
{
    const bool running = btnPause->Caption() == PauseCaption;
    TClientStoreASManage *store = TClientStoreASManage::Instance();
    // 0 pauses and 1 resumes. From "ПАУЗА" a click sends 0, and on success the caption becomes
    // "ЗАПУСК"; on failure ShowState just repeats the old state.
    if (store && store->SetServerStatus(running ? 0 : 1))
        btnPause->SetCaption(running ? RunCaption : PauseCaption);
    ShowState();
}

void TfrmServerManage::btnCloseClick(TComponent *)
{
    Close();
}

void TfrmServerManage::FormClose(TComponent *, TCloseAction &action)
{
    // The pointer is dropped at closing, without waiting for the destructor that caFree leads to.
    if (frmServerManage == this)
        frmServerManage = nullptr;
    action = caFree;
}

} // namespace vorn
