#include "doc/XmlDocument.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstddef>
#include <deque>
#include <random>
#include <utility>

#include "text/TextCodec.h"

namespace quillon::doc {
namespace {

constexpr std::string_view kCdataOpen = "<![CDATA[";
constexpr std::string_view kCdataClose = "]]>";
constexpr int kMarkerLetters = 5;
constexpr int kMarkerCodes = 26 * 26 * 26 * 26 * 26;
constexpr int kMarkerDraws = 100;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isAllBlank(std::string_view s) {
    return s.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Names and texts end at a zero byte, as texts do everywhere in the program.
std::string_view untilZero(std::string_view s) {
    return s.substr(0, s.find('\0'));
}

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Plain byte search ignoring ASCII case: the bytes may still be UTF-8 here,
// so no GBK character stepping.
std::size_t findNoCase(std::string_view text, std::string_view needle) {
    if (needle.size() > text.size())
        return std::string_view::npos;
    const std::size_t last = text.size() - needle.size();
    for (std::size_t pos = 0; pos <= last; ++pos) {
        std::size_t i = 0;
        while (i < needle.size() && lowerAscii(text[pos + i]) == needle[i])
            ++i;
        if (i == needle.size())
            return pos;
    }
    return std::string_view::npos;
}

// The value after the first "encoding" up to the next "?>", with "=" and
// double quotes removed, outer spaces stripped, lower-cased. Single quotes
// stay, so a single-quoted name matches nothing.
std::string declaredEncoding(std::string_view text) {
    const std::size_t at = findNoCase(text, "encoding");
    if (at == std::string_view::npos)
        return {};
    const std::size_t from = at + 8;
    const std::size_t end = text.find("?>", from);
    if (end == std::string_view::npos)
        return {};

    std::string value;
    for (char c : text.substr(from, end - from)) {
        if (c != '=' && c != '"')
            value.push_back(lowerAscii(c));
    }
    constexpr std::string_view kWide = "\xA1\xA1";
    std::string_view v = value;
    for (;;) {
        if (!v.empty() && v.front() == ' ')
            v.remove_prefix(1);
        else if (v.starts_with(kWide))
            v.remove_prefix(2);
        else if (!v.empty() && v.back() == ' ')
            v.remove_suffix(1);
        else if (v.ends_with(kWide))
            v.remove_suffix(2);
        else
            break;
    }
    return std::string(v);
}

std::string markerFromCode(int code) {
    std::string marker(1 + kMarkerLetters, '@');
    for (int i = kMarkerLetters; i >= 1; --i) {
        marker[static_cast<std::size_t>(i)] = static_cast<char>('A' + code % 26);
        code /= 26;
    }
    return marker;
}

// "@" and five random capitals that occur nowhere in the text. One pass notes
// which such markers the text holds, so the draws cost nothing more.
std::string chooseMarker(std::string_view text) {
    std::vector<bool> present; // allocated only when the text holds a candidate
    for (std::size_t at = text.find('@'); at != std::string_view::npos;
         at = text.find('@', at + 1)) {
        if (text.size() - at < 1 + kMarkerLetters)
            break;
        int code = 0;
        bool capitals = true;
        for (int i = 1; i <= kMarkerLetters && capitals; ++i) {
            const char c = text[at + static_cast<std::size_t>(i)];
            capitals = c >= 'A' && c <= 'Z';
            code = code * 26 + (c - 'A');
        }
        if (!capitals)
            continue;
        if (present.empty())
            present.assign(kMarkerCodes, false);
        present[static_cast<std::size_t>(code)] = true;
    }

    std::minstd_rand random(static_cast<std::minstd_rand::result_type>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    std::uniform_int_distribution<int> letter(0, 25);
    for (int draw = 0; draw < kMarkerDraws; ++draw) {
        int code = 0;
        for (int i = 0; i < kMarkerLetters; ++i)
            code = code * 26 + letter(random);
        if (present.empty() || !present[static_cast<std::size_t>(code)]) {
            return markerFromCode(code);
        }
    }
    for (int code = 0; code < kMarkerCodes; ++code) {
        if (!present[static_cast<std::size_t>(code)])
            return markerFromCode(code);
    }
    // Every six-byte marker occurs: a run of "A" longer than any in the text cannot.
    std::size_t longestRun = 0;
    std::size_t run = 0;
    for (char c : text) {
        run = (c == 'A') ? run + 1 : 0;
        if (run > longestRun)
            longestRun = run;
    }
    return "@" + std::string(longestRun + 1, 'A');
}

// Replaces each CDATA section by marker + "," + k + "." and collects its
// contents. False (and `out` untouched) when the text has no closed section.
// A section without "]]>" ends the search; the rest stays as it is.
bool cutCdata(std::string_view text, const std::string& marker, std::vector<std::string>& sections,
              std::string& out) {
    std::size_t from = 0;
    for (;;) {
        const std::size_t open = text.find(kCdataOpen, from);
        if (open == std::string_view::npos)
            break;
        const std::size_t contentStart = open + kCdataOpen.size();
        const std::size_t close = text.find(kCdataClose, contentStart);
        if (close == std::string_view::npos)
            break;
        if (sections.empty())
            out.reserve(text.size());
        sections.emplace_back(text.substr(contentStart, close - contentStart));
        out.append(text.substr(from, open - from));
        out += marker;
        out += ',';
        out += std::to_string(sections.size());
        out += '.';
        from = close + kCdataClose.size();
    }
    if (sections.empty())
        return false;
    out.append(text.substr(from));
    return true;
}

// The number of the CDATA section whose placeholder a start tag's text
// holds (its whole text then becomes that section, text around the
// placeholder dropped); 0 when it holds none.
std::size_t placeholderSection(std::string_view text, const std::string& marker,
                               std::size_t sectionCount) {
    const std::size_t at = text.find(marker);
    if (at == std::string_view::npos)
        return 0;
    std::size_t pos = at + marker.size() + 1; // past the ","
    std::size_t k = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && k <= sectionCount) {
        k = k * 10 + static_cast<std::size_t>(text[pos] - '0');
        ++pos;
    }
    return k >= 1 && k <= sectionCount ? k : 0;
}

// Every run of `blank` right before an "=" removed, in place: what replacing
// the pair blank + "=" by "=" until it no longer occurs leaves.
void dropBlanksBefore(std::string& s, char blank) {
    std::size_t write = 0;
    std::size_t run = 0; // blanks just written
    for (char c : s) {
        if (c == '=')
            write -= run;
        run = (c == blank) ? run + 1 : 0;
        s[write++] = c;
    }
    s.resize(write);
}

// Every run of `blank` right after an "=" removed, in place.
void dropBlanksAfter(std::string& s, char blank) {
    std::size_t write = 0;
    bool afterEquals = false;
    for (char c : s) {
        if (afterEquals && c == blank)
            continue;
        afterEquals = c == '=';
        s[write++] = c;
    }
    s.resize(write);
}

// Whether collapsing the blanks around "=" would change the tag.
bool hasBlankBesideEquals(std::string_view tag) {
    for (std::size_t at = tag.find('='); at != std::string_view::npos; at = tag.find('=', at + 1)) {
        if ((at > 0 && isBlank(tag[at - 1])) || (at + 1 < tag.size() && isBlank(tag[at + 1])))
            return true;
    }
    return false;
}

// The position of the next "<" that cuts the text, from `from`; with
// `quoteAware`, one inside double quotes does not cut.
std::size_t nextCut(std::string_view text, std::size_t from, bool quoteAware, bool& inQuotes) {
    if (!quoteAware)
        return text.find('<', from);
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == '"')
            inQuotes = !inQuotes;
        else if (text[i] == '<' && !inQuotes)
            return i;
    }
    return std::string_view::npos;
}

enum class PieceKind { Skipped, Broken, EndTag, EmptyTag, StartTag };

// What a piece of the text is; `lastGt` gets the position of its last ">".
// Broken: no ">", or both an end tag and an empty-element tag.
PieceKind classify(std::string_view piece, std::size_t& lastGt) {
    if (isAllBlank(piece) || piece.front() == '?' || piece.front() == '!') {
        return PieceKind::Skipped;
    }
    lastGt = piece.rfind('>');
    if (lastGt == std::string_view::npos)
        return PieceKind::Broken;
    const bool endTag = piece.front() == '/';
    const bool emptyTag = lastGt > 0 && piece[lastGt - 1] == '/';
    if (endTag && emptyTag)
        return PieceKind::Broken;
    if (endTag)
        return PieceKind::EndTag;
    return emptyTag ? PieceKind::EmptyTag : PieceKind::StartTag;
}

// Calls `visit(piece)` for each piece of the text cut at "<" until it
// returns false; false then.
template <typename Visit> bool forEachPiece(std::string_view text, bool quoteAware, Visit&& visit) {
    bool inQuotes = false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t cut = nextCut(text, start, quoteAware, inQuotes);
        if (!visit(text.substr(start, cut == std::string_view::npos ? cut : cut - start))) {
            return false;
        }
        if (cut == std::string_view::npos)
            return true;
        start = cut + 1;
    }
}

