// Named parts of a window (controls, timers, data sets ...). An owner keeps
// what it owns in creation order, with unique names, finds it by name
// ignoring case, and frees it when it goes.
#pragma once

#include <QString>

#include <cstdint>
#include <stdexcept>
#include <unordered_map>
#include <vector>

class QObject;

namespace vorn {

// A name taken twice within one owner, or a component inserted twice.
class EComponentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TComponent {
public:
    explicit TComponent(TComponent *owner = nullptr);
    // Frees the owned components, the last made first, and leaves the owner.
    virtual ~TComponent();
    TComponent(const TComponent &) = delete;
    TComponent &operator=(const TComponent &) = delete;

    TComponent *Owner() const { return FOwner; }
    const QString &Name() const { return FName; }
    // Raises EComponentError when another component of the owner already has
    // the name (ignoring case). Empty names are allowed any number of times.
    void SetName(const QString &name);
    std::int64_t Tag() const { return FTag; }
    void SetTag(std::int64_t tag) { FTag = tag; }

    int ComponentCount() const { return int(FComponents.size()); }
    TComponent *Component(int index) const { return FComponents.at(size_t(index)); }
    const std::vector<TComponent *> &Components() const { return FComponents; }
    // The owned component of that name (ignoring case), or null; an empty
    // name finds nothing.
    TComponent *FindComponent(const QString &name) const;
    template <class T> T *FindComponent(const QString &name) const
    {
        return dynamic_cast<T *>(FindComponent(name));
    }
    // Takes over a component from its owner (or from none).
    void InsertComponent(TComponent *component);
    void RemoveComponent(TComponent *component);

    // The class name the class registry knows ("TPanel"): the Qt class name
    // without the namespace for Qt objects.
    QString ClassName() const;
    // The Qt object this component is, or null.
    QObject *Object();
    const QObject *Object() const;

private:
    // Names compared ignoring case, as folded, without folding a copy of
    // each name (a window names hundreds of controls and looks them up by
    // name again and again). Hash and comparison may raise (a name out of
    // ASCII is folded whole), so the table keeps each entry's hash and
    // compares names only when their hashes match.
    struct TNameHash {
        size_t operator()(const QString &name) const;
    };
    struct TNameEqual {
        bool operator()(const QString &a, const QString &b) const;
    };

    TComponent *Named(const QString &name) const;

    TComponent *FOwner = nullptr;
    QString FName;
    std::int64_t FTag = 0;
    std::vector<TComponent *> FComponents;
    std::unordered_map<QString, TComponent *, TNameHash, TNameEqual> FByName;
};

// Measuring the time spent in FindComponent, for profiling a window's build.
void startFindComponentTimer();
void stopFindComponentTimer();
std::uint64_t getFindComponentExecTime(); // milliseconds

} // namespace vorn
