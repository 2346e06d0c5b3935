#include "FormCreatorXML.h"

#include "StringUtils.h"

namespace vorn {

TFormCreatorXML::TFormCreatorXML(TComponent *form, double tableId) : TComponent(form), FTableID(tableId)
{
    SetName(QStringLiteral("FormCreatorXML") + FormatFloatGeneral(tableId));
}

void TFormCreatorXML::LoadLayout(TControl *)
{
    // The layouts stored with the tables are read by a later piece of work;
    // until then no table has one.
}

void TFormCreatorXML::Arrange()
{
    // Nothing is laid out, so nothing moves.
}

} // namespace vorn
