// The list-page reader on any page: no crash, bounded time, and every row
// has an id and the item address built from it.
#include "FuzzSupport.h"

#include "acquisition/StoreReader.h"

using quillon::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    static quillon::acquisition::ListPageReader reader;
    for (const quillon::shell::ItemEntry& row : reader.read(page, "item.example")) {
        check(!row.itemId.empty(), "a row has an id");
        check(row.address == "http://item.example/item.htm?id=" + row.itemId,
              "the address is built from the id");
    }
    return 0;
}
