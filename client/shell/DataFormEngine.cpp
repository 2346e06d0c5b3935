/*
 * Holds the hooks through which the shell reaches the data form engine: a factory, a keeper and a
 * probe, each empty until installed. The setters return the previous hook so a caller can put it
 * back. Nothing here locks this shared state.
 */
#include "DataFormEngine.h"

#include <stdexcept>
#include <utility>

namespace vorn {
namespace {

// Created on first use, so a hook can be installed even during static initialisation.
TMinderFactory &Factory()
{
    static TMinderFactory factory;
    return factory;
}

TUnsavedWorkKeeper &Keeper()
{
    static TUnsavedWorkKeeper keeper;
    return keeper;
}

TUnsavedWorkProbe &Probe()
{
    static TUnsavedWorkProbe probe;
    return probe;
}

// What the last keeping of the work could not write.
QStringList &Unkept()
{
    static QStringList unkept;
    return unkept;
}

} // namespace

TUnsavedWorkProbe SetUnsavedWorkProbe(TUnsavedWorkProbe probe)
{
    return std::exchange(Probe(), std::move(probe));
}

bool HasUnsavedWork()
{
    // Calling an empty std::function throws, hence the test first.
    return Probe() && Probe()();
}

TUnsavedWorkKeeper SetUnsavedWorkKeeper(TUnsavedWorkKeeper keeper)
{
    TUnsavedWorkKeeper previous = std::move(Keeper());
    Keeper() = std::move(keeper);
    return previous;
}

QStringList KeepUnsavedWork()
{
    // Cleared before the keeper runs, since the keeper reports failures through NoteUnkeptWork
    // during the call.
    Unkept().clear();
    return Keeper() ? Keeper()() : QStringList();
}

QStringList UnkeptWork()
{
    return Unkept();
}

void NoteUnkeptWork(const QString &reason)
{
    Unkept() << reason;
}

TMinderFactory SetMinderFactory(TMinderFactory factory)
{
    TMinderFactory previous = std::move(Factory());
    Factory() = std::move(factory);
    return previous;
}

bool HasMinderFactory()
{
    return bool(Factory());
}

TMinderHandle NewMinder()
{
    if (!Factory())
        throw std::logic_error("The data form engine is not installed");
    std::unique_ptr<TDataFormEngine> minder = Factory()();
    if (!minder)
        throw std::logic_error("The data form engine made no minder");
    // Changes the deleter: from here a minder with an owner outlives its handle.
    return TMinderHandle(minder.release());
}

void TFreeIfFormless::operator()(TDataFormEngine *minder) const
{
    if (minder && !minder->AsComponent().Owner())
        delete minder;
}

} // namespace vorn
