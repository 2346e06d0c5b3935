// The in-memory data set: typed fields found by name through a sorted index,
// rows with a current record, bookmarks, locate, filter, edit states, the row
// events in the platform's order, and the table stream in which it is saved
// and loaded byte for byte.
#pragma once

#include "Component.h"
#include "DatabaseError.h"
#include "Field.h"
#include "RecordBuffer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vorn {

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// What the data set tells its controls (views, data-aware editors).
enum TDataEvent {
    deFieldChange,   // info: field index; a value of the active record changed
    deRecordChange,  // info: row whose values changed
    deDataSetChange, // rows, order or everything else may have changed
    deDataSetScroll, // info: the new current row
    deLayoutChange,  // the field list changed
    deUpdateState,   // the state changed
    deRowInserted,   // info: row that appeared
    deRowDeleted,    // info: row that went away
    deRowDeleting,   // info: row about to go; it can still be read
};

enum TLocateOption : unsigned { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = unsigned;

// Marks a record so that it can be found again after other rows come and go.
struct TBookmark {
    quint32 RecId = 0;
    int Row = -1; // where it was; checked before searching
    bool IsNull() const { return RecId == 0; }
};

class TdxMemData;
class TDataSource;
class TKeyIndex;
class TdxMemDataStreamWriter;
struct TKeyMatcher;
using TDataSetNotifyEvent = std::function<void(TdxMemData &)>;
using TFilterRecordEvent = std::function<void(TdxMemData &, bool &accept)>;

// A field held by its name. A data set frees its fields when it takes a new
// field list (a reply with other columns), even before its views are told:
// whatever holds another's fields keeps their names, and a pointer only with
// the field list it was found in (FieldsGeneration). This is that for one
// field: it looks the name up again once that list is gone.
class TFieldRef {
public:
    TFieldRef() = default;
    explicit TFieldRef(QString name) : FName(std::move(name)) {}
    const QString &Name() const { return FName; }
    // The field of that name in the data set as its fields are now; null for
    // none (also for a null data set).
    TField *Get(const TdxMemData *dataSet) const;

private:
    QString FName;
    mutable TField *FField = nullptr; // not owned
    mutable quint64 FGeneration = 0;  // the field list FField was found in
};

class TdxMemData : public QObject, public TComponent {
    Q_OBJECT

public:
    // With an owner the data set is freed with it and found by its component
    // name ("mddirTABLES").
    explicit TdxMemData(TComponent *owner = nullptr);
    ~TdxMemData() override;

    // Fields, in field order; the first is the data set's own "RecId".
    int FieldCount() const { return static_cast<int>(FFields.size()); }
    TField &Fields(int index) const { return *FFields.at(index); }
    TField *RecIdField() const { return FRecIdField; }
    // Lookup by name without regard to letter case, through the sorted index.
    TField *FindField(QStringView name) const;
    TField *FindFieldFast(QStringView name) const { return FindField(name); }
    // As FindField, raising the database error when there is no such field.
    TField &FieldByName(QStringView name) const;
    QVariant FieldValue(QStringView name) const { return FieldByName(name).Value(); }
    void SetFieldValue(QStringView name, const QVariant &value) { FieldByName(name).SetValue(value); }
    // Only while the data set is closed. Size is in characters for strings
    // (0 takes 20 for String and WideString, 38 for Guid); other types have
    // none.
    // Calculated and lookup fields are not stored: their values come from
    // OnCalcFields and from the lookup definition.
    TField &CreateField(const QString &fieldName, TFieldType type, int size = 0, TFieldKind kind = fkData);
    void DeleteField(TField *field);
    // Removes every field but "RecId".
    void DeleteFields();
    // A number no other field list of any data set had: it changes whenever
    // a field comes, goes or is renamed. Whatever was worked out from the
    // fields (above all a TField pointer) is good only while it stays.
    quint64 FieldsGeneration() const { return FFieldsGeneration; }
    // Gives this data set the data fields of another (not its "RecId").
    void CreateFieldsFromDataSet(const TdxMemData &source);

    // Opening a data set starts it empty; closing drops its rows.
    bool Active() const { return FState != dsInactive; }
    void SetActive(bool active);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return FState; }
    bool Modified() const { return FModified; }
    // Grows with every change of rows, values, order or position, also while
    // controls are disabled: what was worked out from the rows at one count
    // is stale at another.
    quint64 ChangeCount() const { return FChangeCount; }

    // Navigation over the rows the filter lets through.
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    int MoveBy(int distance);
    bool Bof() const { return FBof; }
    bool Eof() const { return FEof; }
    bool IsEmpty() const { return FView.empty(); }
    // Rows the filter lets through, without a record being inserted.
    int RecordCount() const { return static_cast<int>(FView.size()); }
    // 1-based number of the current record; -1 while inserting, 0 when empty.
    int RecNo() const;
    void SetRecNo(int recNo);

