// The reading rules, one table per rule; every case asserts the code and its position.
#include <gtest/gtest.h>

#include <string>

#include "xmlparser/xmlParser.h"

namespace {

// Holds the parsed node together with its result record, so one helper can return both.
struct Outcome {
    XMLNode node;
    XMLResults results;
};

// text must outlive the call only as far as parseString needs it; tag selects a top-level element
// by name when not null.
Outcome parse(const std::string& text, const char* tag = nullptr) {
    Outcome o;
    o.node = XMLNode::parseString(text.c_str(), tag, &o.results);
    return o;
}

struct ErrorCase {
    const char* name;
    const char* text;
    XMLError error;
    int line;
    int column;
    // Whether a non-empty node comes back. Warnings keep the tree, while errors return an empty
    // node.
    bool treeKept;
};

class ErrorPositions : public testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorPositions, CodeLineColumnAndTree) {
    const ErrorCase& c = GetParam();
    Outcome o = parse(c.text);
    EXPECT_EQ(c.error, o.results.error) << XMLNode::getError(o.results.error);
    EXPECT_EQ(c.line, o.results.nLine);
    EXPECT_EQ(c.column, o.results.nColumn);
    EXPECT_EQ(c.treeKept, !o.node.isEmpty());
}

// Columns count from 1 and may point one past the end of the text. "just text" has 9 characters,
// so its error is at column 10, and "<a><" fails at column 5.
const ErrorCase kErrorCases[] = {
    {"WellFormed", "<a><b/></a>", eXMLErrorNone, 0, 0, true},
    {"EndTagOfAnAncestor", "<a>\n  <b>x\n</a>", eXMLErrorUnmatchedEndTagWarning, 3, 1, true},
    {"LastUnmatchedEndTagWins", "<a><b><c></b>\n<d><e></d></a>", eXMLErrorUnmatchedEndTagWarning, 2,
     7, true},
    {"TruncatedContent", "<a>\n<b>text", eXMLErrorUnmatchedEndTagWarning, 2, 8, true},
    {"OnlyText", "just text", eXMLErrorNoXMLTagFound, 1, 10, true},
    {"Nothing", "", eXMLErrorNoXMLTagFound, 1, 1, true},
    {"OnlyWhiteSpace", " \n ", eXMLErrorNoXMLTagFound, 2, 2, true},
    {"MissingStartTagName", "<a>\n <>", eXMLErrorMissingTagName, 2, 3, false},
    {"StartTagAtEnd", "<a><", eXMLErrorMissingTagName, 1, 5, false},
    {"MissingEndTagName", "<a></>", eXMLErrorMissingEndTagName, 1, 6, false},
    {"EndTagWithoutClose", "<a></a", eXMLErrorMissingEndTagName, 1, 7, false},
    {"EndTagOfNothing", "<a/>\n</a>", eXMLErrorUnmatchedEndTag, 2, 1, false},
    {"EndTagMatchingNoAncestor", "<a><b></c>", eXMLErrorUnmatchedEndTag, 1, 7, false},
    {"UnclosedComment", "<a><!-- x </a>", eXMLErrorUnmatchedEndClearTag, 1, 4, false},
    {"UnclosedCdata", "<a>\n<![CDATA[x", eXMLErrorUnmatchedEndClearTag, 2, 1, false},
    {"UnclosedDoctype", "<!DOCTYPE a", eXMLErrorUnmatchedEndClearTag, 1, 1, false},
    {"DoctypeSubsetWithoutEnd", "<!DOCTYPE a [<!ENTITY x \"y\">", eXMLErrorUnmatchedEndClearTag, 1,
     1, false},
    {"UnclosedPre", "<a><PRE>x</pre></a>", eXMLErrorUnmatchedEndClearTag, 1, 4, false},
    {"EqualsWithoutName", "<a =\"1\"/>", eXMLErrorUnexpectedToken, 1, 4, false},
    {"ValueMissing", "<a x=>", eXMLErrorUnexpectedToken, 1, 6, false},
    {"QuotedName", "<a \"x\"/>", eXMLErrorUnexpectedToken, 1, 4, false},
    {"TruncatedStartTag", "<a x=\"1\"", eXMLErrorUnexpectedToken, 1, 9, false},
    {"UnclosedQuoteIsPlainValue", "<a x=\"1>", eXMLErrorUnmatchedEndTagWarning, 1, 9, true},
    {"TagInTag", "<a x <b>", eXMLErrorUnexpectedToken, 1, 6, false},
    {"UnknownEntity", "<a>x &nbsp; y</a>", eXMLErrorUnknownCharacterEntity, 1, 6, false},
    {"EntityWithoutSemicolon", "<a>&amp</a>", eXMLErrorUnknownCharacterEntity, 1, 4, false},
    {"BadDecimalDigit", "<a>&#6A;</a>", eXMLErrorUnknownCharacterEntity, 1, 4, false},
    {"EmptyReference", "<a>&#x;</a>", eXMLErrorUnknownCharacterEntity, 1, 4, false},
    {"ReferenceToZero", "<a>&#0;</a>", eXMLErrorUnknownCharacterEntity, 1, 4, false},
    {"EntityInAttribute", "<a\n x=\"&bogus;\"/>", eXMLErrorUnknownCharacterEntity, 2, 5, false},
    {"CodeAbove255", "<a>\n&#256;</a>", eXMLErrorCharacterCodeAbove255, 2, 1, false},
    {"HugeCode", "<a>&#x99999999999999999999;</a>", eXMLErrorCharacterCodeAbove255, 1, 4, false},
    {"ColumnsCountCharacters", "<a>\xea\xb0\x80\xea\xb0\x80 &x;</a>",
     eXMLErrorUnknownCharacterEntity, 1, 7, false},
    {"TopLevelDeclarationNeverClosed", "<?xml version=\"1.0\"?>\n<a>",
     eXMLErrorUnmatchedEndTagWarning, 2, 4, true},
};

