// The credential list from any document: loading succeeds exactly when it
// gives entries, and every position in range reads back.
#include "FuzzSupport.h"

#include "api/CredentialList.h"

using quillon::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quillon::api::CredentialList list;
    const bool loaded =
        list.loadFromDocument(std::string_view(reinterpret_cast<const char*>(data), size));
    check(loaded == (list.size() > 0), "loaded exactly when there is an entry");
    for (int position = 1; position <= list.size(); ++position)
        (void)list.at(position);
    check(list.at(list.size() + 1).appKey.empty(), "past the end is empty");
    (void)quillon::api::decodeXmlEntities(
        std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
