/*
 * Generates a fake marketplace from one seed: stores, their categories, listing titles and prices,
 * and full item records with SKUs and picture references. Nothing is stored; each query computes
 * its answer again. Each query builds a SeedRandom from the configured seed, a tag and the store,
 * category or item indices, then draws what it needs. Where two methods read the same stream, the
 * later one first replays the draws the earlier one spent, so values match between them. Item ids
 * are plain arithmetic on a base, the store and the index, so locateItem turns an id back into its
 * store and index without any lookup.
 */
#include "Catalog.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>

#include "CatalogWords.h"
#include "DescriptionMaker.h"
#include "Markup.h"
#include "SeedRandom.h"
#include "text/GbkText.h"
#include "text/TextCodec.h"

namespace quillon::sim {

namespace {

// Each store owns a block of one million consecutive ids. itemsPerStore is clamped to 999999, so
// an index never reaches the next store's block.
constexpr std::uint64_t kIdStride = 1000000;

// The colour and size tables are parallel by index: kColorVids[c] goes with colors[c] and
// colorAliases[c] from the catalogue words, and kSizeVids[s] goes with kSizes[s].
constexpr std::array<int, 6> kColorVids = {28320, 28326, 28341, 28338, 28332, 3232483};
constexpr std::array<const char*, 4> kSizes = {"S", "M", "L", "XL"};
constexpr std::array<int, 4> kSizeVids = {28314, 28315, 28316, 28317};
constexpr std::array<const char*, 5> kCids = {"50010850", "162104", "50012027", "1512", "50008165"};

const std::string& pick(SeedRandom& random, const std::vector<std::string>& list) {
    return list[random.below(list.size())];
}

// Formats cents as yuan with two decimals, e.g. 1234 gives "12.34" and 500 gives "5.00".
std::string money(long long cents) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld.%02lld", cents / 100, cents % 100);
    return buffer;
}

// A date in the years the program was made for, as the platform wrote it.
std::string dateText(int dayOffset, int secondOfDay) {
    using namespace std::chrono;
    // dayOffset days are added to a fixed base day with calendar arithmetic, so month and year
    // carry over. secondOfDay 3725 prints as 01:02:05.
    const year_month_day day{sys_days{year{2013} / January / 1} + days{dayOffset}};
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02d:%02d:%02d", int(day.year()),
                  unsigned(day.month()), unsigned(day.day()), secondOfDay / 3600,
                  secondOfDay / 60 % 60, secondOfDay % 60);
    return buffer;
}

// Cuts a GBK text to at most `limit` bytes without splitting a character.
std::string cutToBytes(std::string text, std::size_t limit) {
    // Steps over whole characters using the byte length at each position. The first character that
    // would pass limit ends the text, e.g. with limit 60, a two-byte character starting at byte 59
    // is dropped and 59 bytes remain.
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t next = end + text::charLengthAt(text, end);
        if (next > limit) {
            break;
        }
        end = next;
    }
    text.resize(end);
    return text;
}

std::optional<long long> parseNumber(std::string_view digits) {
    long long value = 0;
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
    // A leading minus parses but is then rejected by value < 0. A '+', spaces, trailing characters
    // and overflow all fail either from_chars or the end check.
    if (digits.empty() || ec != std::errc{} || ptr != end || value < 0) {
        return std::nullopt;
    }
    return value;
}

