// Pausing the application server and letting it run again ("Управление
// сервером").
#pragma once

#include "Form.h"

namespace vorn {

class TButton;
class TPanel;
class TSpeedButton;

class TfrmServerManage : public TForm {
    Q_OBJECT
public:
    // Starts at "ПАУЗА": the form does not ask the server for its state.
    explicit TfrmServerManage(TComponent *owner = nullptr);
    ~TfrmServerManage() override;

    TPanel *pnlTools;
    TSpeedButton *btnClose;
    // Its caption is the state shown: "ПАУЗА" while the server is taken to
    // run, "ЗАПУСК" while it is taken to be paused.
    TButton *btnPause;

    void btnPauseClick(TComponent *sender);
    void btnCloseClick(TComponent *sender);
    void FormClose(TComponent *sender, TCloseAction &action);
};

// The server-status form that is open, or null.
extern TfrmServerManage *frmServerManage;

} // namespace vorn
