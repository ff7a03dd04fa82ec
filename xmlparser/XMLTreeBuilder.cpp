/*
 * Reads XML text in one pass into a tree stored in a single Arena. nextToken splits the text into
 * tokens, and readContent alternates between text runs and tags, handing them to readClearSection,
 * openElement (which calls readAttributes) and readEndTag. Each open element has a Frame on a
 * stack, and its attributes, children, texts and clear entries collect in the shared items_ vector
 * from that frame's firstItem on; closeElement copies them into one exact-size block in the node
 * and truncates the vector. An error stops the reading, but run still closes every frame so each
 * node gets its arrays before the outcome is returned.
 */
#include "xmlparser/XMLTreeBuilder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "xmlparser/XMLCharacters.h"
#include "xmlparser/XMLEntityDecoder.h"

// The index of each pair is its tag number: kDoctype, kComment and kOpenTagLength below depend on
// this order.
const XMLClearTag XMLClearTags[4] = {
    {"<![CDATA[", "]]>"}, {"<!DOCTYPE", ">"}, {"<!--", "-->"}, {"<PRE>", "</PRE>"}};

namespace quillmar_xml_detail {

namespace {

constexpr int kDoctype = 1;
// The length of each open tag above, e.g. 4 for "<!--", used both to compare and to skip it.
constexpr size_t kOpenTagLength[4] = {9, 9, 4, 5};
constexpr int kComment = 2;

enum class TokenKind {
    End,
    Quoted,
    Plain,
    ClearSection,
    EndTag,
    DeclarationStart,
    StartTag,
    ShortClose,
    Close,
    Equals
};

struct Token {
    TokenKind kind;
    const char* start;  // first byte of the token as written
    const char* begin;  // its text (quoted text without the quotes)
    const char* end;
    int clearTag;
};

// Bytes that end a run of plain text or need a closer look ("/" may start "/>", lead
// bytes start multi-byte characters).
struct StopTable {
    // Besides the bytes the comment above names, a plain token also stops at white space, ">", "="
    // and the zero terminator.
    bool plain[256];
    bool content[256];
    bool doubleQuoted[256];
    bool singleQuoted[256];
    constexpr StopTable() : plain(), content(), doubleQuoted(), singleQuoted() {
        for (unsigned b = 0; b < 256; ++b) {
            // 0xC2 to 0xF4 are the bytes that can start a multi-byte UTF-8 character; every table
            // stops at them so nextChar is called there.
            bool lead = b >= 0xC2 && b <= 0xF4;
            plain[b] = b == 0 || b == ' ' || b == '\t' || b == '\r' || b == '\n' || b == '<' ||
                       b == '>' || b == '=' || b == '/' || lead;
            // Text between tags only has to watch for "<", the terminator and lead bytes; each
            // quoted table adds its own quote.
            content[b] = b == 0 || b == '<' || lead;
            doubleQuoted[b] = content[b] || b == '"';
            singleQuoted[b] = content[b] || b == '\'';
        }
    }
};
// Filled in at compile time by the constexpr constructor.
constexpr StopTable kStops;

// The uint8_t cast keeps bytes above 0x7F from indexing below the table.
inline bool stops(const bool* table, const char* p) {
    return table[static_cast<uint8_t>(*p)];
}

class TreeBuilder {
public:
    // end_ must point at a zero byte: the token scans stop at that zero rather than comparing
    // against end_.
    TreeBuilder(const char* text, size_t length) : pos_(text), end_(text + length) {}