    // Editing, with the platform's events and its rule that moving to another
    // record posts a modified record and cancels an unmodified one.
    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    void CheckBrowseMode();
    void AppendRecord(const QVariantList &values);
    // Drops every row; the data set stays open.
    void EmptyTable();
    // Moves the current record to the 1-based record number (clamped to the
    // rows there are), posting an edit first; the record stays current.
    // Other rows keep their order, and streams write the new order.
    void MoveCurRecordTo(int recNo);

    TBookmark GetBookmark() const;
    TBookmark Bookmark() const { return GetBookmark(); }
    bool BookmarkValid(const TBookmark &bookmark) const;
    // Raises "Record not found" when the record is gone.
    void GotoBookmark(const TBookmark &bookmark);
    void FreeBookmark(TBookmark &bookmark) { bookmark = {}; }

    // keyFields is a list separated by ";"; values is one value or a list of
    // them. Numbers compare as numbers, dates as dates, texts as texts.
    bool Locate(const QString &keyFields, const QVariant &keyValues, TLocateOptions options = 0);
    QVariant Lookup(const QString &keyFields, const QVariant &keyValues, const QString &resultFields) const;

    bool Filtered() const { return FFiltered; }
    void SetFiltered(bool filtered);
    // Applies the filter again, e.g. after the condition behind OnFilterRecord
    // changed; the current record stays when it still passes.
    void Refilter();

    // While controls are disabled the data set tells its controls nothing;
    // the last EnableControls tells them what changed meanwhile, as little as
    // it can: a scroll as a scroll, edited rows as changed rows, and that
    // everything changed only when rows came or went, or the fields changed.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }
    // True while EnableControls tells what changed meanwhile: the values the
    // changed rows held before are gone, so a control that keeps anything
    // worked out from them must work it out again.
    bool TellingHeldChanges() const { return FTellingHeldChanges; }

    // Table stream (layout in MemDataStream.cpp). SaveToStream writes
    // nothing while the data set is closed.
    void SaveToStream(QIODevice &stream) const;
    QByteArray SaveToBytes() const;
    void SaveToBinaryFile(const QString &fileName) const;
    // Replaces the rows by those of the stream, from the stream's current
    // position to its end.
    void LoadFromStream(QIODevice &stream);
    void LoadFromStream(QByteArrayView bytes);
    void LoadFromBinaryFile(const QString &fileName);
    // Closes the data set and adds the fields the stream lists that it lacks;
    // the stream's position is left where it was.
    void CreateFieldsFromStream(QIODevice &stream);
    void CreateFieldsFromStream(QByteArrayView bytes);
    // Replaces the rows by copies of the source's rows, field by field name.
    // Fields named in constants take that value in every row instead (a
    // column the copy adds, filled at once rather than row by row).
    void LoadFromDataSet(TdxMemData &source, const QVariantMap &constants = {});
    // The table stream that LoadFromDataSet(source, constants) followed by
    // SaveToBytes would give, this data set's own rows after the source's,
    // written straight from the source's rows without copying them (but for
    // an auto-increment column, which keeps the numbers this data set's own
    // rows were given).
    QByteArray SaveToBytesFrom(const TdxMemData &source, const QVariantMap &constants = {}) const;

    // The text export: a line of column names, then one line per row the
    // filter lets through, values separated by the delimiter. Calculated,
    // lookup and blob columns are left out, and so is "RecId".
    QStringList ExportToTextLines(QChar delimiter = u'\t') const;

    // Rows as views see them: the record being inserted is one of them.
    // Reading a row by its index does not move the current record, so code
    // that only reads rows reads them this way, leaving bound views alone.
    int RowCount() const { return RecordCount() + (FState == dsInsert ? 1 : 0); }
    int CurrentRow() const { return FState == dsInsert ? FInsertRow : FCurrent; }
    // Moves to a row like MoveBy does (posting or cancelling an edit first).
    void SetCurrentRow(int row);
    QVariant RowValue(int row, const TField &field) const;
    QString RowText(int row, const TField &field) const;
    bool RowIsNull(int row, const TField &field) const;
    qint64 RowInteger(int row, const TField &field) const;
    double RowFloat(int row, const TField &field) const;
    bool RowBoolean(int row, const TField &field) const;
    // The value as a number in one step (dates as TDateTime); nullopt for null.
    std::optional<double> RowNumber(int row, const TField &field) const;
    // The values of several fields of one row, the row found once: what a
    // footer reads of every row.
    void RowNumbers(int row, const std::vector<const TField *> &fields,
                    std::vector<std::optional<double>> &values) const;
    // What a float or money field's stored values add up to, known without
    // reading a row: summed as the rows came from a stream, while each was
    // at hand, and forgotten once a row is posted, deleted or the rows are
    // replaced. Null when not known, when a row is being edited or added, or
    // when the data set does not show every row it stores. Values that are
    // not finite count as none.
    struct TStoredSum {
        long double Sum = 0;
        int Values = 0; // rows with a value
    };
    std::optional<TStoredSum> StoredSum(const TField &field) const;
    // The stored bytes of a string or blob value (the table stream's
    // encoding: Windows-1251 for String, UTF-16 for WideString), valid until
    // the row changes; empty for null and for other kinds of field.
    QByteArrayView RowBytes(int row, const TField &field) const;
    // The field's display text in the row (formats and OnGetText applied).
    QString RowDisplayText(int row, const TField &field) const;
    quint32 RowRecId(int row) const;

