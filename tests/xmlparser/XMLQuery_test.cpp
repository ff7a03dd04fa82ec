// Handles and the read-only queries.
#include <gtest/gtest.h>

#include <string>

#include "xmlparser/xmlParser.h"

namespace {

// The root element has three children, hashes, Object and object; the last two differ only in
// case, so a name lookup that ignores case finds both.
const char* const kCatalogue =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<AxInfo Version=\"2.2\">\n"
    "  <hashes><hash file=\"a.pkg\">0a1b</hash></hashes>\n"
    "  <Object id=\"one\"><Name> First </Name></Object>\n"
    "  <object id=\"two\"><name>Second</name><Note/></object>\n"
    "</AxInfo>\n";

TEST(Lookups, ChildrenByNameIgnoreCaseAndNamesKeepTheirCase) {
    // The parse result sits above the root element, so AxInfo is reached as its child, found here
    // by a lowercase name.
    XMLNode root = XMLNode::parseString(kCatalogue).getChildNode("axinfo");
    ASSERT_FALSE(root.isEmpty());
    EXPECT_STREQ("AxInfo", root.getName());
    EXPECT_EQ(3, root.nChildNode());
    EXPECT_EQ(2, root.nChildNode("OBJECT"));
    EXPECT_EQ(0, root.nChildNode("missing"));
    int i = 0;
    // With an index the search starts at child i and leaves i one past the match: Object is child
    // 1, so i becomes 2; the next call finds object at 2 and sets i to 3; a failed search gives an
    // empty node and leaves i at 3.
    XMLNode first = root.getChildNode("object", &i);
    EXPECT_STREQ("Object", first.getName());
    EXPECT_EQ(2, i);
    XMLNode second = root.getChildNode("object", &i);
    EXPECT_STREQ("object", second.getName());
    EXPECT_EQ(3, i);
    EXPECT_TRUE(root.getChildNode("object", &i).isEmpty());
    EXPECT_EQ(3, i);
    // The stored text " First " is expected to read back as "First", without its surrounding
    // spaces.
    EXPECT_STREQ("First", first.getChildNode("NAME").getText());
    EXPECT_STREQ("two", second.getAttribute("ID"));
    EXPECT_STREQ("2.2", root.getAttribute("version"));
}

TEST(Lookups, OutOfRangeAndEmptyNodeGiveNothing) {
    XMLNode root = XMLNode::parseString("<a x=\"1\">t<b/><!--c--></a>");
    // The element holds one attribute, one text, one child and one clear, so index 1 is past each
    // list and index 4 is past the four entries enumContents gives.
    EXPECT_TRUE(root.getChildNode(1).isEmpty());
    EXPECT_TRUE(root.getChildNode(-1).isEmpty());
    EXPECT_EQ(nullptr, root.getText(1));
    EXPECT_EQ(nullptr, root.getText(-1));
    EXPECT_EQ(nullptr, root.getClear(1).value);
    EXPECT_EQ(nullptr, root.getAttributeAt(1).name);
    EXPECT_EQ(eNodeNULL, root.enumContents(4).type);
    // A null name is answered with nothing rather than compared.
    EXPECT_EQ(nullptr, root.getAttribute(nullptr));
    EXPECT_EQ(0, root.nChildNode(nullptr));

    // The shared empty node answers every query with zero, null or another empty node.
    const XMLNode& empty = XMLNode::emptyXMLNode;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.isDeclaration());
    EXPECT_EQ(nullptr, empty.getName());
    EXPECT_EQ(nullptr, empty.getText());
    EXPECT_EQ(nullptr, empty.getAttribute("x"));
    EXPECT_EQ(0, empty.nChildNode());
    EXPECT_EQ(0, empty.nChildNode("x"));
    EXPECT_EQ(0, empty.nElement());
    EXPECT_EQ(0, empty.nText());
    EXPECT_EQ(0, empty.nClear());
    EXPECT_EQ(0, empty.nAttribute());
    EXPECT_TRUE(empty.getChildNode(0).isEmpty());
    EXPECT_TRUE(empty.getChildNode("x").isEmpty());
    EXPECT_TRUE(empty.getParentNode().isEmpty());
    EXPECT_EQ(eNodeNULL, empty.enumContents(0).type);
}

