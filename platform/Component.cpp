#include "Component.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <atomic>

namespace vorn {
namespace {

std::atomic<bool> TimingOn{false};
std::atomic<std::uint64_t> TimingTotal{0};

} // namespace

TComponent::TComponent(TComponent *owner)
{
    if (owner)
        owner->InsertComponent(this);
}

TComponent::~TComponent()
{
    while (!FComponents.empty()) {
        TComponent *last = FComponents.back();
        // Freed components leave by themselves; take it out first anyway, so a
        // component that does not free (a foreign base) cannot loop here. The
        // last one goes without a search through the others.
        FComponents.pop_back();
        if (!last->FName.isEmpty())
            FByName.remove(Key(last->FName));
        last->FOwner = nullptr;
        delete last;
    }
    if (FOwner)
        FOwner->RemoveComponent(this);
}

void TComponent::SetName(const QString &name)
{
    if (name == FName)
        return;
    if (FOwner) {
        // The key is folded once for the check and the entry: a window
        // names every one of its hundreds of controls.
        const QString key = name.isEmpty() ? QString() : Key(name);
        if (!name.isEmpty()) {
            TComponent *other = FOwner->FByName.value(key);
            if (other && other != this)
                throw EComponentError("A component named " + name.toStdString() + " already exists");
        }
        if (!FName.isEmpty())
            FOwner->FByName.remove(Key(FName));
        if (!name.isEmpty())
            FOwner->FByName.insert(key, this);
    }
    FName = name;
    if (QObject *object = Object())
        object->setObjectName(name);
}

TComponent *TComponent::FindComponent(const QString &name) const
{
    QElapsedTimer timer;
    const bool timing = TimingOn.load();
    if (timing)
        timer.start();
    TComponent *found = name.isEmpty() ? nullptr : FByName.value(Key(name));
    if (timing)
        TimingTotal += std::uint64_t(timer.elapsed());
    return found;
}

void TComponent::InsertComponent(TComponent *component)
{
    if (!component || component->FOwner == this)
        return;
    if (!component->FName.isEmpty() && FindComponent(component->FName))
        throw EComponentError("A component named " + component->FName.toStdString() + " already exists");
    if (component->FOwner)
        component->FOwner->RemoveComponent(component);
    if (!component->FName.isEmpty())
        FByName.insert(Key(component->FName), component);
    FComponents.push_back(component);
    component->FOwner = this;
}

void TComponent::RemoveComponent(TComponent *component)
{
    if (!component || component->FOwner != this)
        return;
    std::erase(FComponents, component);
    if (!component->FName.isEmpty())
        FByName.remove(Key(component->FName));
    component->FOwner = nullptr;
}

QString TComponent::ClassName() const
{
    if (const QObject *object = Object()) {
        const QString name = QString::fromLatin1(object->metaObject()->className());
        return name.mid(name.lastIndexOf(':') + 1);
    }
    return QStringLiteral("TComponent");
}

QObject *TComponent::Object()
{
    return dynamic_cast<QObject *>(this);
}

const QObject *TComponent::Object() const
{
    return dynamic_cast<const QObject *>(this);
}

void startFindComponentTimer()
{
    TimingTotal = 0;
    TimingOn = true;
}

void stopFindComponentTimer()
{
    TimingOn = false;
}

std::uint64_t getFindComponentExecTime()
{
    return TimingTotal.load();
}

} // namespace vorn