// How many nodes the text can make at most (exactly as many when it loads),
// so the node list is allocated once instead of growing and moving.
std::size_t countElementEnds(std::string_view text, bool quoteAware) {
    std::size_t count = 0;
    forEachPiece(text, quoteAware, [&](std::string_view piece) {
        std::size_t lastGt = 0;
        const PieceKind kind = classify(piece, lastGt);
        if (kind == PieceKind::EndTag || kind == PieceKind::EmptyTag)
            ++count;
        return kind != PieceKind::Broken;
    });
    return count;
}

constexpr std::uint32_t kMadeBit = 0x80000000u;
constexpr std::size_t kMaxTextBytes = 0x7FFFFFFF;

} // namespace

// Reads the parse step into the document's compact tree. Open elements
// wait on a stack of their own, their children's numbers on a second one,
// so deep nesting needs no recursion and no per-element list.
class XmlReading {
  public:
    explicit XmlReading(XmlDocument& doc) : m_doc(doc), m_text(doc.m_text) {}

    bool run(bool quoteAware) {
        m_doc.m_children.reserve(countElementEnds(m_text, quoteAware));
        const bool read = forEachPiece(m_text, quoteAware, [&](std::string_view piece) {
            return readPiece(piece) && !m_overflow;
        });
        if (!read)
            return false;
        // Elements still open are dropped; the root is the element that ended last.
        m_doc.m_root = m_count;
        return true;
    }