// Chinese bytes of a path as upper-case %XX, the way a careful client sends them.
std::string encodeHighBytes(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        // Only bytes from 0x80 up are escaped; ASCII bytes, '%' included, pass unchanged.
        if (byte >= 0x80) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// The SKU axes of an item: colour and size indices, and whether size
// names carry the waist note.
struct SkuAxes {
    std::vector<std::size_t> colors;
    std::vector<std::size_t> sizes;
    bool noteWaist = false;
};

// Draws the axes. SKU shapes go by position, so the first items of every
// store show each: colours by sizes, no SKU at all, colours alone.
SkuAxes drawSkuAxes(SeedRandom& random, int index) {
    // index % 3 chooses the shape: 0 gives colours and sizes, 1 gives no axes, 2 gives colours
    // alone, e.g. index 4 has no SKU axes.
    const int shape = index % 3;
    SkuAxes axes;
    if (shape != 1) {
        // The colours are consecutive from a random start and wrap at the table's end: start 5
        // with three colours gives 5, 0, 1.
        const int colorCount = random.between(1, 3);
        const std::size_t firstColor = random.below(kColorVids.size());
        for (int c = 0; c < colorCount; ++c) {
            axes.colors.push_back((firstColor + static_cast<std::size_t>(c)) % kColorVids.size());
        }
    }
    if (shape == 0) {
        const int sizeCount = random.between(1, 3);
        // Sizes always begin at the first entry of kSizes and run in order.
        for (int s = 0; s < sizeCount; ++s) {
            axes.sizes.push_back(static_cast<std::size_t>(s));
        }
    }
    axes.noteWaist = random.chance(0.25);
    return axes;
}

// props and property_alias from the axes.
void addProperties(ItemInfo& item, SeedRandom& random, const SkuAxes& axes) {
    const CatalogWords& w = catalogWords();
    // props is a ';'-joined list of pid:vid pairs: one random leading pair, then one pair per
    // colour, then one per size.
    item.props = "20000:" + std::to_string(random.between(29000, 30000));
    for (const std::size_t c : axes.colors) {
        item.props += ";1627207:" + std::to_string(kColorVids[c]);
    }
    for (const std::size_t s : axes.sizes) {
        item.props += ";20509:" + std::to_string(kSizeVids[s]);
    }
    // Aliases are written for all colours or for none, decided by one coin flip. Because of the
    // short-circuit, items without colours make no flip at all.
    if (!axes.colors.empty() && random.chance(0.5)) {
        for (const std::size_t c : axes.colors) {
            if (!item.propertyAlias.empty()) {
                item.propertyAlias += ";";
            }
            item.propertyAlias +=
                "1627207:" + std::to_string(kColorVids[c]) + ":" + w.colorAliases[c];
        }
    }
}

// One SKU per colour and size (per colour alone without sizes).
void addSkus(ItemInfo& item, SeedRandom& random, const SkuAxes& axes) {
    const CatalogWords& w = catalogWords();
    const long long basePrice = static_cast<long long>(random.between(500, 60000));
    // 99 stands for "no size", so a colour-only item still gets one SKU per colour. An item with
    // no colours gets no SKUs.
    const std::vector<std::size_t> sizeAxis =
        axes.sizes.empty() ? std::vector<std::size_t>{99} : axes.sizes;
    int skuNumber = 0;
    for (const std::size_t c : axes.colors) {
        for (const std::size_t s : sizeAxis) {
            SkuInfo sku;
            sku.skuId = std::to_string(20000000000ULL + random.below(9000000000ULL));
            const std::string colorVid = std::to_string(kColorVids[c]);
            sku.properties = "1627207:" + colorVid;
            sku.propertiesName = "1627207:" + colorVid + ":" + w.colorLabel + ":" + w.colors[c];
            if (s != 99) {
                const std::string sizeVid = std::to_string(kSizeVids[s]);
                sku.properties += ";20509:" + sizeVid;
                sku.propertiesName += ";20509:" + sizeVid + ":" + w.sizeLabel + ":" + kSizes[s];
                if (axes.noteWaist) {
                    sku.propertiesName += w.waistNote;
                }
            }
            sku.quantity = std::to_string(random.between(0, 200));
            // basePrice is drawn here, apart from the listing price itemPrice gives. Each SKU adds
            // a whole number of yuan to it, e.g. base 1250 cents plus 3 gives "42.50".
            sku.price = money(basePrice + random.between(0, 30) * 100);
            // Uses the last four digits of the item id and the SKU's running number, e.g. an id
            // ending 0042 and its second SKU give Q0042-1.
            sku.outerId = random.chance(0.5) ? "Q" + item.id.substr(item.id.size() - 4) + "-" +
                                                   std::to_string(skuNumber)
                                             : "";
            sku.created = item.listTime;
            sku.modified = item.modified;
            sku.status = "normal";
            item.skus.push_back(std::move(sku));
            ++skuNumber;
        }
    }
}

} // namespace

