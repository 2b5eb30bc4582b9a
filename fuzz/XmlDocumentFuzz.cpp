// The XML reader on any bytes: a load never crashes, and a loaded tree is
// consistent: children end before their parent and name it as parent, the
// root is the last node, and a failed load leaves nothing behind.
#include "FuzzSupport.h"

#include "doc/XmlDocument.h"

using quillon::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const bool assumeUtf8 = (data[0] & 1) != 0;
    const bool quoteAware = (data[0] & 2) != 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    quillon::doc::XmlDocument doc;
    const bool loaded = doc.load(bytes, assumeUtf8, quoteAware);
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
