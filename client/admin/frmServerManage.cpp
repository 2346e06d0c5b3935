#include "frmServerManage.h"

#include "ClientStoreASManage.h"
#include "StdControls.h"
#include "WindowHelpers.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vorn {

TfrmServerManage *frmServerManage = nullptr;

namespace {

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

    btnPause = MakeButton<TButton>(this, this, QStringLiteral("btnPause"), PauseCaption, QString());
    btnPause->setFixedSize(160, 33);
    QFont font = btnPause->font();
    font.setBold(true);
    btnPause->setFont(font);
    btnPause->setStyleSheet(QStringLiteral("color: red;"));
    auto *middle = new QGridLayout;
    middle->addWidget(btnPause, 0, 0, Qt::AlignCenter);
    layout->addLayout(middle, 1);

    btnPause->OnClick = [this](TComponent *sender) { btnPauseClick(sender); };
    btnClose->OnClick = [this](TComponent *sender) { btnCloseClick(sender); };
    OnClose = [this](TComponent *sender, TCloseAction &action) { FormClose(sender, action); };
    frmServerManage = this;
}

TfrmServerManage::~TfrmServerManage()
{
    if (frmServerManage == this)
        frmServerManage = nullptr;
}

// The caption shows the server's state, so it follows only a change the
// server confirmed: a refused or failed call leaves the server as it was.
void TfrmServerManage::btnPauseClick(TComponent *)
{
    const bool running = btnPause->Caption() == PauseCaption;
    TClientStoreASManage *store = TClientStoreASManage::Instance();
    if (store && store->SetServerStatus(running ? 0 : 1))
        btnPause->SetCaption(running ? RunCaption : PauseCaption);
}

void TfrmServerManage::btnCloseClick(TComponent *)
{
    Close();
}

void TfrmServerManage::FormClose(TComponent *, TCloseAction &action)
{
    if (frmServerManage == this)
        frmServerManage = nullptr;
    action = caFree;
}

} // namespace vorn
