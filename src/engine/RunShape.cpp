/*
 * Builds the shape of a run from its item list and settings, and compares two shapes to decide
 * whether a journal may be continued. rowSettingsOf flattens the settings into ordered key/value
 * pairs, and `of` adds the data file and the list's item ids. shapeDifference checks list length,
 * then ids, then each current setting, and returns the first mismatch as a GBK sentence whose
 * setting names come from kRowSettings.
 */
#include "engine/RunShape.h"

#include "model/ItemList.h"
#include "model/Settings.h"
#include "text/TextCodec.h"

namespace quillon::engine {
namespace {

// The row settings' keys and how the user knows them.
struct RowSetting {
    std::string_view key;
    std::string_view caption; // UTF-8
};

// Captions for shapeDifference's messages; a key not listed here, such as replace_from_4 when
// there are more than three replacements, is shown by its raw key.
constexpr RowSetting kRowSettings[] = {
    {"layout", "数据包版本"},
    {"price_adjust", "调整价格"},
    {"price_percent", "价格百分比"},
    {"price_decimals", "价格小数位数"},
    {"stock_uniform", "统一库存"},
    {"stock_value", "库存数量"},
    {"replace_from_1", "替换内容1"},
    {"replace_to_1", "替换为1"},
    {"replace_from_2", "替换内容2"},
    {"replace_to_2", "替换为2"},
    {"replace_from_3", "替换内容3"},
    {"replace_to_3", "替换为3"},
    {"desc_pictures", "下载描述图片"},
    {"desc_taobao_only", "只下载淘宝空间图片"},
    {"desc_fail_mode", "描述图片下载失败时"},
};

// Flags are stored as "1" or "0", so two shapes compare as plain strings.
std::string flag(bool value) {
    return value ? "1" : "0";
}

std::string captionOf(std::string_view key) {
    for (const RowSetting& setting : kRowSettings) {
        if (setting.key == key)
            return text::gbk(setting.caption);
    }
    return std::string(key);
}

// Linear search in which the first of duplicate names wins; `present` tells a missing key apart
// from one whose value is empty.
std::string valueOf(const NamedFields& fields, std::string_view key, bool& present) {
    for (const auto& [name, value] : fields) {
        if (name == key) {
            present = true;
            return value;
        }
    }
    present = false;
    return {};
}

} // namespace

NamedFields RunShape::rowSettingsOf(const model::SettingsValues& settings) {
    NamedFields fields;
    // Only 4 is kept as 4; any other version, say 3 or 6, is recorded as 5.
    fields.emplace_back("layout", std::to_string(settings.assistantVersion == 4 ? 4 : 5));
    fields.emplace_back("price_adjust", flag(settings.priceAdjust));
    fields.emplace_back("price_percent", settings.pricePercent);
    fields.emplace_back("price_decimals", settings.priceDecimals);
    fields.emplace_back("stock_uniform", flag(settings.stockUniform));
    fields.emplace_back("stock_value", settings.stockValue);
    // Each replacement pair gets 1-based keys, so entry 0 becomes replace_from_1 and replace_to_1;
    // replaceTo is read at the same index, so it needs at least as many entries as replaceFrom.
    for (std::size_t i = 0; i < settings.replaceFrom.size(); ++i) {
        const std::string number = std::to_string(i + 1);
        fields.emplace_back("replace_from_" + number, settings.replaceFrom[i]);
        fields.emplace_back("replace_to_" + number, settings.replaceTo[i]);
    }
    fields.emplace_back("desc_pictures", flag(settings.downloadDescPictures));
    fields.emplace_back("desc_taobao_only", flag(settings.descTaobaoOnly));
    fields.emplace_back("desc_fail_mode", std::to_string(settings.descFailMode));
    return fields;
}

RunShape RunShape::of(const std::string& dataFile, const model::ItemList& list,
                      const model::SettingsValues& settings) {
    RunShape shape;
    shape.dataFile = dataFile;
    const std::vector<model::ItemEntry> rows = list.rows();
    shape.itemIds.reserve(rows.size());
    for (const model::ItemEntry& row : rows)
        shape.itemIds.push_back(row.itemId);
    shape.rowSettings = rowSettingsOf(settings);
    return shape;
}

int RunShape::assistantVersion() const {
    bool present = false;
    // A shape with no layout key reads as 5, since the empty value is not "4".
    return valueOf(rowSettings, "layout", present) == "4" ? 4 : 5;
}

std::string shapeDifference(const RunShape& earlier, const RunShape& now) {
    if (earlier.itemIds.size() != now.itemIds.size()) {
        return text::gbk("宝贝列表不同：上次 " + std::to_string(earlier.itemIds.size()) +
                         " 个宝贝，这次 " + std::to_string(now.itemIds.size()) + " 个");
    }
    for (std::size_t i = 0; i < now.itemIds.size(); ++i) {
        if (earlier.itemIds[i] != now.itemIds[i]) {
            return text::gbk("宝贝列表不同：第 " + std::to_string(i + 1) + " 个宝贝上次是 ") +
                   earlier.itemIds[i] + text::gbk("，这次是 ") + now.itemIds[i];
        }
    }
    // Only keys in `now` are checked: a key missing from `earlier` counts as a difference and
    // shows an empty earlier value, while keys found only in `earlier` are ignored.
    for (const auto& [key, value] : now.rowSettings) {
        bool present = false;
        const std::string before = valueOf(earlier.rowSettings, key, present);
        if (!present || before != value) {
            return text::gbk("设置不同：") + captionOf(key) + text::gbk(" 上次是“") + before +
                   text::gbk("”，这次是“") + value + text::gbk("”");
        }
    }
    return {};
}

} // namespace quillon::engine
