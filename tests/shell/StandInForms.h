// Designed forms the menu tests open by class name.
#pragma once

#include "ControlClasses.h"
#include "TableForm.h"
#include "WindowsPanelManager.h"

namespace vorn::test {

class TfrmMenuDesignerStandIn : public TTableForm {
    Q_OBJECT
public:
    explicit TfrmMenuDesignerStandIn(TComponent *owner = nullptr) : TTableForm(owner)
    {
        SetCaption(QStringLiteral("Дизайнер меню"));
    }
};

// A designed form that opens itself, as the menu designer does: it takes its
// place in the work panel and loads what it shows when it is executed.
class TfrmSelfOpeningStandIn : public TTableForm {
    Q_OBJECT
public:
    explicit TfrmSelfOpeningStandIn(TComponent *owner = nullptr) : TTableForm(owner)
    {
        SetCaption(QStringLiteral("Открывается сама"));
    }
    void Execute() override
    {
        ++Executed;
        WindowsPanelManager->AddNewForm(this, true, {}, true, 0, {}, false, true);
    }
    static inline int Executed = 0;
};

// Registers the stand-ins once per test program.
inline void RegisterStandInForms()
{
    static const bool registered = [] {
        RegisterComponentClass<TfrmMenuDesignerStandIn>();
        RegisterComponentClass<TfrmSelfOpeningStandIn>();
        return true;
    }();
    (void)registered;
}

} // namespace vorn::test
