// Every prefix of a document that uses every construct, placed so that its terminating
// zero is the last byte of a heap block: under AddressSanitizer a read past the end of
// the text is reported. Every result is walked whole.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "xmlparser/xmlParser.h"

namespace {

const char kDocument[] =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding='UTF-8'?>\n"
    "<!DOCTYPE AxInfo [<!ENTITY x \"y\">]>\n"
    "<AxInfo Version=\"2.2\" flag>\n"
    "  <hashes><hash file=\"a&amp;b.pkg\">0A1B&#x43;&#68;</hash></hashes>\n"
    "  <Object id='\xed\x95\x9c' empty=\"\"><Name> \xea\xb0\x80 &lt;one&gt; </Name>\n"
    "    <!-- note --> text <!-- more --> joined <![CDATA[ <raw> ]]>\n"
    "    <PRE> pre </PRE><?pi a=b?><x/><y z=1/>\xF0\x9F\x98\x80\xC3\n"
    "  </object>\n"
    "  <broken><inner></broken>\n"
    "</AxInfo>\n";

// Reads everything a caller can reach, so that a broken tree shows up under the sanitizer.
size_t walk(const XMLNode& node) {
    size_t seen = 0;
    std::vector<XMLNode> pending{node};
    while (!pending.empty()) {
        XMLNode n = pending.back();
        pending.pop_back();
        if (n.getName()) seen += std::strlen(n.getName());
        for (int i = 0; i < n.nElement(); ++i) {
            XMLNodeContents c = n.enumContents(i);
            if (c.type == eNodeChild) pending.push_back(c.child);
            if (c.type == eNodeText) seen += std::strlen(c.text);
            if (c.type == eNodeClear) seen += std::strlen(c.clear.value);
            if (c.type == eNodeAttribute) {
                seen += std::strlen(c.attribute.name);
                if (c.attribute.value) seen += std::strlen(c.attribute.value);
            }
        }
    }
    return seen;
}

TEST(Prefixes, EveryPrefixAtTheEndOfAHeapBlock) {
    const size_t length = sizeof kDocument - 1;
    for (size_t n = 0; n <= length; ++n) {
        std::unique_ptr<char[]> buffer(new char[n + 1]);
        std::memcpy(buffer.get(), kDocument, n);
        buffer[n] = 0;
        XMLResults results;
        XMLNode node = XMLNode::parseString(buffer.get(), nullptr, &results);
        walk(node);
        ASSERT_TRUE(results.error == eXMLErrorNone || results.nLine >= 1) << n;
        ASSERT_EQ(results.error > eXMLErrorNoXMLTagFound, node.isEmpty()) << n;
        // A child kept past its document stays whole.
        XMLNode inner = node.getChildNode(0).getChildNode(0);
        node = XMLNode();
        walk(inner);
    }
    XMLResults results;
    XMLNode whole = XMLNode::parseString(kDocument + 3, nullptr, &results);
    EXPECT_EQ(eXMLErrorUnmatchedEndTagWarning, results.error);
    EXPECT_TRUE(whole.isDeclaration());
}

}  // namespace
