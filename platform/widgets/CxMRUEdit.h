// The settings of a cell typed into with a list of values offered beside it.
#pragma once

#include "CxEditors.h"

#include <QStringList>

namespace vorn {

// Free text with a list of values offered beside it (Alt+Down or F4 drops
// it down): what is typed stays as typed, a value of the list is only a
// quicker way to type it.
class TcxMRUEditProperties : public TcxTextEditProperties {
    Q_OBJECT
    Q_PROPERTY(QStringList LookupItems READ LookupItems WRITE SetLookupItems)
public:
    using TcxTextEditProperties::TcxTextEditProperties;
    QStringList LookupItems() const { return FLookupItems; }
    void SetLookupItems(const QStringList &items) { FLookupItems = items; }

private:
    QStringList FLookupItems;
};

} // namespace vorn
