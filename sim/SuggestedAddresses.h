#pragma once

#include <string>
#include <vector>

#include "Catalog.h"

namespace quillon::sim {

// Addresses of one sandbox store that a person trying the program can add,
// one for each collect mode, each written as the address recognition of
// that mode accepts it.
struct SuggestedAddresses {
    std::string store;    // 店铺采集: the store's home page
    std::string category; // 列表采集: its first category, as its home page links it
    std::string item;     // 单个采集: its first item's page

    // One set per store of the catalog, in store order.
    static std::vector<SuggestedAddresses> of(const Catalog& catalog);
};

} // namespace quillon::sim
