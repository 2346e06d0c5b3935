// The sub-tables of a hooked form: the rows of its sub-table grids, taken
// from the record packet, from the data sets an ancestor of the family
// holds, and only then from the server, and the bundle rows of bundle
// references.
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
#include "StringUtils.h"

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

void KeepRowsOf(TMinder &minder, TdxMemData &rows, const QString &fieldName, const QString &key)
{
    if (!fieldName.isEmpty() && rows.Active() && rows.FindField(fieldName))
        minder.DeleteRowsByFieldText(rows, fieldName, true, key);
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
    const TTableInfo *table = GetTableInfo(TableID);
    if (!form || !table || !Tracer)
        return;
    QByteArray requestText;
    TPacker request(&requestText);
    request.AutoUpdate = false;
    const QString key = FormatFloatGeneral(RecordKey);
    const auto registerRows = [this](TdxMemData &rows, double tableId) {
        Tracer->AddDataSet(&rows, GetPrimaryKeyField(tableId), tableId, -1, true);
    };
    // The rows read for one form are kept for its family by the ancestor,
    // which sends them with its save.
    const auto share = [this](TdxMemData &rows, double tableId) {
        TMinder *ancestor = FindAncestor(true);
        if (ancestor->FindDataSetByTableID(tableId) || ParentIsRecordDataSet)
            return;
        TdxMemData *copy = &rows;
        if (Parent()) {
            copy = new TdxMemData(ancestor);
            copy->SetName(QStringLiteral("mdStorage") + FormatFloatGeneral(tableId));
            StructToFields(FieldsToStruct(rows), *copy);
            copy->Open();
            copy->LoadFromDataSet(rows);
        }
        TChangesTracer *tracer = ancestor->Tracer ? ancestor->Tracer : Tracer;
        const int index = tracer->AddDataSet(copy, GetPrimaryKeyField(tableId), tableId, -1, true);
        // A form opened on no parent data set has no parent table: its rows
        // must not be saved as the rows of the family's table 0.
        const int parentAlias = ParentDataSet ? ParentDataSetIndex : -1;
        ancestor->MinderDataSets.push_back({copy, index, parentAlias, tableId});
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
                view->SetFieldFilter(keyField, RecordKey);
        }

        // A form of a record kept in a parent's data set has its rows in
        // the record packet.
        if (WorkOnlyWithDataSet && RecordPacket)
            for (int n = 0;; ++n) {
                const QString tableIdName = QStringLiteral("Table%1.TableID").arg(n);
                if (!RecordPacket->HasParameter(tableIdName))
                    break;
                const double tableId = RecordPacket->GetDouble(tableIdName);
                if (bundle && bundleReference && tableId == bundleTable) {
                    PacketToMemoryData(*RecordPacket, *bundle, n);
                    registerRows(*bundle, bundleTable);
                    loadBundle = false;
                }
                if (loadRows && tableId == foreignTable) {
                    PacketToMemoryData(*RecordPacket, *rows, n);
                    ShowRows(view, *rows, keyField, foreignTable);
                    if (bundleReference)
                        rows->BeforePost = bundleRowHandler;
                    registerRows(*rows, foreignTable);
                    loadRows = false;
                }
            }

        // Rows an ancestor holds already. The rows of the packet are the
        // record's own and stay.
        if (Parent() && IsGridDataSet(*rows) && !ParentIsRecordDataSet && (loadRows || loadBundle)) {
            TMinder &ancestor = *FindAncestor(true);
            bool taken = false;
            if (loadRows && TakeAncestorRows(ancestor, foreignTable, *rows)) {
                taken = true;
                if (!bundle) {
                    KeepRowsOf(*this, *rows, foreignField, key);
                    loadRows = rows->IsEmpty();
                }
            }
            // Bundle rows belong to the record by their master field.
            if (bundle && loadBundle && TakeAncestorRows(ancestor, bundleTable, *bundle)) {
                KeepRowsOf(*this, *bundle, keyField, key);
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
            SearchByKey(request, keyField, RecordKey);
            // A child form asks once for the rows of every master row its
            // ancestor holds; its siblings then find them shared.
            if (Parent() && rows->Name().startsWith(RowsPrefix) && !ParentIsRecordDataSet) {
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
                    KeepRowsOf(*this, *rows, foreignField, key);
                // Rows the family deleted and has not saved yet stay gone.
                if (TChangesTracer *familyTracer = FindAncestor(true)->Tracer)
                    familyTracer->RemoveDeletedRows(*rows, foreignTable);
                registerRows(*rows, foreignTable);
            }
        }

        if (loadBundle && bundleReference && bundle) {
            SearchByKey(request, keyField, RecordKey);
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
    if (ReferencesDataSet && !ReferencesDataSet->Locate(QStringLiteral("Table_Reference_ID"), referenceId))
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

} // namespace vorn
