/*
 * Keeps a table in memory as packed records with a cursor, an edit buffer, a filter and a master
 * link. FRecords owns the rows in storage order and FView points to those that Accepts lets
 * through; code that alters FView calls ViewChanged afterwards to keep the key indexes and the
 * change count in step. Opening fixes the record layout. Insert, Append and Edit fill FEditBuffer,
 * WriteField alters it, and Post moves it into FRecords or Cancel drops it. Notify tells listeners
 * at once or gathers the notices while controls are disabled.
 */
#include "MemData.h"

#include "DataSource.h"
#include "KeyIndex.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace vorn {

// The info of a data set change after which every record holds the values
// it held, with the hidden number it had, in its place among the others:
// only which records the filter lets through changed. Views keep what they
// worked out per record across it (the data controller reads the same
// number).
constexpr int FilterOnlyChange = 1;

namespace {

// The name index folds only the Latin letters; a name that differs in the
// case of other letters falls back to the full comparison.
inline char16_t FoldLatin(char16_t c)
{
    return c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c;
}

// Orders by UTF-16 code units after folding, with a shorter name before a longer one that begins
// with it: "Id" comes before "IdName". FNameIndex is sorted in this order, so a binary search in
// it has to compare with this function.
int CompareLatinCi(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = FoldLatin(a[i].unicode()), y = FoldLatin(b[i].unicode());
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Picks the fields whose keys KeyMatchers compares as qint64. Types left out, such as ftFloat and
// ftCurrency, go on to its later branches.
bool IsIntegerType(const TField &field, const TField *recId)
{
    if (&field == recId)
        return true;
    switch (field.DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftShortint:
    case ftByte:
        return true;
    default:
        return false;
    }
}

} // namespace

// One key of a locate, converted once to the form its field compares in.
struct TKeyMatcher {
    // Null matches only a null field. Never stands for a key that cannot be converted to the
    // field's type and so matches no row, which makes a search for it end without an error.
    // Boolean keeps its key in IntegerKey as 0 or 1, and the three date modes share StampKey.
    enum TMode { Null, Never, Integer, Float, Boolean, Date, Time, DateTime, Text };
    const TField *Field = nullptr;
    TMode Mode = Never;
    qint64 IntegerKey = 0;
    double FloatKey = 0;
    TTimeStamp StampKey;
    QString TextKey;
};

TdxMemData::TdxMemData(TComponent *owner) : TComponent(owner)
{
    // RecId is there from the start, and DeleteField and DeleteFields spare it. ComputeLayout
    // gives it neither slot nor offset, so code that walks the stored fields has to skip it.
    FFields.push_back(std::unique_ptr<TField>(
        new TField(this, QStringLiteral("RecId"), *FieldTypeInfo(ftInteger), 0, fkCalculated)));
    FRecIdField = FFields.back().get();
    FRecIdField->FVisible = false;
    FieldsChanged();
}

TdxMemData::~TdxMemData() = default;

// ---- fields ----

void TdxMemData::FieldsChanged()
{
    // One counter for every data set, so that a generation names both the
    // data set and its field list, even after a data set is freed and
    // another takes its address.
    static std::atomic<quint64> nextGeneration{1};
    FFieldsGeneration = nextGeneration.fetch_add(1, std::memory_order_relaxed);
    // The positions and the name index have to be right before LinkMaster runs below, since
    // pairing the master fields already searches by name.
    FNameIndex.resize(FFields.size());
    for (size_t i = 0; i < FFields.size(); ++i) {
        FFields[i]->FIndex = static_cast<int>(i);
        FNameIndex[i] = static_cast<int>(i);
    }
    std::stable_sort(FNameIndex.begin(), FNameIndex.end(), [this](int a, int b) {
        return CompareLatinCi(FFields[a]->FieldName(), FFields[b]->FieldName()) < 0;
    });
    // The key indexes and the sums are kept by this field list: they go with it.
    FKeyIndexes.clear();
    FStoredSums.clear();
    // The pairs hold pointers to fields that may be gone, so they are made again.
    if (FMasterSource)
        LinkMaster();
    Notify(deLayoutChange);
}

TField *TdxMemData::FindField(QStringView name) const
{
    // lower_bound gives the first name not below the one sought, so one more comparison settles a
    // hit. The walk after it serves names whose case differs outside a to z, such as "дата" for
    // "Дата". A name that is not there costs both searches.
    const auto it =
        std::lower_bound(FNameIndex.begin(), FNameIndex.end(), name, [this](int index, QStringView key) {
            return CompareLatinCi(FFields[index]->FieldName(), key) < 0;
        });
    if (it != FNameIndex.end() && CompareLatinCi(FFields[*it]->FieldName(), name) == 0)
        return FFields[*it].get();
    for (const auto &field : FFields)
        if (name.compare(field->FieldName(), Qt::CaseInsensitive) == 0)
            return field.get();
    return nullptr;
}

TField &TdxMemData::FieldByName(QStringView name) const
{
    if (TField *field = FindField(name))
        return *field;
    // DatabaseError has to raise, since there is no field to return a reference to.
    DatabaseError(QStringLiteral("%1: поле '%2' не найдено").arg(Name(), name));
}

TField &TdxMemData::CreateField(const QString &fieldName, TFieldType type, int size, TFieldKind kind)
{
    // Fields change only while the data set is closed: slots and offsets are worked out on
    // opening, and records built before would not fit a new field list.
    CheckInactive();
    const TFieldTypeInfo *info = FieldTypeInfo(type);
    if (!info)
        DatabaseError(
            QStringLiteral("Поле '%1': тип %2 не поддерживается").arg(fieldName, FieldTypeName(type)));
    if (fieldName.isEmpty())
        DatabaseError(QStringLiteral("%1: не задано имя поля").arg(Name()));
    // FindField ignores case, so "id" is refused beside "ID", and "RecId" is refused because the
    // constructor has already made it.
    if (FindField(fieldName))
        DatabaseError(QStringLiteral("%1: имя поля '%2' повторяется").arg(Name(), fieldName));
    if (size == 0 && (type == ftString || type == ftWideString))
        size = 20;
    // The text of a GUID takes 38 characters: 32 digits, 4 hyphens and 2 braces.
    if (size == 0 && type == ftGuid)
        size = 38;
    if (size < 0)
        DatabaseError(QStringLiteral("Поле '%1': недопустимый размер %2").arg(fieldName).arg(size));
    if (info->Kind != TValueKind::String)
        size = 0; // only strings have a size of their own
    FFields.push_back(std::unique_ptr<TField>(new TField(this, fieldName, *info, size, kind)));
    TField &field = *FFields.back();
    if (type == ftFloat || type == ftCurrency)
        field.FPrecision = 15; // the platform's default for float fields
    FieldsChanged();
    return field;
}

void TdxMemData::DeleteField(TField *field)
{
    CheckInactive();
    // RecId, a null pointer and, in the search below, a field of another data set are passed over
    // without an error.
    if (!field || field == FRecIdField)
        return;
    const auto it =
        std::find_if(FFields.begin(), FFields.end(), [field](const auto &f) { return f.get() == field; });
    if (it == FFields.end())
        return;
    // This frees the field, so the caller's pointer is dead from here on. FieldsChanged then drops
    // the key indexes, which hold references to fields.
    FFields.erase(it);
    FieldsChanged();
}

void TdxMemData::DeleteFields()
{
    CheckInactive();
    std::erase_if(FFields, [this](const auto &f) { return f.get() != FRecIdField; });
    FieldsChanged();
}

void TdxMemData::CreateFieldsFromDataSet(const TdxMemData &source)
{
    // Closing comes first, since DeleteFields and CreateField raise an error on an open data set.
    Close();
    DeleteFields();
    for (const auto &from : source.FFields) {
        if (from.get() == source.FRecIdField)
            continue;
        TField &field = CreateField(from->FieldName(), from->DataType(), from->Size(), from->FieldKind());
        // These settings come over from the source field. Its handlers, such as OnValidate,
        // OnChange and OnGetText, do not, so a caller that needs them sets them on the new fields.
        field.FPrecision = from->FPrecision;
        field.FDisplayFormat = from->FDisplayFormat;
        field.FEditFormat = from->FEditFormat;
        field.FKeyFields = from->FKeyFields;
        field.FLookupDataSet = from->FLookupDataSet;
        field.FLookupKeyFields = from->FLookupKeyFields;
        field.FLookupResultField = from->FLookupResultField;
        field.FDisplayLabel = from->FDisplayLabel;
        field.FDisplayWidth = from->FDisplayWidth;
        field.FVisible = from->FVisible;
        field.FReadOnly = from->FReadOnly;
        field.FRequired = from->FRequired;
        field.FDefaultExpression = from->FDefaultExpression;
    }
}

void TdxMemData::ComputeLayout()
{
    int slotCount = 0;
    for (const auto &field : FFields)
        if (field.get() != FRecIdField)
            field->FSlot = slotCount++;
    // A record begins with one bit for each slot that says whether the field has a value, rounded
    // up to whole bytes: 10 fields take (10 + 7) / 8 = 2 bytes, so the first value lies at offset
    // 2.
    int offset = (slotCount + 7) / 8;
    FVarOffsets.clear();
    FAutoIncFields.clear();
    FLookupFields.clear();
    FHasComputed = false;
    // Calculated and lookup fields have a place in every row as well, always
    // empty there: their values are written only into the copy that
    // ComputedRecord makes, so one reader serves both.
    for (const auto &field : FFields) {
        if (field.get() == FRecIdField)
            continue;
        if (field->FFieldKind != fkData)
            FHasComputed = true;
        if (field->FFieldKind == fkLookup)
            FLookupFields.push_back(field.get());
        field->FOffset = offset;
        // An ordinal value lies in the record itself at its full size. Any other kind gets an
        // entry of VarSlotSize through which its data is reached, and FVarOffsets lists these
        // entries so that ReplaceValue can carry the values over.
        if (field->FTypeInfo->Kind == TValueKind::Ordinal) {
            offset += field->FTypeInfo->DataSize;
        } else {
            FVarOffsets.push_back(offset);
            offset += VarSlotSize;
        }
        field->FAutoIncValue = 0;
        if (field->FDataType == ftAutoInc)
            FAutoIncFields.push_back(field.get());
    }
    FFixedSize = offset;
}

// ---- state ----

void TdxMemData::CheckInactive() const
{
    if (Active())
        DatabaseError(QStringLiteral("%1: операция невозможна, пока набор данных открыт").arg(Name()));
}

void TdxMemData::CheckActive() const
{
    if (!Active())
        DatabaseError(QStringLiteral("%1: операция невозможна, пока набор данных закрыт").arg(Name()));
}

void TdxMemData::SetState(TDataSetState state)
{
    if (state == FState)
        return;
    FState = state;
    Notify(deUpdateState);
}

void TdxMemData::Notify(TDataEvent event, int info)
{
    // The count goes up even while notices are held, because ComputedRecord tells by it whether
    // its kept copy still holds.
    ++FChangeCount;
    if (FDisableCount > 0) {
        PendNotice(event, info);
        return;
    }
    emit DataEvent(event, info);
}

void TdxMemData::PendNotice(TDataEvent event, int info)
{
    // Beyond this many changed rows one notice of every row is cheaper.
    constexpr size_t MaxRows = 256;
    switch (event) {
    case deDataSetScroll:
        FPending.Scroll = true;
        break;
    case deUpdateState:
        FPending.State = true;
        break;
    case deFieldChange:
        // A field notice carries the index of the field, so it is turned into a row before it
        // joins the changed rows.
        info = CurrentRow();
        [[fallthrough]];
    case deRecordChange:
        if (FPending.AllRows || info < 0)
            break;
        // Repeats count towards the limit as well, since they are sorted out only in
        // EnableControls.
        if (FPending.Rows.size() >= MaxRows)
            FPending.AllRows = true;
        else
            FPending.Rows.push_back(info);
        break;
    case deLayoutChange:
        // Reset goes with Layout, so EnableControls sends a layout change and then a data set
        // change.
        FPending.Layout = true;
        FPending.Reset = true;
        break;
    default: // rows came or went
        FPending.Reset = true;
        break;
    }
}

void TdxMemData::DisableControls()
{
    // Calls nest, and each one needs its own EnableControls, also on the way out of an exception,
    // as in LoadFromDataSet.
    ++FDisableCount;
}

void TdxMemData::EnableControls()
{
    // Only the call that brings the count down to 0 tells the held changes: after two
    // DisableControls the first call here takes 2 to 1 and returns. A call at 0 does nothing.
    if (FDisableCount == 0 || --FDisableCount > 0)
        return;
    // The held notices are taken out before anything is emitted, so a listener that disables
    // controls again gathers into a fresh set. Moving would leave the plain flags as they were,
    // hence the assignment that follows.
    const auto pending = std::move(FPending);
    FPending = {};
    const QScopedValueRollback telling(FTellingHeldChanges, true);
    if (pending.Layout)
        emit DataEvent(deLayoutChange, 0);
    // A data set change covers the whole table, so the state, row and scroll notices held with it
    // are left out.
    if (pending.Reset) {
        emit DataEvent(deDataSetChange, 0);
        return;
    }
    if (pending.State)
        emit DataEvent(deUpdateState, 0);
    if (pending.AllRows) {
        emit DataEvent(deRecordChange, -1);
    } else {
        // Rows noted as 5, 2, 5 are told as 2, 5. RowCount is asked anew for each row because a
        // listener may shorten the table during the loop.
        std::vector<int> rows = pending.Rows;
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        for (const int row : rows)
            if (row < RowCount())
                emit DataEvent(deRecordChange, row);
    }
    if (pending.Scroll)
        emit DataEvent(deDataSetScroll, CurrentRow());
}

void TdxMemData::SetActive(bool active)
{
    if (active == Active())
        return;
    if (active) {
        // BeforeOpen runs while the data set still counts as closed, so its handler may create or
        // delete fields. The layout is worked out after it, from the final list.
        Fire(BeforeOpen);
        ComputeLayout();
        ClearRows();
        // The state is set directly and not through SetState, so that opening sends one data set
        // change and no state notice of its own.
        FState = dsBrowse;
        Notify(deDataSetChange);
        Fire(AfterOpen);
    } else {
        Fire(BeforeClose);
        ClearRows();
        // Closing drops an edit in progress without posting it, and the cancel events do not run
        // for it.
        FEditBuffer.reset();
        FInsertRow = -1;
        FModified = false;
        FState = dsInactive;
        Notify(deDataSetChange);
        Fire(AfterClose);
    }
}

void TdxMemData::ClearRows()
{
    FStoredSums.clear();
    // The order matters: first the pointers, then the records they point to, and last the arena in
    // which LoadFromDataSet builds its records.
    FView.clear();
    FRecords.clear();
    FArena.Clear();
    FCurrent = -1;
    FBof = FEof = true;
    // Record numbers begin at 1 again, and so do the AutoInc fields below.
    FLastRecId = 0;
    for (const auto &field : FFields)
        field->FAutoIncValue = 0;
    ViewChanged(0, -1);
}

void TdxMemData::EmptyTable()
{
    CheckActive();
    // The edit buffer and the insert row belong to the rows about to go, so an edit is ended
    // first.
    if (FState != dsBrowse)
        Cancel();
    ClearRows();
    Notify(deDataSetChange);
}

// ---- records ----

const TRecordData *TdxMemData::ActiveRecord() const
{
    // The override wins over the state. Filtering, calculation and RowDisplayText set it while a
    // handler runs, so that field reads inside the handler see the record in hand and not the one
    // under the cursor.
    if (FOverrideRecord)
        return FOverrideRecord;
    if (FState == dsEdit || FState == dsInsert)
        return FEditBuffer.get();
    if (FCurrent >= 0 && FCurrent < static_cast<int>(FView.size()))
        return FView[FCurrent];
    return nullptr;
}

// Rows are counted here as views see them, with the record being inserted in its place although
// FView does not hold it yet. With an insert at row 2, row 2 is the edit buffer, row 3 is
// FView[2], and rows 0 and 1 are as stored. A row out of range gives null.
const TRecordData *TdxMemData::RowRecord(int row) const
{
    if (row < 0)
        return nullptr;
    if (FState == dsInsert) {
        if (row == FInsertRow)
            return FEditBuffer.get();
        if (row > FInsertRow)
            --row;
    } else if (FState == dsEdit && row == FCurrent) {
        return FEditBuffer.get();
    }
    return row < static_cast<int>(FView.size()) ? FView[row] : nullptr;
}

QVariant TdxMemData::RowValue(int row, const TField &field) const
{
    return field.ValueIn(RowRecord(row));
}
QStringList TdxMemData::ExportToTextLines(QChar delimiter) const
{
    // The columns are picked once, so the heading and each row have the same fields in the same
    // order. Values are joined without quotes, so the caller has to choose a delimiter that does
    // not occur in them.
    std::vector<const TField *> columns;
    QStringList names;
    for (const auto &field : FFields)
        if (field.get() != FRecIdField && field->FieldKind() == fkData && !field->IsBlob()) {
            columns.push_back(field.get());
            names << field->FieldName();
        }
    QStringList lines{names.join(delimiter)};
    for (int row = 0; row < RecordCount(); ++row) {
        QStringList values;
        for (const TField *field : columns)
            values << RowText(row, *field);
        lines << values.join(delimiter);
    }
    return lines;
}

QString TdxMemData::RowText(int row, const TField &field) const
{
    return field.TextIn(RowRecord(row));
}

bool TdxMemData::RowIsNull(int row, const TField &field) const
{
    return field.IsNullIn(RowRecord(row));
}

qint64 TdxMemData::RowInteger(int row, const TField &field) const
{
    return field.IntegerIn(RowRecord(row));
}

double TdxMemData::RowFloat(int row, const TField &field) const
{
    return field.FloatIn(RowRecord(row));
}

std::optional<double> TdxMemData::NumberIn(const TField &field, const TRecordData *record) const
{
    // The record has to be the one that field.Source gives, as both callers pass it. Float and
    // currency values are then read straight from their eight little-endian bytes; RecId has no
    // offset in the layout and must not be read that way.
    if (field.IsNullIn(record))
        return std::nullopt;
    if ((field.FDataType == ftFloat || field.FDataType == ftCurrency) && &field != FRecIdField)
        return qFromLittleEndian<double>(record->Bytes() + field.FOffset);
    return field.FloatIn(record);
}

std::optional<double> TdxMemData::RowNumber(int row, const TField &field) const
{
    return NumberIn(field, field.Source(RowRecord(row)));
}

std::optional<TdxMemData::TStoredSum> TdxMemData::StoredSum(const TField &field) const
{
    // A kept sum answers only when it fits what is shown: no edit is open, the filter and the
    // master link hide no row (both lists are equally long), and the field belongs to this data
    // set. In any other case the caller gets nullopt.
    if (FState != dsBrowse || FView.size() != FRecords.size() || field.FDataSet != this)
        return std::nullopt;
    const auto index = static_cast<size_t>(field.FIndex);
    return index < FStoredSums.size() ? FStoredSums[index] : std::nullopt;
}

void TdxMemData::RowNumbers(int row, const std::vector<const TField *> &fields,
                            std::vector<std::optional<double>> &values) const
{
    // The record is found once for all fields. values[i] belongs to fields[i], and a null field
    // gives nullopt.
    const TRecordData *record = RowRecord(row);
    values.resize(fields.size());
    for (size_t i = 0; i < fields.size(); ++i)
        values[i] = NumberIn(*fields[i], fields[i]->Source(record));
}

QByteArrayView TdxMemData::RowBytes(int row, const TField &field) const
{
    const TRecordData *record = field.Source(RowRecord(row));
    // The result points into the record and lasts only as long as that record does. It is empty
    // for a missing row, a null value and an ordinal field, and also for a stored value of length
    // 0, so it cannot tell these apart.
    if (!record || field.FTypeInfo->Kind == TValueKind::Ordinal || field.IsNullIn(record))
        return {};
    quint32 length = 0;
    const char *data = record->VarData(field.FOffset, &length);
    return QByteArrayView(data, length);
}

bool TdxMemData::RowBoolean(int row, const TField &field) const
{
    return field.BooleanIn(RowRecord(row));
}

QString TdxMemData::RowDisplayText(int row, const TField &field) const
{
    const TRecordData *record = RowRecord(row);
    if (!field.OnGetText)
        return field.FormattedText(record, true);
    // OnGetText reads the field as it stands in the active record.
    const TRecordData *saved = FOverrideRecord;
    FOverrideRecord = record;
    try {
        QString text = field.DisplayText();
        FOverrideRecord = saved;
        return text;
    } catch (...) {
        // Left in place, the override would make ActiveRecord go on answering with this row after
        // the call has failed.
        FOverrideRecord = saved;
        throw;
    }
}

const TRecordData *TdxMemData::StoredRecord() const
{
    // Gives the record without the changes not yet posted: none for a row being inserted, and the
    // row in FView for one being edited.
    if (FState == dsInsert)
        return nullptr;
    if (FState == dsEdit && FCurrent >= 0 && FCurrent < static_cast<int>(FView.size()))
        return FView[FCurrent];
    return ActiveRecord();
}

const TRecordData *TdxMemData::ComputedRecord(const TRecordData *record) const
{
    // While values are being worked out, each call gets the copy in progress. Without this a
    // handler that reads a computed field would start the work again from within itself.
    if (!record || FCalculating || record == FComputed.get())
        return FCalculating ? FComputed.get() : record;
    // The kept copy serves as long as the source record and this sum of change counts stay the
    // same. The lookup data sets are counted in because a change in one of them can alter what a
    // lookup field shows here.
    quint64 generation = FChangeCount;
    for (const TField *field : FLookupFields)
        if (const TdxMemData *list = field->LookupDataSet())
            generation += list->FChangeCount;
    if (record == FComputedSource && generation == FComputedGeneration && FComputed)
        return FComputed.get();
    auto *self = const_cast<TdxMemData *>(this);
    FComputed = CopyRecord(record);
    FComputedSource = record;
    FComputedGeneration = generation;
    // Computed values start empty: a row carries none of its own.
    for (const auto &field : FFields)
        if (field->IsComputed())
            FComputed->SetHasValue(field->FSlot, false);
    const TRecordData *saved = FOverrideRecord;
    FCalculating = true;
    FOverrideRecord = FComputed.get();
    try {
        // Lookup fields are filled before OnCalcFields runs, so the handler can build on them. A
        // field whose key, list or result field is not found stays empty, and so does one whose
        // key has no row in the list.
        for (TField *field : FLookupFields) {
            const TdxMemData *list = field->LookupDataSet();
            const TField *key = FindField(field->KeyFields());
            const TField *listKey = list ? list->FindField(field->LookupKeyFields()) : nullptr;
            const TField *result = list ? list->FindField(field->LookupResultField()) : nullptr;
            if (!key || !listKey || !result)
                continue;
            const int row = list->FindRowByKey(*listKey, key->ValueIn(FComputed.get()));
            if (row >= 0)
                self->WriteComputed(*field, field->Encode(result->ValueIn(list->FView[size_t(row)])));
        }
        if (OnCalcFields) {
            // The copy keeps the function alive while it runs, even if it assigns OnCalcFields
            // anew.
            auto handler = OnCalcFields;
            handler(*self);
        }
    } catch (...) {
        FCalculating = false;
        FOverrideRecord = saved;
        // Without a source record the half-made copy cannot pass for a finished one, and the next
        // call starts over.
        FComputedSource = nullptr;
        throw;
    }
    FCalculating = false;
    FOverrideRecord = saved;
    return FComputed.get();
}

void TdxMemData::WriteComputed(TField &field, const std::optional<QByteArray> &value)
{
    if (field.FTypeInfo->Kind == TValueKind::Ordinal) {
        FComputed->SetHasValue(field.FSlot, value.has_value());
        if (value)
            std::memcpy(FComputed->Bytes() + field.FOffset, value->constData(), field.FTypeInfo->DataSize);
    } else {
        // A value of variable length takes a new record, and the old one is freed by this
        // assignment. The override pointed at the old one, so it is set again.
        FComputed = ReplaceValue(FComputed.get(), field, value);
        FOverrideRecord = FComputed.get();
    }
}

int TdxMemData::FindRowByKey(const TField &keyField, const QVariant &key) const
{
    if (keyField.DataSet() != this)
        return -1;
    // The index of a field is made when the field is first asked for and serves the later lookups
    // by it. ViewChanged keeps it in step, and FieldsChanged throws it away.
    for (const auto &index : FKeyIndexes)
        if (&index->Field() == &keyField)
            return index->Find(key);
    FKeyIndexes.push_back(std::make_unique<TKeyIndex>(*this, keyField));
    return FKeyIndexes.back()->Find(key);
}

void TdxMemData::ViewChanged(int delta, int row)
{
    // Call this after FView has taken its new form, because an index may read the changed row at
    // once.
    ++FChangeCount;
    for (const auto &index : FKeyIndexes)
        index->RowsChanged(delta, row);
}

quint32 TdxMemData::RowRecId(int row) const
{
    const TRecordData *record = RowRecord(row);
    // No record carries 0, as numbering begins at 1, so 0 can stand for a missing row.
    return record ? record->RecId : 0;
}

TRecordPtr TdxMemData::NewRecord()
{
    FBuilder.Start(FFixedSize);
    // The number is used up even if the insert is cancelled later, so gaps in RecId are normal.
    return FBuilder.Finish(++FLastRecId);
}

TRecordPtr TdxMemData::ReplaceValue(const TRecordData *record, const TField &field,
                                    const std::optional<QByteArray> &value)
{
    // A value of another length does not fit in place, so a new record is built: the fixed part
    // comes from the old one, and each variable value is copied over, with the new value standing
    // in for its field. RecId stays the same, so bookmarks still find the row.
    FBuilder.StartFrom(record, FFixedSize);
    FBuilder.SetHasValue(field.FSlot, value.has_value());
    for (const int offset : FVarOffsets) {
        if (offset == field.FOffset) {
            FBuilder.SetVar(offset, value ? value->constData() : nullptr, value ? value->size() : 0);
        } else {
            quint32 length = 0;
            const char *data = record->VarData(offset, &length);
            FBuilder.SetVar(offset, data, length);
        }
    }
    return FBuilder.Finish(record->RecId);
}

// Puts the value into the edit buffer first and then lets OnValidate judge it there. Only an
// accepted value sets FModified, sends the field notice and runs OnChange, in that order.
void TdxMemData::WriteField(TField &field, const std::optional<QByteArray> &value)
{
    if (field.IsComputed()) {
        // Computed fields are set only while their values are worked out.
        if (!FCalculating)
            DatabaseError(QStringLiteral("Поле '%1' нельзя изменить").arg(field.FieldName()));
        WriteComputed(field, value);
        return;
    }
    CheckActive();
    if (FState != dsEdit && FState != dsInsert)
        DatabaseError(QStringLiteral("%1: набор данных не в режиме правки или добавления").arg(Name()));
    if (&field == FRecIdField || field.FReadOnly)
        DatabaseError(QStringLiteral("Поле '%1' нельзя изменить").arg(field.FieldName()));
    // The previous value stays at hand until OnValidate has taken the new one.
    TRecordPtr before;
    QByteArray beforeBytes;
    bool beforeHad = false;
    if (field.FTypeInfo->Kind == TValueKind::Ordinal) {
        // An ordinal value is overwritten in place, so its bit and its bytes are copied for the
        // way back. For the other kinds the whole old record is kept in before.
        beforeHad = FEditBuffer->HasValue(field.FSlot);
        beforeBytes = QByteArray(FEditBuffer->Bytes() + field.FOffset, field.FTypeInfo->DataSize);
        FEditBuffer->SetHasValue(field.FSlot, value.has_value());
        if (value)
            std::memcpy(FEditBuffer->Bytes() + field.FOffset, value->constData(), field.FTypeInfo->DataSize);
    } else {
        before = std::move(FEditBuffer);
        FEditBuffer = ReplaceValue(before.get(), field, value);
    }
    // This makes computed values stale at once, so that OnValidate already sees them worked out
    // from the new value.
    ++FChangeCount;
    if (field.OnValidate) {
        try {
            auto handler = field.OnValidate;
            handler(field);
        } catch (...) {
            if (before) {
                FEditBuffer = std::move(before);
            } else if (FEditBuffer) {
                FEditBuffer->SetHasValue(field.FSlot, beforeHad);
                std::memcpy(FEditBuffer->Bytes() + field.FOffset, beforeBytes.constData(),
                            beforeBytes.size());
            }
            // OnValidate may have had computed fields worked out from the refused value, so that
            // copy has to count as old too.
            ++FChangeCount;
            throw;
        }
    }
    FModified = true;
    Notify(deFieldChange, field.FIndex);
    if (field.OnChange) {
        auto handler = field.OnChange;
        handler(field);
    }
}

// AutoInc fields keep the number a row brings and number the others on.
void TdxMemData::FinishRecord(TRecordData *record)
{
    for (TField *field : FAutoIncFields) {
        char *p = record->Bytes() + field->FOffset;
        if (record->HasValue(field->FSlot)) {
            // With the counter at 4, a row that brings 10 lifts it to 10, and the next row without
            // a number gets 11. A row that brings 3 leaves the counter as it is.
            field->FAutoIncValue = std::max<qint64>(field->FAutoIncValue, qFromLittleEndian<qint32>(p));
        } else if (field->FAutoIncValue < std::numeric_limits<qint32>::max()) {
            // Once the counter has reached 2147483647 no number is left, and the field stays
            // without a value.
            qToLittleEndian<qint32>(static_cast<qint32>(++field->FAutoIncValue), p);
            record->SetHasValue(field->FSlot, true);
        }
    }
}

bool TdxMemData::Accepts(const TRecordData *record)
{
    // The master link is tested first, so OnFilterRecord runs only for rows that belong to the
    // master's current key. FMasterKey has to be up to date by then.
    if (!MasterPairs().empty() && !MatchesMaster(record))
        return false;
    if (!FFiltered || !OnFilterRecord)
        return true;
    bool accept = true;
    const TRecordData *saved = FOverrideRecord;
    // The handler is given the data set and reads the fields through it, so the record under test
    // takes the place of the active one for that time.
    FOverrideRecord = record;
    try {
        auto handler = OnFilterRecord;
        handler(*this, accept);
    } catch (...) {
        FOverrideRecord = saved;
        throw;
    }
    FOverrideRecord = saved;
    return accept;
}

void TdxMemData::RebuildView()
{
    // FCurrent is left alone and still means a place in the old view, so each caller has to set it
    // afterwards.
    FView.clear();
    FView.reserve(FRecords.size());
    for (const auto &record : FRecords)
        if (Accepts(record.get()))
            FView.push_back(record.get());
    ViewChanged(0, -1);
}

int TdxMemData::StorageIndex(const TRecordData *record, int hint) const
{
    // With no filter and no master pairs a row has the same place in FView and in FRecords, and
    // the hint hits at once. Otherwise callers pass -1 and the list is walked.
    if (hint >= 0 && hint < static_cast<int>(FRecords.size()) && FRecords[hint].get() == record)
        return hint;
    const auto it = std::find_if(FRecords.begin(), FRecords.end(),
                                 [record](const TRecordPtr &r) { return r.get() == record; });
    return it == FRecords.end() ? -1 : static_cast<int>(it - FRecords.begin());
}

// ---- navigation ----

void TdxMemData::First()
{
    CheckActive();
    // Ending the edit may add or remove a row, so it comes before the cursor is placed.
    CheckBrowseMode();
    Fire(BeforeScroll);
    FCurrent = FView.empty() ? -1 : 0;
    FBof = true;
    // In an empty view both Bof and Eof are true. With rows only Bof is set here, even when there
    // is just one row.
    FEof = FView.empty();
    Notify(deDataSetScroll, FCurrent);
    Fire(AfterScroll);
}

void TdxMemData::Last()
{
    CheckActive();
    CheckBrowseMode();
    Fire(BeforeScroll);
    FCurrent = static_cast<int>(FView.size()) - 1;
    FEof = true;
    FBof = FView.empty();
    Notify(deDataSetScroll, FCurrent);
    Fire(AfterScroll);
}

int TdxMemData::MoveBy(int distance)
{
    CheckActive();
    CheckBrowseMode();
    Fire(BeforeScroll);
    // As on the platform: moving on from an edge only sets Eof or Bof, and
    // moving from Eof (Bof) in the same direction does nothing at all.
    if ((distance > 0 && FEof) || (distance < 0 && FBof) || distance == 0)
        return 0;
    const int last = static_cast<int>(FView.size()) - 1;
    // Adding in qint64 keeps a very large distance from overflowing. With 5 rows, the cursor at 3
    // and a distance of 4, wanted is 7 and target 4, so the result is 1 and Eof is set. A move
    // that lands exactly on the last row leaves Eof false.
    const qint64 wanted = static_cast<qint64>(FCurrent) + distance;
    const int target = static_cast<int>(std::clamp<qint64>(wanted, 0, std::max(last, 0)));
    const int moved = FView.empty() ? 0 : target - FCurrent;
    FBof = FEof = false;
    if (FView.empty())
        FBof = FEof = true;
    else if (wanted > last)
        FEof = true;
    else if (wanted < 0)
        FBof = true;
    FCurrent = FView.empty() ? -1 : target;
    // A move held at the edge changes only Eof or Bof, so no scroll notice is sent.
    if (moved != 0)
        Notify(deDataSetScroll, FCurrent);
    Fire(AfterScroll);
    return moved;
}

int TdxMemData::RecNo() const
{
    if (FState == dsInsert)
        return -1;
    // Counts from 1, and an empty view gives 0 because FCurrent is then -1. A row being inserted
    // has no number yet, hence the -1 above.
    return FCurrent + 1;
}

void TdxMemData::MoveTo(int row)
{
    Fire(BeforeScroll);
    // A Before handler may have changed the rows.
    FCurrent = FView.empty() ? -1 : std::clamp(row, 0, static_cast<int>(FView.size()) - 1);
    FBof = FEof = FView.empty();
    Notify(deDataSetScroll, FCurrent);
    Fire(AfterScroll);
}

void TdxMemData::SetRecNo(int recNo)
{
    CheckActive();
    CheckBrowseMode();
    // Going to the record already current fires no scroll events. Other numbers are held within
    // the view: 99 among 10 rows goes to the tenth.
    if (FView.empty() || recNo - 1 == FCurrent)
        return;
    MoveTo(std::clamp(recNo, 1, static_cast<int>(FView.size())) - 1);
}

void TdxMemData::SetCurrentRow(int row)
{
    CheckActive();
    if (row == CurrentRow())
        return;
    // The row is remembered by its record, because ending the edit can shift the rows. With an
    // insert at 2, row 5 is FView[4]; after a post that record stands at 5, after a cancel at 4.
    const TRecordData *target = RowRecord(row);
    if (!target)
        return;
    CheckBrowseMode(); // may post or drop the record being edited
    const auto it = std::find(FView.begin(), FView.end(), target);
    // If the record is no longer in the view, the cursor stays where the post or cancel left it.
    if (it != FView.end())
        MoveTo(static_cast<int>(it - FView.begin()));
}

// ---- editing ----

void TdxMemData::CheckBrowseMode()
{
    CheckActive();
    if (FState == dsEdit || FState == dsInsert) {
        // A changed record is posted and an untouched one dropped; a new row that holds only its
        // starting values counts as untouched. Post may raise an error, for instance over an empty
        // required field, and then the action that called this does not go on.
        if (FModified)
            Post();
        else
            Cancel();
    }
}

void TdxMemData::BeginInsertAppend()
{
    CheckActive();
    CheckBrowseMode();
    Fire(BeforeInsert);
    Fire(BeforeScroll);
}

void TdxMemData::EndInsertAppend(int row)
{
    FEditBuffer = NewRecord();
    FInsertRow = row;
    // The state changes before any value goes in, because WriteField accepts values only in dsEdit
    // and dsInsert.
    SetState(dsInsert);
    Notify(deRowInserted, row);
    try {
        // Master keys come first, then the default expressions, then OnNewRecord, so that each
        // step can overwrite what an earlier one put in.
        SetMasterKeys();
        for (const auto &field : FFields)
            if (!field->FDefaultExpression.isEmpty() && field->FFieldKind == fkData)
                field->SetAsString(field->FDefaultExpression);
        Fire(OnNewRecord);
    } catch (...) {
        // Listeners hear of the removal twice: here while the row can still be read, and again
        // below once it is gone. Cancel keeps the same order.
        Notify(deRowDeleting, row);
        FEditBuffer.reset();
        FInsertRow = -1;
        SetState(dsBrowse);
        Notify(deRowDeleted, row);
        throw;
    }
    // Values put in by OnNewRecord do not count as a change.
    FModified = false;
    FBof = FEof = false;
    Fire(AfterInsert);
    Fire(AfterScroll);
}

void TdxMemData::Insert()
{
    // The row is worked out only after this call, which may post an earlier edit and run handlers
    // and so change FView and FCurrent.
    BeginInsertAppend();
    EndInsertAppend(FView.empty() ? 0 : std::max(FCurrent, 0));
}

void TdxMemData::Append()
{
    BeginInsertAppend();
    // A row equal to the size of the view lies behind the last one, which Post takes as the end of
    // the storage.
    EndInsertAppend(static_cast<int>(FView.size()));
}

void TdxMemData::Edit()
{
    CheckActive();
    if (FState == dsEdit || FState == dsInsert)
        return;
    if (FView.empty()) {
        Insert();
        return;
    }
    Fire(BeforeEdit);
    // Edits go into a copy, so the stored row stays as it is until Post, and Cancel only has to
    // drop the copy.
    FEditBuffer = CopyRecord(FView[FCurrent]);
    FModified = false;
    SetState(dsEdit);
    Fire(AfterEdit);
}

void TdxMemData::Post()
{
    CheckActive();
    if (FState != dsEdit && FState != dsInsert)
        DatabaseError(QStringLiteral("%1: набор данных не в режиме правки или добавления").arg(Name()));
    Fire(BeforePost);
    if (FState != dsEdit && FState != dsInsert)
        return; // a handler posted or cancelled already
    // An error raised here leaves the state and the buffer as they are, so the missing value can
    // be filled in and the record posted again.
    for (const auto &field : FFields)
        if (field->FRequired && !field->IsComputed() && field->IsNullIn(FEditBuffer.get()))
            DatabaseError(QStringLiteral("Поле '%1' должно быть заполнено").arg(field->FieldName()));
    FinishRecord(FEditBuffer.get());
    // The sums were made without this record's new values.
    FStoredSums.clear();
    TRecordData *record = FEditBuffer.get();
    int row;
    bool visible;
    if (FState == dsInsert) {
        row = FInsertRow;
        // The place in the view is turned into a place in storage. If the view shows the storage
        // rows 0, 2 and 4, an insert at view row 1 goes in front of storage row 2. An insert
        // behind the last visible row goes to the end of the storage.
        const int at = row < static_cast<int>(FView.size())
                           ? StorageIndex(FView[row], FFiltered || !MasterPairs().empty() ? -1 : row)
                           : static_cast<int>(FRecords.size());
        FRecords.insert(FRecords.begin() + at, std::move(FEditBuffer));
        FInsertRow = -1;
        // The record is stored whether or not the filter accepts it; a hidden one merely gets no
        // place in FView. The pointer taken before the move still holds, since only its ownership
        // passed to FRecords.
        visible = Accepts(record);
        if (visible) {
            FView.insert(FView.begin() + row, record);
            ViewChanged(+1, row);
        }
    } else {
        row = FCurrent;
        // This has to be found before the next line, which frees the record that FView[row] still
        // points to.
        const int at = StorageIndex(FView[row], FFiltered || !MasterPairs().empty() ? -1 : row);
        FRecords[at] = std::move(FEditBuffer); // frees the record as it was
        visible = Accepts(record);
        if (visible) {
            FView[row] = record;
            ViewChanged(0, row);
        } else {
            FView.erase(FView.begin() + row);
            ViewChanged(-1, row);
        }
    }
    // When the posted row is hidden, the cursor keeps its place and so stands on the row that
    // followed, or on the last one. In an empty view this gives -1.
    if (!visible)
        FCurrent = std::min(row, static_cast<int>(FView.size()) - 1);
    else
        FCurrent = row;
    FBof = FEof = FView.empty();
    FModified = false;
    SetState(dsBrowse);
    // An inserted row was already announced by deRowInserted, so posting it counts as a change of
    // that row. One that the filter hides is told as deleted.
    Notify(visible ? deRecordChange : deRowDeleted, row);
    Fire(AfterPost);
}

void TdxMemData::Cancel()
{
    CheckActive();
    if (FState != dsEdit && FState != dsInsert)
        return;
    Fire(BeforeCancel);
    // The state is asked again because a BeforeCancel handler may have ended the edit itself.
    if (FState == dsInsert) {
        const int row = FInsertRow;
        Notify(deRowDeleting, row);
        FEditBuffer.reset();
        FInsertRow = -1;
        FCurrent = FView.empty() ? -1 : std::min(row, static_cast<int>(FView.size()) - 1);
        FBof = FEof = FView.empty();
        FModified = false;
        SetState(dsBrowse);
        Notify(deRowDeleted, row);
    } else if (FState == dsEdit) {
        FEditBuffer.reset();
        FModified = false;
        SetState(dsBrowse);
        // The row shows its stored values again, so listeners have to read it anew.
        Notify(deRecordChange, FCurrent);
    }
    Fire(AfterCancel);
}

void TdxMemData::Delete()
{
    CheckActive();
    // A row that was never posted exists only in the edit buffer, so deleting it means cancelling
    // it, and the delete events do not run.
    if (FState == dsInsert) {
        Cancel();
        return;
    }
    if (FView.empty())
        DatabaseError(QStringLiteral("%1: операция невозможна, набор данных пуст").arg(Name()));
    Fire(BeforeDelete);
    Fire(BeforeScroll);
    if (FView.empty())
        return; // a handler emptied the table
    // The handlers above may have shortened the view, so the cursor is brought back into range.
    const int row = std::clamp(FCurrent, 0, static_cast<int>(FView.size()) - 1);
    Notify(deRowDeleting, row);
    FStoredSums.clear();
    // The record is looked up through FView[row], so this comes before the row leaves the view.
    // The pointer in FView then goes before the record itself is freed.
    const int at = StorageIndex(FView[row], FFiltered || !MasterPairs().empty() ? -1 : row);
    FView.erase(FView.begin() + row);
    if (at >= 0)
        FRecords.erase(FRecords.begin() + at);
    ViewChanged(-1, row);
    FEditBuffer.reset();
    FModified = false;
    // The cursor stays at the same place, now the row that followed, or moves to the new last row:
    // deleting row 4 of 5 rows counted from 0 leaves it at 3.
    FCurrent = FView.empty() ? -1 : std::min(row, static_cast<int>(FView.size()) - 1);
    FBof = FEof = FView.empty();
    SetState(dsBrowse);
    Notify(deRowDeleted, row);
    Fire(AfterDelete);
    Fire(AfterScroll);
}

// Gives the address of the event member, so that a caller can assign a handler by name; case is
// ignored and an unknown name gives null. An event that is missing from the table cannot be
// reached this way.
TDataSetNotifyEvent *TdxMemData::DataSetEvent(QStringView name)
{
    struct TNamed {
        const char *Name;
        TDataSetNotifyEvent TdxMemData::*Event;
    };
    static const TNamed events[] = {
        {"BeforeOpen", &TdxMemData::BeforeOpen},     {"AfterOpen", &TdxMemData::AfterOpen},
        {"BeforeClose", &TdxMemData::BeforeClose},   {"AfterClose", &TdxMemData::AfterClose},
        {"BeforeInsert", &TdxMemData::BeforeInsert}, {"AfterInsert", &TdxMemData::AfterInsert},
        {"BeforeEdit", &TdxMemData::BeforeEdit},     {"AfterEdit", &TdxMemData::AfterEdit},
        {"BeforePost", &TdxMemData::BeforePost},     {"AfterPost", &TdxMemData::AfterPost},
        {"BeforeCancel", &TdxMemData::BeforeCancel}, {"AfterCancel", &TdxMemData::AfterCancel},
        {"BeforeDelete", &TdxMemData::BeforeDelete}, {"AfterDelete", &TdxMemData::AfterDelete},
        {"BeforeScroll", &TdxMemData::BeforeScroll}, {"AfterScroll", &TdxMemData::AfterScroll},
        {"OnNewRecord", &TdxMemData::OnNewRecord},   {"OnCalcFields", &TdxMemData::OnCalcFields},
    };
    for (const TNamed &event : events)
        if (name.compare(QLatin1String(event.Name), Qt::CaseInsensitive) == 0)
            return &(this->*event.Event);
    return nullptr;
}

void TdxMemData::AppendRecord(const QVariantList &values)
{
    Append();
    // The values follow the order of the fields with RecId left out. Surplus values are ignored,
    // and fields beyond the last value keep what the new row started with.
    int i = 0;
    for (const auto &field : FFields) {
        if (field.get() == FRecIdField)
            continue;
        if (i >= values.size())
            break;
        field->SetValue(values[i++]);
    }
    Post();
}

// ---- bookmarks ----

TBookmark TdxMemData::GetBookmark() const
{
    if (FState == dsInsert || FCurrent < 0 || FCurrent >= static_cast<int>(FView.size()))
        return {};
    // The row is only a hint for BookmarkRow; the record number is what identifies the record.
    return {FView[FCurrent]->RecId, FCurrent};
}

int TdxMemData::BookmarkRow(const TBookmark &bookmark) const
{
    if (bookmark.IsNull())
        return -1;
    // The noted row is tried first. If a bookmark says record 12 at row 3 and an earlier row was
    // deleted since, row 3 holds another number and the walk below finds 12 at row 2. A record
    // hidden by the filter gives -1.
    if (bookmark.Row >= 0 && bookmark.Row < static_cast<int>(FView.size())
        && FView[bookmark.Row]->RecId == bookmark.RecId)
        return bookmark.Row;
    const auto it = std::find_if(FView.begin(), FView.end(),
                                 [&](const TRecordData *r) { return r->RecId == bookmark.RecId; });
    return it == FView.end() ? -1 : static_cast<int>(it - FView.begin());
}

bool TdxMemData::BookmarkValid(const TBookmark &bookmark) const
{
    return Active() && BookmarkRow(bookmark) >= 0;
}

void TdxMemData::GotoBookmark(const TBookmark &bookmark)
{
    CheckActive();
    CheckBrowseMode();
    // The row is looked up only after the edit has ended, since posting may shift or hide rows.
    const int row = BookmarkRow(bookmark);
    if (row < 0)
        DatabaseError(QStringLiteral("%1: запись не найдена").arg(Name()));
    MoveTo(row);
}

// ---- locate and filter ----

std::vector<TKeyMatcher> TdxMemData::KeyMatchers(const QString &keyFields, const QVariant &keyValues) const
{
    const QStringList names = keyFields.split(u';', Qt::SkipEmptyParts);
    if (names.isEmpty())
        DatabaseError(QStringLiteral("%1: не заданы ключевые поля").arg(Name()));
    QVariantList values;
    // For one field the key may come bare or as a list of one value. A list of another length is
    // passed on as a single value, while several fields always need a list with one value for
    // each.
    if (names.size() == 1)
        values = keyValues.typeId() == QMetaType::QVariantList && keyValues.toList().size() == 1
                     ? keyValues.toList()
                     : QVariantList{keyValues};
    else
        values = keyValues.toList();
    if (values.size() != names.size())
        DatabaseError(QStringLiteral("%1: ключевых полей %2, а значений %3")
                          .arg(Name())
                          .arg(names.size())
                          .arg(values.size()));

    std::vector<TKeyMatcher> matchers;
    for (int i = 0; i < names.size(); ++i) {
        TKeyMatcher m;
        m.Field = &FieldByName(names[i].trimmed());
        const QVariant &v = values[i];
        const TField &f = *m.Field;
        const bool text = v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray;
        const QString keyText = text ? VariantToText(v).trimmed() : QString();
        using M = TKeyMatcher;
        if (!v.isValid() || v.isNull()) {
            // An invalid or null variant asks for rows where the field is null, whatever the type
            // of the field.
            m.Mode = M::Null;
        } else if (IsIntegerType(f, FRecIdField)) {
            // Whole numbers compare exactly, also beyond 2^53.
            bool ok = false;
            if (v.typeId() == QMetaType::Bool) {
                m.IntegerKey = v.toBool(), ok = true;
            } else if (text) {
                m.IntegerKey = keyText.toLongLong(&ok);
                // Text such as "7.0" is no integer for toLongLong but still means 7, so it is
                // tried as a fraction. "7.5" stays without a key and becomes Never. The limit of
                // 9e18 lies below 2^63, so the cast fits.
                if (!ok)
                    if (const auto d = TextToFloat(keyText);
                        d && std::nearbyint(*d) == *d && std::fabs(*d) < 9e18)
                        m.IntegerKey = static_cast<qint64>(*d), ok = true;
            } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
                const double d = v.toDouble();
                if (std::nearbyint(d) == d && std::fabs(d) < 9e18)
                    m.IntegerKey = static_cast<qint64>(d), ok = true;
            } else if (IsNumberVariant(v)) {
                m.IntegerKey = v.toLongLong(), ok = true;
            }
            m.Mode = ok ? M::Integer : M::Never;
        } else if (f.IsNumeric()) {
            std::optional<double> d;
            if (text)
                d = TextToFloat(keyText);
            else if (IsNumberVariant(v) || v.typeId() == QMetaType::Bool)
                d = v.toDouble();
            // Text that is no number gives Never, so FloatKey is not looked at and the 0 put there
            // finds nothing.
            m.Mode = d ? M::Float : M::Never;
            m.FloatKey = d.value_or(0);
        } else if (f.DataType() == ftBoolean) {
            // "1", "true", "0" and "false" are understood as text, and any number but 0 counts as
            // true. Other text leaves b empty and matches no row.
            std::optional<bool> b;
            if (text) {
                if (keyText == u"1" || keyText.compare(u"true", Qt::CaseInsensitive) == 0)
                    b = true;
                else if (keyText == u"0" || keyText.compare(u"false", Qt::CaseInsensitive) == 0)
                    b = false;
            } else if (IsNumberVariant(v) || v.typeId() == QMetaType::Bool) {
                b = v.toDouble() != 0;
            }
            m.Mode = b ? M::Boolean : M::Never;
            m.IntegerKey = b.value_or(false);
        } else if (f.IsDateTime()) {
            std::optional<TDateTime> d;
            switch (v.typeId()) {
            case QMetaType::QDateTime:
                d = QDateTimeToDateTime(v.toDateTime());
                break;
            case QMetaType::QDate:
                d = QDateToDateTime(v.toDate());
                break;
            case QMetaType::QTime:
                d = QTimeToDateTime(v.toTime());
                break;
            default:
                if (text)
                    d = TextToDateTime(keyText);
                else if (IsNumberVariant(v))
                    d = v.toDouble();
            }
            // The tests run in this order so that only a finite value within the limit reaches
            // DateTimeToTimeStamp below. The type of the field then decides which part of the
            // stamp is compared.
            m.Mode = !d || !std::isfinite(*d) || std::fabs(*d) > 3e6 ? M::Never
                     : f.DataType() == ftDate                        ? M::Date
                     : f.DataType() == ftTime                        ? M::Time
                                                                     : M::DateTime;
            if (d && m.Mode != M::Never)
                m.StampKey = DateTimeToTimeStamp(*d);
        } else {
            m.Mode = M::Text;
            // Unlike the number and date keys, a text key keeps the blanks around it.
            m.TextKey = VariantToText(v);
        }
        matchers.push_back(std::move(m));
    }
    return matchers;
}

