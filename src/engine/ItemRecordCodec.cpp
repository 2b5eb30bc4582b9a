/*
 * Turns item records and lists of names into one length-prefixed byte string and back, the form
 * the run journal stores. packFields writes each pair as name, "=", the value's length in decimal,
 * ":" and the value bytes, and unpackFields walks the same layout, refusing anything it cannot
 * consume exactly. encodeRecord writes the table's string fields, then one nested packing per
 * picture entry. decodeRecord assigns fields by name, so names it does not know are skipped and
 * absent ones stay empty.
 */
#include "engine/ItemRecordCodec.h"

#include <charconv>

namespace quillon::engine {
namespace {

// Ties a field's name in the packing to the ItemRecord member it comes from, so encodeRecord and
// decodeRecord walk one table.
struct RecordField {
    std::string_view name;
    std::string ItemRecord::*member;
};

// Names are part of the journal's format: add, never rename.
constexpr RecordField kRecordFields[] = {
    {"itemId", &ItemRecord::itemId},
    {"title", &ItemRecord::title},
    {"cid", &ItemRecord::cid},
    {"seller_cids", &ItemRecord::seller_cids},
    {"state", &ItemRecord::state},
    {"city", &ItemRecord::city},
    {"price", &ItemRecord::price},
    {"num", &ItemRecord::num},
    {"valid_thru", &ItemRecord::valid_thru},
    {"freight_payer", &ItemRecord::freight_payer},
    {"ems_fee", &ItemRecord::ems_fee},
    {"express_fee", &ItemRecord::express_fee},
    {"post_fee", &ItemRecord::post_fee},
    {"list_time", &ItemRecord::list_time},
    {"props", &ItemRecord::props},
    {"modified", &ItemRecord::modified},
    {"approve_status", &ItemRecord::approve_status},
    {"has_warranty", &ItemRecord::has_warranty},
    {"skuText", &ItemRecord::skuText},
    {"input_pids", &ItemRecord::input_pids},
    {"input_str", &ItemRecord::input_str},
    {"outer_id", &ItemRecord::outer_id},
    {"property_alias", &ItemRecord::property_alias},
    {"desc", &ItemRecord::desc},
    {"pictureText", &ItemRecord::pictureText},
};

constexpr std::string_view kMainPicture = "picture";
constexpr std::string_view kPropertyPicture = "property_picture";

} // namespace

// Example: {{"a", "xy"}, {"b", ""}} packs to "a=2:xyb=0:". A value may hold any byte, but a name
// must hold no "=", since unpackFields ends the name at the first one.
std::string packFields(const NamedFields& fields) {
    std::string packed;
    for (const auto& [name, value] : fields) {
        packed += name;
        packed += '=';
        packed += std::to_string(value.size());
        packed += ':';
        packed += value;
    }
    return packed;
}

// Reads one field per round: the name up to the first "=", the length between it and the next ":",
// then exactly that many bytes. "a=2:xyb=0:" gives ("a", "xy"), then ("b", ""); an empty string
// gives an empty list.
std::optional<NamedFields> unpackFields(std::string_view packed) {
    NamedFields fields;
    while (!packed.empty()) {
        const std::size_t equals = packed.find('=');
        if (equals == std::string_view::npos)
            return std::nullopt;
        const std::size_t colon = packed.find(':', equals);
        if (colon == std::string_view::npos)
            return std::nullopt;
        std::size_t length = 0;
        const char* first = packed.data() + equals + 1;
        const char* last = packed.data() + colon;
        const auto [end, error] = std::from_chars(first, last, length);
        // The length must be at least one digit and fill the whole span up to ":", so "a=:" and
        // "a=2x:" fail, as does a number too large for size_t.
        if (error != std::errc() || end != last || first == last)
            return std::nullopt;
        // Compared with what follows the ":" instead of added to colon, so a huge length cannot
        // wrap around; "a=5:xy" fails here.
        if (length > packed.size() - colon - 1)
            return std::nullopt;
        fields.emplace_back(std::string(packed.substr(0, equals)),
                            std::string(packed.substr(colon + 1, length)));
        packed.remove_prefix(colon + 1 + length);
    }
    return fields;
}

std::string encodeRecord(const ItemRecord& record) {
    NamedFields fields;
    fields.reserve(std::size(kRecordFields) + record.pictures.size());
    for (const RecordField& field : kRecordFields)
        fields.emplace_back(std::string(field.name), record.*field.member);
    // Each picture is its own field named by its kind, its value a nested packing: a main picture
    // "ab" at index "0" becomes "picture=18:name=2:abplace=1:0".
    for (const PictureEntry& picture : record.pictures) {
        fields.emplace_back(std::string(picture.property ? kPropertyPicture : kMainPicture),
                            packFields({{"name", picture.name}, {"place", picture.place}}));
    }
    return packFields(fields);
}

std::optional<ItemRecord> decodeRecord(std::string_view packed) {
    const auto fields = unpackFields(packed);
    if (!fields)
        return std::nullopt;
    ItemRecord record;
    for (const auto& [name, value] : *fields) {
        // Picture fields are taken in the order they appear, so pictures keeps the order
        // encodeRecord wrote; parts other than name and place are ignored.
        if (name == kMainPicture || name == kPropertyPicture) {
            const auto parts = unpackFields(value);
            if (!parts)
                return std::nullopt;
            PictureEntry picture;
            picture.property = name == kPropertyPicture;
            for (const auto& [partName, partValue] : *parts) {
                if (partName == "name")
                    picture.name = partValue;
                else if (partName == "place")
                    picture.place = partValue;
            }
            record.pictures.push_back(std::move(picture));
            continue;
        }
        // When a name repeats, the last value wins.
        for (const RecordField& field : kRecordFields) {
            if (field.name == name) {
                record.*field.member = value;
                break;
            }
        }
    }
    return record;
}

// Every entry is named "n"; decodeNames ignores the names and keeps the values in order.
std::string encodeNames(const std::vector<std::string>& names) {
    NamedFields fields;
    fields.reserve(names.size());
    for (const std::string& name : names)
        fields.emplace_back("n", name);
    return packFields(fields);
}

std::optional<std::vector<std::string>> decodeNames(std::string_view packed) {
    const auto fields = unpackFields(packed);
    if (!fields)
        return std::nullopt;
    std::vector<std::string> names;
    names.reserve(fields->size());
    for (const auto& field : *fields)
        names.push_back(field.second);
    return names;
}

} // namespace quillon::engine