    BuildOutcome run() {
        // Until the tree is handed over, a failed allocation takes it all away.
        std::unique_ptr<Arena> arena(new Arena());
        arena_ = arena.get();
        NodeData* top = NodeData::create(arena_, nullptr, false);
        NodeData::retain(top);  // the caller's handle
        items_.reserve(256);
        // The top-level frame stays at the bottom of the stack with name length 0, and readEndTag
        // refuses to close it.
        frames_.push_back({top, 0, {0, 0, 0, 0}, 0});
        readContent();
        while (!frames_.empty()) closeElement();
        // From here the arena belongs to the handle counts: the retain on top keeps it alive until
        // the caller drops that handle.
        arena.release();
        // pos_ is where reading stopped, the terminator after a complete read.
        return {top, error_, errorAt_, warningAt_, pos_};
    }

private:
    enum class ItemKind : uint32_t { Attribute, Child, Text, Clear };
    struct Frame {
        NodeData* node;
        size_t firstItem;
        uint32_t counts[4];   // items of each kind
        uint32_t nameLength;  // so that an end tag of another length is told apart at once
    };
    // One attribute, child, text or clear entry of an open element, 24 bytes.
    struct Item {
        ItemKind kind;
        uint32_t extra;  // the length of a text; the XMLClearTags index of a clear entry
        union {
            const char* text;  // attribute name, text, clear body
            NodeData* child;
        };
        const char* value;  // attribute value, clear closing
    };

    // Counts the item against the innermost open frame, so it must be called while the owning
    // element's frame is on top.
    void push(ItemKind kind, uint32_t extra, const char* text, const char* value) {
        Item item;
        item.kind = kind;
        item.extra = extra;
        item.text = text;
        item.value = value;
        items_.push_back(item);
        ++frames_.back().counts[static_cast<int>(kind)];
    }

    // Undoes the last push, lowering the count of its kind in the innermost frame.
    void popItem() {
        --frames_.back().counts[static_cast<int>(items_.back().kind)];
        items_.pop_back();
    }
    enum class StartTagEnd { Content, Closed, Failed };

    // Returns false so callers can return its result directly; it replaces any earlier warning.
    bool fail(XMLError error, const char* at) {
        error_ = error;
        errorAt_ = at;
        return false;
    }

    // A warning never overrides an error already set, but warningAt_ always moves to the latest
    // unmatched end tag.
    void warnUnmatchedEndTag(const char* at) {
        if (error_ == eXMLErrorNone) error_ = eXMLErrorUnmatchedEndTagWarning;
        warningAt_ = at;
    }

    // Skips white space, then classifies by the first byte; each branch that returns a token also
    // moves pos_ past it.
    Token nextToken() {
        while (isSpace(*pos_)) ++pos_;
        const char* p = pos_;
        Token t{TokenKind::Plain, p, p, p, -1};
        switch (*p) {
            case 0:
                t.kind = TokenKind::End;
                return t;
            case '"':
            case '\'': {
                const bool* stop = *p == '"' ? kStops.doubleQuoted : kStops.singleQuoted;
                const char* q = p + 1;
                for (;;) {
                    while (!stops(stop, q)) ++q;
                    // Only a lead byte continues the scan; the terminator, "<" or the matching
                    // quote end it.
                    if (static_cast<uint8_t>(*q) < 0xC2) break;
                    q = nextChar(q);
                }
                // A "<" inside quotes also ends the scan, so such a quote counts as unmatched and
                // is read as plain text.
                if (*q == *p) {
                    t.kind = TokenKind::Quoted;
                    t.begin = p + 1;
                    t.end = q;
                    pos_ = q + 1;
                    return t;
                }
                break;  // no closing quote: the quote starts plain text
            }
            case '<':
                // Clear tags are tried only after "<!" or "<P", and the comparison is
                // case-sensitive, so "<pre>" is an ordinary start tag.
                for (int i = 0; i < 4 && (p[1] == '!' || p[1] == 'P'); ++i) {
                    size_t length = kOpenTagLength[i];
                    if (std::strncmp(p, XMLClearTags[i].openTag, length) == 0) {
                        t.kind = TokenKind::ClearSection;
                        t.clearTag = i;
                        pos_ = p + length;
                        return t;
                    }
                }
                // Otherwise "</" starts an end tag, "<?" a declaration and any other "<" a start
                // tag; the name is read by the next call.
                if (p[1] == '/') {
                    t.kind = TokenKind::EndTag;
                    pos_ = p + 2;
                } else if (p[1] == '?') {
                    t.kind = TokenKind::DeclarationStart;
                    pos_ = p + 2;
                } else {
                    t.kind = TokenKind::StartTag;
                    pos_ = p + 1;
                }
                return t;
            case '/':
                // A "/" not followed by ">" falls through to plain text.
                if (p[1] == '>') {
                    t.kind = TokenKind::ShortClose;
                    pos_ = p + 2;
                    return t;
                }
                break;
            case '>':
                t.kind = TokenKind::Close;
                pos_ = p + 1;
                return t;
            case '=':
                t.kind = TokenKind::Equals;
                pos_ = p + 1;
                return t;
            default:
                break;
        }
        // Plain text: up to white space, "<", ">", "=", "/>" or the end. The first
        // character is none of those.
        const char* q = nextChar(p);
        for (;;) {
            while (!stops(kStops.plain, q)) ++q;
            char c = *q;
            if (static_cast<uint8_t>(c) >= 0xC2) {
                q = nextChar(q);
            } else if (c == '/' && q[1] != '>') {
                ++q;
            } else {
                break;
            }
        }
        t.end = q;
        pos_ = q;
        return t;
    }