bool TdxMemData::Matches(const TRecordData *record, const std::vector<TKeyMatcher> &matchers,
                         TLocateOptions options) const
{
    for (const TKeyMatcher &m : matchers) {
        const TField &f = *m.Field;
        // All keys have to agree. A null field matches no key but Null, so a search for 0 does not
        // stop at an empty number.
        const bool isNull = f.IsNullIn(record);
        if (m.Mode == TKeyMatcher::Null) {
            if (!isNull)
                return false;
            continue;
        }
        if (isNull || m.Mode == TKeyMatcher::Never)
            return false;
        switch (m.Mode) {
        case TKeyMatcher::Integer:
            if (f.IntegerIn(record) != m.IntegerKey)
                return false;
            break;
        case TKeyMatcher::Float:
            if (f.FloatIn(record) != m.FloatKey)
                return false;
            break;
        case TKeyMatcher::Boolean:
            if ((f.IntegerIn(record) != 0) != (m.IntegerKey != 0))
                return false;
            break;
        case TKeyMatcher::Date:
        case TKeyMatcher::Time:
        case TKeyMatcher::DateTime: {
            const TTimeStamp stamp = DateTimeToTimeStamp(f.DateTimeIn(record));
            // A date field is compared by the day alone, a time field by the time alone, and a
            // date-time by both. Both sides have gone through DateTimeToTimeStamp, so raw doubles
            // are not compared.
            if ((m.Mode != TKeyMatcher::Time && stamp.Date != m.StampKey.Date)
                || (m.Mode != TKeyMatcher::Date && stamp.Time != m.StampKey.Time))
                return false;
            break;
        }
        default: {
            const QString value = f.TextIn(record);
            const Qt::CaseSensitivity cs =
                options & loCaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
            // With loPartialKey "Iva" finds "Ivanov", and an empty key fits any value that is not
            // null.
            const bool equal =
                options & loPartialKey ? value.startsWith(m.TextKey, cs) : value.compare(m.TextKey, cs) == 0;
            if (!equal)
                return false;
        }
        }
    }
    return true;
}

