// The sub-tables of the family: the rows of a hooked form's sub-table grids
// (record packet, ancestors, server), the data sets registered and cleared.
#include "Minder.h"

#include "ChangesTracer.h"
#include "ClientStoreDynoforms.h"
#include "DBDescription.h"
#include "DataSource.h"
#include "Grid.h"
#include "GridHelpers.h"
#include "Log.h"
#include "MemData.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "SowerReaper.h"
#include "StringUtils.h"
#include "UiPort.h"

namespace vorn {
namespace {

const QString RowsPrefix = QStringLiteral("DynamicMD");
const QString BundlePrefix = QStringLiteral("DynamicBMD");
constexpr int LongSubTableRows = 1000;

bool IsGridDataSet(const TdxMemData &dataSet)
{
    return dataSet.Name().startsWith(RowsPrefix) || dataSet.Name().startsWith(BundlePrefix);
}

// The key field of the master record and the fields that show it ("_ID"
// less, "_Text") are set for the person and not shown.
QStringList KeyShowingNames(const QString &keyField)
{
    return {keyField, keyField.chopped(3), keyField + QStringLiteral("_Text")};
}

// The view gets its columns and saved layout once; the key's display
// columns are hidden.
void ShowRows(TcxGridDBTableView *view, TdxMemData &rows, const QString &keyField, double tableId)
{
    if (!view || view->ColumnCount() > 0)
        return;
    // Heights fitted to the text of every row, and widths fitted to every
    // cell, cost more than the rows themselves once a sub-table is long:
    // a long one gets its columns from its fields alone and one line a row.
    const bool longTable = rows.RecordCount() > LongSubTableRows;
    TDataSource *source = view->DataController().DataSource();
    if (longTable)
        view->DataController().SetDataSource(nullptr);
    AddFieldsToCXGridView(view, &rows, false, tableId);
    if (longTable) {
        view->OptionsView.CellAutoHeight = false;
        view->DataController().SetDataSource(source);
    }
    LoadGridViewLayout(view, view->Name());
    const QStringList names = KeyShowingNames(keyField);
    for (qsizetype i = 1; i < names.size(); ++i)
        if (TcxGridDBColumn *column = view->GetColumnByFieldName(names[i]))
            column->SetVisible(false);
}

void HideKeyFields(TdxMemData &rows, const QString &keyField)
{
    for (const QString &name : KeyShowingNames(keyField))
        if (TField *field = rows.FindField(name))
            field->SetVisible(false);
}

// The rows of the ancestor's data set of the table, when it has one.
bool TakeAncestorRows(TMinder &ancestor, double tableId, TdxMemData &target)
{
    const TMinderDataSet *registered = ancestor.FindDataSetByTableID(tableId);
    if (!registered || !registered->DataSet || !registered->DataSet->Active())
        return false;
    StructToFields(FieldsToStruct(*registered->DataSet), target);
    target.Open();
    target.LoadFromDataSet(*registered->DataSet);
    return true;
}

void KeepRowsOf(TdxMemData &rows, const QString &fieldName, const QString &key)
{
    if (!fieldName.isEmpty() && rows.Active() && rows.FindField(fieldName))
        DeleteRowsByFieldText(rows, fieldName, true, key);
}

void SearchByKey(TPacker &request, const QString &keyField, double key)
{
    request.Clear();
    request.AddInteger(keyField + QStringLiteral("_Search_Type"), 0);
    request.AddInteger(keyField + QStringLiteral("_Search_Data_Type"), 6);
    request.AddDouble(keyField + QStringLiteral("_Search_Value"), key);
    request.AddDouble(QStringLiteral("FORM_MODE"), 1);
}

void ReadRows(TPacker &request, TdxMemData &rows)
{
    if (TClientStoreDynoforms *store = TClientStoreDynoforms::Instance())
        store->GetTableData(request, rows);
}

} // namespace

void TMinder::LoadSubTables()
{
    TComponent *form = Owner();
    const TTableInfo *table = GetTableInfo(Record.TableID);
    if (!form || !table || !Helpers.Tracer)
        return;
    QByteArray requestText;
    TPacker request(&requestText);
    request.AutoUpdate = false;
    const QString key = FormatFloatGeneral(Record.RecordKey);
    const auto registerRows = [this](TdxMemData &rows, double tableId) {
        Helpers.Tracer->AddDataSet(&rows, GetPrimaryKeyField(tableId), tableId, -1, true);
    };
    // The rows read for one form are kept for its family by the ancestor,
    // which sends them with its save.
    const auto share = [this](TdxMemData &rows, double tableId) {
        TMinder *ancestor = FindAncestor(true);
        if (ancestor->FindDataSetByTableID(tableId) || Record.ParentIsRecordDataSet)
            return;
        TdxMemData *copy = &rows;
        if (Parent()) {
            copy = new TdxMemData(ancestor);
            copy->SetName(QStringLiteral("mdStorage") + FormatFloatGeneral(tableId));
            StructToFields(FieldsToStruct(rows), *copy);
            copy->Open();
            copy->LoadFromDataSet(rows);
        }
        TChangesTracer *tracer = ancestor->Helpers.Tracer ? ancestor->Helpers.Tracer : Helpers.Tracer;
        const int index = tracer->AddDataSet(copy, GetPrimaryKeyField(tableId), tableId, -1, true);
        // A form opened on no parent data set has no parent table: its rows
        // must not be saved as the rows of the family's table 0.
        const int parentAlias = Record.ParentDataSet ? Record.ParentDataSetIndex : -1;
        ancestor->Record.MinderDataSets.push_back({copy, index, parentAlias, tableId});
        if (parentAlias >= 0)
            ancestor->AddManualParameter(
                QStringLiteral("Table%1.ParentTableAlias%2").arg(index).arg(parentAlias), 5, parentAlias);
    };

    for (const TTableReference &reference : table->References) {
        if (!reference.IsSubTable() || !reference.Show_In_Parent_Form_Bool)
            continue;
        const QString id = FormatFloatGeneral(reference.Table_Reference_ID);
        TdxMemData *rows = nullptr;
        auto *source = form->FindComponent<TDataSource>(QStringLiteral("DynamicDS") + id);
        if (source)
            rows = source->DataSet();
        if (!rows)
            rows = form->FindComponent<TdxMemData>(RowsPrefix + id);
        if (!rows)
            continue;
        // A grid built over the family's data set of another form gets rows
        // of its own: loading them must never empty or filter that form's.
        if (source && rows->Owner() != form && IsGridDataSet(*rows)) {
            auto *own = new TdxMemData(form);
            if (!form->FindComponent(RowsPrefix + id))
                own->SetName(RowsPrefix + id);
            source->SetDataSet(own);
            rows = own;
        }
        const bool bundleReference = reference.Reference_Type_ID == 4;
        TdxMemData *bundle = form->FindComponent<TdxMemData>(BundlePrefix + id);
        auto *view = form->FindComponent<TcxGridDBTableView>(QStringLiteral("DynamicGRDV") + id);
        const QString keyField =
            GetFieldNameByID(bundleReference ? reference.BT_Master_Field_ID : reference.Foreign_Field_ID);
        // A reference whose key field is not described could not tell the
        // record's rows from others' rows.
        if (keyField.isEmpty())
            continue;
        const QString foreignField = GetFieldNameByID(reference.Foreign_Field_ID);
        const double foreignTable = reference.Foreign_Table_ID;
        const double bundleTable = reference.Bundle_Table_ID;
        const auto bundleRowHandler = [this](TdxMemData &dataSet) { BundleRowBeforePost(dataSet); };
        bool loadRows = true;
        bool loadBundle = true;

        // A hand-laid form brings its own data set with its rows; its view
        // shows those of this record.
        if (!IsGridDataSet(*rows)) {
            loadRows = false;
            if (rows->Active())
                ShowRows(view, *rows, keyField, foreignTable);
            if (view && view->GetColumnByFieldName(keyField))
                view->SetFieldFilter(keyField, Record.RecordKey);
        }

        // A form of a record kept in a parent's data set has its rows in
        // the record packet.
        if (Record.WorkOnlyWithDataSet && Record.RecordPacket)
            for (int n = 0;; ++n) {
                const QString tableIdName = QStringLiteral("Table%1.TableID").arg(n);
                if (!Record.RecordPacket->HasParameter(tableIdName))
                    break;
                const double tableId = Record.RecordPacket->GetDouble(tableIdName);
                if (bundle && bundleReference && tableId == bundleTable) {
                    PacketToMemoryData(*Record.RecordPacket, *bundle, n);
                    registerRows(*bundle, bundleTable);
                    loadBundle = false;
                }
                if (loadRows && tableId == foreignTable) {
                    PacketToMemoryData(*Record.RecordPacket, *rows, n);
                    ShowRows(view, *rows, keyField, foreignTable);
                    if (bundleReference)
                        rows->BeforePost = bundleRowHandler;
                    registerRows(*rows, foreignTable);
                    loadRows = false;
                }
            }

        // Rows an ancestor holds already. The rows of the packet are the
        // record's own and stay.
        if (Parent() && IsGridDataSet(*rows) && !Record.ParentIsRecordDataSet && (loadRows || loadBundle)) {
            TMinder &ancestor = *FindAncestor(true);
            bool taken = false;
            if (loadRows && TakeAncestorRows(ancestor, foreignTable, *rows)) {
                taken = true;
                if (!bundle) {
                    KeepRowsOf(*rows, foreignField, key);
                    loadRows = rows->IsEmpty();
                }
            }
            // Bundle rows belong to the record by their master field.
            if (bundle && loadBundle && TakeAncestorRows(ancestor, bundleTable, *bundle)) {
                KeepRowsOf(*bundle, keyField, key);
                loadBundle = bundle->IsEmpty();
            }
            if (taken && !loadRows) {
                registerRows(*rows, foreignTable);
                ShowRows(view, *rows, keyField, foreignTable);
            }
            if (bundle && !loadBundle)
                registerRows(*bundle, bundleTable);
        }

        if (loadRows) {
            SearchByKey(request, keyField, Record.RecordKey);
            // A child form asks once for the rows of every master row its
            // ancestor holds; its siblings then find them shared.
            if (Parent() && rows->Name().startsWith(RowsPrefix) && !Record.ParentIsRecordDataSet) {
                const QString keys = FindAncestor(true)->JoinFieldValues(
                    GetFieldNameByID(reference.Master_Field_ID), QStringLiteral(","), nullptr,
                    reference.Master_Table_ID);
                if (!keys.isEmpty() && keys != QLatin1String("0")) {
                    request.AddInteger(keyField + QStringLiteral("_Search_Type"), 4);
                    request.AddInteger(keyField + QStringLiteral("_Search_Data_Type"), 6);
                    request.AddString(keyField + QStringLiteral("_Search_Value"), keys);
                }
            }
            if (bundleReference) {
                request.AddDouble(QStringLiteral("Search_In_Table_ID"), bundleTable);
                request.AddDouble(QStringLiteral("Sub_Table_ID"), foreignTable);
            } else {
                request.AddDouble(QStringLiteral("Search_In_Table_ID"), foreignTable);
            }
            ReadRows(request, *rows);
            if (rows->Active()) {
                HideKeyFields(*rows, keyField);
                ShowRows(view, *rows, keyField, foreignTable);
                if (bundleReference)
                    rows->BeforePost = bundleRowHandler;
                share(*rows, foreignTable);
                // The rows of a bundle reference are the linked records
                // themselves: their foreign field holds their own key, not
                // the master record's, so they are not filtered by it.
                if (!bundleReference)
                    KeepRowsOf(*rows, foreignField, key);
                // Rows the family deleted and has not saved yet stay gone.
                if (TChangesTracer *familyTracer = FindAncestor(true)->Helpers.Tracer)
                    familyTracer->RemoveDeletedRows(*rows, foreignTable);
                registerRows(*rows, foreignTable);
            }
        }

        if (loadBundle && bundleReference && bundle) {
            SearchByKey(request, keyField, Record.RecordKey);
            request.AddDouble(QStringLiteral("Search_In_Table_ID"), bundleTable);
            ReadRows(request, *bundle);
            if (bundle->Active()) {
                share(*bundle, bundleTable);
                registerRows(*bundle, bundleTable);
            }
        }
    }
}

void TMinder::BundleRowBeforePost(TdxMemData &dataSet)
{
    if (dataSet.State() != dsInsert || !dataSet.Name().startsWith(RowsPrefix))
        return;
    const QString id = dataSet.Name().mid(RowsPrefix.size());
    bool converted = false;
    const double referenceId = id.toDouble(&converted);
    if (!converted)
        return;
    if (Module.ReferencesDataSet
        && !Module.ReferencesDataSet->Locate(QStringLiteral("Table_Reference_ID"), referenceId))
        return;
    const TTableReference *reference = GetTableReferenceByID(referenceId);
    TComponent *owner = dataSet.Owner();
    TdxMemData *bundle = owner && reference ? owner->FindComponent<TdxMemData>(BundlePrefix + id) : nullptr;
    const TField *key = dataSet.FindField(GetPrimaryKeyField(reference ? reference->Foreign_Table_ID : 0));
    // A bundle table whose rows never came has no fields to fill; the post
    // of the row goes on without its bundle row.
    TField *link = bundle && bundle->Active()
                       ? bundle->FindField(GetFieldNameByID(reference->BT_Foreign_Field_ID))
                       : nullptr;
    if (!key || !link) {
        WriteLog(QStringLiteral("BundleRowBeforePost"),
                 QStringLiteral("no bundle row for the new row of ") + dataSet.Name(), llWarning);
        return;
    }
    const QVariant value = key->Value();
    bundle->Append();
    link->SetValue(value);
    bundle->Post();
}

// ---- the sub-table data sets of the family ----

TMinder *TMinder::FindAncestor(bool stopAtShared)
{
    TMinder *ancestor = this;
    for (TMinder *up = Parent(); up; up = up->Parent()) {
        ancestor = up;
        if (stopAtShared && up->Record.ParentIsRecordDataSet)
            break;
    }
    return ancestor;
}

TMinderDataSet *TMinder::FindDataSetByTableID(double tableId)
{
    if (tableId <= 0)
        return nullptr;
    for (TMinderDataSet &registered : Record.MinderDataSets)
        if (registered.TableID == tableId)
            return &registered;
    return nullptr;
}

int TMinder::GetDataSetIndex(const TdxMemData *dataSet) const
{
    if (!dataSet)
        return -1;
    for (const TMinderDataSet &registered : Record.MinderDataSets)
        if (registered.DataSet == dataSet)
            return registered.Index;
    // A sub-table grid of a form shows the rows of the registered data set
    // of its reference's table.
    const QString prefix = QStringLiteral("DynamicMD");
    if (!dataSet->Name().startsWith(prefix))
        return -1;
    const TdxMemData *references =
        Module.DataModule
            ? Module.DataModule->FindComponent<TdxMemData>(QStringLiteral("mddirTABLES_REFERENCES"))
            : nullptr;
    const TField *id = references ? references->FindField(u"Table_Reference_ID") : nullptr;
    const TField *foreign = references ? references->FindField(u"Foreign_Table_ID") : nullptr;
    bool ok = false;
    const double referenceId = dataSet->Name().mid(prefix.size()).toDouble(&ok);
    const int row = id && foreign && ok ? references->FindRowByKey(*id, referenceId) : -1;
    if (row < 0)
        return -1;
    const double tableId = references->RowFloat(row, *foreign);
    for (const TMinderDataSet &registered : Record.MinderDataSets)
        if (tableId > 0 && registered.TableID == tableId)
            return registered.Index;
    return -1;
}

void DeleteRowsByFieldText(TdxMemData &dataSet, const QString &fieldName, bool keepEqual, const QString &text)
{
    const TField &field = dataSet.FieldByName(fieldName);
    const TKeptPlace place(dataSet);
    dataSet.First();
    while (!dataSet.Eof()) {
        if ((dataSet.RowText(dataSet.CurrentRow(), field) == text) != keepEqual)
            dataSet.Delete();
        else
            dataSet.Next();
    }
}

QString TMinder::JoinFieldValues(const QString &fieldName, const QString &separator, TdxMemData *dataSet,
                                 double tableId)
{
    if (!dataSet)
        if (const TMinderDataSet *registered = FindDataSetByTableID(tableId))
            dataSet = registered->DataSet;
    const TField *field = dataSet && dataSet->Active() ? dataSet->FindField(fieldName) : nullptr;
    if (!field)
        return {};
    // Read row by row where the rows stand: the grids bound to the data set
    // must not see it move. A row being inserted is not one of them yet.
    QStringList texts;
    for (int row = 0; row < dataSet->RowCount(); ++row)
        if (dataSet->State() != dsInsert || row != dataSet->CurrentRow())
            texts << dataSet->RowText(row, *field);
    return texts.join(separator);
}

void TMinder::ApplySavedSubTables(TPacker &packet)
{
    TdxMemData rows;
    for (int n = 0;; ++n) {
        const QString tableIdName = QStringLiteral("Table%1.TableID").arg(n);
        if (!packet.HasParameter(tableIdName))
            break;
        const double tableId = packet.GetDouble(tableIdName);
        const QString keyField = GetPrimaryKeyField(tableId);
        TMinderDataSet *registered = FindDataSetByTableID(tableId);
        TdxMemData *target = registered ? registered->DataSet.data() : nullptr;
        if (!target || !target->Active())
            continue;
        PacketToMemoryData(packet, rows, n);
        const TField *deleted = rows.FindField(u"Sys_Is_Deleted_Row");
        const TField *key = keyField.isEmpty() ? nullptr : rows.FindField(keyField);
        const bool targetHasKey = !keyField.isEmpty() && target->FindField(keyField);
        std::vector<std::pair<const TField *, TField *>> columns;
        for (int i = 0; i < rows.FieldCount(); ++i) {
            const TField &from = rows.Fields(i);
            if (&from == rows.RecIdField() || from.IsComputed()
                || from.FieldName().compare(u"RECID", Qt::CaseInsensitive) == 0)
                continue;
            if (TField *to = target->FindField(from.FieldName()); to && !to->IsComputed())
                columns.emplace_back(&from, to);
        }
        for (int row = 0; row < rows.RowCount(); ++row) {
            const bool found = key && targetHasKey && !rows.RowIsNull(row, *key)
                               && target->Locate(keyField, rows.RowValue(row, *key));
            if (deleted && rows.RowBoolean(row, *deleted)) {
                // A row the ancestor never held is nothing to delete.
                if (found)
                    target->Delete();
                continue;
            }
            if (found)
                target->Edit();
            else
                target->Append();
            for (const auto &[from, to] : columns)
                to->SetValue(rows.RowValue(row, *from));
            target->Post();
        }
    }
}

void TMinder::ClearSubTables()
{
    const auto empty = [](TdxMemData *dataSet) {
        if (!dataSet || !dataSet->Active())
            return;
        while (!dataSet->IsEmpty()) {
            dataSet->First();
            dataSet->Delete();
        }
    };
    if (Module.ReferencesDataSet && Form)
        for (int row = 0; row < Module.ReferencesDataSet->RowCount(); ++row) {
            const auto value = [&](const char16_t *name) {
                const TField *field = Module.ReferencesDataSet->FindField(name);
                return field ? Module.ReferencesDataSet->RowFloat(row, *field) : 0.0;
            };
            const double type = value(u"Reference_Type_ID");
            if (value(u"Master_Table_ID") != Record.TableID || (type != 1 && type != 4)
                || value(u"Show_In_Parent_Form_Bool") == 0)
                continue;
            const QString id = FormatFloatGeneral(value(u"Table_Reference_ID"));
            TdxMemData *rows = nullptr;
            if (auto *source = Form->FindComponent<TDataSource>(QStringLiteral("DynamicDS") + id))
                rows = source->DataSet();
            if (!rows)
                rows = Form->FindComponent<TdxMemData>(QStringLiteral("DynamicMD") + id);
            empty(rows);
        }
    for (const TMinderDataSet &registered : Record.MinderDataSets)
        empty(registered.DataSet);
    if (Helpers.SowerReaper)
        Helpers.SowerReaper->ClearOnNew(Form, Record.TableID);
    for (TMinderBase *child : std::vector<TMinderBase *>(Children()))
        if (auto *minder = dynamic_cast<TMinder *>(child))
            minder->ClearSubTables();
}

void TMinder::ClearForNewRecord()
{
    ClearSubTables();
    if (!Helpers.Tracer) {
        Record.RecordKey = 0;
        return;
    }
    Helpers.Tracer->SetRecordID(Record.RecordKey);
    if (HasUiPort())
        UiPort().ProcessMessages();
    Helpers.Tracer->CheckTriggers(nullptr, 16);
    Record.RecordKey = TChangesTracer::GetNewID();
    Helpers.Tracer->SetRecordID(Record.RecordKey);
}

} // namespace vorn