    // A verbatim copy with a terminator; allocateString gives room for length plus one byte.
    char* copyString(const char* begin, const char* end) {
        size_t length = static_cast<size_t>(end - begin);
        char* s = arena_->allocateString(length);
        std::memcpy(s, begin, length);
        s[length] = 0;
        return s;
    }

    // Decoded copy of [begin, end) in the arena, or null after an entity error.
    char* decodedString(const char* begin, const char* end, uint32_t* length = nullptr) {
        // Room for the undecoded length is taken first, and the unused tail is given back after
        // decoding.
        char* s = arena_->allocateString(static_cast<size_t>(end - begin));
        size_t written = 0;
        const char* at = nullptr;
        XMLError error = decodeEntities(begin, end, s, &written, &at);
        if (error != eXMLErrorNone) {
            // The entity error is recorded through fail at the position decodeEntities reports.
            fail(error, at);
            return nullptr;
        }
        s[written] = 0;
        arena_->shrinkLastString(s, written + 1);
        if (length) *length = static_cast<uint32_t>(written);
        return s;
    }

    // Surrounding white space is trimmed, and a piece that is all white space adds nothing.
    void addText(const char* begin, const char* end) {
        while (begin < end && isSpace(*begin)) ++begin;
        while (end > begin && isSpace(end[-1])) --end;
        if (begin == end) return;
        uint32_t length = 0;
        char* text = decodedString(begin, end, &length);
        if (!text) return;
        size_t first = frames_.back().firstItem;
        size_t n = items_.size();
        // A comment between two text pieces is dropped and the pieces are joined.
        if (n - first >= 2 && items_[n - 1].kind == ItemKind::Clear &&
            items_[n - 1].extra == kComment && items_[n - 2].kind == ItemKind::Text) {
            // For "ab <!-- c --> cd" each piece is trimmed first, so the stored text becomes
            // "abcd" with extra 4.
            popItem();
            Item& previous = items_.back();
            // The joined copy needs room for both lengths; copying length + 1 bytes of the new
            // text brings its terminator along.
            char* joined = arena_->allocateString(previous.extra + length);
            std::memcpy(joined, previous.text, previous.extra);
            std::memcpy(joined + previous.extra, text, length + 1);
            previous.text = joined;
            previous.extra += length;
            return;
        }
        push(ItemKind::Text, length, text, nullptr);
    }

    // The body is kept verbatim, without entity decoding, up to the first occurrence of the close
    // tag that strstr finds.
    bool readClearSection(const Token& t) {
        const XMLClearTag& tag = XMLClearTags[t.clearTag];
        const char* closeTag = tag.closeTag;
        if (t.clearTag == kDoctype) {
            // An internal subset ("<!DOCTYPE x [ <!ENTITY ...> ]>") ends at "]>".
            const char* gt = std::strchr(pos_, '>');
            // For "<!DOCTYPE x [<!ENTITY a 'b'>]>" a "<" comes before the first ">", so the
            // section ends at "]>" rather than at the inner ">".
            if (gt && std::memchr(pos_, '<', static_cast<size_t>(gt - pos_))) closeTag = "]>";
        }
        const char* close = std::strstr(pos_, closeTag);
        // Without a close tag the error points at the opening of the section.
        if (!close) return fail(eXMLErrorUnmatchedEndClearTag, t.start);
        // The clear entry keeps the close string actually used, which may be "]>" instead of the
        // table's.
        push(ItemKind::Clear, static_cast<uint32_t>(t.clearTag), copyString(pos_, close), closeTag);
        pos_ = close + std::strlen(closeTag);
        return true;
    }

