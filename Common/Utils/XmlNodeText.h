// Text content of a node of the XML parser (pugixml): the character data of
// the node and of all its descendants, CDATA sections included, in document
// order, entities resolved.
#pragma once

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

namespace vorn {

// The bytes as the parser holds them (UTF-8 for documents read as UTF-8).
QByteArray GetXmlNodeBytes(const pugi::xml_node &node);
// The same decoded from UTF-8.
QString GetXmlNodeText(const pugi::xml_node &node);

} // namespace vorn
