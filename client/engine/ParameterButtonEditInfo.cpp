#include "ParameterButtonEditInfo.h"

namespace vorn {

// The parameter form of triggers is not built yet: every trigger runs without
// asking and a reply's files are not kept.
bool InputTriggerParameters(TdxMemData &, TdxMemData &, TPacker &, double)
{
    return true;
}

bool SaveTriggerResultFiles(TPacker &)
{
    return true;
}

} // namespace vorn