// target is the request path with its high bytes escaped; address is the full URL as given;
// written is that URL with each & turned into &amp; for use inside markup.
PictureRef PictureRef::at(const std::string& host, const std::string& path, PictureFormat format,
                          std::uint64_t key) {
    PictureRef ref;
    ref.host = host;
    ref.target = encodeHighBytes(path);
    ref.address = "http://" + host + path;
    ref.written = text::replaceAll(ref.address, "&", "&amp;");
    ref.format = format;
    ref.key = key;
    return ref;
}

// Counts are clamped to what the id layout and paging can hold. The picture counts are only capped
// from above, so a negative value stays negative, and addPictures then draws varied counts. The id
// base depends on the seed: 10^10, plus a block of 10^9 chosen by seed % 89, plus a random offset
// below 9000000.
Catalog::Catalog(const MarketConfig& config)
    : m_seed(config.seed), m_storeCount(std::clamp(config.storeCount, 0, 999)),
      m_itemsPerStore(std::clamp(config.itemsPerStore, 0, 999999)),
      m_itemsPerPage(std::clamp(config.itemsPerPage, 1, 1000)),
      m_categoriesPerStore(std::clamp(config.categoriesPerStore, 1, 99)), m_domain(config.domain),
      m_idBase(10000000000ULL + (config.seed % 89) * 1000000000ULL +
               SeedRandom(config.seed, SeedTag::IdBase).below(9000000)),
      m_mainPictures(std::min(config.mainPicturesPerItem, 20)),
      m_propPictures(std::min(config.propPicturesPerItem, 20)) {}

std::string Catalog::storeHost(int store) const {
    // Host numbers count from 1: store 0 is shop1.<domain>.
    return "shop" + std::to_string(store + 1) + "." + m_domain;
}

std::optional<int> Catalog::storeForHost(std::string_view host) const {
    const std::string suffix = "." + m_domain;
    if (!host.starts_with("shop") || !host.ends_with(suffix)) {
        return std::nullopt;
    }
    // The part between "shop" and the suffix must be a plain number from 1 to storeCount with no
    // leading zero, so "shop01" is refused and each store answers to one host only. host[4] is
    // read only after a number has parsed, so that byte exists.
    const auto number = parseNumber(host.substr(4, host.size() - 4 - suffix.size()));
    if (!number || *number < 1 || *number > m_storeCount || host[4] == '0') {
        return std::nullopt;
    }
    return static_cast<int>(*number - 1);
}

StoreInfo Catalog::store(int store) const {
    SeedRandom random(m_seed, SeedTag::Store, {static_cast<std::uint64_t>(store)});
    const CatalogWords& w = catalogWords();
    StoreInfo info;
    info.index = store;
    info.host = storeHost(store);
    info.name = pick(random, w.adjectives) + pick(random, w.nouns) + pick(random, w.storeSuffixes);
    // The page template cycles with the store index: 0, 1, 2, 0, and so on.
    info.pageTemplate = static_cast<PageTemplate>(store % 3);
    info.itemCount = m_itemsPerStore;
    // Category -1 asks for the whole store.
    info.pageCount = pageCount(store, -1);
    return info;
}

CategoryInfo Catalog::category(int store, int category) const {
    SeedRandom random(m_seed, SeedTag::Store, {static_cast<std::uint64_t>(store)});
    // The stream is the same one store() uses for the name. Replaying its three draws means the
    // two bases below come from the same point in the stream on every call.
    random.next(); // the store name's draws
    random.next();
    random.next();
    // Category ids are consecutive from a per-store base, e.g. category 2 on base 100012300 gets
    // scid 100012302.
    const std::uint64_t scidBase = 100000000 + random.below(800000) * 100;
    const std::uint64_t catIdBase = 50000000 + random.below(900000) * 100;
    // Each category's name comes from its own stream, so naming does not move the base draws.
    SeedRandom naming(m_seed, SeedTag::Store,
                      {static_cast<std::uint64_t>(store), static_cast<std::uint64_t>(category)});
    CategoryInfo info;
    info.index = category;
    info.scid = std::to_string(scidBase + static_cast<std::uint64_t>(category));
    info.catId = std::to_string(catIdBase + static_cast<std::uint64_t>(category));
    info.name = pick(naming, catalogWords().nouns) + catalogWords().categorySuffix;
    info.itemCount = itemCount(store, category);
    return info;
}

