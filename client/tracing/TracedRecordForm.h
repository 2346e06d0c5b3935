// TTracedRecordForm: the record form a change tracer serves, as the tracer
// reaches it. The record-form engine (its minder) gives itself to the tracer
// it makes, so the tracer knows nothing of the engine beyond this.
#pragma once

#include "DataFormEngine.h"
#include "MinderBase.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace vorn {

class TChangesTracer;
class TPacker;
class TSowerReaper;
class TcxButtonEdit;
class TcxGridTableViewStyleSheet;
class TdxMemData;
struct TFormColors;

// What a record chooser of a link edit or a sub-grid is told (the arguments
// of SelectFromList and SelectBySearch, passed on to the window). The
// pointers are not owned and may be null.
struct TSelectRecordArgs {
    // Where the chosen key goes (set to 0 first) and its display text.
    double *Key = nullptr;
    QString *DisplayText = nullptr;
    // The link edit the record is chosen for.
    TcxButtonEdit *LinkEdit = nullptr;
    TComponent *OwnerForm = nullptr;
    // The place for chosen rows when a sub-grid asks, with its key field.
    TdxMemData *TargetDataSet = nullptr;
    QString TargetKeyField;
    // Preset conditions as a packet text; may be empty.
    QByteArray Preset;
    TSelectorButtonKinds Buttons{sbkCreate, sbkOpen, sbkDelete, sbkExportToExcel};
    TControl *Container = nullptr;
    double TableID = 0;
};

// The central data module and the look a record form was opened with; not
// owned, any may be null.
struct TRecordFormLook {
    TComponent *DataModule = nullptr;
    TcxGridTableViewStyleSheet *StyleSheet = nullptr;
    TFormColors *FormColors = nullptr;
};

class TTracedRecordForm {
public:
    // The family the form belongs to: its environment, its form control
    // and its owner.
    virtual TMinderBase &Family() = 0;
    // The record form one level up (null for a root) and those below it.
    virtual TTracedRecordForm *ParentRecordForm() const = 0;
    virtual std::vector<TTracedRecordForm *> ChildRecordForms() const = 0;
    // The binder of the form's controls (null before a record is opened),
    // the form's tracer, its table and its record's key.
    virtual TSowerReaper *SowerReaper() const = 0;
    virtual TChangesTracer *Tracer() const = 0;
    virtual double TableID() const = 0;
    virtual double RecordKey() const = 0;
    // The context value and the manual parameters into a packet and into
    // the fields of a data set (either may be null).
    virtual void PutContextValues(TPacker *packet, TdxMemData *dataSet, const QString &prefix) = 0;
    // A form that shows a dynamic link's record knows whether it was built
    // for the link's present table and key; a trigger's input clears it.
    virtual bool DynamicLinksBuilt() const = 0;
    virtual void SetDynamicLinksBuilt(bool built) = 0;
    // The commands of a trigger's reply, run on behalf of the sender.
    virtual void RunSystemTriggerCommands(const QString &text, TComponent *sender) = 0;

    // ---- the sub-tables a trigger's preload fills ----
    // The nearest ancestor whose parent data set is a record data set, else
    // the topmost; the form itself without a parent.
    virtual TTracedRecordForm *SharedAncestor() = 0;
    // The field's texts of every row joined by the separator: the given data
    // set, else the registered one of the table; empty without either.
    virtual QString JoinFieldValues(const QString &fieldName, const QString &separator, TdxMemData *dataSet,
                                    double tableId) = 0;
    // A data set of the table is registered with the form.
    virtual bool HasSubTable(double tableId) = 0;
    // Registers rows the preload read as the sub-table of the table, with
    // the parent alias of the form that asked (-1 none).
    virtual void AddPreloadedSubTable(TdxMemData *rows, double tableId, int parentAliasIndex) = 0;
    // The index of the form's parent data set among the family's aliases.
    virtual int ParentDataSetIndex() const = 0;
    // The tracer of the family member that registered an environment element.
    virtual TChangesTracer *TracerOf(const TMinderBase *member) const = 0;

    // ---- what the trigger commands and the trigger parameters dialog ask ----
    // The context text sent with the form's saves.
    virtual QString ContextText() const = 0;
    virtual TRecordFormLook Look() const = 0;
    // The rows of a table: mode 0 by name, mode 1 by the request; a given
    // target is filled and returned. Null when the server read failed.
    virtual TdxMemData *GetTableDataSet(const QString &tableName, int mode, TdxMemData *target, bool anyOwner,
                                        bool copy, TPacker *request) = 0;
    // Shows or hides the user button of a trigger on the owner.
    virtual void SetUserButtonVisible(TComponent *owner, const QString &idText, bool visible) = 0;
    // The menu of a stored file of a file edit.
    virtual void ShowBlobMenu(TcxButtonEdit *edit) = 0;
    // The modal list or search window of a table; true when a record was
    // chosen (a link edit then shows it).
    virtual bool SelectFromList(const TSelectRecordArgs &args) = 0;
    virtual bool SelectBySearch(const TSelectRecordArgs &args) = 0;

protected:
    ~TTracedRecordForm() = default;
};

} // namespace vorn
