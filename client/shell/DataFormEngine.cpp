#include "DataFormEngine.h"

#include <stdexcept>

namespace vorn {
namespace {

TMinderFactory &Factory()
{
    static TMinderFactory factory;
    return factory;
}

} // namespace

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

std::unique_ptr<TDataFormEngine> NewMinder()
{
    if (!Factory())
        throw std::logic_error("The data form engine is not installed");
    std::unique_ptr<TDataFormEngine> minder = Factory()();
    if (!minder)
        throw std::logic_error("The data form engine made no minder");
    return minder;
}

void HandOverToForm(std::unique_ptr<TDataFormEngine> minder)
{
    // The owner frees it from now on.
    if (minder && minder->Owner())
        (void)minder.release();
}

} // namespace vorn