INSTANTIATE_TEST_SUITE_P(Rules, ErrorPositions, testing::ValuesIn(kErrorCases),
                         [](const testing::TestParamInfo<ErrorCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ParseString, NullTextIsNoElements) {
    XMLResults results;
    // A null text gives the no-elements code, unlike an empty string, which gives the no-tag-found
    // code (see the "Nothing" case).
    EXPECT_TRUE(XMLNode::parseString(nullptr, nullptr, &results).isEmpty());
    EXPECT_EQ(eXMLErrorNoElements, results.error);
}

TEST(ParseString, ResultRecordIsOptional) {
    EXPECT_STREQ("a", XMLNode::parseString("<a/>").getName());
    // Without a result record an entity error still returns an empty node.
    EXPECT_TRUE(XMLNode::parseString("<a>&bad;</a>").isEmpty());
}

TEST(TopLevel, DeclarationHoldsTheRestOfTheDocument) {
    // The declaration becomes the result, and the root element is stored as its child instead of
    // as a sibling.
    Outcome o = parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root><a/></root>\n");
    ASSERT_EQ(eXMLErrorNone, o.results.error);
    EXPECT_TRUE(o.node.isDeclaration());
    EXPECT_STREQ("xml", o.node.getName());
    ASSERT_EQ(2, o.node.nAttribute());
    EXPECT_STREQ("1.0", o.node.getAttribute("version"));
    EXPECT_STREQ("UTF-8", o.node.getAttribute("encoding"));
    ASSERT_EQ(1, o.node.nChildNode());
    EXPECT_STREQ("root", o.node.getChildNode(0).getName());
    EXPECT_FALSE(o.node.getChildNode(0).isDeclaration());
}

TEST(TopLevel, ShapeOfTheResult) {
    // A lone root element is the result itself.
    Outcome lone = parse("  <root/>  ");
    EXPECT_STREQ("root", lone.node.getName());
    EXPECT_TRUE(lone.node.getParentNode().isEmpty());
    // More than one top-level item: the nameless node that holds them.
    Outcome commented = parse("<!-- c --><root/>");
    EXPECT_EQ(eXMLErrorNone, commented.results.error);
    EXPECT_EQ(nullptr, commented.node.getName());
    // nElement counts the comment along with the element. getChildNode(0) skips the comment, and
    // getClear() returns the first clear entry.
    EXPECT_EQ(2, commented.node.nElement());
    EXPECT_STREQ("root", commented.node.getChildNode(0).getName());
    EXPECT_STREQ(" c ", commented.node.getClear().value);
    Outcome two = parse("<a/><b/>");
    EXPECT_EQ(nullptr, two.node.getName());
    EXPECT_EQ(2, two.node.nChildNode());
}

TEST(TopLevel, DeclarationsBelowTheTopCloseAtQuestionMark) {
    Outcome o = parse("<a><?pi x?><b/></a>");
    ASSERT_EQ(eXMLErrorNone, o.results.error);
    ASSERT_EQ(2, o.node.nChildNode());
    XMLNode pi = o.node.getChildNode(0);
    EXPECT_TRUE(pi.isDeclaration());
    EXPECT_STREQ("pi", pi.getName());
    EXPECT_EQ(1, pi.nAttribute());
    // x has no value, so getAttribute returns null even though the attribute is counted.
    EXPECT_EQ(nullptr, pi.getAttribute("x"));
    EXPECT_EQ(0, pi.nChildNode());
    EXPECT_STREQ("b", o.node.getChildNode(1).getName());
    // The trailing "?" leaves a name or a value written against the closing.
    Outcome bare = parse("<a><?pi?><?q v=1?></a>");
    EXPECT_STREQ("pi", bare.node.getChildNode(0).getName());
    // The value "1" is cut before the "?" that closes the declaration.
    EXPECT_STREQ("1", bare.node.getChildNode(1).getAttribute("v"));
}

TEST(TopLevel, TagSelectsTheFirstElementOfThatName) {
    // Only the result's own children are looked at.
    Outcome o = parse("<?xml?><Root><other/></Root>", "other");
    // Only the result's own children are searched, so the <other> nested in Root is not found. The
    // position is one past the 28-character text, column 29.
    EXPECT_EQ(eXMLErrorFirstTagNotFound, o.results.error);
    EXPECT_EQ(1, o.results.nLine);
    EXPECT_EQ(29, o.results.nColumn);
    EXPECT_TRUE(o.node.isEmpty());
    // The name comparison ignores case: "ROOT" finds Root, and "root" matches a lone root returned
    // as itself.
    Outcome found = parse("<?xml?><Root/>", "ROOT");
    EXPECT_EQ(eXMLErrorNone, found.results.error);
    EXPECT_STREQ("Root", found.node.getName());
    Outcome itself = parse("<Root/>", "root");
    EXPECT_STREQ("Root", itself.node.getName());
}

struct TextCase {
    const char* name;
    const char* text;
    int nText;
    const char* first;
    int nClear;
};

class Texts : public testing::TestWithParam<TextCase> {};

TEST_P(Texts, PiecesOfTheRootElement) {
    const TextCase& c = GetParam();
    Outcome o = parse(c.text);
    ASSERT_EQ(eXMLErrorNone, o.results.error) << XMLNode::getError(o.results.error);
    // nText counts separate text pieces, and getText() returns the first; nClear counts comments,
    // CDATA sections and PRE blocks.
    EXPECT_EQ(c.nText, o.node.nText());
    if (c.first)
        EXPECT_STREQ(c.first, o.node.getText());
    else
        EXPECT_EQ(nullptr, o.node.getText());
    EXPECT_EQ(c.nClear, o.node.nClear());
}

// Texts are trimmed. Entity names ignore case. A numeric reference gives a single byte (&#233; is
// byte 0xE9, not UTF-8). A comment between two pieces joins them without a space, while CDATA
// keeps them apart. Only an upper-case PRE is a clear section. A lead byte that still expects
// continuation bytes swallows the following '&', so the entity after it is not decoded.
const TextCase kTextCases[] = {
    {"Trimmed", "<a> \r\n\t two words \n </a>", 1, "two words", 0},
    {"OnlyWhiteSpace", "<a> \n\t </a>", 0, nullptr, 0},
    {"Empty", "<a></a>", 0, nullptr, 0},
    {"Ampersand", "<a>this &amp; that</a>", 1, "this & that", 0},
    {"EntitiesIgnoreCase", "<a>&AMP;&Lt;&gT;&QUOT;&apos;</a>", 1, "&<>\"'", 0},
    {"DecimalReference", "<a>&#65;</a>", 1, "A", 0},
    {"HexReference", "<a>&#x41;&#X41;</a>", 1, "AA", 0},
    {"ReferenceIsOneByte", "<a>&#233;</a>", 1, "\xe9", 0},
    {"KoreanUnchanged", "<a> \xed\x95\x9c\xea\xb8\x80 </a>", 1, "\xed\x95\x9c\xea\xb8\x80", 0},
    {"CdataIsNoText", "<a><![CDATA[ <b> &amp; ]]></a>", 0, nullptr, 1},
    {"CommentBetweenPiecesJoins", "<a> one <!-- c --> two </a>", 1, "onetwo", 0},
    {"ChainOfComments", "<a>x<!--1-->y<!--2-->z</a>", 1, "xyz", 0},
    {"CommentAfterTextOnlyStays", "<a>x<!--c--></a>", 1, "x", 1},
    {"CommentBeforeTextStays", "<a><!--c-->x</a>", 1, "x", 1},
    {"CdataBetweenPiecesSeparates", "<a>x<![CDATA[c]]>y</a>", 2, "x", 1},
    {"PiecesAroundChild", "<a>x<b/>y</a>", 2, "x", 0},
    {"QuotesAreText", "<a>say \"hi\" and 'bye'</a>", 1, "say \"hi\" and 'bye'", 0},
    {"MarkupCharactersInText", "<a>a > b = c /> d</a>", 1, "a > b = c /> d", 0},
    {"PreIsClear", "<a><PRE> keep  this </PRE></a>", 0, nullptr, 1},
    {"LowerCasePreIsAnElement", "<a><pre>x</pre></a>", 0, nullptr, 0},
    // An "&" that a multi-byte lead byte before it claims is no entity.
    {"TwoByteLeadClaimsAmpersand", "<a>\xC3&amp;</a>", 1, "\xC3&amp;", 0},
    {"ThreeByteLeadClaimsAmpersand", "<a>x\xE2\x82&amp;</a>", 1, "x\xE2\x82&amp;", 0},
    {"WholeCharacterBeforeEntity", "<a>\xC3\xA9&amp;</a>", 1, "\xC3\xA9&", 0},
};

INSTANTIATE_TEST_SUITE_P(Rules, Texts, testing::ValuesIn(kTextCases),
                         [](const testing::TestParamInfo<TextCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ClearEntries, BodyAndMarksAsWritten) {
    Outcome o = parse(
        "<a><![CDATA[ <x> &amp; ]]><!DOCTYPE a SYSTEM \"a.dtd\"><!DOCTYPE b [<!ENTITY e \"v\">]>"
        "<!--c--><PRE> p </PRE></a>");
    ASSERT_EQ(eXMLErrorNone, o.results.error);
    // Each kind of clear entry keeps its own opening and closing marks. A DOCTYPE with an internal
    // subset closes at "]>", and its value keeps the "[" part.
    ASSERT_EQ(5, o.node.nClear());
    const struct {
        const char* value;
        const char* open;
        const char* close;
    } expected[] = {{" <x> &amp; ", "<![CDATA[", "]]>"},
                    {" a SYSTEM \"a.dtd\"", "<!DOCTYPE", ">"},
                    {" b [<!ENTITY e \"v\">", "<!DOCTYPE", "]>"},
                    {"c", "<!--", "-->"},
                    {" p ", "<PRE>", "</PRE>"}};
    for (int i = 0; i < 5; ++i) {
        XMLClear clear = o.node.getClear(i);
        EXPECT_STREQ(expected[i].value, clear.value) << i;
        EXPECT_STREQ(expected[i].open, clear.openTag) << i;
        EXPECT_STREQ(expected[i].close, clear.closeTag) << i;
    }
}

TEST(Attributes, ValuesNamesAndDecoding) {
    // Six attributes, since "flag" appears twice. Lookup ignores case but names keep their case.
    // An attribute without a value has a null value, and ">" inside a quoted value does not end
    // the tag.
    Outcome o = parse("<a one=\"1\" Two='t&amp;o' three=3 flag four = \"x > y\" flag/>");
    ASSERT_EQ(eXMLErrorNone, o.results.error);
    ASSERT_EQ(6, o.node.nAttribute());
    EXPECT_STREQ("1", o.node.getAttribute("ONE"));
    EXPECT_STREQ("t&o", o.node.getAttribute("two"));
    EXPECT_STREQ("Two", o.node.getAttributeAt(1).name);
    EXPECT_STREQ("3", o.node.getAttribute("three"));
    EXPECT_EQ(nullptr, o.node.getAttribute("flag"));
    EXPECT_EQ(nullptr, o.node.getAttributeAt(3).value);
    EXPECT_STREQ("x > y", o.node.getAttribute("four"));
    EXPECT_EQ(nullptr, o.node.getAttribute("missing"));
    // A quote without its partner starts a plain value.
    EXPECT_STREQ("\"1", parse("<a x=\"1/>").node.getAttribute("x"));
    // A quote that a multi-byte lead byte claims does not close the value.
    Outcome claimed = parse("<a x=\"\xC3\"y\" z='\xC3'w'/>");
    EXPECT_STREQ("\xC3\"y", claimed.node.getAttribute("x"));
    EXPECT_STREQ("\xC3'w", claimed.node.getAttribute("z"));
}

TEST(Attributes, SearchFromAnIndex) {
    Outcome o = parse("<a k=\"1\" other=\"x\" K=\"2\"/>");
    // i carries the search on: after a match it points past that attribute (1, then 3 once the
    // upper-case K matches), and a failed search leaves it unchanged.
    int i = 0;
    EXPECT_STREQ("1", o.node.getAttribute("k", &i));
    EXPECT_EQ(1, i);
    EXPECT_STREQ("2", o.node.getAttribute("k", &i));
    EXPECT_EQ(3, i);
    EXPECT_EQ(nullptr, o.node.getAttribute("k", &i));
    EXPECT_EQ(3, i);
}

TEST(Nesting, EndTagsMatchIgnoringCase) {
    Outcome o = parse("<Root><b></B></ROOT>");
    EXPECT_EQ(eXMLErrorNone, o.results.error);
    EXPECT_EQ(1, o.node.nChildNode());
    // A declaration's name has lost the "?" of its closing when an end tag names it.
    EXPECT_EQ(eXMLErrorNone, parse("<?xml?><a/></xml>").results.error);
    // "Roo" is not accepted as a match for "Root".
    EXPECT_EQ(eXMLErrorUnmatchedEndTag, parse("<Root></Roo>").results.error);
}

TEST(Nesting, UnmatchedEndTagClosesUpToTheMatchingAncestor) {
    // "</B>" (column 11, after "<a><b><c>x") closes c and b together, so <d/> becomes a second
    // child of a and the input counts only as a warning.
    Outcome o = parse("<a><b><c>x</B><d/></a>");
    EXPECT_EQ(eXMLErrorUnmatchedEndTagWarning, o.results.error);
    EXPECT_EQ(1, o.results.nLine);
    EXPECT_EQ(11, o.results.nColumn);
    ASSERT_STREQ("a", o.node.getName());
    ASSERT_EQ(2, o.node.nChildNode());
    EXPECT_STREQ("c", o.node.getChildNode(0).getChildNode(0).getName());
    EXPECT_STREQ("x", o.node.getChildNode(0).getChildNode(0).getText());
    EXPECT_STREQ("d", o.node.getChildNode(1).getName());
}

TEST(Nesting, DepthLimitFailsWithItsOwnCode) {
    std::string ok, deep;
    // Exactly maxDepth unclosed levels are still allowed: the tree is kept and only the missing
    // end tags are warned about.
    for (int i = 0; i < XMLNode::maxDepth; ++i) ok += "<e>";
    Outcome kept = parse(ok);
    EXPECT_EQ(eXMLErrorUnmatchedEndTagWarning, kept.results.error);
    EXPECT_FALSE(kept.node.isEmpty());

    // One "<e>" per line, so the first tag past the limit starts line maxDepth + 1 at column 1.
    for (int i = 0; i < 100000; ++i) deep += "<e>\n";
    Outcome refused = parse(deep);
    EXPECT_EQ(eXMLErrorNestingTooDeep, refused.results.error);
    EXPECT_EQ(XMLNode::maxDepth + 1, refused.results.nLine);
    EXPECT_EQ(1, refused.results.nColumn);
    EXPECT_TRUE(refused.node.isEmpty());
    EXPECT_STREQ("Error: Elements nested too deeply", XMLNode::getError(eXMLErrorNestingTooDeep));
}

TEST(Errors, Texts) {
    EXPECT_STREQ("No error", XMLNode::getError(eXMLErrorNone));
    EXPECT_STREQ("Warning: Unmatched end tag", XMLNode::getError(eXMLErrorUnmatchedEndTagWarning));
    EXPECT_STREQ("Error: Character code above 255 is forbidden in MultiByte char mode.",
                 XMLNode::getError(eXMLErrorCharacterCodeAbove255));
    EXPECT_STREQ("Error: Base64 decode output buffer is too small",
                 XMLNode::getError(eXMLErrorBase64DecodeBufferTooSmall));
    // Values outside the enumeration, above or below it, give "Unknown".
    EXPECT_STREQ("Unknown", XMLNode::getError(static_cast<XMLError>(99)));
    EXPECT_STREQ("Unknown", XMLNode::getError(static_cast<XMLError>(-1)));
}

}  // namespace
