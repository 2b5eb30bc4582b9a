/*
 * Reads a store's or a category's list pages on reader threads. Each StoreReader repeats a cycle:
 * it claims a page number from the shared scope, builds that page's address from the mode and the
 * scope as they were at the claim, and fetches it with the shared stop flag. It then has
 * ListPageReader pull out the rows, appends them to the shared list, and reports through the log
 * and the page callback. ListPageReader cuts a large page to its item region, prepares it once as
 * a pattern subject, and tries the three layout templates in turn until one finds items.
 */
#include "acquisition/StoreReader.h"

#include <iterator>
#include <string>
#include <utility>

#include "acquisition/PageText.h"
#include "acquisition/PageTextPattern.h"
#include "model/ActivityLog.h"
#include "net/Endpoints.h"
#include "net/HttpClient.h"
#include "text/GbkText.h"
#include "text/Markers.h"
#include "text/TextCodec.h"

namespace quillon::acquisition {
namespace {

using Step = PageTextPattern::Step;

// Short builders, so that the templates below read like their regular expressions.
constexpr Step text(std::string_view t) {
    return {Step::Kind::Text, t, 0};
}
constexpr Step gap(int group = 0) {
    return {Step::Kind::Gap, {}, group};
}
constexpr Step blanks() {
    return {Step::Kind::Blanks, {}, 0};
}

// The three layouts' item and price patterns. As regular expressions
// (case-insensitive, "\n" a line feed):
//   普通   <a target="_blank" href="(.*?)" class="permalink" style="">\n(.*?)\n\s*</a>
//          &yen;</s><strong>(.*?)</strong>\n
//   旺铺   <a class="item-name" href=".*?id=(.*?)" target="_blank">(.*?)</a>
//          <span class="c-price">(.*?)</span>
//   店铺街 <a title="(.*?)"  href=".*?id=(.*?)" target="_blank">
//          <strong>(.*?) 元</strong>
struct PageTemplate {
    PageTextPattern items;
    PageTextPattern prices;
    // One-based group numbers into each item match.
    int idGroup;
    int nameGroup;
    bool idInLink; // the id group is a whole link, its id between "id=" and "&"
};

const std::vector<PageTemplate>& pageTemplates() {
    static const std::vector<PageTemplate> templates = [] {
        std::vector<PageTemplate> all;
        // Group 1 is the whole link and group 2 the name on the next line; the id is cut out of
        // the link later.
        all.push_back({PageTextPattern({text("<a target=\"_blank\" href=\""), gap(1),
                                        text("\" class=\"permalink\" style=\"\">\n"), gap(2),
                                        text("\n"), blanks(), text("</a>")}),
                       PageTextPattern({text("&yen;</s><strong>"), gap(1), text("</strong>\n")}), 1,
                       2, true});
        all.push_back(
            {PageTextPattern({text("<a class=\"item-name\" href=\""), gap(), text("id="), gap(1),
                              text("\" target=\"_blank\">"), gap(2), text("</a>")}),
             PageTextPattern({text("<span class=\"c-price\">"), gap(1), text("</span>")}), 1, 2,
             false});
        // Here the name comes first and the id second, hence idGroup 2 and nameGroup 1.
        all.push_back({PageTextPattern({text("<a title=\""), gap(1), text("\"  href=\""), gap(),
                                        text("id="), gap(2), text("\" target=\"_blank\">")}),
                       PageTextPattern({text("<strong>"), gap(1), text(" 元</strong>")}), 2, 1,
                       false});
        return all;
    }();
    return templates;
}

struct ReaderWords {
    std::string nextPage = text::gbk("下一页");
    std::string goTo = text::gbk("到第");
    std::string reading = text::gbk("  线程：");
    std::string readingPage = text::gbk("  正在读取宝贝列表 第：  ");
    std::string pageUnit = text::gbk(" 页\r\n");
    std::string readOk = text::gbk("  读取成功，成功提取了：  ");
    std::string items = text::gbk("  个宝贝\r\n");
    std::string done = text::gbk("  宝贝下载完成 【共提取了：  ");
    std::string doneEnd = text::gbk("  个宝贝】\r\n");
};

const ReaderWords& readerWords() {
    static const ReaderWords words;
    return words;
}

} // namespace

std::string_view itemRegion(std::string_view page) {
    if (page.size() <= kLargePageBytes) {
        return page;
    }
    const ReaderWords& w = readerWords();
    // For example, on a 600000-byte page with the next-page marker at byte 1000 and the go-to
    // marker first after it at byte 50000, the region is the 49000 bytes starting at 1000.
    std::size_t start = text::findText(page, w.nextPage);
    if (start == std::string_view::npos) {
        start = 0;
    }
    const std::size_t end = text::findText(page, w.goTo, start);
    if (end == std::string_view::npos) {
        return {};
    }
    return page.substr(start, end - start);
}

std::string listPageAddress(CollectMode mode, const ScopeSnapshot& scope, int page) {
    // Store pages need only pageNum, so store page 3 is ".../search.htm?&pageNum=3"; category
    // pages add the search flag, the category key and a fixed view and order.
    const std::string base = "http://" + scope.storeHost + "/search.htm?&";
    const std::string number = std::to_string(page);
    if (mode == CollectMode::Store) {
        return base + "pageNum=" + number;
    }
    if (mode != CollectMode::Category) {
        return {};
    }
    switch (scope.categoryKind) {
    case CategoryKind::Scid:
        return base + "search=y&scid=" + scope.categoryId +
               "&viewType=grid&orderType=_hotsell&pageNum=" + number;
    case CategoryKind::CatId:
        return base + "search=y&catId=" + scope.categoryId +
               "&viewType=grid&orderType=_hotsell&pageNum=" + number;
    case CategoryKind::NoCategory:
        break;
    }
    return {};
}

std::vector<model::ItemEntry> ListPageReader::read(std::string_view page,
                                                   std::string_view itemHost) const {
    // The subject is built once and shared by every item and price pattern tried below.
    const PageTextPattern::Subject subject(itemRegion(page));
    std::vector<model::ItemEntry> rows;
    for (const PageTemplate& layout : pageTemplates()) {
        const std::vector<std::vector<std::string>> items = layout.items.findAll(subject);
        if (items.empty()) {
            continue;
        }
        // Prices only matter for the layout whose items matched.
        const std::vector<std::vector<std::string>> prices = layout.prices.findAll(subject);
        rows.reserve(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            std::string id = items[i][static_cast<std::size_t>(layout.idGroup - 1)];
            if (layout.idInLink) {
                // For example, a link ending in "item.htm?id=123&x=1" gives "123".
                id = text::cutBetween(id, "id=", "&");
            }
            // A skipped match keeps its index, so later rows still take the price with their own
            // match index.
            if (id.empty()) {
                continue;
            }
            std::string price = i < prices.size() ? prices[i][0] : std::string();
            std::string address = "http://" + std::string(itemHost) + "/item.htm?id=" + id;
            rows.push_back({items[i][static_cast<std::size_t>(layout.nameGroup - 1)],
                            std::move(price), std::move(address), std::move(id)});
        }
        // Only the first layout with item matches is used, even when all of its rows were skipped.
        break;
    }
    return rows;
}

StoreReader::StoreReader(ReaderContext context, int readerNumber)
    : m_context(std::move(context)), m_readerNumber(readerNumber) {}

void StoreReader::run() {
    const ReaderWords& w = readerWords();
    // Kept across claims, so the last fetched text survives into the next round.
    std::string page;
    while (!m_context.stop->load()) {
        const std::optional<PageClaim> claim = m_context.scope->claimPage();
        if (!claim) {
            break;
        }
        const std::string address =
            listPageAddress(m_context.mode->load(), claim->scope, claim->page);
        // Without an address the previous page is searched again.
        if (!address.empty()) {
            net::HttpOptions options;
            options.cancel = m_context.stop;
            options.endpoints = m_context.endpoints;
            page = pageText(net::HttpClient::fetch(address, options));
        }
        // Checked again after the fetch, so a page fetched while stopping is neither logged nor
        // appended.
        if (m_context.stop->load()) {
            break;
        }
        const std::string reader = std::to_string(m_readerNumber);
        log(w.reading + reader + w.readingPage + std::to_string(claim->page) + " /" +
            std::to_string(claim->scope.pageTotal) + w.pageUnit);

        for (const model::ItemEntry& row : m_pageReader.read(page, m_context.endpoints->itemHost)) {
            m_context.list->append(row);
        }
        // The count covers the whole list, including rows from other readers and from earlier
        // adds.
        const int rowCount = m_context.list->rowCount();
        log(w.reading + reader + w.readOk + std::to_string(rowCount) + w.items);
        if (m_context.pageFinished) {
            m_context.pageFinished(rowCount);
        }
        const ScopeSnapshot now = m_context.scope->snapshot();
        // Every reader that finishes a page after the last page was claimed logs this line, each
        // with the list count at that moment.
        if (now.pagesTaken == now.pageTotal) {
            log(w.done + std::to_string(m_context.list->rowCount()) + w.doneEnd);
        }
    }
}

void StoreReader::log(const std::string& message) {
    m_context.log->append(model::ActivityLog::stamp() + message);
}

} // namespace quillon::acquisition
