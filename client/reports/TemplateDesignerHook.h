// Where the templates list hands a template to the report designer. The
// program opens the designer; tests put a recorder here instead.
#pragma once

#include <QString>

#include <functional>

namespace vorn {

class TControl;

struct TTemplateDesignerRequest {
    // A new template (the id and category are then 0), else the template's.
    bool NewTemplate = false;
    double TemplateId = 0;
    double CategoryId = 0;
    // A fresh file of the private temporary folder the designer works in.
    QString TempFileName;
    // The panel the list stands in; the designer opens beside it.
    TControl *WorkPanel = nullptr;
};

using TTemplateDesignerHook = std::function<void(const TTemplateDesignerRequest &request)>;

// Replaces the hook; an empty one restores the default, the report designer.
void SetTemplateDesignerHook(TTemplateDesignerHook hook);
// The one call through which the list opens the designer.
void OpenTemplateDesigner(const TTemplateDesignerRequest &request);

} // namespace vorn