  private:
    using Span = XmlDocument::Span;
    using Node = XmlDocument::Node;

    // An element whose end tag is still to come. A deep document holds one
    // per level, so the common bare tag costs 16 bytes: its text and
    // attributes, when it has any, wait on a stack of their own.
    struct Open {
        Span name;
        std::uint32_t childBase = 0; // where its children start on m_childStack
        std::uint32_t details = kNoDetails;
    };
    struct OpenDetails {
        Span text;
        std::uint32_t firstAttribute = 0;
        std::uint32_t attributeCount = 0;
    };
    static constexpr std::uint32_t kNoDetails = 0xFFFFFFFF;

    bool readPiece(std::string_view piece) {
        std::size_t lastGt = 0;
        const PieceKind kind = classify(piece, lastGt);
        switch (kind) {
        case PieceKind::Skipped:
            return true;
        case PieceKind::Broken:
            return false;
        case PieceKind::EndTag:
            return endElement(piece);
        case PieceKind::EmptyTag: {
            if (m_count == INT_MAX)
                return false;
            Node node;
            if (!readTag(piece, lastGt, false, node))
                return false;
            addNode(node);
            return true;
        }
        case PieceKind::StartTag: {
            Node node;
            if (!readTag(piece, lastGt, true, node))
                return false;
            Open open{node.name, static_cast<std::uint32_t>(m_childStack.size()), kNoDetails};
            if (node.text.length > 0 || node.attributeCount > 0) {
                open.details = static_cast<std::uint32_t>(m_details.size());
                m_details.push_back({node.text, node.firstAttribute, node.attributeCount});
            }
            m_open.push_back(open);
            return true;
        }
        }
        return false;
    }

