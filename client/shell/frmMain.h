// The main window: the run-time main menu, the bar of open forms under it,
// and the work panel "pnlFrms" in which every data form, list window and
// designed table form is embedded. It builds the menu for the user's roles
// when first shown, starts the alerts when the user enables them, opens what
// the command line or a second instance asks for, and asks before the
// program ends.
#pragma once

#include "AlertNotifier.h"
#include "Form.h"
#include "HandOver.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace vorn {

class TBevel;
class THandOverReceiver;
class TImage;
class TImageList;
class TLabel;
class TPanel;
class TScrollBox;
class TdmMain;
class TdxBar;
class TdxBarManager;
class TdxMemData;

class TfrmMain : public TForm {
    Q_OBJECT
public:
    // The arguments are the program's, its name first. The data module is
    // the central one unless a test gives its own.
    explicit TfrmMain(QStringList arguments, TdmMain *dataModule = nullptr);
    ~TfrmMain() override;

    // Designed controls, from top to bottom.
    TdxBarManager *bm;
    TdxBar *bmBar1;
    TPanel *dxBarDockControl1;
    TPanel *pnlFormContainer;
    TPanel *pnlAlways;
    TScrollBox *sbForms;
    TPanel *pnlForms;
    TPanel *pnlScrollForms;
    TImage *iScrollForward;
    TImage *iScrollBackward;
    TBevel *Shape1;
    TPanel *pnlHeader;
    TPanel *pnlOtherColor;
    TImage *imgHeader;
    TLabel *lTitle;
    TPanel *pnlFrms;
    // Hears the requests a second instance hands over, under the window's
    // current caption (from the first show on).
    THandOverReceiver *ApplicationEvents1;
    TImageList *cxImageList1;

    void FormShow(TComponent *sender);
    void FormClose(TComponent *sender, TCloseAction &action);
    // Builds the menu and (re)starts the alert notifier.
    void BuildMenu();
    // The one click handler of every run-time menu item.
    void MenuItemClick(TComponent *sender);
    // The hand-over receiver: opens what a second instance asked for and
    // brings the program to the front.
    void ApplicationEvents1Message(const THandOverRequest &request);
    void pnlFrmsDblClick(TComponent *) {}

    TAlertNotifier *AlertNotifier() const { return FAlertNotifier.get(); }
    TdmMain *DataModule() const { return FDataModule; }

    // The alert text of the session: the connection-manager store's
    // GetAlerts unless a test gives another.
    TAlertSource AlertSource;

    // Shows a prepared report file (menu item type 7). The reports install
    // their viewer; without one the desktop opens the file.
    using TPreparedReportViewer = std::function<void(const QString &fileName)>;
    static void SetPreparedReportViewer(TPreparedReportViewer viewer);

protected:
    // The application's message hook: while this thread is inside a call of
    // the cryptographic provider, the person's input, timers and painting
    // wait, so that nothing re-enters the call.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // A second instance finds this one by its caption, which changes with
    // every reconnection: the hand-over follows it.
    void changeEvent(QEvent *event) override;

private:
    // F10, and Alt pressed and let go alone, give the main menu the keys,
    // as a desktop program's menu bar does; true when the event was taken.
    bool MenuKey(QObject *watched, QEvent *event);
    // With dropFirst the first menu opens; else the bar's first item is lit.
    void OpenMenuBar(bool dropFirst);
    // Opens the bar's menu whose underlined letter is the key's; false
    // when none is.
    bool OpenMenuOfLetter(int key);
    // The menu bar has the keys now.
    bool MenuBarHasKeys() const;
    void OpenTableRequest(const THandOverRequest &request);
    void OpenFormByClass(const QString &className);
    void ResetLocalCache();
    void OpenPreparedReport();
    bool ConfirmExit();
    TdxMemData *MenuTable() const;

    QStringList FArguments;
    TdmMain *FDataModule;
    std::unique_ptr<TAlertNotifier> FAlertNotifier;
    bool FShown = false;
    // Alt is down and no other key or button came since it went down.
    bool FAltAlone = false;
};

// The main window while it exists.
extern TfrmMain *frmMain;

} // namespace vorn
