// Links a data set to the controls that show it (grids, lookups, editors).
#pragma once

#include "Component.h"
#include "MemData.h"

#include <QObject>
#include <QPointer>

namespace vorn {

// How a grid or tree-list column orders the rows by its field.
enum TcxDataSortOrder { soNone, soAscending, soDescending };

class TDataSource : public QObject, public TComponent {
    Q_OBJECT
public:
    explicit TDataSource(TComponent *owner = nullptr) : TComponent(owner) {}
    TdxMemData *DataSet() const { return FDataSet; }
    void SetDataSet(TdxMemData *dataSet)
    {
        if (dataSet == FDataSet)
            return;
        FDataSet = dataSet;
        emit DataSetChanged();
    }

signals:
    void DataSetChanged();

private:
    QPointer<TdxMemData> FDataSet;
};

// An in-memory data set that owner owns, named, with no fields yet.
inline TdxMemData *MakeMemData(TComponent *owner, const QString &name)
{
    auto *dataSet = new TdxMemData(owner);
    dataSet->SetName(name);
    return dataSet;
}

// A data source that owner owns, named and linked to the data set.
inline TDataSource *MakeDataSource(TComponent *owner, const QString &name, TdxMemData *dataSet)
{
    auto *source = new TDataSource(owner);
    source->SetName(name);
    source->SetDataSet(dataSet);
    return source;
}

} // namespace vorn
