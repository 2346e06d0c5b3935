// Drop-down lookups of link fields: the edit value is a key of the list data
// set, the edit shows the list fields of the record with that key.
#pragma once

#include "CxEditors.h"
#include "DataSource.h"

#include <QComboBox>
#include <QHash>
#include <QPointer>
#include <QSizeGrip>

#include <algorithm>
#include <vector>

namespace vorn {

class TcxLookupComboBoxProperties : public TcxCustomEditProperties {
    Q_OBJECT
    Q_PROPERTY(QString KeyFieldNames READ KeyFieldNames WRITE SetKeyFieldNames)
    Q_PROPERTY(QString ListFieldNames READ ListFieldNames WRITE SetListFieldNames)
public:
    using TcxCustomEditProperties::TcxCustomEditProperties;

    TDataSource *ListSource() const { return FListSource; }
    void SetListSource(TDataSource *source);
    TdxMemData *ListDataSet() const { return FListSource ? FListSource->DataSet() : nullptr; }
    // The key field of the list data set.
    QString KeyFieldNames() const { return FKeyFieldNames; }
    void SetKeyFieldNames(const QString &names);
    // The fields shown, separated by ";".
    QString ListFieldNames() const { return FListFieldNames; }
    void SetListFieldNames(const QString &names);
    QStringList ListFields() const;

    // The records of the drop-down list are the list data set's rows as they
    // are now, read where they are: no copy is kept. LoadRecords tells the
    // controls to show the list again (kept for the callers that ask for a
    // fresh list).
    void LoadRecords();
    int RecordCount() const;
    QVariant RecordKey(int record) const;
    // The list's items: the list fields the data set has, in order.
    int ItemCount() const;
    // The text of a record's item.
    QString DisplayText(int record, int item) const;
    // The field of an item; null for none.
    const TField *ItemField(int item) const;
    // A record as its line of the drop-down list: its items, space-separated.
    QString ListText(int record) const;
    // The record with that key, through the list data set's key index; -1
    // when none.
    int GetRecordIndexByKey1(const QVariant &key) const;

    // The drop-down list is as wide as its widest line (never narrower than
    // the edit), and the person may resize it by its corner.
    bool DropDownAutoSize() const { return FDropDownAutoSize; }
    void SetDropDownAutoSize(bool autoSize) { FDropDownAutoSize = autoSize; }
    bool DropDownSizeable() const { return FDropDownSizeable; }
    void SetDropDownSizeable(bool sizeable) { FDropDownSizeable = sizeable; }
    // The least width of the drop-down list in pixels; 0 for none.
    int DropDownWidth() const { return FDropDownWidth; }
    void SetDropDownWidth(int width) { FDropDownWidth = width; }
    // The lines the drop-down shows at once; a longer list scrolls.
    int DropDownRows() const { return FDropDownRows; }
    void SetDropDownRows(int rows) { FDropDownRows = std::max(rows, 1); }

    // In a grid cell: a choice from the drop-down is written to the record
    // and the record posted at once, not only when the focus leaves the row.
    bool ImmediatePost() const { return FImmediatePost; }
    void SetImmediatePost(bool immediate) { FImmediatePost = immediate; }
    // The key (a Qt::Key) that empties the value, in the edit and in a grid
    // cell whose field may stay empty; 0 for none.
    int ClearKey() const { return FClearKey; }
    void SetClearKey(int key) { FClearKey = key; }

    // The edit's text for a key: the first list field of its record.
    virtual QString GetDisplayLookupText(const QVariant &key) const;
    // GetDisplayLookupText through a cache of the texts already asked for,
    // kept until the list data set changes: a grid's lookup column asks for
    // the same few keys at every paint.
    QString LookupText(const QVariant &key) const;

    // ---- the drop-down's order and columns ----
    // The lines in the order of the first list field, ascending (empty
    // values first); else in the list data set's order.
    bool SortedByFirstColumn() const { return FSortedByFirstColumn; }
    void SetSortedByFirstColumn(bool sorted);
    // One column per list field under a header, instead of one line of
    // text per record.
    bool ListHeader() const { return FListHeader; }
    void SetListHeader(bool shown);
    // The first column's width when the list has a header; the person
    // cannot drag it. 0 sizes it to its content.
    int FixedFirstColumnWidth() const { return FFixedFirstColumnWidth; }
    void SetFixedFirstColumnWidth(int width);
    // The record a line of the drop-down shows, and the line of a record;
    // -1 for none.
    int RecordOfLine(int line) const;
    int LineOfRecord(int record) const;

signals:
    // The list to drop down changed as a whole.
    void RecordsLoaded();

private:
    void Resolve() const;
    const TField *KeyField() const;

