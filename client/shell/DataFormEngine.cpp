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

TDataFormEngine *NewMinder()
{
    if (!Factory())
        throw std::logic_error("The data form engine is not installed");
    TDataFormEngine *minder = Factory()();
    if (!minder)
        throw std::logic_error("The data form engine made no minder");
    return minder;
}

} // namespace vorn
