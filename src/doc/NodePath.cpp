// Node path queries of XmlDocument.

#include <algorithm>
#include <cstdint>

#include "doc/XmlDocument.h"

namespace quillon::doc {
namespace {

// Past any int, so an overlong number names nothing instead of wrapping.
constexpr std::int64_t kNumberCap = std::int64_t{1} << 40;

// Decimal number after leading blanks, up to the first non-digit; no digits
// read 0 (so "@2x" is "@2" and "@-1" is "@0").
std::int64_t readNumber(std::string_view text) {
    // When the text is all blanks, find_first_not_of gives npos, the loop does not run and the
    // result is 0.
    std::size_t pos = text.find_first_not_of(" \t\r\n");
    std::int64_t number = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        // Digits past the cap are still consumed but no longer added, so the value stays below
        // about ten times kNumberCap and never overflows. Such a step names nothing, because the
        // value exceeds any node or child count.
        if (number < kNumberCap)
            number = number * 10 + (text[pos] - '0');
    }
    return number;
}

// From this many children on, a step by name looks the child up in a sorted
// index instead of walking them: an item's fields are all read out of one
// element with dozens of children.
constexpr std::uint32_t kIndexedChildren = 8;

} // namespace

const std::vector<XmlDocument::NamedChild>& XmlDocument::childrenByName(const Node& parent,
                                                                        int number) const {
    // The index for node `number` is built on its first lookup and kept in m_childrenByName for
    // later steps from the same node.
    auto [entry, made] = m_childrenByName.try_emplace(number);
    std::vector<NamedChild>& index = entry->second;
    if (!made)
        return index;
    index.reserve(parent.childCount);
    for (std::size_t i = 0; i < parent.childCount; ++i) {
        const int child = childAt(parent, i);
        // Child numbers that compactNode does not resolve are left out of the index.
        if (const Node* node = compactNode(child))
            index.push_back({view(node->name), child});
    }
    // Stable, so the first of several children with one name stays in front.
    std::stable_sort(index.begin(), index.end(),
                     [](const NamedChild& a, const NamedChild& b) { return a.name < b.name; });
    // Only the first entry of each name survives. This matches the linear walk in resolveStep,
    // which also returns the first child with the name.
    index.erase(
        std::unique(index.begin(), index.end(),
                    [](const NamedChild& a, const NamedChild& b) { return a.name == b.name; }),
        index.end());
    return index;
}

std::optional<int> XmlDocument::resolveStep(std::optional<int> current,
                                            std::string_view step) const {
    const Node* here = nullptr;
    if (current) {
        here = compactNode(*current);
        if (here == nullptr)
            return std::nullopt;
    }
    const std::optional<int> rootNode =
        m_root > 0 ? std::optional<int>(m_root) : std::optional<int>();

    if (step.starts_with('@')) {
        // "@#k" names node k of the whole document, wherever it sits: "@#5" gives node 5 when
        // there are at least five nodes.
        if (step.starts_with("@#")) {
            const std::int64_t k = readNumber(step.substr(2));
            // Only the exact text "@#0" names the root; "@#x" and "@#00" also read 0 but name
            // nothing.
            if (k == 0)
                return step == "@#0" ? rootNode : std::nullopt;
            if (k > nodeCount())
                return std::nullopt;
            return static_cast<int>(k);
        }
        if (step.size() == 1)
            return std::nullopt;
        const std::int64_t k = readNumber(step.substr(1));
        // Before any node is reached, only "@1" is accepted, and it gives the root.
        if (here == nullptr)
            return k == 1 ? rootNode : std::nullopt;
        if (k < 1 || k > static_cast<std::int64_t>(here->childCount))
            return std::nullopt;
        // Steps are 1-based: "@3" takes the child at index 2.
        return childAt(*here, static_cast<std::size_t>(k - 1));
    }

    if (here == nullptr) {
        // A name step at the top must match the root's own name, so a path like "rsp/item" starts
        // by checking that the root is called rsp.
        if (rootNode && view(compactNode(*rootNode)->name) == step)
            return rootNode;
        return std::nullopt;
    }
    // On nodes with eight or more children, a name is found by binary search in the cached index;
    // nodes with fewer children are walked in order.
    if (here->childCount >= kIndexedChildren) {
        const std::vector<NamedChild>& index = childrenByName(*here, *current);
        const auto found = std::lower_bound(
            index.begin(), index.end(), step,
            [](const NamedChild& child, std::string_view name) { return child.name < name; });
        if (found != index.end() && found->name == step)
            return found->number;
        return std::nullopt;
    }
    for (std::size_t i = 0; i < here->childCount; ++i) {
        const int child = childAt(*here, i);
        const Node* candidate = compactNode(child);
        if (candidate != nullptr && view(candidate->name) == step)
            return child;
    }
    return std::nullopt;
}

std::optional<int> XmlDocument::findNode(std::string_view path) const {
    if (path.empty())
        return std::nullopt;
    std::optional<int> current;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        const bool lastStep = slash == std::string_view::npos;
        const std::string_view step =
            path.substr(start, lastStep ? std::string_view::npos : slash - start);
        // A trailing "/" adds no step; a leading one or "//" gives an empty step.
        if (lastStep && step.empty())
            break;
        // Each step starts from the node the previous step found. The first step starts from no
        // node, which is how the root is reached.
        current = resolveStep(current, step);
        if (!current)
            return std::nullopt;
        if (lastStep)
            break;
        start = slash + 1;
    }
    // A last step of the form "@#k" has not yet been checked against compactNode, so a number it
    // does not resolve is reported here as not found.
    if (current && compactNode(*current) != nullptr)
        return current;
    return std::nullopt;
}

std::string XmlDocument::getText(std::string_view path) const {
    const std::optional<int> found = findNode(path);
    // A missing node and an empty text both give an empty string.
    return found ? nodeText(*found) : std::string();
}

int XmlDocument::childCount(std::string_view path, bool* found) const {
    const std::optional<int> number = findNode(path);
    // A count of zero comes from both a missing node and a childless one; `found` tells them
    // apart.
    if (found != nullptr)
        *found = number.has_value();
    return number ? static_cast<int>(compactNode(*number)->childCount) : 0;
}

bool XmlDocument::getAttribute(std::string_view path, std::string_view name,
                               std::string& value) const {
    const std::optional<int> number = findNode(path);
    if (!number)
        return false;
    const Node& node = *compactNode(*number);
    // The first attribute with the name wins. When the node or the name is missing, `value` is
    // left as it was.
    for (std::uint32_t a = 0; a < node.attributeCount; ++a) {
        const Attribute& attribute = m_attributes[node.firstAttribute + a];
        if (view(attribute.name) == name) {
            value = view(attribute.value);
            return true;
        }
    }
    return false;
}

} // namespace quillon::doc