    // A start tag or declaration start has been read: its name, then its attributes.
    bool openElement(const Token& opening) {
        Token name = nextToken();
        // The name must be a plain token; white space is skipped first, so "< a>" also opens an
        // element a.
        if (name.kind != TokenKind::Plain) return fail(eXMLErrorMissingTagName, name.start);
        // frames_ includes the top-level frame: with a maxDepth of 2, two nested elements open and
        // a third fails.
        if (frames_.size() > static_cast<size_t>(XMLNode::maxDepth))
            return fail(eXMLErrorNestingTooDeep, opening.start);
        bool declaration = opening.kind == TokenKind::DeclarationStart;
        NodeData* node = NodeData::create(arena_, copyString(name.begin, name.end), declaration);
        node->parent = frames_.back().node;
        // The child item goes into the parent's frame before the new frame is pushed, so it takes
        // its place among the parent's other items.
        push(ItemKind::Child, 0, nullptr, nullptr);
        items_.back().child = node;
        // firstItem is taken after that push, so the new element's own items start right after its
        // child entry.
        frames_.push_back(
            {node, items_.size(), {0, 0, 0, 0}, static_cast<uint32_t>(name.end - name.begin)});
        // The name is the arena copy just made, so readAttributes may cut a trailing "?" from it
        // in place.
        switch (readAttributes(const_cast<char*>(node->name))) {
            case StartTagEnd::Content:
                return true;
            case StartTagEnd::Closed:
                // An empty element gets its arrays and is left at once.
                closeElement();
                return true;
            case StartTagEnd::Failed:
                return false;
        }
        return false;
    }

    // Reads name or name=value pairs until ">" or "/>"; a name without "=" becomes an attribute
    // with a null value.
    StartTagEnd readAttributes(char* elementName) {
        NodeData* node = frames_.back().node;
        bool declaration = node->isDeclaration;
        // In a declaration the last name or value loses a trailing "?" (from "?>").
        char* last = elementName;
        bool lastIsAttributeName = false;
        Token t = nextToken();
        for (;;) {
            if (t.kind == TokenKind::Plain) {
                char* name = copyString(t.begin, t.end);
                Token after = nextToken();
                if (after.kind == TokenKind::Equals) {
                    Token value = nextToken();
                    // The value may be quoted or a bare plain token; both are entity-decoded.
                    if (value.kind != TokenKind::Quoted && value.kind != TokenKind::Plain) {
                        fail(eXMLErrorUnexpectedToken, value.start);
                        return StartTagEnd::Failed;
                    }
                    char* decoded = decodedString(value.begin, value.end);
                    if (!decoded) return StartTagEnd::Failed;
                    push(ItemKind::Attribute, 0, name, decoded);
                    last = decoded;
                    lastIsAttributeName = false;
                    t = nextToken();
                } else if (after.kind == TokenKind::Plain || after.kind == TokenKind::Close ||
                           after.kind == TokenKind::ShortClose) {
                    push(ItemKind::Attribute, 0, name, nullptr);
                    last = name;
                    lastIsAttributeName = true;
                    // The token after a bare name is examined again, as the next name or as the
                    // closing.
                    t = after;
                } else {
                    fail(eXMLErrorUnexpectedToken, after.start);
                    return StartTagEnd::Failed;
                }
                continue;
            }
            if (t.kind != TokenKind::Close && t.kind != TokenKind::ShortClose) {
                fail(eXMLErrorUnexpectedToken, t.start);
                return StartTagEnd::Failed;
            }
            // In <?xml version="1.0"?> the "?" before ">" is read as a bare attribute "?", which
            // stripping leaves empty and so removes; in <?xml?> the name token is "xml?", which
            // loses its "?" while nameLength drops from 4 to 3.
            if (declaration) {
                size_t length = std::strlen(last);
                if (length && last[length - 1] == '?') {
                    last[length - 1] = 0;
                    if (last == elementName) --frames_.back().nameLength;
                }
                // A lone "?" before the closing was no attribute.
                if (lastIsAttributeName && !*last) popItem();
            }
            if (t.kind == TokenKind::ShortClose) return StartTagEnd::Closed;
            // "?>" closes a declaration, except at the top level where the declaration
            // stays open and holds the rest of the document.
            bool topLevel = frames_.size() == 2;
            // A stack of size 2 means only the top-level node encloses the declaration;
            // t.start[-1] is the byte right before ">".
            if (declaration && !topLevel && t.start[-1] == '?') return StartTagEnd::Closed;
            return StartTagEnd::Content;
        }
    }

