/*
 * Keeps one atomic, unowned progress pointer for the whole program, null until set.
 */
#include "LoadingProgress.h"

namespace vorn {
namespace {

std::atomic<TLoadingProgress *> Current{nullptr};

} // namespace

TLoadingProgress *LoadingProgress()
{
    return Current;
}

void SetLoadingProgress(TLoadingProgress *progress)
{
    Current = progress;
}

} // namespace vorn