int TdxMemData::FindRecord(const QString &keyFields, const QVariant &keyValues, TLocateOptions options) const
{
    // The keys are converted once, before the walk. Rows are taken in view order, so the first
    // match wins and rows hidden by the filter are not found. The stored rows are compared, not
    // the edit buffer.
    const auto matchers = KeyMatchers(keyFields, keyValues);
    for (size_t row = 0; row < FView.size(); ++row)
        if (Matches(FView[row], matchers, options))
            return static_cast<int>(row);
    return -1;
}

bool TdxMemData::Locate(const QString &keyFields, const QVariant &keyValues, TLocateOptions options)
{
    CheckActive();
    // The edit ends even if nothing is found afterwards. A search without a result leaves the
    // cursor where it is then.
    CheckBrowseMode();
    const int row = FindRecord(keyFields, keyValues, options);
    if (row < 0)
        return false;
    MoveTo(row);
    return true;
}

QVariant TdxMemData::Lookup(const QString &keyFields, const QVariant &keyValues,
                            const QString &resultFields) const
{
    // A closed data set and a key without a row both give an invalid variant. One result field
    // gives its bare value, several give a list in the order of their names. The cursor does not
    // move.
    if (!Active())
        return {};
    const int row = FindRecord(keyFields, keyValues, 0);
    if (row < 0)
        return {};
    const QStringList names = resultFields.split(u';', Qt::SkipEmptyParts);
    if (names.size() == 1)
        return FieldByName(names[0].trimmed()).ValueIn(FView[row]);
    QVariantList values;
    for (const QString &name : names)
        values << FieldByName(name.trimmed()).ValueIn(FView[row]);
    return values;
}

