// Node paths over fuzzed documents: the three queries agree with the node
// the path names, and a path that names nothing gives "", 0 and false.
#include "FuzzSupport.h"

#include "doc/XmlDocument.h"

using quillon::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Splits the input at '\x01' bytes into the document, the path and the attribute name, and
    // parts the input lacks come out empty.
    const auto parts = quillon::fuzz::splitInput(data, size, 3);
    quillon::doc::XmlDocument doc;
    // The load result is not checked, so the queries below must hold whether or not the document
    // loaded.
    doc.load(parts[0]);
    const std::string_view path = parts[1];
    const std::string_view attribute = parts[2];

    const std::optional<int> found = doc.findNode(path);
    bool named = false;
    // The named flag separates a path naming a childless node from a path naming nothing, since
    // both give 0.
    const int children = doc.childCount(path, &named);
    check(named == found.has_value(), "childCount tells whether the path names a node");
    // This sentinel shows whether getAttribute writes the value when it fails.
    std::string value = "unchanged";
    const bool hasAttribute = doc.getAttribute(path, attribute, value);
    if (!found) {
        check(doc.getText(path).empty() && children == 0, "nothing named gives \"\" and 0");
        check(!hasAttribute && value == "unchanged", "nothing named leaves the value alone");
        return 0;
    }
    const quillon::doc::XmlNode* node = doc.node(*found);
    check(node != nullptr, "a found node exists");
    check(doc.getText(path) == node->text, "getText gives the node's text");
    check(children == static_cast<int>(node->children.size()), "childCount gives its children");
    bool listed = false;
    for (const quillon::doc::XmlAttribute& a : node->attributes) {
        if (a.name == attribute) {
            listed = true;
            // Only the first attribute with that name counts, so the loop stops there.
            check(hasAttribute && value == a.value, "getAttribute gives the first of that name");
            break;
        }
    }
    check(listed == hasAttribute, "getAttribute finds exactly the attributes present");
    // Every child reached by "@N" is the N-th child.
    for (std::size_t k = 0; k < node->children.size() && k < 8; ++k) {
        const std::string childPath = "@#" + std::to_string(*found) + "/@" + std::to_string(k + 1);
        check(doc.findNode(childPath) == node->children[k], "@N names the N-th child");
    }
    return 0;
}
