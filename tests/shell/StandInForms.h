// Designed forms the menu tests open by class name.
#pragma once

#include "ControlClasses.h"
#include "TableForm.h"

namespace vorn::test {

class TfrmMenuDesignerStandIn : public TTableForm {
    Q_OBJECT
public:
    explicit TfrmMenuDesignerStandIn(TComponent *owner = nullptr) : TTableForm(owner)
    {
        SetCaption(QStringLiteral("Дизайнер меню"));
    }
};

// Registers the stand-ins once per test program.
inline void RegisterStandInForms()
{
    static const bool registered = [] {
        RegisterComponentClass<TfrmMenuDesignerStandIn>();
        return true;
    }();
    (void)registered;
}

} // namespace vorn::test
