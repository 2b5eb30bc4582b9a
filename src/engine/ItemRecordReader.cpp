#include "engine/ItemRecordReader.h"

#include <cmath>
#include <optional>

#include "doc/XmlDocument.h"
#include "model/Settings.h"
#include "text/GbkText.h"
#include "text/Number.h"
#include "text/TextCodec.h"
#include "text/Trim.h"

namespace quillon::engine {
namespace {

constexpr std::string_view kItemPath = "item_get_response/item";

// Text of `field`, a path below the item element (`item`, found once for
// all the fields of an answer), e.g. "location/state".
std::string fieldText(const doc::XmlDocument& answer, std::optional<int> item,
                      std::string_view field) {
    std::optional<int> node = item;
    for (std::size_t start = 0; node;) {
        const std::size_t slash = field.find('/', start);
        node = answer.resolveStep(*node, field.substr(start, slash - start));
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return node ? answer.nodeText(*node) : std::string();
}

// Own text of the first child called `name` of node `parent`.
std::string childText(const doc::XmlDocument& answer, int parent, std::string_view name) {
    const std::optional<int> child = answer.resolveStep(parent, name);
    return child ? answer.nodeText(*child) : std::string();
}

std::string mapFreightPayer(const std::string& payer, int assistantVersion) {
    const bool version4 = assistantVersion == 4;
    if (payer == "seller")
        return version4 ? "2" : "1";
    if (payer == "buyer")
        return version4 ? "1" : "2";
    if (payer.empty())
        return "0";
    return payer;
}

std::string mapApproveStatus(const std::string& status) {
    if (status.empty())
        return "100";
    if (status == "onsale")
        return "200";
    return status;
}

std::string mapWarranty(const std::string& warranty) {
    return warranty == "true" ? "1" : "0";
}

struct PriceWords {
    std::string item = text::gbk("宝贝价格不是有效数字：");
    std::string sku = text::gbk("SKU价格不是有效数字：");
    std::string adjusted = text::gbk(" 调整 ");
};

const PriceWords& priceWords() {
    static const PriceWords words;
    return words;
}

// At most the first 40 bytes of a text for a reason, never cut inside a
// double-byte character: an answer's price can be megabytes long.
std::string excerpt(std::string_view text) {
    constexpr std::size_t kRoom = 40;
    if (text.size() <= kRoom)
        return std::string(text);
    std::size_t cut = 0;
    while (cut + text::charLengthAt(text, cut) <= kRoom)
        cut += text::charLengthAt(text, cut);
    return std::string(text.substr(0, cut)) + "...";
}

// Names a price that is no finite number, as read or as the adjustment
// makes it (the same product adjustPrice takes); empty when it is one.
std::string priceProblem(std::string_view words, std::string_view price,
                         const model::SettingsValues& settings) {
    const double read = text::numberFromText(price);
    bool finite = std::isfinite(read);
    if (finite && settings.priceAdjust)
        finite = std::isfinite(read * text::numberFromText(settings.pricePercent) / 100);
    if (finite)
        return {};
    std::string reason(words);
    reason += excerpt(price);
    if (settings.priceAdjust) {
        reason += priceWords().adjusted;
        reason += excerpt(settings.pricePercent);
        reason += '%';
    }
    return reason;
}

// A ";" is appended unless the last ";" is the very first character.
std::string closeProps(std::string props) {
    if (text::findLastText(props, ";") != 0)
        props += ';';
    return props;
}

// The number of decimals that priceDecimals asks for: a whole number from 0
// to 6, blanks around it allowed; anything else asks for no rounding.
std::optional<int> decimalsWanted(std::string_view setting) {
    const std::string digits = text::trim(setting);
    if (digits.empty())
        return std::nullopt;
    int value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > 6)
            return std::nullopt;
    }
    return value;
}

// The SKU text: "price:quantity:outer_id:properties;" per SKU in document
// order, then one more ";". Each entry is put in front of the text built so
// far and the whole is trimmed, visiting the SKUs from the last to the
// first. An entry always ends in ";" and holds ":", so that trim only ever
// strips the leading blanks of the entry just added; stripping them from each
// entry and joining in document order gives the same text without copying
// the whole text once per SKU.
// The first SKU price that is no finite number is named in `failure`.
std::string buildSkuText(const doc::XmlDocument& answer, const model::SettingsValues& settings,
                         std::string& failure) {
    std::string skuText;
    const std::optional<int> item = answer.findNode(kItemPath);
    const std::optional<int> skus = item ? answer.resolveStep(*item, "skus") : std::nullopt;
    if (skus) {
        for (const int sku : answer.childNodes(*skus)) {
            const std::string read = childText(answer, sku, "price");
            if (failure.empty())
                failure = priceProblem(priceWords().sku, read, settings);
            const std::string price = ItemRecordReader::adjustPrice(read, settings);
            const std::string quantity =
                settings.stockUniform ? settings.stockValue : childText(answer, sku, "quantity");
            std::string entry = price;
            entry += ':';
            entry += quantity;
            entry += ':';
            entry += childText(answer, sku, "outer_id");
            entry += ':';
            entry += childText(answer, sku, "properties");
            entry += ';';
            skuText += text::trimStart(entry);
        }
    }
    skuText += ';';
    return skuText;
}

} // namespace

