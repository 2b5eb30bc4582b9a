#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::fuzz {

// One attribute of an element, as written in its start tag (double quotes
// removed from the value, nothing decoded).
struct ReferenceXmlAttribute {
    std::string name;
    std::string value;
};

// One element. Elements are numbered from 1 in the order in which they END,
// so children always have smaller numbers than their parent.
struct ReferenceXmlNode {
    std::string name;                              // as written, prefix and colon included
    std::string text;                              // own text up to the next "<"; "" when blank
    std::vector<ReferenceXmlAttribute> attributes; // in written order, duplicates kept
    std::vector<int> children;                     // node numbers, in document order
    int parent = 0;                                // 0 for the root and for unclosed parents
    int number = 0;                                // this node's own number
};

// The XML reader as it was before its nodes became compact: the fuzz
// target checks that the reader in use builds the same trees.
//
// A small, tolerant reader for XML answers of a known shape: elements,
// attributes, element text and CDATA sections; no entity decoding, no
// namespaces. Every text it holds is GBK. Not thread-safe: each worker owns
// its own document and reloads it for every answer.
class ReferenceXmlDocument {
  public:
    // Replaces the tree with the document in `bytes`. A text declaring
    // "utf-8" (or any but "gb2312" when `assumeUtf8` is set) is converted to
    // GBK first. `quoteAwareSplit` keeps a "<" inside double quotes from
    // starting a tag. False on a nesting or tag error, and the document is
    // then empty; unclosed elements at the end are not an error.
    bool load(std::string_view bytes, bool assumeUtf8 = false, bool quoteAwareSplit = false);

    // Removes every node and CDATA section; root becomes 0.
    void clear();

    // Node number of the root (the element that ended last); 0 when empty.
    int root() const { return m_root; }

    // Number of nodes; node numbers run from 1 to this.
    int nodeCount() const { return static_cast<int>(m_nodes.size()); }

    // The node with this 1-based number, or nullptr when there is none. The
    // pointer is valid until the next load or clear.
    const ReferenceXmlNode* node(int number) const;

    // Contents of the CDATA sections of the last loaded text, in text order.
    const std::vector<std::string>& cdataSections() const { return m_cdataSections; }

    // The marker that stood in for CDATA sections while the last text was read.
    const std::string& cdataMarker() const { return m_cdataMarker; }

  private:
    bool parse(std::string_view text, bool quoteAwareSplit);

    std::vector<ReferenceXmlNode> m_nodes;
    int m_root = 0;
    std::vector<std::string> m_cdataSections;
    std::string m_cdataMarker;
};

} // namespace quillon::fuzz