    // The first row the filter lets through whose keyField holds the key,
    // through a hash index the data set keeps while rows change; -1 for none.
    // Numbers compare as numbers, other values by their text.
    int FindRowByKey(const TField &keyField, const QVariant &key) const;

    // Master-detail: the data set shows only the rows whose DetailFields hold
    // the MasterFields of the master source's current record, follows the
    // master's moves, and gives new rows the master's key. Fields are
    // separated by ";".
    TDataSource *MasterSource() const;
    void SetMasterSource(TDataSource *source);
    const QString &MasterFields() const { return FMasterFields; }
    void SetMasterFields(const QString &fields);
    const QString &DetailFields() const { return FDetailFields; }
    void SetDetailFields(const QString &fields);

    // Row events; a Before handler cancels the operation by raising (Abort()).
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent OnNewRecord;
    // A row event by its name ("AfterInsert", "BeforePost" ...; any letter
    // case), or null for a name the data set has no event of.
    TDataSetNotifyEvent *DataSetEvent(QStringView name);
    TFilterRecordEvent OnFilterRecord;
    // Sets the calculated fields of the active record (the only fields it may
    // set); runs when a row's calculated values are read.
    TDataSetNotifyEvent OnCalcFields;

signals:
    void DataEvent(vorn::TDataEvent event, int info);

private:
    friend class TField;
    friend class TdxMemDataStreamReader;
    friend class TKeyIndex;

    // The fields a table stream holds, in field order.
    std::vector<const TField *> StreamFields() const;
    static void WriteRecord(TdxMemDataStreamWriter &writer, const std::vector<const TField *> &fields,
                            const TRecordData &record);

    void CheckInactive() const;
    void CheckActive() const;
    void FieldsChanged();
    void ComputeLayout();
    void ClearRows();
    const TRecordData *ActiveRecord() const;
    const TRecordData *RowRecord(int row) const;
    std::optional<double> NumberIn(const TField &field, const TRecordData *record) const;
    // The record as stored, before the edit in progress.
    const TRecordData *StoredRecord() const;
    // A copy of the record with its calculated and lookup fields filled in,
    // kept until the next change.
    const TRecordData *ComputedRecord(const TRecordData *record) const;
    // Tells the key indexes what happened to the rows the filter lets
    // through: a row came at (+1), went from (-1) or changed at (0) row;
    // any other row -1 means everything changed.
    void ViewChanged(int delta, int row);
    void WriteComputed(TField &field, const std::optional<QByteArray> &value);
    void LinkMaster();
    void FollowMaster(bool always);
    // The detail and master fields of the link, paired again whenever either
    // data set's field list is not the one they were found in.
    const std::vector<std::pair<TField *, const TField *>> &MasterPairs() const;
    bool MatchesMaster(const TRecordData *record) const;
    void SetMasterKeys();
    void PendNotice(TDataEvent event, int info);
    void WriteField(TField &field, const std::optional<QByteArray> &value);
    TRecordPtr ReplaceValue(const TRecordData *record, const TField &field,
                            const std::optional<QByteArray> &value);
    TRecordPtr NewRecord();
    void FinishRecord(TRecordData *record);
    bool Accepts(const TRecordData *record);
    void RebuildView();
    int StorageIndex(const TRecordData *record, int hint) const;
    int BookmarkRow(const TBookmark &bookmark) const;
    void SetState(TDataSetState state);
    void Notify(TDataEvent event, int info = 0);
    void Fire(const TDataSetNotifyEvent &event)
    {
        if (event)
            event(*this);
    }
    void BeginInsertAppend();
    void EndInsertAppend(int row);
    void MoveTo(int row);
    std::vector<TKeyMatcher> KeyMatchers(const QString &keyFields, const QVariant &keyValues) const;
    bool Matches(const TRecordData *record, const std::vector<TKeyMatcher> &matchers,
                 TLocateOptions options) const;
    int FindRecord(const QString &keyFields, const QVariant &keyValues, TLocateOptions options) const;
    void AdoptRows(std::vector<TRecordPtr> rows);