void TdxMemData::MoveCurRecordTo(int recNo)
{
    CheckActive();
    CheckBrowseMode();
    if (FView.empty() || FCurrent < 0)
        return;
    const int to = std::clamp(recNo, 1, static_cast<int>(FView.size())) - 1;
    if (to == FCurrent)
        return;
    TRecordData *moved = FView[FCurrent];
    TRecordData *target = FView[to];
    // The places in storage may differ from those in the view, so both are looked up. Moving b to
    // the place of d turns a b c d into a c d b; moving d to the place of b gives a d b c.
    const int from = StorageIndex(moved, -1);
    const int at = StorageIndex(target, -1);
    // Storage order is what a stream writes, so the record moves there, next
    // to the record whose place it takes.
    if (from < at)
        std::rotate(FRecords.begin() + from, FRecords.begin() + from + 1, FRecords.begin() + at + 1);
    else
        std::rotate(FRecords.begin() + at, FRecords.begin() + from, FRecords.begin() + from + 1);
    RebuildView();
    // Rotating moves only the owning pointers, not the records, so the moved record is found again
    // by its address.
    FCurrent = static_cast<int>(std::find(FView.begin(), FView.end(), moved) - FView.begin());
    FBof = FEof = false;
    Notify(deDataSetChange);
    Notify(deDataSetScroll, FCurrent);
}

