#include "frmUserSessions.h"

#include "ClientStoreASManage.h"
#include "DataSource.h"
#include "Grid.h"
#include "MemData.h"
#include "StdControls.h"
#include "UiPort.h"
#include "WindowHelpers.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vorn {

namespace {

// Without the store (no session to the server) the form shows an empty list.
TClientStoreASManage *Store()
{
    return TClientStoreASManage::Instance();
}

} // namespace

TfrmUserSessions::TfrmUserSessions(TComponent *owner) : TForm(owner)
{
    SetName(QStringLiteral("frmUserSessions"));
    SetCaption(QStringLiteral("Пользовательские сессии"));
    resize(640, 420);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnlTools = MakeToolBar(this, this, QStringLiteral("pnlTools"));
    btnRefresh = MakeTool(this, pnlTools, QStringLiteral("btnRefresh"), QStringLiteral("Обновить"),
                          QStringLiteral("Обновить список"));
    btnDisconnnectUser = MakeTool(this, pnlTools, QStringLiteral("btnDisconnnectUser"),
                                  QStringLiteral("Отключить"), QStringLiteral("Отключить пользователя"));
    AddToolsStretch(pnlTools);
    btnClose = MakeTool(this, pnlTools, QStringLiteral("btnClose"), QStringLiteral("Закрыть"));
    layout->addWidget(pnlTools);

    mdUserSessions = MakeMemData(this, QStringLiteral("mdUserSessions"));
    dsUserSessions = MakeDataSource(this, QStringLiteral("dsUserSessions"), mdUserSessions);

    grdMain = MakeControl<TcxGrid>(this, this, QStringLiteral("grdMain"));
    grdMainView = grdMain->CreateView<TcxGridDBTableView>();
    grdMainView->SetName(QStringLiteral("grdMainView"));
    grdMainView->DataController().SetDataSource(dsUserSessions);
    grdMainView->DataController().SetKeyFieldNames(QStringLiteral("RecId"));
    grdMainView->OptionsData.Editing = false;
    grdMainView->OptionsData.Inserting = false;
    grdMainView->OptionsData.Deleting = false;
    grdMainView->OptionsView.ColumnAutoWidth = true;
    grdMainView->OptionsView.Footer = true;
    grdMainView->OptionsView.GroupFooters = gfVisibleWhenExpanded;
    AddFooterCount(grdMainView, QStringLiteral("Distinguished_Name"));
    TcxGridDBTableSummaryItem &branches = grdMainView->DataController().DefaultGroupSummaryItems().Add();
    branches.FieldName = QStringLiteral("Branch");
    branches.Kind = skCount;
    branches.Position = spGroup;
    grdMain->Levels()->Add()->SetGridView(grdMainView);
    layout->addWidget(grdMain, 1);

    OnShow = [this](TComponent *sender) { FormShow(sender); };
    OnClose = [this](TComponent *sender, TCloseAction &action) { FormClose(sender, action); };
    btnRefresh->OnClick = [this](TComponent *sender) { btnRefreshClick(sender); };
    btnDisconnnectUser->OnClick = [this](TComponent *sender) { btnDisconnnectUserClick(sender); };
    btnClose->OnClick = [this](TComponent *sender) { btnCloseClick(sender); };
}

void TfrmUserSessions::LoadSessions()
{
    if (TClientStoreASManage *store = Store())
        store->GetConnectedUsers(*mdUserSessions);
}

// The fields are the server's, so the columns are made from the first list
// read; later shows keep them (and what the person did to them). The data
// set's own "RecId" comes first, hidden, which puts the logon name second.
// A first read that failed brought no fields: the next show makes them.
void TfrmUserSessions::FormShow(TComponent *)
{
    LoadSessions();
    if (grdMainView->ColumnCount() > 0 || mdUserSessions->FieldCount() <= 1)
        return;
    grdMainView->BeginUpdate();
    for (int i = 0; i < mdUserSessions->FieldCount(); ++i) {
        TField &field = mdUserSessions->Fields(i);
        TcxGridDBColumn *column = grdMainView->CreateColumn();
        column->SetName(QStringLiteral("grdMainView") + field.FieldName());
        column->SetFieldName(field.FieldName());
        column->SetCaption(field.DisplayLabel());
        column->SetVisible(field.Visible() && &field != mdUserSessions->RecIdField());
    }
    if (grdMainView->ColumnCount() > 1)
        grdMainView->DataController().FooterSummaryItems().Items(0).Column = grdMainView->Columns(1);
    grdMainView->EndUpdate();
    // The widths start from the texts, so a long logon name keeps its share.
    grdMainView->ApplyBestFit();
}

// The dump replaces what the clipboard held even when the server sent none,
// so what is pasted is never an older server's dump.
void TfrmUserSessions::btnRefreshClick(TComponent *)
{
    TClientStoreASManage *store = Store();
    if (!store)
        return;
    store->GetConnectedUsers(*mdUserSessions);
    UiPort().SetClipboardText(store->ThreadDump);
}

// The reloaded list shows whether the session is gone; the store reports a
// failure itself.
void TfrmUserSessions::btnDisconnnectUserClick(TComponent *)
{
    if (mdUserSessions->RecordCount() == 0) {
        UiPort().Beep();
        return;
    }
    TClientStoreASManage *store = Store();
    if (!store)
        return;
    const QString address = mdUserSessions->FieldByName(u"Address").AsString();
    const QString name = mdUserSessions->FieldByName(u"Distinguished_Name").AsString();
    store->DisconnectUser(name, address);
    store->GetConnectedUsers(*mdUserSessions);
}

void TfrmUserSessions::btnCloseClick(TComponent *)
{
    Close();
}

void TfrmUserSessions::FormClose(TComponent *, TCloseAction &action)
{
    action = caFree;
}

} // namespace vorn
