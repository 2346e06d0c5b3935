// The result of the search window in a tree table: the list window's tree
// list, docked under the conditions. Before the first search it holds the
// answer of a request for no record, whose fields give the columns.
#include "Selector.h"

#include "DBDescription.h"
#include "Packer.h"

namespace vorn {

void TSelector::AddEmptyResultRequest(TPacker &request, double tableId) const
{
    request.AddDouble(QStringLiteral("Search_In_Table_ID"), tableId);
    request.AddInteger(QStringLiteral("USE_HISTORY"), IsHistoryChecked() ? 1 : 0);
    request.AddInteger(FKeyField + QStringLiteral("_Search_Type"), 0);
    request.AddInteger(FKeyField + QStringLiteral("_Search_Data_Type"), 6);
    request.AddDouble(FKeyField + QStringLiteral("_Search_Value"), 0);
}

TControl *TSelector::BuildSearchTree(TForm &window, const TTableInfo &table, TControl *bottom, double tableId)
{
    QByteArray text;
    TPacker request(&text);
    request.AutoUpdate = false;
    AddEmptyResultRequest(request, tableId);
    TControl *tree = BuildListControl(window, table, tableId, bottom, &request);
    if (tree)
        tree->SetVisible(false);
    return tree;
}

} // namespace vorn
