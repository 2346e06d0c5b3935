// The logon window: distinguished name, password, system delimiter,
// language and, on request, a new password with its confirmation.
#pragma once

#include "ModalForm.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>

namespace vorn {

class TButton;
class TClientStoreConnectionManager;
class TcxLookupComboBox;
class TDataSource;
class TdxMemData;
class TEdit;
class TLabel;
class TPanel;

class TfrmLogon : public TModalForm {
    Q_OBJECT
public:
    // The delimiter list shows delimiters, or a table of the window's own
    // when it is null.
    explicit TfrmLogon(TdxMemData *delimiters = nullptr, TComponent *owner = nullptr);

    // Fills the table with the system delimiters of a name.
    std::function<bool(const QString &name, TdxMemData &table)> GetDelimitersProc;

    // Binds the language list to a table (fields "LANG_SUPPORTED_ID", "Caption").
    void SetLanguages(TdxMemData *languages);

    void FormShow();
    void edtDistinguishedNameExit();
    void btnAdditionalClick(TComponent *sender);
    void btnOkClick();
    void ApplicationEvents1Activate();

    // Locks the delimiter box (read-only, out of the tab order, the window's
    // colour) or opens it for a choice.
    void LockDelimiter(bool locked);
    // Out of the tab order, as the locked boxes are.
    static bool TabStop(const TControl *control);

    static const QColor WindowColor;
    static const QColor HeaderColor;

    TPanel *pnlHeader;
    TLabel *lblCaption;
    TPanel *Panel1;
    TLabel *lblDistinguishedName;
    TLabel *lblPassword;
    TLabel *lblSystemDelimiter;
    TLabel *lblLanguage;
    TEdit *edtDistinguishedName;
    TEdit *edtPassword;
    TcxLookupComboBox *dleSYSTEM_DELIMITER_ID;
    TcxLookupComboBox *dleLANGUAGE_ID;
    TPanel *pnlAdditional;
    TEdit *edtNewPassword;
    TEdit *edtNewPasswordConfirm;
    TPanel *pnlButtons;
    TButton *btnAdditional;
    TButton *btnOk;
    TButton *btnCancel;
    TDataSource *dsSystemDelimiter;
    TDataSource *dsLanguages;

private:
    void Arrange();
    void SetTabStop(TControl *control, bool tabStop);

    TdxMemData *FOwnDelimiters = nullptr;
};

// The proposed logon name of "/USERNAME:" arguments (prefix in any case; the
// last one counts); empty when there is none.
QString CommandLineUserName(const QStringList &arguments);

// Prepares and shows the logon window for a Logon of the store, on the main
// thread, and moves its values into the logon and into the settings
// "DistinguishedName" and "Language" (also when it was cancelled). The
// password never reaches a setting.
bool AskLogonDataWithDialog(TClientStoreConnectionManager &store, QString &name, QString &password,
                            double &language, QString &newPassword, bool relogon);

} // namespace vorn
