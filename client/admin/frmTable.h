// The table designer ("Таблица"): one table of the database description
// with its own record, a row of editors per field, its dependent tables and
// the fields of its record preview. The configured record form of TABLES;
// everything it edits is rows of the description's tables, saved through
// the form's minder.
#pragma once

#include "HookedForm.h"
#include "TableFieldEdits.h"
#include "TableFieldRows.h"

#include <QString>

#include <list>

namespace vorn {

class TDataSource;
class TLabel;
class TPanel;
class TScrollBox;
class TSpeedButton;
class TTimer;
class TcxCheckBox;
class TcxGrid;
class TcxGridDBBandedTableView;
class TcxLookupComboBox;
class TcxTextEdit;
class TdxMemData;

// A link field prepared by "Добавить новую ссылку" whose row is not posted yet.
struct TNewLink {
    double Foreign_Table_ID = 0;
    double Foreign_Field_ID = 0;
    double Master_Field_ID = 0;
};

class TfrmTable : public THookedForm {
    Q_OBJECT
public:
    explicit TfrmTable(TComponent *owner = nullptr);
    ~TfrmTable() override;

    // Loads the table of that Table_ID, or prepares a new one for a key
    // not above 0; a designer of the same table already open is activated
    // and this one closes.
    void ExecuteWithKey(double key) override;
    // The editor row of mdFields' current row, unless it has one.
    void BuildFieldEditors();
    // The pointer at (x, y) over a field row's panel.
    void pnlFieldMouseMove(TComponent *sender, int x, int y);
    // A tick of the timer: the tool panels of the lower grids follow the
    // pointer.
    void TimerTimer(TComponent *sender);

    // The table being designed; not above 0 for a new one.
    double TableID = 0;

    // For tests: what the designer keeps between a person's steps, the
    // order-number search, and the controls and lists the tests drive and
    // read as a person would.
    // dleLINK_OBJECT_CLASS_ID when loading ended, against which the save
    // decides whether the table's reference book is loaded again.
    double LoadedLinkObjectClassID = 0;
    std::list<TNewLink> PendingReferences;
    TPanel *HoveredFieldPanel = nullptr; // not owned
    // The nearest number after n that a row holds in that column, going
    // down (up the numbers) or up; -1 when there is none.
    int FindNextOrderNumber(TdxMemData &dataSet, const QString &fieldName, bool down, int n);
    TSpeedButton *btnSave;
    TSpeedButton *btnNewField;
    TSpeedButton *btnNewRefernce;
    TcxTextEdit *edtTABLE_NAME;
    TcxTextEdit *edtTABLE_CAPTION;
    TcxLookupComboBox *dleLINK_OBJECT_CLASS_ID;
    TcxTextEdit *edtPRIMARY_KEY_FIELD;
    TScrollBox *sb;
    TPanel *pnlFields;
    TcxGrid *grdChildTables;
    TcxGrid *grdRecordPreviewFields;
    TcxGridDBBandedTableView *vRecordPreviewFields;
    TPanel *pnlMoveOrderNumber;
    TSpeedButton *btnMoveTop;
    TSpeedButton *btnMoveBottom;
    TPanel *pnlToolsRecordPreviewFields;
    TSpeedButton *btnAddRecordPreviewField;
    TSpeedButton *btnDelRecordPreviewField;
    TSpeedButton *btnMoveUpRecordPreviewField;
    TSpeedButton *btnMoveDownRecordPreviewField;
    TSpeedButton *btnMoveUpReference;
    TSpeedButton *btnMoveDownReference;
    TdxMemData *mdFields;
    TdxMemData *mdTableIDFields;
    TdxMemData *mdDataTypeIDFields;
    TdxMemData *mdTableReferences;
    TdxMemData *mdChildTables;
    TdxMemData *mdRecordPreviewFields;

private:
    // Creates the data sets and places the controls (frmTableLayout.cpp).
    void PlaceControls();
    // Loads the fields and groups of TableID and builds their rows; false
    // (after saying so) when an existing table's fields cannot be read.
    bool LoadFields();
    // The display text of the record of that table whose key field holds
    // that value.
    QString LoadRecordPreviewFields(double tableId, const QString &keyFieldName, double keyValue);