    // The name must be followed by ">" with only white space between; both failures report
    // eXMLErrorMissingEndTagName.
    bool readEndTag(const Token& endTag) {
        Token name = nextToken();
        if (name.kind != TokenKind::Plain) return fail(eXMLErrorMissingEndTagName, name.start);
        Token close = nextToken();
        if (close.kind != TokenKind::Close) return fail(eXMLErrorMissingEndTagName, close.start);
        size_t length = static_cast<size_t>(name.end - name.begin);
        // An end tag that does not match ends the current element anyway and is handed
        // to the enclosing ones until one matches.
        for (;;) {
            // Reaching the top-level frame means no open element matched, and by then all of them
            // have been closed.
            if (frames_.size() == 1) return fail(eXMLErrorUnmatchedEndTag, endTag.start);
            // Names match when the lengths agree and the bytes agree exactly or ignoring case; the
            // exact compare is tried first.
            const Frame& open = frames_.back();
            bool matches = open.nameLength == length &&
                           (std::memcmp(open.node->name, name.begin, length) == 0 ||
                            equalsIgnoringCase(open.node->name, name.begin, length));
            // The innermost element is closed whether or not it matches: in "<a><b></a>", "</a>"
            // closes b with a warning and then closes a.
            closeElement();
            if (matches) return true;
            warnUnmatchedEndTag(endTag.start);
        }
    }

    // The next "<" that starts a character, or the end of the text.
    const char* endOfText(const char* from) const {
        const char* lt = static_cast<const char*>(std::memchr(from, '<', end_ - from));
        if (!lt) return end_;
        // A "<" claimed by a multi-byte character before it: walk the characters one by one.
        if (surelyStartsCharacter(from, lt)) return lt;
        // The walk stops only at the terminator, at "<", or at a lead byte it hands to nextChar.
        const char* p = from;
        for (;;) {
            while (!stops(kStops.content, p)) ++p;
            if (static_cast<uint8_t>(*p) < 0xC2) return p;
            p = nextChar(p);
        }
    }

    // Alternates a text run and a tag until the terminator or an error; a warning does not stop
    // it.
    void readContent() {
        for (;;) {
            const char* pieceStart = pos_;
            const char* p = endOfText(pos_);
            addText(pieceStart, p);
            // Errors compare above the warning, so an unmatched end tag alone lets reading go on.
            if (error_ > eXMLErrorUnmatchedEndTagWarning) return;
            pos_ = p;
            if (*p == 0) {
                // The end of the text closes every open element; only the top-level node
                // and declarations may end there without a warning.
                for (size_t i = frames_.size(); i-- > 1;) {
                    // Checked from the innermost open element outward; one warning is enough.
                    if (!frames_[i].node->isDeclaration) {
                        warnUnmatchedEndTag(p);
                        break;
                    }
                }
                return;
            }
            Token t = nextToken();
            bool ok = true;
            // After endOfText the next byte is "<", so the token is a clear section, an end tag, a
            // declaration start or a start tag.
            switch (t.kind) {
                case TokenKind::ClearSection:
                    ok = readClearSection(t);
                    break;
                case TokenKind::EndTag:
                    ok = readEndTag(t);
                    break;
                default:  // StartTag or DeclarationStart
                    ok = openElement(t);
                    break;
            }
            if (!ok) return;
        }
    }

