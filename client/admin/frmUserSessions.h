// The sessions connected to the application server ("Пользовательские
// сессии"): the list, the server's thread dump and ending a session.
#pragma once

#include "Form.h"

namespace vorn {

class TDataSource;
class TPanel;
class TSpeedButton;
class TcxGrid;
class TcxGridDBTableView;
class TdxMemData;

class TfrmUserSessions : public TForm {
    Q_OBJECT
public:
    explicit TfrmUserSessions(TComponent *owner = nullptr);

    TPanel *pnlTools;
    TSpeedButton *btnRefresh;
    TSpeedButton *btnDisconnnectUser;
    TSpeedButton *btnClose;
    TdxMemData *mdUserSessions;
    TDataSource *dsUserSessions;
    TcxGrid *grdMain;
    TcxGridDBTableView *grdMainView;

    void FormShow(TComponent *sender);
    void btnRefreshClick(TComponent *sender);
    void btnDisconnnectUserClick(TComponent *sender);
    void btnCloseClick(TComponent *sender);
    void FormClose(TComponent *sender, TCloseAction &action);

private:
    void LoadSessions();
};

} // namespace vorn
