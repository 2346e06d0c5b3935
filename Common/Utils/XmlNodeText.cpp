/*
 * Gathers the text under a node, with short ways for a null node, a text node and a single text
 * child, and a depth-first walk for the rest.
 */
#include "XmlNodeText.h"

#include <cstring>

namespace vorn {
namespace {

bool IsText(const pugi::xml_node &node)
{
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

} // namespace

QByteArray GetXmlNodeBytes(const pugi::xml_node &node)
{
    if (!node)
        return {};
    if (IsText(node))
        return QByteArray(node.value());
    const pugi::xml_node first = node.first_child();
    if (first && !first.next_sibling() && IsText(first))
        return QByteArray(first.value()); // the usual case: one text child
    // Walks the subtree without recursion, so no nesting depth can exhaust the stack.
    QByteArray text;
    // For an element without children this is a null node, so the loop is skipped and the text
    // stays empty.
    pugi::xml_node current = first;
    while (current) {
        if (IsText(current))
            text.append(current.value(), qsizetype(std::strlen(current.value())));
        if (current.first_child()) {
            current = current.first_child();
            continue;
        }
        // Climbs until a next sibling is found. Stopping at node keeps the walk from going on to
        // its siblings, outside the subtree.
        while (current != node && !current.next_sibling())
            current = current.parent();
        if (current == node)
            break;
        current = current.next_sibling();
    }
    return text;
}

QString GetXmlNodeText(const pugi::xml_node &node)
{
    return QString::fromUtf8(GetXmlNodeBytes(node));
}

} // namespace vorn
