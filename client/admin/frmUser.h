// The card of one user ("Пользователь"): the logon name, password, branch,
// accounting delimiter, client, connection type, secrecy stamp, the active
// flag with its dates, the user's roles and the addresses the user may
// connect from. The configured record form of USERS; it builds the user's
// save packet itself and sets a typed password through the connection store.
#pragma once

#include "HookedForm.h"

class QKeyEvent;
class QTimer;

namespace vorn {

class TButton;
class TDataSource;
class TPanel;
class TSpeedButton;
class TPacker;
class TcxButtonEdit;
class TcxCheckBox;
class TcxDateEdit;
class TcxGrid;
class TcxGridDBBandedTableView;
class TcxLookupComboBox;
class TcxTextEdit;
class TdxMemData;

// The save's checks, in the order they are made; the first that fails names
// the box that gets the focus.
enum class TUserCheck { None, Name, Branch, NewWithoutPassword, ConfirmationDiffers, SecrecyStamp };

// Why the save stopped at the check, naming the box the person fills in;
// empty for None.
QString UserCheckText(TUserCheck check);

class TfrmUser : public THookedForm {
    Q_OBJECT
public:
    explicit TfrmUser(TComponent *owner = nullptr);

    // Opens the user of that id (0: a new user); a card of the same user
    // already open is activated and this one closes.
    void ExecuteWithKey(double key) override;

    double UserID() const { return FUserID; }
    // The first failed check of a save, without its focus and beep.
    TUserCheck FirstFailedCheck() const;
    // The user's row as the save sends it (the lists not included).
    void PutUserToPacket(TPacker &packet) const;
    // What the role chooser does with the role taken: a role the user
    // already has beeps; else a row of it is added. True when added.
    bool AddRole(double roleId);
    // The logon name and the full name; the password never.
    std::vector<std::pair<QString, QString>> UnsavedTexts() const override;

    // For tests: the editors, lists and commands the tests drive and read
    // as a person would.
    TcxTextEdit *edtDISTINGUISHED_NAME;
    TcxTextEdit *edtUSER_NAME;
    TcxLookupComboBox *dleBRANCH_ID;
    TcxTextEdit *edtPASSWORD;
    TcxTextEdit *edtConfirmPassword;
    TcxCheckBox *chkACTIVE_BOOL;
    TcxDateEdit *datACTIVATE_AT;
    TcxDateEdit *datDEACTIVATE_AT;
    TcxLookupComboBox *dleSECRECY_STAMP_ID;
    TdxMemData *mdUserRoles;
    TdxMemData *mdUserLegalAddresses;
    TPanel *pnlRolesTools;
    TButton *btnDelRole;
    TPanel *pnlUsersLegalAddresssTools;
    TButton *btnDelLegalAddress;
    TSpeedButton *btnMySave;
    TSpeedButton *btnMyClose;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Creates the lists and places the controls (frmUserLayout.cpp).
    void PlaceControls();

    void btnMySaveClick(TComponent *sender);
    void btnMyCloseClick(TComponent *sender);
    void FormClose(TComponent *sender, TCloseAction &action);
    void TimerTimer();
    void btnAddRoleMouseDown(TComponent *sender);
    // bdtCLIENT_ID shows the linked client's name rather than its key.
    void ShowClientName();
    void btnDelRoleClick(TComponent *sender);
    void btnAddLegalAddressClick(TComponent *sender);
    void btnDelLegalAddressClick(TComponent *sender);
    void grdRolesExit(TComponent *sender);
    void grdUsersLegalAddresssExit(TComponent *sender);

    // The roles and the addresses, which only the card's save sends.
    std::vector<const TdxMemData *> TracedLists() const override;
    bool Save();
    void DeleteCurrentRow(TdxMemData *rows);
    void PostPending(TcxGridDBBandedTableView *view, TdxMemData *rows);

    TcxButtonEdit *bdtCLIENT_ID;
    TcxLookupComboBox *dleSYSTEM_DELIMITER_ID;
    TcxLookupComboBox *dleCONNECTING_TYPE_ID;
    TPanel *pnlRoles;
    TcxGrid *grdRoles;
    TcxGridDBBandedTableView *RolesView;
    TButton *btnAddRole;
    TcxGrid *grdUsersLegalAddresss;
    TcxGridDBBandedTableView *UsersLegalAddresssView;
    TButton *btnAddLegalAddress;
    QTimer *Timer;

    double FUserID = 0;
    // Set when the same user's card is open already: this one goes at once.
    bool FDuplicate = false;
    TDataSource *dsRoles;
    TDataSource *dsSystemDelimiter;
};

} // namespace vorn