    // Everything up to the next "<" belongs to an end tag's name, so text
    // after an end tag (mixed content) makes it mismatch.
    bool endElement(std::string_view piece) {
        // Node numbers are ints; a text with more elements is refused.
        if (m_count == INT_MAX || m_open.empty())
            return false;
        const std::string_view open = m_doc.view(m_open.back().name);
        std::size_t matched = 0;
        for (char c : untilZero(piece)) {
            if (isBlank(c) || c == '/' || c == '>')
                continue;
            if (matched == open.size() || open[matched] != c)
                return false;
            ++matched;
        }
        if (matched != open.size())
            return false;

        const Open ended = m_open.back();
        m_open.pop_back();
        const std::size_t base = ended.childBase;
        Node node;
        node.name = ended.name;
        if (ended.details != kNoDetails) {
            const OpenDetails& details = m_details.back();
            node.text = details.text;
            node.firstAttribute = details.firstAttribute;
            node.attributeCount = details.attributeCount;
            m_details.pop_back();
        }
        node.firstChild = static_cast<std::uint32_t>(m_doc.m_children.size());
        node.childCount = static_cast<std::uint32_t>(m_childStack.size() - base);
        for (std::size_t i = base; i < m_childStack.size(); ++i) {
            const int child = m_childStack[i];
            m_doc.m_children.push_back(child);
            m_doc.m_nodes[static_cast<std::size_t>(child - 1)].parent = m_count + 1;
        }
        m_childStack.resize(base);
        if (isAllBlank(m_doc.view(node.text)))
            node.text = {};
        addNode(node);
        return true;
    }

    void addNode(const Node& node) {
        ++m_count;
        if (!m_open.empty())
            m_childStack.push_back(m_count);
        m_doc.m_nodes.push_back(node);
    }

    Span inText(std::string_view part) const {
        return {static_cast<std::uint32_t>(part.data() - m_text.data()),
                static_cast<std::uint32_t>(part.size())};
    }

    // A text that stands nowhere in the loaded text as it reads.
    Span made(std::string_view part) {
        std::string& extra = m_doc.m_extra;
        if (extra.size() + part.size() > kMaxTextBytes) {
            m_overflow = true;
            return {};
        }
        const Span span{static_cast<std::uint32_t>(extra.size()) | kMadeBit,
                        static_cast<std::uint32_t>(part.size())};
        extra.append(part);
        return span;
    }

    Span place(std::string_view part, bool inScratch) {
        return inScratch ? made(part) : inText(part);
    }

    // A value with every double quote removed: still a part of the text
    // when its quotes all stand at its two ends.
    Span unquoted(std::string_view value, bool inScratch) {
        if (value.find('"') == std::string_view::npos)
            return place(value, inScratch);
        const std::size_t first = value.find_first_not_of('"');
        if (first == std::string_view::npos)
            return {};
        const std::size_t last = value.find_last_not_of('"');
        const std::string_view inner = value.substr(first, last + 1 - first);
        if (inner.find('"') == std::string_view::npos)
            return place(inner, inScratch);
        std::string kept;
        kept.reserve(inner.size());
        for (char c : inner) {
            if (c != '"')
                kept.push_back(c);
        }
        return made(kept);
    }

    // Reads the tag of `piece` (its bytes before `lastGt`) into `node`: name
    // and attributes, and for a start tag its text. False on an attribute
    // token without "=".
    bool readTag(std::string_view piece, std::size_t lastGt, bool withText, Node& node) {
        std::string_view whole = piece.substr(0, lastGt);
        const bool inScratch = hasBlankBesideEquals(whole);
        if (inScratch) {
            // The pairs go one after another, so "a \t= b" keeps a space before "=".
            m_scratch.assign(whole);
            for (char blank : {' ', '\t', '\r', '\n'})
                dropBlanksBefore(m_scratch, blank);
            for (char blank : {' ', '\t', '\r', '\n'})
                dropBlanksAfter(m_scratch, blank);
            whole = m_scratch;
        }

        node.firstAttribute = static_cast<std::uint32_t>(m_doc.m_attributes.size());
        std::size_t kept = 0; // tokens that are neither blank nor "/"
        bool first = true;
        const auto takeToken = [&](std::string_view token) {
            if (first) {
                node.name = place(untilZero(token), inScratch);
                first = false;
            }
            if (isAllBlank(token) || token == "/")
                return true;
            if (kept++ == 0)
                return true;
            const std::size_t eq = token.find('=');
            if (eq == std::string_view::npos)
                return false;
            XmlDocument::Attribute attribute;
            attribute.name = place(untilZero(token.substr(0, eq)), inScratch);
            attribute.value = unquoted(untilZero(token.substr(eq + 1)), inScratch);
            m_doc.m_attributes.push_back(attribute);
            ++node.attributeCount;
            return true;
        };

        bool inQuotes = false;
        std::size_t tokenStart = 0;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            if (whole[i] == '"') {
                inQuotes = !inQuotes;
            } else if (whole[i] == ' ' && !inQuotes) {
                if (!takeToken(whole.substr(tokenStart, i - tokenStart)))
                    return false;
                tokenStart = i + 1;
            }
        }
        std::string_view lastToken = whole.substr(tokenStart);
        // A closing "/" of an empty-element tag is a token of its own, which no
        // attribute reading looks at.
        if (whole.ends_with('/'))
            lastToken.remove_suffix(1);
        if (!takeToken(lastToken))
            return false;