void TdxMemData::SetFiltered(bool filtered)
{
    if (filtered == FFiltered)
        return;
    if (!Active()) {
        FFiltered = filtered;
        return;
    }
    // The edit ends while the old filter still holds, so a posted record is judged by the old
    // filter first and by the new one in RebuildView.
    CheckBrowseMode();
    FFiltered = filtered;
    RebuildView();
    Notify(deDataSetChange, FilterOnlyChange);
    First();
}

void TdxMemData::Refilter()
{
    if (!Active())
        return;
    CheckBrowseMode();
    // The pointer stays good because RebuildView frees no record; it only chooses among them.
    const TRecordData *current = FCurrent >= 0 ? FView[FCurrent] : nullptr;
    RebuildView();
    const auto it = std::find(FView.begin(), FView.end(), current);
    const bool kept = current && it != FView.end();
    // The current row is in place before the views hear of the change, so
    // that they show the record the data set stands on.
    if (kept) {
        FCurrent = static_cast<int>(it - FView.begin());
        FBof = FEof = false;
    } else {
        // The record the cursor stood on is hidden now, so the cursor goes to the first row, and
        // the scroll events below tell of the move.
        FCurrent = FView.empty() ? -1 : 0;
        FBof = true;
        FEof = FView.empty();
    }
    Notify(deDataSetChange, FilterOnlyChange);
    if (!kept) {
        Fire(AfterScroll);
        Notify(deDataSetScroll, FCurrent);
    }
}