    void FormClose(TComponent *sender, TCloseAction &action);
    void btnCloseClick(TComponent *sender);
    void btnSaveClick(TComponent *sender);
    void grdChildTablesExit(TComponent *sender);
    void mdChildTablesBeforePost(TdxMemData &dataSet);
    void btnMoveUpReferenceClick(TComponent *sender);
    void vRecordPreviewFieldsKeyDown(TComponent *sender, std::uint16_t &key, TShiftState shift);
    void btnAddRecordPreviewFieldClick(TComponent *sender);
    void btnDelRecordPreviewFieldClick(TComponent *sender);
    void btnMoveUpRecordPreviewFieldClick(TComponent *sender);
    void btnMoveDownRecordPreviewFieldClick(TComponent *sender);

    // The field rows' and field commands' handlers.
    void btnNewFieldClick(TComponent *sender);
    void btnNewRefernceClick(TComponent *sender);
    void edtTABLE_NAMEEnter(TComponent *sender);
    void edtTABLE_NAMEExit(TComponent *sender);
    void btnMoveTopClick(TComponent *sender);
    void btnMoveBottomClick(TComponent *sender);
    void mdFieldsAfterInsert(TdxMemData &dataSet);
    // Refuses (raises) a new field name the server cannot build a column of.
    void mdFieldsBeforePost(TdxMemData &dataSet);
    void mdFieldsAfterPost(TdxMemData &dataSet);
    void FieldCheckBoxClick(TComponent *sender);
    // Why the table's caption or a text of a field's row cannot be saved as
    // it stands (its described column would not keep it whole); empty when
    // every one can.
    QString TextRefusal();
    void edtFieldCaptionPropertiesChange(TComponent *sender);
    void seUniqueLevelPercentPropertiesChange(TComponent *sender);
    void edFormatPropertiesChange(TComponent *sender);
    void edDefaultValuePropertiesChange(TComponent *sender);
    void ceDefaultValuePropertiesEditValueChanged(TComponent *sender);
    void lcDefaultValuePropertiesEditValueChanged(TComponent *sender);
    void beDefaultValuePropertiesButtonClick(TComponent *sender, int buttonIndex);
    void DefaultValueKeyDown(TComponent *sender, std::uint16_t &key, TShiftState shift);
    void lcTableIDFieldIDPropertiesChange(TComponent *sender);
    void lcDataTypeIDFieldIDPropertiesChange(TComponent *sender);
    void beExpressionPropertiesButtonClick(TComponent *sender, int buttonIndex);

    // The row's input from mdFields' current row and the references.
    TFieldRowInput RowInput();
    void ApplyRowPlan(const TFieldRowPlan &plan);
    void MovePreviewField(bool down);
    // Makes the row of the row editor's field current; false without one.
    bool LocateFieldOf(TComponent *sender);
    // One column of the editor's field, in one edit and post.
    void WriteFieldColumn(TComponent *sender, const char16_t *column, const QVariant &value);
    void MoveHoveredField(bool down);

    QString OldTableName;
    TPanel *pnlTools;
    TSpeedButton *btnDelField;
    TSpeedButton *btnClose;
    TPanel *pnlHeader;
    TcxCheckBox *chkUSER_CAN_UNION_BOOL;
    TPanel *pnlFieldsHeader;
    TPanel *pnlBottom;
    TcxGridDBBandedTableView *DoingsView;
    TPanel *pnlToolsReferences;
    TTimer *Timer;
    TdxMemData *mdTableGroups;
    TDataSource *dsFields;
    TDataSource *dsTableGroups;
    TDataSource *dsTableIDFields;
    TDataSource *dsDataTypeIDFields;
    TDataSource *dsChildTables;
    TDataSource *dsRecordPreviewFields;
    QObject *FRowHover = nullptr; // a child of the form
};

} // namespace vorn
