// The list-page reader on any page: no crash, time linear in the page, every
// row has an id and the item address built from it, and the rows are the
// ones the layouts' regular expressions give (checked where the regular
// expressions finish within their limits).
#include "FuzzSupport.h"
#include "RegexListRows.h"

#include "acquisition/StoreReader.h"
#include "doc/RegexMatcher.h"
#include "text/Markers.h"
#include "text/TextCodec.h"

#include <chrono>

using quillon::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    const quillon::acquisition::ListPageReader reader;
    const std::vector<quillon::model::ItemEntry> rows = reader.read(page, "item.example");
    for (const quillon::model::ItemEntry& row : rows) {
        check(!row.itemId.empty(), "a row has an id");
        check(row.address == "http://item.example/item.htm?id=" + row.itemId,
              "the address is built from the id");
    }
    std::vector<quillon::model::ItemEntry> expected;
    quillon::doc::RegexLimits limits;
    limits.stretchBudget = std::chrono::seconds(5);
    limits.timeBudget = std::chrono::seconds(5);
    if (quillon::support::regexListRows(quillon::acquisition::itemRegion(page), expected, &limits))
        check(rows == expected, "the rows are the ones the regular expressions give");
    return 0;
}
