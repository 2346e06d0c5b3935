#include "HookedForm.h"

#include "CellEditor.h"
#include "ChangesTracer.h"
#include "CxEditors.h"
#include "Minder.h"
#include "StdControls.h"

#include <QKeyEvent>
#include <QWidget>

#include <vector>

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

bool TakeTypedValues(TComponent *form)
{
    if (!form)
        return true;
    if (!PostCellEditors(dynamic_cast<QWidget *>(form)))
        return false;
    for (TComponent *component : std::vector<TComponent *>(form->Components())) {
        auto *edit = dynamic_cast<TcxCustomEdit *>(component);
        if (!edit || !edit->EditModified())
            continue;
        if (!edit->TypedTextRefused() && edit->PostEditValue())
            continue;
        edit->SetFocus();
        return false;
    }
    return true;
}

void THookedForm::keyPressEvent(QKeyEvent *event)
{
    const char *name = nullptr;
    if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier)
        name = event->key() == Qt::Key_S ? "btnSave" : event->key() == Qt::Key_F4 ? "btnClose" : nullptr;
    auto *button = name ? FindComponent<TControl>(QLatin1String(name)) : nullptr;
    if (!button || !button->Visible() || !button->Enabled())
        return TTableForm::keyPressEvent(event);
    button->Click();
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
