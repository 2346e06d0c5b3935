#include "HookedForm.h"

#include "ChangesTracer.h"
#include "Minder.h"
#include "StdControls.h"

namespace vorn {

TMinder *HookedMinder(const TComponent &form)
{
    return dynamic_cast<TMinder *>(form.FindComponent(QStringLiteral("Minder")));
}

TChangesTracer *HookedTracer(const TComponent &form)
{
    TMinder *minder = HookedMinder(form);
    return minder ? minder->Tracer() : nullptr;
}

void RestartHookedTracing(const TComponent &form)
{
    if (TChangesTracer *tracer = HookedTracer(form)) {
        tracer->StopTracing(false);
        tracer->StartTracing(nullptr, NoTracedRecord);
        tracer->SetChanged(false);
    }
    if (TMinder *minder = HookedMinder(form))
        minder->SetChangedMark(false);
}

bool AnyEditorChanged(const TComponent &form, const TChangesTracer &tracer)
{
    for (TComponent *component : form.Components()) {
        auto *control = dynamic_cast<TControl *>(component);
        if (!control || dynamic_cast<TButton *>(component) || dynamic_cast<TSpeedButton *>(component))
            continue;
        if (tracer.IsControlChanged(control))
            return true;
    }
    return false;
}

bool THookedForm::IsChanged() const
{
    const TChangesTracer *tracer = Tracer();
    if (!tracer)
        return false;
    if (AnyEditorChanged(*this, *tracer))
        return true;
    for (const TdxMemData *rows : TracedLists())
        if (tracer->IsDataSetChanged(rows))
            return true;
    return false;
}

} // namespace vorn
