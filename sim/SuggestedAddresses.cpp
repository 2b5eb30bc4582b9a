#include "SuggestedAddresses.h"

namespace quillon::sim {

std::vector<SuggestedAddresses> SuggestedAddresses::of(const Catalog& catalog) {
    std::vector<SuggestedAddresses> suggestions;
    for (int store = 0; store < catalog.storeCount(); ++store) {
        const std::string home = "http://" + catalog.storeHost(store) + "/";
        // The category number is read between "&scid=" and the next "&":
        // another parameter has to follow it.
        suggestions.push_back(
            {.store = home,
             .category = home + "search.htm?spm=a1z10.1-c&scid=" + catalog.category(store, 0).scid +
                         "&search=y",
             .item = "http://" + catalog.itemHost() + "/item.htm?id=" + catalog.itemId(store, 0)});
    }
    return suggestions;
}

} // namespace quillon::sim
