/*
 * Keeps an ownership tree and a name index in step: a named component stands both in its owner's
 * FComponents, in creation order, and in its FByName, keyed by its current FName. SetName,
 * InsertComponent, RemoveComponent and the destructor therefore change these together, and lookups
 * go through Named. The hash and the equality must fold names alike, or the index would miss
 * entries. The lookup timing is one process-wide pair of atomics shared by all components.
 */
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

char16_t AsciiFolded(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// FNV-1a over a name folded as ASCII; false when the name leaves ASCII.
bool AsciiHash(QStringView name, size_t &hash)
{
    std::uint64_t h = 14695981039346656037ULL;
    for (const QChar c : name) {
        const char16_t code = c.unicode();
        if (code >= 0x80)
            return false;
        h = (h ^ AsciiFolded(code)) * 1099511628211ULL;
    }
    hash = size_t(h);
    return true;
}

} // namespace

size_t TComponent::TNameHash::operator()(const QString &name) const
{
    // A name out of ASCII is folded whole and hashed as the same name in
    // ASCII would be when it folds to it.
    size_t hash = 0;
    if (AsciiHash(name, hash))
        return hash;
    // Same constants and steps as AsciiHash, so equal names share a hash: the Kelvin sign U+212A
    // folds to "k" and hashes like "K".
    std::uint64_t h = 14695981039346656037ULL;
    for (const QChar c : name.toCaseFolded())
        h = (h ^ c.unicode()) * 1099511628211ULL;
    return size_t(h);
}

bool TComponent::TNameEqual::operator()(const QString &a, const QString &b) const
{
    if (a.size() == b.size()) {
        bool ascii = true;
        for (qsizetype i = 0; i < a.size(); ++i) {
            const char16_t x = a[i].unicode();
            const char16_t y = b[i].unicode();
            if (x >= 0x80 || y >= 0x80) {
                ascii = false;
                break;
            }
            // Everything before this index matched, so two differing ASCII letters settle it
            // without folding either name whole.
            if (AsciiFolded(x) != AsciiFolded(y))
                return false;
        }
        if (ascii)
            return true;
    }
    return a.toCaseFolded() == b.toCaseFolded();
}

TComponent::TComponent(TComponent *owner)
{
    // FName is still empty here, so the insertion cannot meet a taken name.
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
            FByName.erase(last->FName);
        // Cleared before the delete, so that the component's own destructor does not call back
        // into RemoveComponent.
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
        if (!name.isEmpty()) {
            // Checked before anything changes, so a refused name leaves the old one in force.
            // Renaming "Edit1" to "edit1" finds this component itself and is allowed.
            TComponent *other = FOwner->Named(name);
            if (other && other != this)
                throw EComponentError("A component named " + name.toStdString() + " already exists");
        }
        // The old key goes first: emplace never replaces an equal key, so a change of case alone
        // would keep the old spelling.
        if (!FName.isEmpty())
            FOwner->FByName.erase(FName);
        if (!name.isEmpty())
            FOwner->FByName.emplace(name, this);
    }
    FName = name;
    if (QObject *object = Object())
        object->setObjectName(name);
}

TComponent *TComponent::FindComponent(const QString &name) const
{
    QElapsedTimer timer;
    // Read once, so a switch during the lookup cannot make the code below read a timer that was
    // never started.
    const bool timing = TimingOn.load();
    if (timing)
        timer.start();
    TComponent *found = Named(name);
    if (timing)
        TimingTotal += std::uint64_t(timer.elapsed());
    return found;
}

TComponent *TComponent::Named(const QString &name) const
{
    if (name.isEmpty())
        return nullptr;
    const auto entry = FByName.find(name);
    return entry == FByName.end() ? nullptr : entry->second;
}

void TComponent::InsertComponent(TComponent *component)
{
    if (!component || component->FOwner == this)
        return;
    // Comes before the old owner lets go: when this raises, the component stays where it was.
    if (Named(component->FName))
        throw EComponentError("A component named " + component->FName.toStdString() + " already exists");
    if (component->FOwner)
        component->FOwner->RemoveComponent(component);
    if (!component->FName.isEmpty())
        FByName.emplace(component->FName, component);
    FComponents.push_back(component);
    component->FOwner = this;
}

void TComponent::RemoveComponent(TComponent *component)
{
    if (!component || component->FOwner != this)
        return;
    std::erase(FComponents, component);
    if (!component->FName.isEmpty())
        FByName.erase(component->FName);
    component->FOwner = nullptr;
}

QString TComponent::ClassName() const
{
    if (const QObject *object = Object()) {
        const QString name = QString::fromLatin1(object->metaObject()->className());
        // "vorn::TPanel" has its last colon at 5, so the text from 6 is "TPanel"; without a colon,
        // -1 + 1 keeps the whole name.
        return name.mid(name.lastIndexOf(':') + 1);
    }
    return QStringLiteral("TComponent");
}

QObject *TComponent::Object()
{
    // A cross-cast to a sibling base; it gives null while TComponent's own constructor or
    // destructor runs.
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
    // The total stays readable until the next start sets it to zero.
    TimingOn = false;
}

std::uint64_t getFindComponentExecTime()
{
    return TimingTotal.load();
}

} // namespace vorn