std::optional<int> Catalog::categoryByScid(int store, std::string_view scid) const {
    // A linear search that regenerates each category, at most 99 of them.
    for (int c = 0; c < m_categoriesPerStore; ++c) {
        if (category(store, c).scid == scid) {
            return c;
        }
    }
    return std::nullopt;
}

std::optional<int> Catalog::categoryByCatId(int store, std::string_view catId) const {
    for (int c = 0; c < m_categoriesPerStore; ++c) {
        if (category(store, c).catId == catId) {
            return c;
        }
    }
    return std::nullopt;
}

// Category c holds the store indices c, c+k, c+2k and so on, below itemsPerStore, where k is the
// category count. With 10 items and 3 categories, category 0 has (10−0−1)/3+1 = 4 items (0, 3, 6,
// 9), and categories 1 and 2 have 3 items each.
int Catalog::itemCount(int store, int category) const {
    if (store < 0 || store >= m_storeCount) {
        return 0;
    }
    if (category < 0) {
        return m_itemsPerStore;
    }
    // A category index at or past the item count is empty, e.g. category 5 in a store of 3 items.
    if (category >= m_categoriesPerStore || m_itemsPerStore <= category) {
        return 0;
    }
    return (m_itemsPerStore - category - 1) / m_categoriesPerStore + 1;
}

int Catalog::pageCount(int store, int category) const {
    // Ceiling division; an empty store or category has 0 pages.
    return (itemCount(store, category) + m_itemsPerPage - 1) / m_itemsPerPage;
}

std::vector<int> Catalog::pageItems(int store, int category, int page) const {
    std::vector<int> out;
    const int count = itemCount(store, category);
    // Pages count from 1. Page 0 or below gives an empty list, and so does a page past the end,
    // through the loop bound.
    if (page < 1) {
        return out;
    }
    const long long first = static_cast<long long>(page - 1) * m_itemsPerPage;
    for (long long j = first; j < count && j < first + m_itemsPerPage; ++j) {
        // Position j within a category maps to store index c + j·k; for the whole store, j is the
        // index itself.
        out.push_back(category < 0 ? static_cast<int>(j)
                                   : category + static_cast<int>(j) * m_categoriesPerStore);
    }
    return out;
}

std::vector<std::string> Catalog::itemIds(int store, int category) const {
    std::vector<std::string> out;
    for (int page = 1; page <= pageCount(store, category); ++page) {
        for (const int index : pageItems(store, category, page)) {
            out.push_back(itemId(store, index));
        }
    }
    return out;
}

std::string Catalog::itemId(int store, int index) const {
    return std::to_string(m_idBase + static_cast<std::uint64_t>(store) * kIdStride +
                          static_cast<std::uint64_t>(index));
}

std::optional<std::pair<int, int>> Catalog::locateItem(std::string_view id) const {
    const auto number = parseNumber(id);
    // A leading zero is refused, so each item has one written id. The offset splits as store =
    // offset / 1000000 and index = offset % 1000000, e.g. base + 2000017 gives store 2, item 17.
    // Both are then checked against the configured counts.
    if (!number || id.front() == '0' || static_cast<std::uint64_t>(*number) < m_idBase) {
        return std::nullopt;
    }
    const std::uint64_t offset = static_cast<std::uint64_t>(*number) - m_idBase;
    const std::uint64_t store = offset / kIdStride;
    const std::uint64_t index = offset % kIdStride;
    if (store >= static_cast<std::uint64_t>(m_storeCount) ||
        index >= static_cast<std::uint64_t>(m_itemsPerStore)) {
        return std::nullopt;
    }
    return std::pair<int, int>{static_cast<int>(store), static_cast<int>(index)};
}

