// The template's properties ("Свойства шаблона"): name, category, export
// format, the run-once-for-group and version-2 marks, the description, and
// the revision shown only. The report designer fills the controls, shows the
// dialog modally and reads them back after OK; the dialog never talks to the
// server.
#pragma once

#include "ModalForm.h"

#include <QVariant>

namespace vorn {

class TDataSource;
class TLabel;
class TcxButton;
class TcxCheckBox;
class TcxLookupComboBox;
class TcxMemo;
class TcxTextEdit;
class TdxMemData;

class TfrmReportSettings : public TModalForm {
    Q_OBJECT
public:
    explicit TfrmReportSettings(TComponent *owner = nullptr);

    TLabel *lblTemplateName;
    TcxTextEdit *edtTemplateName;
    TLabel *lblTemplateCategory;
    TcxLookupComboBox *dleTemplateCategory;
    TLabel *lblReportExportFormat;
    TcxLookupComboBox *dleReportExportFormat;
    TcxCheckBox *cbRunOnceForGroup;
    TcxCheckBox *cbTemplateVersion2;
    TLabel *lblRevision;
    TLabel *lRevision;
    TLabel *lblDescription;
    TcxMemo *edtDescription;
    TcxButton *btnOk;
    TcxButton *btnCancel;
    // The five built-in formats, offered unless the reference book of
    // template types is loaded.
    TdxMemData *mdReportExportFormat;
    TDataSource *dsReportExportFormat;
    // Over dmMain's category book; no data set when the book is missing.
    TDataSource *dsTemplateCategories;

    void FormCreate(TComponent *sender);
    void btnOkClick(TComponent *sender);

protected:
    // Enter accepts and Escape cancels, as the default and cancel buttons.
    void keyPressEvent(QKeyEvent *event) override;
};

// A mark's value as the template keeps it: 1, 0, or null while a
// three-state box is still undetermined.
QVariant CheckBoxValue(const TcxCheckBox &box);
void SetCheckBoxValue(TcxCheckBox &box, const QVariant &value);

} // namespace vorn
