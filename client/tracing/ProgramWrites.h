// What a form writes into its own controls (a value shown, a box emptied)
// while one of these lives counts as no one's change.
#pragma once

#include "ChangesTracer.h"

namespace vorn {

// Suspends the tracer's marking for its lifetime and leaves it as it was
// found, so that one nested in another does not resume marking early.
class TProgramWrites {
public:
    explicit TProgramWrites(TChangesTracer *tracer) // not owned; may be null
        : FTracer(tracer), FWasSuspended(tracer && tracer->MarkingSuspended())
    {
        if (FTracer)
            FTracer->SuspendMarking();
    }
    ~TProgramWrites()
    {
        if (FTracer && !FWasSuspended)
            FTracer->ResumeMarking();
    }
    TProgramWrites(const TProgramWrites &) = delete;
    TProgramWrites &operator=(const TProgramWrites &) = delete;

private:
    TChangesTracer *FTracer;
    bool FWasSuspended;
};

} // namespace vorn
