// What record forms ask of the minder their opener
// hooked into them (the component "Minder") and of its changes tracer.
#pragma once

#include "TableForm.h"

#include <QString>

#include <utility>
#include <vector>

class QKeyEvent;

namespace vorn {

class TChangesTracer;
class TComponent;
class TMinder;
class TdxMemData;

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
// What is typed into an editor and not yet taken (an impossible date, a
// number with letters) would go as the value held before it, an empty one
// most often: a save takes it first, and stops at one that stands for no
// value, which gets the focus with its text as typed. One refused already
// was told of when it was left: it is not told again. A cell of a list still
// being typed into goes with the save too.
bool TakeTypedValues(TComponent *form);

// A designed record form that saves through the minder its opener hooks
// into it: the one place where such a form finds its minder and tracer and
// decides whether closing has anything to ask about.
class THookedForm : public TTableForm {
    Q_OBJECT
public:
    using TTableForm::TTableForm;

    // The form counts as changed (what closing asks about): an editor, or a
    // row of one of TracedLists().
    bool IsChanged() const;

protected:
    // Ctrl+S and Ctrl+F4 that no control of the form took (a list's rows, a
    // cell's editor) still save and close, as from the form's editors.
    void keyPressEvent(QKeyEvent *event) override;
    TMinder *FindMinder() const { return HookedMinder(*this); }
    TChangesTracer *Tracer() const { return HookedTracer(*this); }
    void RestartTracing() { RestartHookedTracing(*this); }
    // The lists whose changed rows count as a change of the form; none by
    // default, so that only the editors count.
    virtual std::vector<const TdxMemData *> TracedLists() const { return {}; }

public:
    // The form's texts that no described field of its table holds, by the
    // name its save sends them under: the duplicate of unsaved work keeps
    // them beside the record. Never a secret.
    virtual std::vector<std::pair<QString, QString>> UnsavedTexts() const { return {}; }
};

} // namespace vorn
