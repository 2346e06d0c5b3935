/*
 * Turns the text rows of a fixture table into typed reply parameters: the trigger number picks the
 * rows, and each row's Type picks how its Value is converted.
 */
#include "TriggerReplyFixtures.h"

#include "FixtureFolder.h"
#include "MemData.h"
#include "Packer.h"

namespace vorn::test {

void AddTriggerReplyParameters(TFixtureFolder &fixtures, TPacker &request, TPacker &reply)
{
    if (!request.HasParameter(QStringLiteral("CallButtonTriggerID")))
        return;
    TdxMemData *rows = fixtures.Table(QStringLiteral("triggers/reply_parameters.tsv"));
    // Without the table the reply stays as it was, just as for a request that names no trigger.
    if (!rows)
        return;
    const double triggerId = request.GetDouble(QStringLiteral("CallButtonTriggerID"));
    const TField &trigger = rows->FieldByName(u"System_Trigger_ID");
    const TField &name = rows->FieldByName(u"Name");
    const TField &type = rows->FieldByName(u"Type");
    const TField &value = rows->FieldByName(u"Value");
    for (int row = 0; row < rows->RowCount(); ++row) {
        // The scan goes on past a match, since one trigger may have several rows; they are added
        // in table order.
        if (rows->RowFloat(row, trigger) != triggerId)
            continue;
        const QString parameter = rows->RowText(row, name);
        const QString kind = rows->RowText(row, type);
        const QString text = rows->RowText(row, value);
        if (kind == u"Blob")
            reply.AddBlob(parameter, text.toUtf8());
        else if (kind == u"Double")
            reply.AddDouble(parameter, text.toDouble());
        else if (kind == u"Integer")
            reply.AddInteger(parameter, text.toInt());
        else
            reply.AddString(parameter, text);
    }
}

} // namespace vorn::test