// ---- master and detail ----

TDataSource *TdxMemData::MasterSource() const
{
    return FMasterSource.data();
}

void TdxMemData::SetMasterSource(TDataSource *source)
{
    if (source == FMasterSource)
        return;
    // Without this the former source would still call LinkMaster when its data set changes.
    disconnect(FMasterConnection);
    FMasterSource = source;
    if (source)
        FMasterConnection = connect(source, &TDataSource::DataSetChanged, this, [this] { LinkMaster(); });
    LinkMaster();
}

void TdxMemData::SetMasterFields(const QString &fields)
{
    FMasterFields = fields;
    LinkMaster();
}

void TdxMemData::SetDetailFields(const QString &fields)
{
    FDetailFields = fields;
    LinkMaster();
}

// A new master source, master data set or key fields: listen to the
// master's data set and pair the fields.
void TdxMemData::LinkMaster()
{
    TdxMemData *master = FMasterSource ? FMasterSource->DataSet() : nullptr;
    disconnect(FMasterDataConnection);
    if (master)
        FMasterDataConnection = connect(master, &TdxMemData::DataEvent, this, [this](TDataEvent event, int) {
            // State and layout notices do not move the master to another row. For the others
            // FollowMaster itself compares the keys, so passing on one too many costs little.
            if (event != deUpdateState && event != deLayoutChange)
                FollowMaster(false);
        });
    // Generations are numbered from 1, so a pair of zeros never fits and MasterPairs is made to
    // pair again. That is needed when only FMasterFields or FDetailFields changed, which no
    // generation shows.
    FMasterPairsGenerations = {};
    FollowMaster(true);
}

