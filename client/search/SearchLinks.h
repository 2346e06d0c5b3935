// Search by link: the tree of links leading away from a search window's table
// ("mdSearchLinks", filled one level per first expansion) and the join that a
// chosen node stands for. No widgets: the search window's tree list is a view
// over the data set, and its events call these.
#pragma once

#include <QString>

namespace vorn {

class THookData;
class TdxMemData;

// The fields of "mdSearchLinks", in the tree list's column order.
void CreateSearchLinksFields(TdxMemData &links);

// The label of the key nodes and of the placeholders that stand for a
// table's lists until it is loaded.
QString SearchLinksListsText();

// Where the tree reads what it needs besides the description.
struct TSearchLinkSources {
    TdxMemData *References = nullptr;   // "mddirTABLES_REFERENCES"
    TdxMemData *DynamicLinks = nullptr; // "mdDYNAMIC_LINKS_TABLES"; may be absent
};

// Adds the nodes of one table under a parent node (0: the first level). Node
// ids come from counter, which starts at 1 so that 0 always means "no parent",
// and grows by one for every node written. A table the description lacks adds
// nothing. The data set's current row and its views stay as they were.
void FillLinkLevel(TdxMemData &links, double parentId, double tableId, double &counter,
                   const TSearchLinkSources &sources);

// Loads the next level under a node the first time it is expanded; a second
// expansion adds nothing. False when the node is not in the tree.
bool ExpandLinkNode(TdxMemData &links, double nodeId, double &counter, const TSearchLinkSources &sources);

// What a chosen node stands for: the table searched in, the window's table as
// sub-table, the extra FROM entries and join condition of the request, and the
// path shown in the link edit, and the node's steps from the first level as
// they are kept from one use of the window to the next.
struct TSearchLink {
    double TableID = 0;
    double SubTableID = 0;
    QString AdditionalFrom;
    QString AdditionalCondition;
    QString View;
    QString Path;
};

// The link from a node up to the first level. False (and nothing changes)
// when the node is not in the tree or is the window table's own key node.
bool BuildSearchLink(const TdxMemData &links, double nodeId, TSearchLink &link);

// The node a link's kept path leads to, the tree filled from the window's
// table and expanded along the path as the person's clicks did. 0 when a
// step is no longer offered (the description changed, or the text was not
// a path): only what the tree offers can be chosen this way.
double FindSearchLinkNode(TdxMemData &links, double tableId, const QString &path, double &counter,
                          const TSearchLinkSources &sources);

// Puts a chosen link in force in the search window's hook data.
void ApplySearchLink(THookData &hook, const TSearchLink &link);
// Removes the link in force, also one kept aside: the window searches its
// own table again.
void ClearSearchLink(THookData &hook);

// A link is in force only while the standard page is in front: another page
// keeps it aside, the standard page puts it back.
void KeepSearchLinkForPage(THookData &hook, bool standardPage);

} // namespace vorn
