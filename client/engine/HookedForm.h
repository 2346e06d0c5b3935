// What record forms ask of the minder their opener
// hooked into them (the component "Minder") and of its changes tracer.
#pragma once

namespace vorn {

class TChangesTracer;
class TComponent;
class TMinder;

// The record id the tracer is started with once a form's changes are saved
// or dropped: no record of any table has it.
constexpr double NoTracedRecord = -999999999.0;

// The hooked minder, or null before the opener hooked one.
TMinder *HookedMinder(const TComponent &form);
// The hooked minder's tracer, or null.
TChangesTracer *HookedTracer(const TComponent &form);
// After a save: the tracer starts again from what the form now shows, and
// the form no longer counts as changed.
void RestartHookedTracing(const TComponent &form);
// Whether an editor of the form (buttons aside) differs from where tracing
// started.
bool AnyEditorChanged(const TComponent &form, const TChangesTracer &tracer);

} // namespace vorn
