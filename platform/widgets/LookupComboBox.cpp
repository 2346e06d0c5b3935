#include "LookupComboBox.h"

#include <QLineEdit>

namespace vorn {
namespace {

bool SameKey(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return false;
    return QVariant::compare(a, b) == QPartialOrdering::Equivalent;
}

} // namespace

void TcxLookupComboBoxProperties::SetListSource(TDataSource *source)
{
    QObject::disconnect(FSourceConnection);
    FListSource = source;
    if (source)
        FSourceConnection = connect(source, &TDataSource::DataSetChanged, this, [this] {
            FLoaded = false;
            emit Changed();
        });
    FLoaded = false;
    emit Changed();
}

void TcxLookupComboBoxProperties::SetKeyFieldNames(const QString &names)
{
    FKeyFieldNames = names;
    FLoaded = false;
    emit Changed();
}

void TcxLookupComboBoxProperties::SetListFieldNames(const QString &names)
{
    FListFieldNames = names;
    FLoaded = false;
    emit Changed();
}

QStringList TcxLookupComboBoxProperties::ListFields() const
{
    QStringList names = FListFieldNames.split(';', Qt::SkipEmptyParts);
    for (QString &name : names)
        name = name.trimmed();
    return names;
}

void TcxLookupComboBoxProperties::LoadRecords()
{
    FRecords.clear();
    FItemCount = 0;
    FLoaded = true;
    QObject::disconnect(FDataConnection);
    TdxMemData *dataSet = ListDataSet();
    if (dataSet)
        // A data set replaced as a whole (loaded, reopened, filtered) makes the
        // list stale; single rows are left to the next load.
        FDataConnection = connect(dataSet, &TdxMemData::DataEvent, this, [this](TDataEvent event, int) {
            if (event == deDataSetChange || event == deLayoutChange)
                FLoaded = false;
        });
    const TField *key = dataSet && dataSet->Active() ? dataSet->FindField(FKeyFieldNames) : nullptr;
    if (key) {
        // The list's items are the list fields the data set has.
        std::vector<const TField *> fields;
        for (const QString &name : ListFields())
            if (const TField *field = dataSet->FindField(name))
                fields.push_back(field);
        FItemCount = int(fields.size());
        for (int row = 0; row < dataSet->RecordCount(); ++row) {
            TRecord record{dataSet->RowValue(row, *key), {}};
            for (const TField *field : fields)
                record.Texts << dataSet->RowText(row, *field);
            FRecords.push_back(std::move(record));
        }
    }
    emit RecordsLoaded();
}

void TcxLookupComboBoxProperties::EnsureLoaded() const
{
    if (!FLoaded)
        const_cast<TcxLookupComboBoxProperties *>(this)->LoadRecords();
}

int TcxLookupComboBoxProperties::ItemCount() const
{
    EnsureLoaded();
    return FItemCount;
}

int TcxLookupComboBoxProperties::RecordCount() const
{
    EnsureLoaded();
    return int(FRecords.size());
}

QVariant TcxLookupComboBoxProperties::RecordKey(int record) const
{
    EnsureLoaded();
    return record >= 0 && record < int(FRecords.size()) ? FRecords[size_t(record)].Key : QVariant();
}

QString TcxLookupComboBoxProperties::DisplayText(int record, int item) const
{
    EnsureLoaded();
    if (record < 0 || record >= int(FRecords.size()))
        return {};
    const QStringList &texts = FRecords[size_t(record)].Texts;
    return item >= 0 && item < texts.size() ? texts[item] : QString();
}

QString TcxLookupComboBoxProperties::ListText(int record) const
{
    QStringList texts;
    for (int item = 0; item < ItemCount(); ++item)
        texts << DisplayText(record, item);
    return texts.join(' ');
}

int TcxLookupComboBoxProperties::GetRecordIndexByKey1(const QVariant &key) const
{
    EnsureLoaded();
    for (size_t i = 0; i < FRecords.size(); ++i)
        if (SameKey(FRecords[i].Key, key))
            return int(i);
    return -1;
}

QString TcxLookupComboBoxProperties::GetDisplayLookupText(const QVariant &key) const
{
    const int record = GetRecordIndexByKey1(key);
    return record < 0 ? QString() : DisplayText(record, 0);
}

QString TcxLookupComboBoxPropertiesEx::GetDisplayLookupText(const QVariant &key) const
{
    TdxMemData *dataSet = ListDataSet();
    if (!dataSet)
        return {};
    const QStringList names = ListFields();
    QString text;
    const int record = GetRecordIndexByKey1(key);
    if (record >= 0) {
        for (int i = 0; i < ItemCount(); ++i)
            text += DisplayText(record, i) + ' ';
        return text;
    }
    const TField *keyField = dataSet->Active() ? dataSet->FindField(KeyFieldNames()) : nullptr;
    if (!keyField)
        return text;
    // Searched row by row: a Locate would move the list data set's current
    // record under every other control bound to it.
    for (int row = 0; row < dataSet->RecordCount(); ++row) {
        if (!SameKey(dataSet->RowValue(row, *keyField), key))
            continue;
        for (const QString &name : names) {
            const TField *field = dataSet->FindField(name);
            if (field && !dataSet->RowValue(row, *field).isNull())
                text += dataSet->RowText(row, *field) + ' ';
        }
        break;
    }
    return text;
}

TcxLookupComboBox::TcxLookupComboBox(TComponent *owner)
    : TcxCustomEdit(this, owner, new TcxLookupComboBoxProperties)
{
    Setup();
}

TcxLookupComboBox::TcxLookupComboBox(TComponent *owner, TcxLookupComboBoxProperties *properties)
    : TcxCustomEdit(this, owner, properties)
{
    Setup();
}

void TcxLookupComboBox::Setup()
{
    // An edit that shows the lookup text, which need not be a list item.
    setEditable(true);
    lineEdit()->setReadOnly(true);
    setInsertPolicy(QComboBox::NoInsert);
    WatchWidget(lineEdit());
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!FFilling)
            SetEditValue(Properties()->RecordKey(index));
    });
    connect(Properties(), &TcxLookupComboBoxProperties::RecordsLoaded, this, [this] { FillList(); });
}

void TcxLookupComboBox::SetEditValue(const QVariant &value)
{
    const bool changed = !(value.isNull() && FEditValue.isNull()) && !SameKey(value, FEditValue);
    FEditValue = value;
    ShowText();
    if (changed)
        ValueChanged();
}

void TcxLookupComboBox::showPopup()
{
    if (Properties()->ReadOnly())
        return;
    Properties()->LoadRecords();
    QComboBox::showPopup();
}

void TcxLookupComboBox::ApplyProperties()
{
    ShowText();
}

void TcxLookupComboBox::FillList()
{
    FFilling = true;
    clear();
    TcxLookupComboBoxProperties *properties = Properties();
    for (int record = 0; record < properties->RecordCount(); ++record)
        addItem(properties->ListText(record));
    FFilling = false;
    ShowText();
}

void TcxLookupComboBox::ShowText()
{
    FFilling = true;
    const int record = Properties()->GetRecordIndexByKey1(FEditValue);
    setCurrentIndex(record < count() ? record : -1);
    setEditText(Properties()->GetDisplayLookupText(FEditValue));
    FFilling = false;
}

} // namespace vorn
