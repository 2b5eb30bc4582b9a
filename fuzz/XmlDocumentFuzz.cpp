// The XML reader on any bytes: a load never crashes, a loaded tree is
// consistent (children end before their parent and name it as parent, the
// root is the last node, a failed load leaves nothing behind), and it is the
// tree the reader built before its nodes became compact.
#include "FuzzSupport.h"
#include "ReferenceXmlDocument.h"

#include "doc/XmlDocument.h"

using quillon::fuzz::check;

namespace {

// The CDATA marker is drawn at random on each load, so texts that hold it
// are compared with it written alike.
// Bytes, not characters: the marker may follow a lone lead byte.
std::string canonical(std::string_view text, const std::string& marker) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = marker.empty() ? std::string_view::npos : text.find(marker);
         at != std::string_view::npos; at = text.find(marker, from)) {
        out.append(text.substr(from, at - from));
        out += "@MARKER";
        from = at + marker.size();
    }
    out.append(text.substr(from));
    return out;
}

void checkSameTree(const quillon::doc::XmlDocument& doc,
                   const quillon::fuzz::ReferenceXmlDocument& reference) {
    check(doc.root() == reference.root() && doc.nodeCount() == reference.nodeCount(),
          "root and node count as before");
    check(doc.cdataSections() == reference.cdataSections(), "CDATA sections as before");
    const std::string& marker = doc.cdataMarker();
    const std::string& referenceMarker = reference.cdataMarker();
    for (int number = 1; number <= doc.nodeCount(); ++number) {
        const quillon::doc::XmlNode& node = *doc.node(number);
        const quillon::fuzz::ReferenceXmlNode& before = *reference.node(number);
        check(canonical(node.name, marker) == canonical(before.name, referenceMarker),
              "names as before");
        check(canonical(node.text, marker) == canonical(before.text, referenceMarker),
              "texts as before");
        check(node.children == before.children && node.parent == before.parent &&
                  node.number == before.number,
              "links as before");
        check(node.attributes.size() == before.attributes.size(), "attribute count as before");
        for (std::size_t a = 0; a < node.attributes.size(); ++a) {
            check(canonical(node.attributes[a].name, marker) ==
                          canonical(before.attributes[a].name, referenceMarker) &&
                      canonical(node.attributes[a].value, marker) ==
                          canonical(before.attributes[a].value, referenceMarker),
                  "attributes as before");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const bool assumeUtf8 = (data[0] & 1) != 0;
    const bool quoteAware = (data[0] & 2) != 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    quillon::doc::XmlDocument doc;
    const bool loaded = doc.load(bytes, assumeUtf8, quoteAware);
    quillon::fuzz::ReferenceXmlDocument reference;
    check(reference.load(bytes, assumeUtf8, quoteAware) == loaded, "loads as before");
    checkSameTree(doc, reference);
    if (!loaded) {
        check(doc.root() == 0 && doc.nodeCount() == 0, "a failed load leaves an empty document");
        return 0;
    }
    check(doc.root() == doc.nodeCount(), "the root is the last node");
    for (int number = 1; number <= doc.nodeCount(); ++number) {
        const quillon::doc::XmlNode* node = doc.node(number);
        check(node != nullptr && node->number == number, "every node has its number");
        int previous = 0;
        for (int child : node->children) {
            check(child > previous && child < number, "children end in order before the parent");
            check(doc.node(child)->parent == number, "a child names its parent");
            previous = child;
        }
    }
    if (doc.root() > 0) {
        const std::string rootPath = "@#0";
        check(doc.childCount(rootPath) == static_cast<int>(doc.node(doc.root())->children.size()),
              "the root's child count");
    }
    // A second load into the same object keeps nothing of the first.
    quillon::doc::XmlDocument fresh;
    const bool again = doc.load("<r/>");
    check(again && doc.nodeCount() == 1 && fresh.load("<r/>"), "reloading replaces the tree");
    return 0;
}
