#include "TemplateDesignerHook.h"

#include "Log.h"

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
    WriteLog(QStringLiteral("OpenTemplateDesigner"),
             QStringLiteral("no report designer in this build; template %1 not opened").arg(request.TemplateId),
             llInfo);
}

} // namespace vorn
