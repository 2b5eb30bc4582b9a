// The list import: any list file parses, and the rows it gives export and
// import again as the same rows.
#include "FuzzSupport.h"

#include "model/ItemList.h"

using quillon::fuzz::check;
using quillon::model::ItemList;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<quillon::model::ItemEntry> rows = ItemList::parseListText(text);
    const std::string exported = ItemList::exportText(rows);
#ifdef QUILLON_FUZZ_ROUND_TRIPS
    check(ItemList::parseListText(exported) == rows, "a list row reads back as written");
#else
    (void)ItemList::parseListText(exported);
#endif
    return 0;
}