ItemRecord ItemRecordReader::readBasicFields(const doc::XmlDocument& answer,
                                             std::string_view itemId,
                                             const model::Settings& settings) {
    return readBasicFields(answer, itemId, settings.values());
}

ItemRecord ItemRecordReader::readBasicFields(const doc::XmlDocument& answer,
                                             std::string_view itemId,
                                             const model::SettingsValues& settings) {
    ItemRecord record;
    record.itemId = std::string(itemId);
    const std::optional<int> item = answer.findNode(kItemPath);
    record.title = applyReplacements(cleanTitle(fieldText(answer, item, "title")), settings);
    record.cid = fieldText(answer, item, "cid");
    record.seller_cids = fieldText(answer, item, "seller_cids");
    record.state = fieldText(answer, item, "location/state");
    record.city = fieldText(answer, item, "location/city");
    record.price = fieldText(answer, item, "price");
    record.num = fieldText(answer, item, "num");
    record.valid_thru = fieldText(answer, item, "valid_thru");
    record.freight_payer =
        mapFreightPayer(fieldText(answer, item, "freight_payer"), settings.assistantVersion);
    record.ems_fee = fieldText(answer, item, "ems_fee");
    record.express_fee = fieldText(answer, item, "express_fee");
    record.post_fee = fieldText(answer, item, "post_fee");
    record.list_time = fieldText(answer, item, "list_time");
    record.props = closeProps(fieldText(answer, item, "props"));
    record.modified = fieldText(answer, item, "modified");
    record.approve_status = mapApproveStatus(fieldText(answer, item, "approve_status"));
    record.has_warranty = mapWarranty(fieldText(answer, item, "has_warranty"));
    record.failureReason = priceProblem(priceWords().item, record.price, settings);
    record.skuText = buildSkuText(answer, settings, record.failureReason);
    record.input_pids = fieldText(answer, item, "input_pids");
    record.input_str = fieldText(answer, item, "input_str");
    record.outer_id = fieldText(answer, item, "outer_id");
    record.property_alias = fieldText(answer, item, "property_alias") + ";";
    // The item price follows its SKUs, once per item.
    record.price = adjustPrice(record.price, settings);
    return record;
}

std::string ItemRecordReader::readDescription(const doc::XmlDocument& answer,
                                              const model::Settings& settings) {
    return readDescription(answer, settings.values());
}

std::string ItemRecordReader::readDescription(const doc::XmlDocument& answer,
                                              const model::SettingsValues& settings) {
    const std::optional<int> item = answer.findNode(kItemPath);
    return applyReplacements(cleanDescription(fieldText(answer, item, "desc")), settings);
}

std::string ItemRecordReader::cleanTitle(std::string_view title) {
    // Order matters: "&amp;amp;" leaves "amp;" after the first step, which
    // the second removes. The result holds no "." because a folder is named
    // after it, and no "|" because the title stands in a quoted column.
    static constexpr std::string_view kSteps[][2] = {
        {"&amp;", " "}, {"amp;", ""}, {"&apos;", "'"}, {"*", " "}, {"|", " "},
        {"<", " "},     {">", " "},   {".", " "},      {"?", " "},
    };
    // Line breaks go byte by byte: CR and LF are never part of a GBK
    // character, but a stray lead byte before one would hide it from a
    // character-wise search.
    std::string result;
    result.reserve(title.size());
    for (std::size_t i = 0; i < title.size(); ++i) {
        const char c = title[i];
        if (c == '\r' || c == '\n') {
            result += ' ';
            if (c == '\r' && i + 1 < title.size() && title[i + 1] == '\n')
                ++i;
        } else {
            result += c;
        }
    }
    for (const auto& step : kSteps)
        result = text::replaceAll(result, step[0], step[1]);
    return result;
}

std::string ItemRecordReader::cleanDescription(std::string_view desc) {
    // Quotes are doubled and commas made full-width so that the HTML can
    // stand inside one quoted column of the data file.
    static constexpr std::string_view kSteps[][2] = {
        {"&quot;", "\"\""}, {",", "\xA3\xAC"},   {"&lt;", "<"},
        {"&gt;", ">"},      {"&amp;nbsp;", " "}, {"\r\n", ""},
    };
    std::string result(desc);
    for (const auto& step : kSteps)
        result = text::replaceAll(result, step[0], step[1]);
    return result;
}

std::string ItemRecordReader::applyReplacements(std::string_view text,
                                                const model::SettingsValues& settings) {
    std::string result(text);
    for (std::size_t pair = 0; pair < settings.replaceFrom.size(); ++pair) {
        if (settings.replaceFrom[pair].empty())
            continue;
        result = text::replaceAll(result, settings.replaceFrom[pair], settings.replaceTo[pair]);
    }
    return result;
}

std::string ItemRecordReader::adjustPrice(std::string_view price,
                                          const model::SettingsValues& settings) {
    if (!settings.priceAdjust)
        return std::string(price);
    const std::string adjusted = text::numberToText(
        text::numberFromText(price) * text::numberFromText(settings.pricePercent) / 100);
    const std::optional<int> decimals = decimalsWanted(settings.priceDecimals);
    return decimals ? text::roundDecimalText(adjusted, *decimals) : adjusted;
}

} // namespace quillon::engine
