// TTracedRecordForm: the record form a change tracer serves, as the tracer
// reaches it. The record-form engine (its minder) gives itself to the tracer
// it makes, so the tracer knows nothing of the engine beyond this.
#pragma once

#include "MinderBase.h"

#include <QString>

#include <vector>

namespace vorn {

class TChangesTracer;
class TPacker;
class TSowerReaper;
class TdxMemData;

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

protected:
    ~TTracedRecordForm() = default;
};

} // namespace vorn
