// Pausing the application server and letting it run again ("Управление
// сервером").
#pragma once

#include "Form.h"

namespace vorn {

class TButton;
class TLabel;
class TPanel;
class TSpeedButton;

class TfrmServerManage : public TForm {
    Q_OBJECT
public:
    // Starts at "ПАУЗА": the server has no call that tells its state, and
    // one that answers the program's requests runs.
    explicit TfrmServerManage(TComponent *owner = nullptr);
    ~TfrmServerManage() override;

    TPanel *pnlTools;
    TSpeedButton *btnClose;
    // The server the program works with, its state and its sessions, in
    // words above the button.
    TLabel *lblServer;
    TLabel *lblState;
    TLabel *lblSessions;
    // Its caption is the state shown: "ПАУЗА" while the server is taken to
    // run, "ЗАПУСК" while it is taken to be paused.
    TButton *btnPause;

    void FormShow(TComponent *sender);
    void btnPauseClick(TComponent *sender);
    void btnCloseClick(TComponent *sender);
    void FormClose(TComponent *sender, TCloseAction &action);

private:
    void ShowState();
};

// The server-status form that is open, or null.
extern TfrmServerManage *frmServerManage;

} // namespace vorn
