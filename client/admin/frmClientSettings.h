// The user's own settings of the client ("Настройки клиентского
// приложения"): server alerts and how often they are polled, how long the
// client waits for a server, and whether record ids are shown. The rest of
// the program reads them at start-up, so a saved change needs a restart.
#pragma once

#include "Form.h"

namespace vorn {

class TButton;
class TLabel;
class TPanel;
class TSpeedButton;
class TcxButtonEdit;
class TcxCheckBox;
class TcxSpinEdit;

class TfrmClientSettings : public TForm {
    Q_OBJECT
public:
    // Shows the stored values; nothing is written until Save.
    explicit TfrmClientSettings(TComponent *owner = nullptr);
    ~TfrmClientSettings() override;

    TPanel *pnlTools;
    TSpeedButton *btnSave;
    TSpeedButton *btnClose;
    TcxCheckBox *chkAllowAlert;
    TLabel *lblConnectTimeout;
    TcxSpinEdit *edtConnectTimeout;
    TLabel *lblAlertInterval;
    TcxSpinEdit *edtAlertInterval;
    TcxCheckBox *chkAllowIDs;
    // The folder of program updates: kept, but not offered.
    TLabel *lblMisc;
    TLabel *lblUpdateFromNetworkPath;
    TcxButtonEdit *edtUpdateFromNetworkPath;
    // Times the reload of the description and the reference books; not offered.
    TButton *btnTest;

    // Writes every value in its stored form.
    void SaveSettings();
    void btnSaveClick(TComponent *sender);
    void btnCloseClick(TComponent *sender);
    void FormClose(TComponent *sender, TCloseAction &action);
    void edtUpdateFromNetworkPathPropertiesButtonClick(TComponent *sender, int buttonIndex);
    void btnTestClick(TComponent *sender);

private:
    void LoadSettings();
};

// The settings form that is open, or null.
extern TfrmClientSettings *frmClientSettings;

} // namespace vorn
