#pragma once

// The rows the list-page layouts' regular expressions give, run by the
// backtracking engine: what the list-page reader must give, only faster.
// Shared by the reader's tests and its fuzz target.

#include <string>
#include <string_view>
#include <vector>

#include "doc/RegexMatcher.h"
#include "model/ItemList.h"
#include "text/Markers.h"
#include "text/TextCodec.h"

namespace quillon::support {

// The rows of an item region (acquisition::itemRegion of a page), addresses
// on item.example. False when a regular expression ran into its limits
// (`limits` when given, the matcher's own otherwise); `rows` then holds what
// was found before.
inline bool regexListRows(std::string_view region, std::vector<model::ItemEntry>& rows,
                          const doc::RegexLimits* limits = nullptr) {
    struct Layout {
        const char* items;
        const char* prices;
        int idGroup;
        int nameGroup;
        bool idInLink;
    };
    static constexpr Layout kLayouts[] = {
        {"<a target=\"_blank\" href=\"(.*?)\" class=\"permalink\" style=\"\">\n(.*?)\n\\s*</a>",
         "&yen;</s><strong>(.*?)</strong>\n", 1, 2, true},
        {"<a class=\"item-name\" href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>",
         "<span class=\"c-price\">(.*?)</span>", 1, 2, false},
        {"<a title=\"(.*?)\"  href=\".*?id=(.*?)\" target=\"_blank\">", "<strong>(.*?) 元</strong>",
         2, 1, false},
    };
    for (const Layout& layout : kLayouts) {
        doc::RegexMatcher items;
        if (limits != nullptr)
            items.setLimits(*limits);
        items.create(text::gbk(layout.items));
        const int count = items.execute(region);
        if (items.limitReached())
            return false;
        if (count == 0)
            continue;
        doc::RegexMatcher prices;
        if (limits != nullptr)
            prices.setLimits(*limits);
        prices.create(text::gbk(layout.prices));
        const int priceCount = prices.execute(region);
        if (prices.limitReached())
            return false;
        for (int i = 1; i <= count; ++i) {
            std::string id = items.subMatch(i, layout.idGroup);
            if (layout.idInLink)
                id = text::cutBetween(id, "id=", "&");
            if (id.empty())
                continue;
            rows.push_back({items.subMatch(i, layout.nameGroup),
                            i <= priceCount ? prices.subMatch(i, 1) : std::string(),
                            "http://item.example/item.htm?id=" + id, id});
        }
        break;
    }
    return true;
}

} // namespace quillon::support
