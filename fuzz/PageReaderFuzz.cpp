// The list-page reader on any page: no crash, time linear in the page, every
// row has an id and the item address built from it, and the rows are the
// ones the layouts' regular expressions give (checked where the regular
// expressions finish within their limits).
#include "FuzzSupport.h"

#include "acquisition/StoreReader.h"
#include "doc/RegexMatcher.h"
#include "text/Markers.h"
#include "text/TextCodec.h"

#include <chrono>

using quillon::fuzz::check;

namespace {

struct Layout {
    const char* items;
    const char* prices;
    int idGroup;
    int nameGroup;
    bool idInLink;
};

constexpr Layout kLayouts[] = {
    {"<a target=\"_blank\" href=\"(.*?)\" class=\"permalink\" style=\"\">\n(.*?)\n\\s*</a>",
     "&yen;</s><strong>(.*?)</strong>\n", 1, 2, true},
    {"<a class=\"item-name\" href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>",
     "<span class=\"c-price\">(.*?)</span>", 1, 2, false},
    {"<a title=\"(.*?)\"  href=\".*?id=(.*?)\" target=\"_blank\">", "<strong>(.*?) 元</strong>", 2,
     1, false},
};

// The rows as the regular expressions give them; false when one of them
// ran into a limit.
bool regexRows(std::string_view region, std::vector<quillon::shell::ItemEntry>& rows) {
    quillon::doc::RegexLimits limits;
    limits.stretchBudget = std::chrono::seconds(5);
    limits.timeBudget = std::chrono::seconds(5);
    for (const Layout& layout : kLayouts) {
        quillon::doc::RegexMatcher items;
        items.setLimits(limits);
        items.create(quillon::text::gbk(layout.items));
        const int count = items.execute(region);
        if (items.limitReached())
            return false;
        if (count == 0)
            continue;
        quillon::doc::RegexMatcher prices;
        prices.setLimits(limits);
        prices.create(quillon::text::gbk(layout.prices));
        const int priceCount = prices.execute(region);
        if (prices.limitReached())
            return false;
        for (int i = 1; i <= count; ++i) {
            std::string id = items.subMatch(i, layout.idGroup);
            if (layout.idInLink)
                id = quillon::text::cutBetween(id, "id=", "&");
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    const quillon::acquisition::ListPageReader reader;
    const std::vector<quillon::shell::ItemEntry> rows = reader.read(page, "item.example");
    for (const quillon::shell::ItemEntry& row : rows) {
        check(!row.itemId.empty(), "a row has an id");
        check(row.address == "http://item.example/item.htm?id=" + row.itemId,
              "the address is built from the id");
    }
    std::vector<quillon::shell::ItemEntry> expected;
    if (regexRows(quillon::acquisition::itemRegion(page), expected))
        check(rows == expected, "the rows are the ones the regular expressions give");
    return 0;
}
