// The progress of the start-up as the loaders see it: the splash window of
// the shell implements it, the stores below the shell only count steps.
#pragma once

#include <atomic>

namespace vorn {

class TLoadingProgress {
public:
    virtual ~TLoadingProgress() = default;

    // Raised by the loaders on the loading thread; the window reads it only
    // inside Renew, which runs on the main thread while the loader waits.
    std::atomic<int> StepCount{0};

    // Both may be called from any thread; each runs its change on the main
    // thread and waits for it.
    virtual void ShowForm() = 0;
    virtual void Renew() = 0;
};

// The splash window while it exists, else null; loaders check it first.
TLoadingProgress *LoadingProgress();
void SetLoadingProgress(TLoadingProgress *progress);

} // namespace vorn
