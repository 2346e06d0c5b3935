/*
 * Keeps one hook in a function-local static; opening a template calls it when it is set, else
 * opens the report designer, with id 0 for a new template.
 */
#include "TemplateDesignerHook.h"

#include "frmReportDesigner.h"

namespace vorn {

namespace {

TTemplateDesignerHook &Hook()
{
    static TTemplateDesignerHook hook;
    return hook;
}

} // namespace

void SetTemplateDesignerHook(TTemplateDesignerHook hook)
{
    Hook() = std::move(hook);
}

void OpenTemplateDesigner(const TTemplateDesignerRequest &request)
{
    if (Hook()) {
        Hook()(request);
        return;
    }
    OpenReportDesigner(request.WorkPanel, request.CategoryId, request.NewTemplate ? 0 : request.TemplateId,
                       request.TempFileName);
}

} // namespace vorn
