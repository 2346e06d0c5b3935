/*
 * Checks the text collected from an XML node: plain character data and CDATA sections are joined
 * across all levels, while comments and attributes add nothing. An empty node handle gives empty
 * text.
 */
#include "XmlNodeText.h"

#include <gtest/gtest.h>

using namespace vorn;

namespace {

// The returned handle points into the document, so the caller owns the document and keeps it alive
// while using the node.
pugi::xml_node Parse(pugi::xml_document &document, const QByteArray &text)
{
    const pugi::xml_parse_result result = document.load_buffer(text.constData(), size_t(text.size()));
    EXPECT_TRUE(result) << result.description();
    return document.document_element();
}

} // namespace

TEST(XmlNodeText, CharacterDataOfTheNodeAndItsDescendantsInDocumentOrder)
{
    const struct {
        QByteArray Xml;
        QString Text;
    } cases[] = {
        {"<a>plain</a>", "plain"},
        {"<a></a>", ""},
        {"<a>x &amp; &lt;y&gt; &#x414;</a>", QString::fromUtf8("x & <y> Д")},
        {"<a><![CDATA[<not markup>]]></a>", "<not markup>"},
        {"<a>AAEC<![CDATA[/w]]>==</a>", "AAEC/w=="},
        {"<a>one<b>two<c>three</c></b><!-- gone -->four</a>", "onetwothreefour"},
        {"<a><b attribute='not text'/>end</a>", "end"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Xml.toStdString());
        pugi::xml_document document;
        EXPECT_EQ(GetXmlNodeText(Parse(document, c.Xml)), c.Text);
    }
    // A text node on its own is its text.
    pugi::xml_document document;
    EXPECT_EQ(GetXmlNodeText(Parse(document, "<a>t</a>").first_child()), "t");
    EXPECT_EQ(GetXmlNodeText(pugi::xml_node()), "");
}

TEST(XmlNodeText, DeepNestingDoesNotExhaustTheStack)
{
    constexpr int Depth = 200000;
    // The only text sits inside the innermost of 200000 elements, so a walk that called itself
    // once per level would need that many stack frames to reach it.
    const QByteArray xml = QByteArray("<a>").repeated(Depth) + "x" + QByteArray("</a>").repeated(Depth);
    pugi::xml_document document;
    EXPECT_EQ(GetXmlNodeText(Parse(document, xml)), "x");
}