std::string Catalog::itemTitle(int store, int index) const {
    SeedRandom random(m_seed, SeedTag::Listing,
                      {static_cast<std::uint64_t>(store), static_cast<std::uint64_t>(index)});
    const CatalogWords& w = catalogWords();
    std::string title = pick(random, w.adjectives);
    title += pick(random, w.adjectives);
    title += pick(random, w.nouns);
    // Every special piece turns up among the first items of every store.
    const std::size_t special =
        (static_cast<std::size_t>(index) + static_cast<std::size_t>(store)) %
        (w.specials.size() + 2);
    // Of the specials.size()+2 positions, the last two add nothing, e.g. with 3 specials,
    // (index+store) % 5 equal to 3 or 4 gives a plain title.
    if (special < w.specials.size()) {
        title += w.specials[special];
    }
    // The byte cut keeps a title to at most 60 GBK bytes and can drop part of this K suffix.
    title += " K" + std::to_string(1000 + index);
    return cutToBytes(std::move(title), 60);
}

std::string Catalog::itemPrice(int store, int index) const {
    SeedRandom random(m_seed, SeedTag::Listing,
                      {static_cast<std::uint64_t>(store), static_cast<std::uint64_t>(index)});
    for (int i = 0; i < 3; ++i) {
        random.next(); // the title's draws
    }
    // Between 5.00 and 604.99: 500 cents plus a value below 60000.
    return money(500 + static_cast<long long>(random.below(60000)));
}

std::optional<ItemInfo> Catalog::itemById(std::string_view id) const {
    const auto where = locateItem(id);
    if (!where) {
        return std::nullopt;
    }
    return item(where->first, where->second);
}

ItemInfo Catalog::item(int store, int index) const {
    const CatalogWords& w = catalogWords();
    SeedRandom random(m_seed, SeedTag::Item,
                      {static_cast<std::uint64_t>(store), static_cast<std::uint64_t>(index)});
    ItemInfo item;
    item.store = store;
    item.index = index;
    // Matches the interleaving in pageItems, e.g. index 7 with 3 categories falls in category 1.
    item.category = index % m_categoriesPerStore;
    item.id = itemId(store, index);
    item.title = itemTitle(store, index);
    item.price = itemPrice(store, index);
    item.num = std::to_string(random.between(1, 999));
    item.cid = kCids[random.below(kCids.size())];
    item.sellerCids = "," + category(store, item.category).scid + ",";
    // A single draw picks both state and city, so the two always name the same place.
    const std::size_t place = random.below(w.states.size());
    item.state = w.states[place];
    item.city = w.cities[place];
    // When the seller pays, the three fees are 0.00 and no fee draws are made, so every later
    // field of a seller-paid item comes from other draws than it would for a buyer-paid one.
    const bool sellerPays = random.chance(0.3);
    item.freightPayer = sellerPays ? "seller" : "buyer";
    item.postFee = sellerPays ? "0.00" : money(random.between(5, 15) * 100);
    item.expressFee = sellerPays ? "0.00" : money(random.between(8, 20) * 100);
    item.emsFee = sellerPays ? "0.00" : money(random.between(15, 30) * 100);
    const int validDays = random.chance(0.5) ? 7 : 14;
    item.validThru = std::to_string(validDays);
    const int listDay = random.between(0, 700);
    const int listSecond = random.between(0, 86399);
    item.listTime = dateText(listDay, listSecond);
    // Delisting falls validDays after listing, at the same time of day. The modified time adds an
    // offset of between(0, 6) days.
    item.delistTime = dateText(listDay + validDays, listSecond);
    item.modified = dateText(listDay + random.between(0, 6), random.between(0, 86399));
    item.approveStatus = random.chance(0.85) ? "onsale" : "instock";
    item.hasDiscount = random.chance(0.5) ? "true" : "false";
    item.hasInvoice = random.chance(0.3) ? "true" : "false";
    item.hasShowcase = random.chance(0.2) ? "true" : "false";
    item.hasWarranty = random.chance(0.6) ? "true" : "false";
    item.postageId = random.chance(0.5) ? "0" : std::to_string(random.between(1000000, 9999999));
    item.outerId = random.chance(0.6) ? "QL" + std::to_string(random.between(10000, 99999)) : "";
    if (random.chance(0.3)) {
        item.inputPids = "20000";
        item.inputStr = pick(random, w.adjectives) + w.brandSuffix;
    }

    // The same stream runs on into the axes, properties and SKUs, so this call order decides every
    // value they draw.
    const SkuAxes axes = drawSkuAxes(random, index);
    addProperties(item, random, axes);
    addSkus(item, random, axes);

    // The same number as item.id, kept numeric to seed the picture keys and the description.
    const std::uint64_t idNumber = m_idBase + static_cast<std::uint64_t>(store) * kIdStride +
                                   static_cast<std::uint64_t>(index);
    const std::string taobao = taobaoPictureHost();
    const std::string other = otherPictureHost();

    addPictures(item, random, idNumber, axes.colors, taobao);
    DescriptionMaker::describe(item, m_seed, idNumber, taobao, other);
    return item;
}

