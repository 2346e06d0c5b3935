// Making controls and forms by class name. The registry is fixed in code:
// a name read from the server's table settings can only choose among the
// classes registered here, never name anything else.
#pragma once

#include "Component.h"

#include <QString>

#include <functional>

struct QMetaObject;

namespace vorn {

class TControl;

struct TComponentClass {
    QString Name;
    const QMetaObject *MetaObject;
    std::function<TComponent *(TComponent *owner)> Create;
};

// The standard control classes, in the order they are registered.
QStringList StandardControlClassNames();

// Registers a class under its own name (the Qt class name without the
// namespace). The shell registers its form classes so at start-up.
void RegisterComponentClass(const QString &name, const QMetaObject *metaObject,
                            std::function<TComponent *(TComponent *owner)> create);
template <class T> void RegisterComponentClass()
{
    const QString name = QString::fromLatin1(T::staticMetaObject.className());
    RegisterComponentClass(name.mid(name.lastIndexOf(':') + 1), &T::staticMetaObject,
                           [](TComponent *owner) -> TComponent * { return new T(owner); });
}

// The names of the registered form classes (the ones the shell registers for
// opening by class name), in the order they were registered.
QStringList RegisteredFormClassNames();

// The registered class of that name (ignoring case), or null.
const TComponentClass *GetControlClassByName(const QString &name);
// A new instance of the class owned by owner; null for a null class.
TComponent *CreateControlByClass(const TComponentClass *componentClass, TComponent *owner);
// True when the component is of the class or derives from it.
bool InheritsFrom(const TComponent *component, const TComponentClass *componentClass);

// The control under the mouse pointer, or null.
TControl *FindControlAtPos();

} // namespace vorn