        if (withText) {
            const std::string_view text = untilZero(piece.substr(lastGt + 1));
            const std::size_t section =
                placeholderSection(text, m_doc.m_cdataMarker, m_doc.m_cdataSections.size());
            node.text =
                section == 0 ? inText(text) : made(untilZero(m_doc.m_cdataSections[section - 1]));
        }
        return true;
    }

    XmlDocument& m_doc;
    std::string_view m_text;
    std::deque<Open> m_open; // innermost last; empty is the document level
    std::deque<OpenDetails> m_details;
    std::deque<int> m_childStack; // children of the open elements, in order
    std::string m_scratch;        // a tag with the blanks around "=" removed
    int m_count = 0;
    bool m_overflow = false;
};

bool XmlDocument::load(std::string_view bytes, bool assumeUtf8, bool quoteAwareSplit) {
    clear();

    std::string_view text = bytes;
    std::string converted;
    const std::string_view asText = untilZero(bytes);
    const std::string declared = declaredEncoding(asText);
    if (declared != "gb2312" && (declared == "utf-8" || assumeUtf8)) {
        converted = text::utf8ToGbk(asText);
        text = converted;
    }

    m_cdataMarker = chooseMarker(text);
    std::string withPlaceholders;
    if (cutCdata(text, m_cdataMarker, m_cdataSections, withPlaceholders)) {
        std::string().swap(converted); // no longer read; large answers need the room
        m_text = std::move(withPlaceholders);
    } else if (!converted.empty() || text.empty()) {
        m_text = std::move(converted);
    } else {
        m_text.assign(text);
    }

    if (m_text.size() <= kMaxTextBytes && XmlReading(*this).run(quoteAwareSplit))
        return true;
    clear();
    return false;
}

void XmlDocument::clear() {
    // A large answer's room is not kept for the next.
    std::deque<Node>().swap(m_nodes);
    std::deque<Attribute>().swap(m_attributes);
    std::vector<int>().swap(m_children);
    std::string().swap(m_text);
    std::string().swap(m_extra);
    m_root = 0;
    m_cdataSections.clear();
    m_cdataMarker.clear();
    m_copies.clear();
    m_childrenByName.clear();
}

std::string_view XmlDocument::view(Span span) const {
    if ((span.offset & kMadeBit) != 0)
        return std::string_view(m_extra).substr(span.offset & ~kMadeBit, span.length);
    return std::string_view(m_text).substr(span.offset, span.length);
}

const XmlDocument::Node* XmlDocument::compactNode(int number) const {
    if (number < 1 || number > nodeCount())
        return nullptr;
    return &m_nodes[static_cast<std::size_t>(number - 1)];
}

const XmlNode* XmlDocument::node(int number) const {
    const Node* compact = compactNode(number);
    if (compact == nullptr)
        return nullptr;
    std::unique_ptr<const XmlNode>& copy = m_copies[number];
    if (!copy) {
        auto made = std::make_unique<XmlNode>();
        made->name = view(compact->name);
        made->text = view(compact->text);
        for (std::uint32_t a = 0; a < compact->attributeCount; ++a) {
            const Attribute& attribute = m_attributes[compact->firstAttribute + a];
            made->attributes.push_back(
                {std::string(view(attribute.name)), std::string(view(attribute.value))});
        }
        made->children = childNodes(number);
        made->parent = compact->parent;
        made->number = number;
        copy = std::move(made);
    }
    return copy.get();
}

std::string XmlDocument::nodeText(int number) const {
    const Node* compact = compactNode(number);
    return compact != nullptr ? std::string(view(compact->text)) : std::string();
}

std::vector<int> XmlDocument::childNodes(int number) const {
    const Node* compact = compactNode(number);
    if (compact == nullptr)
        return {};
    const auto first = m_children.begin() + compact->firstChild;
    return std::vector<int>(first, first + compact->childCount);
}

} // namespace quillon::doc
