#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/ItemRecord.h"

namespace quillon::engine {

// Named byte fields packed into one byte string and back: each field is its
// name, its length in decimal and its bytes, so any byte may occur in a
// value. Used for what the run journal keeps.
using NamedFields = std::vector<std::pair<std::string, std::string>>;
std::string packFields(const NamedFields& fields);
// None when `packed` is not a whole, well-formed packing.
std::optional<NamedFields> unpackFields(std::string_view packed);

// Every field of an item record, its picture entries included. Fields the
// packing does not name stay empty, so older packings still read.
std::string encodeRecord(const ItemRecord& record);
std::optional<ItemRecord> decodeRecord(std::string_view packed);

// A list of picture file names (or any texts), packed.
std::string encodeNames(const std::vector<std::string>& names);
std::optional<std::vector<std::string>> decodeNames(std::string_view packed);

} // namespace quillon::engine
