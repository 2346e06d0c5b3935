// The external reports ("Внешняя отчетность"): reports kept as code in
// libraries that the reference book of external reports names, run or set
// up from this list, each call with a fresh load of its library.
#pragma once

#include "TableForm.h"

namespace vorn {

class TDataSource;
class TLabel;
class TPanel;
class TSpeedButton;
class TcxGrid;
class TcxGridDBTableView;
class TdxMemData;

class TfrmExternalReports : public TTableForm {
    Q_OBJECT
public:
    explicit TfrmExternalReports(TComponent *owner = nullptr);
    ~TfrmExternalReports() override;

    // Brings forward the list already open and closes this one; otherwise
    // hooks this one to its minder, without change tracing (the list is not
    // edited in place), and registers it with the bar of open forms.
    void Execute() override;

    TLabel *lblHeader;
    TPanel *pnlTools;
    TSpeedButton *btnNew;
    TSpeedButton *btnEdit;
    TSpeedButton *btnReportSettings;
    TSpeedButton *btnReport;
    TSpeedButton *btnDelete;
    TSpeedButton *btnClose;
    TcxGrid *grdExternalReports;
    TcxGridDBTableView *grdExternalReportsView;
    TDataSource *dsExternalReports;

    void btnNewClick(TComponent *sender);
    void btnReportClick(TComponent *sender);
    void btnReportSettingsClick(TComponent *sender);
    void btnCloseClick(TComponent *sender);
    void FormClose(TComponent *sender, TCloseAction &action);

private:
    TdxMemData *Reports() const;
    // Loads the focused report's library, hands it the data module, calls
    // the function (a run or the settings) and releases the library, also
    // when the function raised; that error is raised again only then.
    void CallLibrary(bool settings);
};

} // namespace vorn