    QPointer<TDataSource> FListSource;
    QMetaObject::Connection FSourceConnection;
    QString FKeyFieldNames;
    QString FListFieldNames;
    bool FDropDownAutoSize = false;
    bool FDropDownSizeable = false;
    int FDropDownWidth = 0;
    int FDropDownRows = 8;
    bool FImmediatePost = false;
    int FClearKey = 0;
    // The key and list fields of the list data set's field list numbered
    // FResolvedGeneration (0: to be found).
    mutable quint64 FResolvedGeneration = 0;
    mutable const TField *FKeyField = nullptr;       // not owned
    mutable std::vector<const TField *> FItemFields; // not owned
    mutable QHash<qint64, QString> FTextByNumber;    // whole-number keys
    // The texts of the whole-number keys asked last, in two slots picked by a
    // hash of the key (made at the first key): a grid asks for the same
    // screen of keys at every paint, and a slot is read faster than the hash.
    struct TRecentText {
        qint64 Key = 0;
        QString Text;
        bool Used = false;
    };
    static constexpr int RecentBits = 7;
    mutable std::vector<TRecentText> FRecent;
    mutable QHash<QString, QString> FTextByText; // any other key, by its text
    // The texts are of the list data set with this field list, at this count.
    mutable quint64 FTextsGeneration = 0;
    mutable quint64 FTextsChangeCount = 0;

    void Order() const;
    bool FSortedByFirstColumn = false;
    bool FListHeader = false;
    int FFixedFirstColumnWidth = 0;
    // The records by line while sorted, kept until the list data set changes.
    mutable std::vector<int> FOrder;
    mutable quint64 FOrderChangeCount = 0;
    mutable quint64 FOrderGeneration = 0; // of the list data set's field list
    mutable bool FOrderValid = false;
};

// The lookup whose edit shows all list fields of the record, a blank
// between two of them; null values are left out.
class TcxLookupComboBoxPropertiesEx : public TcxLookupComboBoxProperties {
    Q_OBJECT
public:
    using TcxLookupComboBoxProperties::TcxLookupComboBoxProperties;
    QString GetDisplayLookupText(const QVariant &key) const override;
};

class TcxLookupComboBox : public QComboBox, public TcxCustomEdit {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
    Q_PROPERTY(vorn::TcxCustomEditProperties *Properties READ Properties)
    Q_PROPERTY(QVariant EditValue READ EditValue WRITE SetEditValue)
    Q_PROPERTY(QString Text READ Text)
public:
    explicit TcxLookupComboBox(TComponent *owner = nullptr);

    TcxLookupComboBoxProperties *Properties() const
    {
        return static_cast<TcxLookupComboBoxProperties *>(TcxCustomEdit::Properties());
    }
    // The key of the chosen record; null for none.
    QVariant EditValue() const override { return FEditValue; }
    void SetEditValue(const QVariant &value) override;
    // The text shown for the edit value.
    QString Text() const override { return currentText(); }
    void showPopup() override;
    // The list is dropped down.
    bool DroppedDown() const;

protected:
    TcxLookupComboBox(TComponent *owner, TcxLookupComboBoxProperties *properties);
    void ApplyProperties() override;
    // A read-only lookup keeps its value: no key or wheel steps through the
    // list, and its clear key empties nothing.
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Nothing drops down from a read-only lookup: it shows as a read-only
    // text box, without the arrow that offers the list.
    void paintEvent(QPaintEvent *event) override;
    // A click into the text drops the list down: the text cannot be typed
    // into, so the click can mean nothing else.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Setup();
    void ShowText();
    // The drop-down as a list of lines, or as columns under a header.
    void ApplyListColumns();
    // The width the lines or the columns take.
    int ListContentWidth() const;
    // The open drop-down as tall as its lines (at most DropDownRows), below
    // the edit, or above it where the screen ends.
    void FitPopupHeight();

    QVariant FEditValue;
    bool FFilling = false;
    class TListModel *FList = nullptr;
    QPointer<QSizeGrip> FSizeGrip;
};

class TLookupComboBoxEx : public TcxLookupComboBox {
    Q_OBJECT
public:
    explicit TLookupComboBoxEx(TComponent *owner = nullptr)
        : TcxLookupComboBox(owner, new TcxLookupComboBoxPropertiesEx)
    {
    }
};

} // namespace vorn