    // Gives the innermost open element its item arrays and leaves it.
    void closeElement() {
        // Copied out before popping, because the slot can be overwritten by the next push.
        Frame frame = frames_.back();
        frames_.pop_back();
        NodeData* node = frame.node;
        const uint32_t* counts = frame.counts;
        uint32_t nAttribute = counts[static_cast<int>(ItemKind::Attribute)];
        uint32_t nChild = counts[static_cast<int>(ItemKind::Child)];
        uint32_t nText = counts[static_cast<int>(ItemKind::Text)];
        uint32_t nClear = counts[static_cast<int>(ItemKind::Clear)];
        // One exact-size block per element; with no items itemBytes is 0 and allocate leaves items
        // null.
        node->items = arena_->allocate(NodeData::itemBytes(nAttribute, nClear, nChild, nText));
        // The counts are stored before the array accessors are called, since each array's offset
        // is computed from them.
        node->nAttribute = nAttribute;
        node->nChild = nChild;
        node->nText = nText;
        node->nClear = nClear;
        XMLAttribute* attributes = node->attributes();
        XMLClear* clears = node->clears();
        NodeData** children = node->children();
        const char** texts = node->texts();
        uint32_t* order = node->order();
        uint32_t a = 0, c = 0, ch = 0, tx = 0;
        // Items are in document order; attributes go to their own array, while each child, text
        // and clear entry also gets an order entry with its kind in the top two bits and its index
        // in the low 30. For "<a>x<b/>y</a>", a's order is text 0, child 0, text 1.
        for (size_t i = frame.firstItem; i < items_.size(); ++i) {
            const Item& item = items_[i];
            switch (item.kind) {
                case ItemKind::Attribute:
                    attributes[a++] = {item.text, item.value};
                    break;
                case ItemKind::Clear:
                    *order++ = (NodeData::kClear << NodeData::kOrderShift) | c;
                    clears[c++] = {item.text, XMLClearTags[item.extra].openTag, item.value};
                    break;
                case ItemKind::Child:
                    *order++ = (NodeData::kChild << NodeData::kOrderShift) | ch;
                    children[ch++] = item.child;
                    break;
                case ItemKind::Text:
                    *order++ = (NodeData::kText << NodeData::kOrderShift) | tx;
                    texts[tx++] = item.text;
                    break;
            }
        }
        // Dropping this element's items leaves the parent's child entry, which lies before
        // firstItem, in place.
        items_.resize(frame.firstItem);
    }

    const char* pos_;
    const char* end_;  // the terminating zero
    Arena* arena_ = nullptr;
    // The open elements, the nameless top-level node first. The depth limit caps its size;
    // it starts small since most documents are shallow.
    class FrameStack {
    public:
        void push_back(const Frame& frame) {
            if (size_ == capacity_) grow();
            frames_[size_++] = frame;
        }
        // Only the size moves; the storage is kept for the next push.
        void pop_back() { --size_; }
        Frame& back() { return frames_[size_ - 1]; }
        Frame& operator[](size_t i) { return frames_[i]; }
        size_t size() const { return size_; }
        bool empty() const { return size_ == 0; }

    private:
        // Doubles the capacity, starting at 32, and copies the live frames across.
        __attribute__((noinline)) void grow() {
            size_t capacity = capacity_ ? 2 * capacity_ : 32;
            std::unique_ptr<Frame[]> frames(new Frame[capacity]);
            std::copy(frames_.get(), frames_.get() + size_, frames.get());
            frames_ = std::move(frames);
            capacity_ = capacity;
        }

        std::unique_ptr<Frame[]> frames_;
        size_t size_ = 0;
        size_t capacity_ = 0;
    };
    FrameStack frames_;
    // Items of all open elements, innermost last; each frame's items start at its firstItem.
    std::vector<Item> items_;
    // Holds the error or warning to report; readContent stops once a value above the warning is
    // set.
    XMLError error_ = eXMLErrorNone;
    const char* errorAt_ = nullptr;
    const char* warningAt_ = nullptr;
};

}  // namespace

// A failed allocation during the build leaves as std::bad_alloc after run's unique_ptr has freed
// the arena.
BuildOutcome buildTree(const char* text, size_t length) {
    return TreeBuilder(text, length).run();
}

}  // namespace quillmar_xml_detail