TEST(Contents, DocumentOrderAfterTheAttributes) {
    XMLNode root = XMLNode::parseString("<r a=\"1\">t1<x/><!--c-->t2<![CDATA[d]]><y/></r>");
    // Attributes come first, then the contents in document order: one attribute, two texts, two
    // children and two clears make seven, and the CDATA section is listed as a clear like the
    // comment.
    ASSERT_EQ(7, root.nElement());
    const XMLElementType types[] = {eNodeAttribute, eNodeText,  eNodeChild, eNodeClear,
                                    eNodeText,      eNodeClear, eNodeChild};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(types[i], root.enumContents(i).type) << i;
    EXPECT_STREQ("a", root.enumContents(0).attribute.name);
    EXPECT_STREQ("t1", root.enumContents(1).text);
    EXPECT_STREQ("x", root.enumContents(2).child.getName());
    EXPECT_STREQ("c", root.enumContents(3).clear.value);
    EXPECT_STREQ("t2", root.enumContents(4).text);
    EXPECT_STREQ("y", root.enumContents(6).child.getName());
}

TEST(Handles, ChildOutlivesItsDroppedDocument) {
    XMLNode hashes;
    {
        XMLNode document = XMLNode::parseString(kCatalogue);
        XMLNode root = document.getChildNode("AxInfo");
        hashes = root.getChildNode("hashes");
        EXPECT_STREQ("AxInfo", hashes.getParentNode().getName());
    }
    // Only hashes is still held: its own subtree stays readable, while its parent, held by no
    // handle, reads as empty.
    EXPECT_TRUE(hashes.getParentNode().isEmpty());
    EXPECT_STREQ("hashes", hashes.getName());
    XMLNode hash = hashes.getChildNode("hash");
    EXPECT_STREQ("0a1b", hash.getText());
    EXPECT_STREQ("a.pkg", hash.getAttribute("file"));
    EXPECT_STREQ("hashes", hash.getParentNode().getName());
}

TEST(Handles, ParentIsSeenWhileItOrAnAncestorIsHeld) {
    XMLNode top = XMLNode::parseString("<g><p><x/></p></g>");
    XMLNode x = top.getChildNode(0).getChildNode(0);
    // No handle to p is left, but one to g holds the whole branch.
    EXPECT_STREQ("p", x.getParentNode().getName());
    XMLNode p = x.getParentNode();
    top = XMLNode();
    // top is gone but p is still held, so x still sees p; p's own parent g is held by nothing and
    // reads as empty.
    EXPECT_STREQ("p", x.getParentNode().getName());
    EXPECT_TRUE(p.getParentNode().isEmpty());
    p = XMLNode();
    // With p dropped too, x keeps its name but loses its parent.
    EXPECT_TRUE(x.getParentNode().isEmpty());
    EXPECT_STREQ("x", x.getName());
}

TEST(Handles, CopiesShareAndSurviveReassignment) {
    XMLNode a = XMLNode::parseString("<a><b>x</b></a>");
    XMLNode b = a.getChildNode(0);
    XMLNode copy = b;
    b = XMLNode();
    a = copy;  // the document's root goes; the child held by two handles stays
    EXPECT_STREQ("b", a.getName());
    EXPECT_STREQ("x", copy.getText());
    // Self-assignment must keep the node.
    a = a;
    XMLNode moved = std::move(a);
    EXPECT_STREQ("x", moved.getText());
    // Moving over a handle leaves the target holding the moved node.
    moved = std::move(copy);
    EXPECT_STREQ("b", moved.getName());
}

}  // namespace