const std::vector<std::pair<TField *, const TField *>> &TdxMemData::MasterPairs() const
{
    const TdxMemData *master = FMasterSource ? FMasterSource->DataSet() : nullptr;
    // The pairs hold field pointers, so they serve only as long as neither field list has changed.
    // Generations are not shared between data sets, so another master is noticed as well.
    const std::pair<quint64, quint64> generations{FFieldsGeneration, master ? master->FFieldsGeneration : 0};
    if (generations == FMasterPairsGenerations)
        return FMasterPairs;
    FMasterPairsGenerations = generations;
    FMasterPairs.clear();
    if (!master)
        return FMasterPairs;
    const QStringList details = FDetailFields.split(u';', Qt::SkipEmptyParts);
    const QStringList masters = FMasterFields.split(u';', Qt::SkipEmptyParts);
    // Names are paired by position: detail fields "OrderId;Line" with master fields "Id;No" give
    // OrderId with Id and Line with No. Surplus names and names without a field are left out.
    for (int i = 0; i < details.size() && i < masters.size(); ++i) {
        TField *detail = FindField(details[i].trimmed());
        const TField *key = master->FindField(masters[i].trimmed());
        if (detail && key)
            FMasterPairs.emplace_back(detail, key);
    }
    return FMasterPairs;
}

