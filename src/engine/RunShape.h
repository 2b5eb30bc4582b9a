#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/ItemRecordCodec.h"

namespace quillon::model {
class ItemList;
struct SettingsValues;
} // namespace quillon::model

namespace quillon::engine {

// What a run is, as far as continuing it goes: its data file, the item ids
// of its list in order, and the settings that shape its rows. A run can go
// on from a journal only with the same list and the same row settings.
struct RunShape {
    std::string dataFile;
    std::vector<std::string> itemIds;
    NamedFields rowSettings; // ASCII keys, GBK values

    // The shape of a run of `list` into `dataFile` with `settings`.
    static RunShape of(const std::string& dataFile, const model::ItemList& list,
                       const model::SettingsValues& settings);

    // The row settings of `settings`: layout, price and stock rules, text
    // replacements and the description-picture options.
    static NamedFields rowSettingsOf(const model::SettingsValues& settings);

    // The layout recorded in `rowSettings`: 4 or 5.
    int assistantVersion() const;
};

// Empty when a run of `now` may go on from a journal of `earlier`; otherwise
// a GBK sentence naming the first difference, for the user.
std::string shapeDifference(const RunShape& earlier, const RunShape& now);

} // namespace quillon::engine
