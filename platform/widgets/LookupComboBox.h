// Drop-down lookups of link fields: the edit value is a key of the list data
// set, the edit shows the list fields of the record with that key.
#pragma once

#include "CxEditors.h"
#include "DataSource.h"

#include <QComboBox>
#include <QPointer>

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

    // The records of the drop-down list: the list data set's rows as they
    // were when the list was last loaded (when it drops down, and when the
    // list data set was replaced as a whole); rows added or changed since
    // are not among them until the next load.
    void LoadRecords();
    int RecordCount() const;
    QVariant RecordKey(int record) const;
    // The list's items: the list fields the data set has, in order.
    int ItemCount() const;
    // The text of a record's item.
    QString DisplayText(int record, int item) const;
    // A record as its line of the drop-down list: its items, space-separated.
    QString ListText(int record) const;
    // The record with that key among the loaded records, -1 when none.
    int GetRecordIndexByKey1(const QVariant &key) const;

    // The edit's text for a key: the first list field of its loaded record,
    // empty when the list has not loaded it.
    virtual QString GetDisplayLookupText(const QVariant &key) const;

signals:
    // The list to drop down changed (a new load).
    void RecordsLoaded();

private:
    void EnsureLoaded() const;

    QPointer<TDataSource> FListSource;
    QMetaObject::Connection FSourceConnection;
    QMetaObject::Connection FDataConnection;
    QString FKeyFieldNames;
    QString FListFieldNames;
    struct TRecord {
        QVariant Key;
        QStringList Texts;
    };
    std::vector<TRecord> FRecords;
    int FItemCount = 0;
    bool FLoaded = false;
};

// The lookup whose edit shows all list fields of the record, and finds the
// record in the list data set itself when the list has not loaded it.
class TcxLookupComboBoxPropertiesEx : public TcxLookupComboBoxProperties {
    Q_OBJECT
public:
    using TcxLookupComboBoxProperties::TcxLookupComboBoxProperties;
    // Each list field's text followed by a blank. A record the list has not
    // loaded is read from the list data set without moving its current
    // record (other controls show that record); there, null values and
    // fields the data set lacks are left out.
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

protected:
    TcxLookupComboBox(TComponent *owner, TcxLookupComboBoxProperties *properties);
    void ApplyProperties() override;

private:
    void Setup();
    void FillList();
    void ShowText();

    QVariant FEditValue;
    bool FFilling = false;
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
