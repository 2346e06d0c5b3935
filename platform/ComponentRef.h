// A component of another window, held without owning it: the form that
// holds it may outlive that window (a record form whose list was closed
// first), and reads null from the moment the component is gone.
#pragma once

#include "Component.h"

#include <QObject>
#include <QPointer>

#include <cstddef>

namespace vorn {

// Only components that are Qt objects (controls, forms, data sets) are
// watched; any other is refused (held as null), since nothing would tell
// when it goes.
template <class T> class TComponentRef {
public:
    TComponentRef() = default;
    TComponentRef(T *component) { Take(component); }
    TComponentRef &operator=(T *component)
    {
        Take(component);
        return *this;
    }

    T *get() const { return FObject ? FComponent : nullptr; }
    operator T *() const { return get(); }
    T *operator->() const { return get(); }
    friend bool operator==(const TComponentRef &ref, std::nullptr_t) { return !ref.get(); }

private:
    void Take(T *component)
    {
        QObject *object = component ? static_cast<TComponent *>(component)->Object() : nullptr;
        FComponent = object ? component : nullptr;
        FObject = object;
    }

    T *FComponent = nullptr;
    QPointer<QObject> FObject;
};

} // namespace vorn