void Catalog::addPictures(ItemInfo& item, SeedRandom& random, std::uint64_t idNumber,
                          const std::vector<std::size_t>& colors, const std::string& taobao) const {
    // Each picture's key has its own stream, seeded by item id and slot (100+n for main pictures,
    // 200+j for colour pictures, 300+j for fillers). Keys therefore do not depend on the item
    // stream.
    const auto pictureKey = [&](std::uint64_t slot) {
        return SeedRandom(m_seed, SeedTag::Picture, {idNumber, slot}).next();
    };
    const int variedMainCount = random.between(1, 5);
    // variedMainCount is drawn even when a fixed count is set, so the draws that follow are the
    // same either way.
    const int mainCount = m_mainPictures >= 0 ? m_mainPictures : variedMainCount;
    for (int n = 0; n < mainCount; ++n) {
        const std::uint64_t kind = random.below(10);
        // A draw below 10 picks the format: 0–6 JPEG, 7–8 PNG, 9 GIF.
        const PictureFormat format = kind < 7   ? PictureFormat::Jpeg
                                     : kind < 9 ? PictureFormat::Png
                                                : PictureFormat::Gif;
        const char* extension = kind < 7 ? "jpg" : kind < 9 ? "png" : "gif";
        const std::string path = "/bao/uploaded/i" + std::to_string(random.between(1, 4)) + "/" +
                                 item.id + "/T1" + random.hex(12) + "_m" + std::to_string(n) + "." +
                                 extension;
        item.mainPictures.push_back(
            PictureRef::at(taobao, path, format, pictureKey(100 + static_cast<std::uint64_t>(n))));
    }
    for (std::size_t j = 0; j < colors.size(); ++j) {
        // The 70% draw is made for every colour. Under a fixed count, colours are taken until the
        // count is reached. Otherwise only chosen colours get a picture.
        const bool chosen = random.chance(0.7);
        if (m_propPictures >= 0
                ? item.propPictures.size() >= static_cast<std::size_t>(m_propPictures)
                : !chosen) {
            continue;
        }
        const std::string path = "/bao/uploaded/i2/" + item.id + "/T2" + random.hex(12) + "_p" +
                                 std::to_string(j) + ".jpg";
        PictureRef ref = PictureRef::at(taobao, path, PictureFormat::Jpeg, pictureKey(200 + j));
        ref.properties = "1627207:" + std::to_string(kColorVids[colors[j]]);
        item.propPictures.push_back(std::move(ref));
    }
    // A fixed count is met also by items without colour SKUs.
    while (m_propPictures >= 0 &&
           item.propPictures.size() < static_cast<std::size_t>(m_propPictures)) {
        const std::size_t j = item.propPictures.size();
        const std::string path = "/bao/uploaded/i2/" + item.id + "/T3" + random.hex(12) + "_p" +
                                 std::to_string(j) + ".jpg";
        PictureRef ref = PictureRef::at(taobao, path, PictureFormat::Jpeg, pictureKey(300 + j));
        // Filler pictures cycle through the colour table by position; the seventh uses colour 0
        // again.
        ref.properties = "1627207:" + std::to_string(kColorVids[j % kColorVids.size()]);
        item.propPictures.push_back(std::move(ref));
    }
}

std::string Catalog::templateName(PageTemplate pageTemplate) {
    // Converted to GBK once, on the first call; the index is the PageTemplate value.
    static const std::array<std::string, 3> kNames = {
        text::utf8ToGbk("普通"), text::utf8ToGbk("旺铺"), text::utf8ToGbk("店铺街")};
    return kNames[static_cast<std::size_t>(pageTemplate)];
}

} // namespace quillon::sim