    std::vector<std::unique_ptr<TField>> FFields;
    TField *FRecIdField = nullptr;
    // Field positions sorted by name, the Latin letters folded.
    std::vector<int> FNameIndex;

    // Layout of a record, computed when the data set opens.
    int FFixedSize = 0;
    std::vector<int> FVarOffsets; // slots of strings and blobs
    std::vector<TField *> FAutoIncFields;
    quint64 FFieldsGeneration = 0;

    TDataSetState FState = dsInactive;
    TRecordArena FArena;              // before the records, which may live in it
    std::vector<TRecordPtr> FRecords; // storage order: what a stream holds
    std::vector<TRecordData *> FView; // the rows the filter lets through
    int FCurrent = -1;
    bool FBof = true;
    bool FEof = true;
    quint32 FLastRecId = 0;
    TRecordPtr FEditBuffer;
    // The record that OnFilterRecord or OnCalcFields looks at, in place of
    // the current one.
    mutable const TRecordData *FOverrideRecord = nullptr;
    int FInsertRow = -1;
    bool FModified = false;
    bool FFiltered = false;
    int FDisableCount = 0;
    bool FTellingHeldChanges = false;
    // What happened while controls were disabled.
    mutable struct {
        bool Reset = false;
        bool Layout = false;
        bool Scroll = false;
        bool State = false;
        bool AllRows = false;
        std::vector<int> Rows;
    } FPending;
    mutable TRecordBuilder FBuilder;
    // By field index; empty when the stored rows' sums are not known.
    std::vector<std::optional<TStoredSum>> FStoredSums;

    // Bumped by every change; computed values and indexes built before it
    // are stale.
    mutable quint64 FChangeCount = 0;
    mutable TRecordPtr FComputed;
    mutable const TRecordData *FComputedSource = nullptr;
    mutable quint64 FComputedGeneration = 0;
    mutable bool FCalculating = false;
    std::vector<TField *> FLookupFields;
    bool FHasComputed = false;
    mutable std::vector<std::unique_ptr<TKeyIndex>> FKeyIndexes;

    QPointer<TDataSource> FMasterSource;
    QMetaObject::Connection FMasterConnection;
    QMetaObject::Connection FMasterDataConnection;
    QString FMasterFields;
    QString FDetailFields;
    // Paired by name for the field lists of both data sets named in
    // FMasterPairsGenerations: the master's fields may be rebuilt while this
    // data set is not told (the master's controls are off).
    mutable std::vector<std::pair<TField *, const TField *>> FMasterPairs; // detail, master
    mutable std::pair<quint64, quint64> FMasterPairsGenerations;           // this data set's, the master's
    QVariantList FMasterKey;
};

inline TField *TFieldRef::Get(const TdxMemData *dataSet) const
{
    if (!dataSet)
        return nullptr;
    // Generations are unique across data sets, so a data set other than the
    // last one asked misses here as well.
    if (FGeneration != dataSet->FieldsGeneration()) {
        FField = FName.isEmpty() ? nullptr : dataSet->FindField(FName);
        FGeneration = dataSet->FieldsGeneration();
    }
    return FField;
}

// Silences a data set's controls for the life of the scope.
class TQuietDataSet {
public:
    explicit TQuietDataSet(TdxMemData &dataSet) : FDataSet(dataSet) { FDataSet.DisableControls(); }
    ~TQuietDataSet() { FDataSet.EnableControls(); }
    TQuietDataSet(const TQuietDataSet &) = delete;
    TQuietDataSet &operator=(const TQuietDataSet &) = delete;

private:
    TdxMemData &FDataSet;
};

// Silences a shared data set's controls and puts its current row back at the
// end of the scope, also when an error leaves it, so that the views bound to
// it never see an operation walk its rows.
class TKeptPlace {
public:
    explicit TKeptPlace(TdxMemData &dataSet)
        : FQuiet(dataSet), FDataSet(dataSet), FBookmark(dataSet.GetBookmark())
    {
    }
    ~TKeptPlace()
    {
        try {
            if (FDataSet.BookmarkValid(FBookmark))
                FDataSet.GotoBookmark(FBookmark);
        } catch (...) {
            // The row is gone; the data set stays where the walk left it.
        }
    }
    TKeptPlace(const TKeptPlace &) = delete;
    TKeptPlace &operator=(const TKeptPlace &) = delete;

private:
    TQuietDataSet FQuiet;
    TdxMemData &FDataSet;
    TBookmark FBookmark;
};

// The platform's names for the same class: every data set of the program is
// an in-memory one, and its field lookup is always the indexed one.
using TdxCustomMemData = TdxMemData;
using TdxMemDataFast = TdxMemData;
using TDataSet = TdxMemData;

} // namespace vorn