// The master moved or changed: the detail shows the rows of its key.
void TdxMemData::FollowMaster(bool always)
{
    TdxMemData *master = FMasterSource ? FMasterSource->DataSet() : nullptr;
    QVariantList key;
    const bool masterHasRow = master && master->Active() && master->ActiveRecord();
    // Without a master row each part of the key is an invalid variant, which MatchesMaster
    // refuses, so the detail becomes empty.
    for (const auto &pair : MasterPairs())
        key << (masterHasRow ? pair.second->Value() : QVariant());
    // A change to some other field of the master leaves the key equal, and the detail keeps its
    // cursor and its edit. After a new link the fields may differ although the values are equal,
    // hence always.
    if (!always && key == FMasterKey)
        return;
    // The key is set before the view is rebuilt, because Accepts compares each record with it.
    FMasterKey = key;
    if (!Active())
        return;
    // An edit in progress belongs to the old master record.
    if (FState == dsEdit || FState == dsInsert)
        Cancel();
    RebuildView();
    FCurrent = FView.empty() ? -1 : 0;
    FBof = true;
    FEof = FView.empty();
    Notify(deDataSetChange, FilterOnlyChange);
    Fire(AfterScroll);
}

bool TdxMemData::MatchesMaster(const TRecordData *record) const
{
    const auto &pairs = MasterPairs();
    for (size_t i = 0; i < pairs.size(); ++i) {
        const QVariant &key = i < size_t(FMasterKey.size()) ? FMasterKey[int(i)] : QVariant();
        const TField &detail = *pairs[i].first;
        // Without a master record the detail shows nothing.
        if (key.isNull() || detail.IsNullIn(record))
            return false;
        const QVariant value = detail.ValueIn(record);
        // If either side is numeric both are compared as numbers, so 7 and 7.0 belong together;
        // otherwise their texts have to be equal, case included.
        if (detail.IsNumeric() || pairs[i].second->IsNumeric()) {
            if (value.toDouble() != key.toDouble())
                return false;
        } else if (VariantToText(value) != VariantToText(key)) {
            return false;
        }
    }
    return true;
}

void TdxMemData::SetMasterKeys()
{
    // A new detail row takes over the key of the master record; without it MatchesMaster would
    // hide the row as soon as it is posted.
    const auto &pairs = MasterPairs();
    for (size_t i = 0; i < pairs.size() && i < size_t(FMasterKey.size()); ++i)
        if (!FMasterKey[int(i)].isNull())
            pairs[i].first->SetValue(FMasterKey[int(i)]);
}

// ---- copying rows ----

void TdxMemData::AdoptRows(std::vector<TRecordPtr> rows)
{
    // The earlier records are freed here, so the pointers in FView are dead until RebuildView has
    // run. A new record may lie at the address of an old one, which is why FComputedSource is
    // cleared too. Telling the listeners is left to the caller.
    FRecords = std::move(rows);
    FStoredSums.clear();
    FComputedSource = nullptr;
    RebuildView();
    FCurrent = FView.empty() ? -1 : 0;
    FBof = true;
    FEof = FView.empty();
}

void TdxMemData::LoadFromDataSet(TdxMemData &source, const QVariantMap &constants)
{
    source.CheckActive();
    // Closing and opening below would each send a notice; held back, they reach the listeners as
    // one data set change at the end.
    DisableControls();
    try {
        Close();
        Open();
        std::vector<std::pair<TField *, const TField *>> pairs;
        std::vector<std::pair<TField *, QByteArray>> fixed;
        for (const auto &field : FFields) {
            if (field.get() == FRecIdField || field->IsComputed())
                continue;
            // A constant goes before a source field of the same name. The map is asked for the
            // exact spelling, while the source field is found whatever its case. If Encode gives
            // nothing for the constant, the field stays null and is not filled from the source.
            if (const auto constant = constants.constFind(field->FieldName()); constant != constants.cend()) {
                if (const auto bytes = field->Encode(*constant))
                    fixed.emplace_back(field.get(), *bytes);
                continue;
            }
            if (const TField *from = source.FindField(field->FieldName());
                from && from != source.FRecIdField && !from->IsComputed())
                pairs.emplace_back(field.get(), from);
        }
        std::vector<TRecordPtr> rows;
        rows.reserve(source.FView.size());
        for (const TRecordData *from : source.FView) {
            FBuilder.Start(FFixedSize);
            for (const auto &[to, bytes] : fixed) {
                FBuilder.SetHasValue(to->FSlot, true);
                if (to->FTypeInfo->Kind == TValueKind::Ordinal)
                    std::memcpy(FBuilder.Fixed(to->FOffset), bytes.constData(), to->FTypeInfo->DataSize);
                else
                    FBuilder.SetVar(to->FOffset, bytes.constData(), bytes.size());
            }
            for (const auto &[to, src] : pairs) {
                // Only stored fields are paired: their bit says it all.
                if (src->FSlot < 0 || !from->HasValue(src->FSlot))
                    continue;
                FBuilder.SetHasValue(to->FSlot, true);
                // The same ordinal type has the same bytes in both data sets, so they are copied
                // without being decoded.
                if (to->FDataType == src->FDataType && to->FTypeInfo->Kind == TValueKind::Ordinal) {
                    std::memcpy(FBuilder.Fixed(to->FOffset), from->Bytes() + src->FOffset,
                                to->FTypeInfo->DataSize);
                    continue;
                }
                // A string or blob of the same kind and size is stored the
                // same way in both: its bytes are taken as they are.
                if (to->FDataType == src->FDataType && to->FSize == src->FSize) {
                    quint32 length = 0;
                    const char *data = from->VarData(src->FOffset, &length);
                    FBuilder.SetVar(to->FOffset, data, length);
                    continue;
                }
                // Types or sizes differ, so the value is read from the source and encoded for the
                // new field. If that gives nothing, the bit set above is taken back and the field
                // is null.
                const auto bytes = to->Encode(src->ValueIn(from));
                FBuilder.SetHasValue(to->FSlot, bytes.has_value());
                if (to->FTypeInfo->Kind == TValueKind::Ordinal) {
                    if (bytes)
                        std::memcpy(FBuilder.Fixed(to->FOffset), bytes->constData(), to->FTypeInfo->DataSize);
                } else if (bytes) {
                    FBuilder.SetVar(to->FOffset, bytes->constData(), bytes->size());
                }
            }
            rows.push_back(FBuilder.Finish(++FLastRecId, FArena));
            // This runs row by row, so an AutoInc field the source did not fill goes on from the
            // highest number met so far.
            FinishRecord(rows.back().get());
        }
        AdoptRows(std::move(rows));
    } catch (...) {
        EnableControls();
        throw;
    }
    Notify(deDataSetChange);
    EnableControls();
}

} // namespace vorn
