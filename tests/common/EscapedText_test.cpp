// The one escaping helper: each style on the bytes where the styles differ.
#include "common/EscapedText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One input row with the expected output of each of the three styles.
struct EscapeCase {
    std::string text;
    std::string json;
    std::string visible;
    std::string markup;
};

TEST(EscapedText, EachStyleEscapesOnlyWhatItsReaderNeeds) {
    const EscapeCase cases[] = {
        {"", "", "", ""},
        {"plain 한글", "plain 한글", "plain 한글", "plain 한글"},
        {"a\"b\\c", "a\\\"b\\\\c", "a\\\"b\\\\c", "a&quot;b\\c"},
        {"\n\r\t", "\\n\\r\\t", "\\n\\r\\t", "\n\r\t"},
        {"\b\f", "\\b\\f", "\\x08\\x0C", "\b\f"},
        {std::string("\x01\x7f", 2), "\\u0001\x7f", "\\x01\\x7F", std::string("\x01\x7f", 2)},
        {"<a href='x'>&amp;</a>", "<a href='x'>&amp;</a>", "<a href='x'>&amp;</a>",
         "&lt;a href='x'&gt;&amp;amp;&lt;/a&gt;"},
        {std::string("a\0b", 3), "a\\u0000b", "a\\x00b", std::string("a\0b", 3)},
    };
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(escapedtext::escape(c.text, escapedtext::Style::Json), c.json);
        EXPECT_EQ(escapedtext::escape(c.text, escapedtext::Style::Visible), c.visible);
        EXPECT_EQ(escapedtext::markup(c.text), c.markup);
    }
}

}  // namespace
