// Where the templates list hands a template to the report designer. The
// designer joins the program separately; until it does, opening one does
// nothing visible, and tests put a recorder here.
#pragma once

#include <QString>

#include <functional>

namespace vorn {

struct TTemplateDesignerRequest {
    // A new template (the id and category are then 0), else the template's.
    bool NewTemplate = false;
    double TemplateId = 0;
    double CategoryId = 0;
    // A fresh file of the private temporary folder the designer works in.
    QString TempFileName;
};

using TTemplateDesignerHook = std::function<void(const TTemplateDesignerRequest &request)>;

// Replaces the hook; an empty one restores the default, which does nothing.
void SetTemplateDesignerHook(TTemplateDesignerHook hook);
// DESIGNER HOOK: the one call through which the list opens the designer.
void OpenTemplateDesigner(const TTemplateDesignerRequest &request);

} // namespace vorn
