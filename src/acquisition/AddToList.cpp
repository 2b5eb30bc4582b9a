/*
 * Turns one typed address into list rows, choosing by mode between a single item, a store and a
 * category; each path fetches its page on the caller's thread through fetchText. A single item is
 * appended at once. For a store or category, countAndStart reads the page total, hands the host
 * and total to the shared scope, and starts the reader threads that claim those pages. The reader
 * count goes up before the threads start and down as each ends, so readersRunning stays true until
 * the last reader finishes.
 */
#include "acquisition/AddToList.h"

#include <cmath>
#include <limits>

#include "acquisition/PageText.h"
#include "acquisition/StoreReader.h"
#include "model/ActivityLog.h"
#include "model/ItemList.h"
#include "net/Endpoints.h"
#include "net/HttpClient.h"
#include "os/Threads.h"
#include "text/GbkText.h"
#include "text/Markers.h"
#include "text/Number.h"
#include "text/TextCodec.h"
#include "text/Trim.h"

namespace quillon::acquisition {
namespace {

// Log lines and page markers, built in GBK once on the first call of addWords and shared by every
// add after that.
struct AddWords {
    std::string badItem = text::gbk("  地址输入不正确，未识别到宝贝！\r\n");
    std::string badStore = text::gbk("  店铺地址输入不正确，未识别到宝贝！\r\n");
    std::string badCategory = text::gbk("  分类地址输入不正确，未识别到宝贝！\r\n");
    std::string emptyCategoryPage = text::gbk("  店铺地址输入不正确，未识别到宝贝！1\r\n");
    std::string countLeft = text::gbk("共搜索到<span>");
    std::string countRight = text::gbk("</span>个符合条件的商品。");
    std::string found = text::gbk("  共搜索到：");
    std::string foundEnd = text::gbk(" 个商品\r\n");
    std::string noItems = text::gbk("  该分类未识别到宝贝！\r\n");
    std::string pagesFrom = text::gbk("  宝贝页码从第 1 页到第  ");
    std::string pagesMiddle = text::gbk("  页下载，总页码数是 ");
    std::string pagesEnd = text::gbk(" 页！\r\n");
};

const AddWords& addWords() {
    static const AddWords words;
    return words;
}

// The page count text as a number of pages. Anything below one page (no
// number, zero, negative, a fraction) is none; a count beyond the int range
// is held at its top so that the page numbers cannot overflow.
int pagesFromText(std::string_view countText) {
    const double value = text::numberFromText(countText);
    // The negated comparison also sends a NaN to zero pages.
    if (!(value >= 1.0)) {
        return 0;
    }
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    // For example 12.7 gives 12 pages, and 3e10 gives the int maximum.
    return static_cast<int>(std::floor(value));
}

std::string hostOfAddress(std::string_view address) {
    return text::trim(text::cutBetween(address, "http://", "/"));
}

} // namespace

AddToList::AddToList(model::ItemList& list, model::ActivityLog& log,
                     const std::atomic<CollectMode>& mode, net::Endpoints endpoints,
                     PageFinished pageFinished)
    : m_list(list), m_log(log), m_mode(mode), m_endpoints(std::move(endpoints)),
      m_pageFinished(std::move(pageFinished)) {}

AddToList::~AddToList() {
    // stop comes before the join so that readers claim no more pages and their fetches are cut
    // short; joining first would wait for every page still left.
    stop();
    waitForReaders();
}

AddOutcome AddToList::add(std::string_view address) {
    // The mode is read once here, so the whole add follows one mode even if the front end changes
    // it meanwhile.
    return add(address, m_mode.load());
}

AddOutcome AddToList::add(std::string_view address, CollectMode mode) {
    if (text::trim(address).empty()) {
        return AddOutcome::Nothing;
    }
    // The category is cleared before every add, so a store or single add does not keep the
    // category of an earlier one.
    m_scope.resetCategory();
    switch (mode) {
    case CollectMode::Single:
        return addSingle(address);
    case CollectMode::Store:
        return addStore(address);
    case CollectMode::Category:
        return addCategory(address);
    case CollectMode::None:
        break;
    }
    return AddOutcome::Nothing;
}

AddOutcome AddToList::addSingle(std::string_view address) {
    const std::string page = fetchText(address);
    const std::string itemId = text::cutBetween(page, "itemId:\"", "\",");
    const std::string name = text::cutBetween(page, "<title>", "</title>");
    // The list refuses an id that is not all digits, as it is no item.
    if (text::trim(itemId).empty() || text::trim(name).empty() ||
        !m_list.append({name, std::string(), std::string(address), itemId})) {
        // An empty id, an empty title and an append the list turns down all end in the same log
        // line and outcome; the row goes in with an empty price.
        log(addWords().badItem);
        return AddOutcome::Refused;
    }
    return AddOutcome::ItemAdded;
}

AddOutcome AddToList::addStore(std::string_view address) {
    const AddWords& w = addWords();
    const std::string host = hostOfAddress(address);
    // An address on the item host or the detail host is refused as a store address.
    if (host.empty() || host == m_endpoints.itemHost || host == m_endpoints.detailHost) {
        log(w.badStore);
        return AddOutcome::Refused;
    }
    const std::string page = fetchText("http://" + host + "/search.htm?search=y");
    if (page.empty()) {
        // The empty page is still passed on, and countAndStart logs its own result for it.
        log(w.badStore);
    }
    return countAndStart(page, host);
}

AddOutcome AddToList::addCategory(std::string_view address) {
    const AddWords& w = addWords();
    // Each key present replaces what an earlier one gave, even with nothing.
    CategoryKind kind = CategoryKind::NoCategory;
    std::string id;
    if (text::containsText(address, "scid=")) {
        kind = CategoryKind::Scid;
        id = text::trim(text::cutBetween(address, "&scid=", "&"));
    }
    if (text::containsText(address, "catId=")) {
        kind = CategoryKind::CatId;
        id = text::trim(text::cutBetween(address, "&catId=", "&"));
    }
    // A path such as ".../category-123.htm" also gives a CatId, with id "123".
    if (text::containsText(address, "category-")) {
        kind = CategoryKind::CatId;
        id = text::trim(text::cutBetween(address, "category-", "."));
    }
    // The kind is stored even when the id is empty, so a refused category still replaces the
    // earlier one in the scope.
    m_scope.setCategory(kind, id);
    if (id.empty()) {
        log(w.badCategory);
        return AddOutcome::Refused;
    }
    const std::string page = fetchText(address);
    if (page.empty()) {
        log(w.emptyCategoryPage);
    }
    return countAndStart(page, hostOfAddress(address));
}

AddOutcome AddToList::countAndStart(const std::string& page, const std::string& host) {
    const AddWords& w = addWords();
    // The count is only logged; the number of pages the readers read comes from the page-info text
    // below.
    const std::string count = text::trim(text::cutBetween(page, w.countLeft, w.countRight));
    log(w.found + count + w.foundEnd);

    // The total is what follows the last "/" of the page-info text; for example "1/12" gives "12".
    const std::string pagesText =
        text::afterLast(text::cutBetween(page, "<span class=\"page-info\">", "</span>"), "/");
    const int pageTotal = pagesFromText(pagesText);
    if (pageTotal == 0) {
        log(w.noItems);
        return AddOutcome::NoItems;
    }
    log(w.pagesFrom + pagesText + w.pagesMiddle + pagesText + w.pagesEnd);
    m_scope.startPages(host, pageTotal);
    startReaders();
    return AddOutcome::ReadersStarted;
}

void AddToList::startReaders() {
    std::lock_guard lock(m_threadsMutex);
    // Once stopped, no thread starts, yet countAndStart still reports ReadersStarted.
    if (m_stop.load()) {
        return;
    }
    // Readers of earlier adds that have all ended are joined here, so that a
    // long session does not keep their threads.
    if (m_runningReaders.load() == 0) {
        for (std::thread& reader : m_readers) {
            reader.join();
        }
        m_readers.clear();
    }
    // The context points into this object, which is why the destructor joins every reader before
    // the members go.
    ReaderContext context{&m_scope,       &m_list, &m_log,      &m_mode,
                          m_pageFinished, &m_stop, &m_endpoints};
    // Counted in before they start, so that none counts itself out first; a
    // reader the system cannot give is counted out again, and the others
    // share its pages.
    m_runningReaders.fetch_add(kReaderCount);
    const int started = os::startThreads(m_readers, kReaderCount, [this, context](int number) {
        StoreReader(context, number).run();
        m_runningReaders.fetch_sub(1);
    });
    // For example, if 3 of 5 threads start, the count drops by 2, and the 3 running readers count
    // themselves out as they end.
    m_runningReaders.fetch_sub(kReaderCount - started);
}

void AddToList::waitForReaders() {
    std::vector<std::thread> readers;
    {
        std::lock_guard lock(m_threadsMutex);
        // Swapped out under the lock and joined outside it, so an add can start readers meanwhile;
        // threads started after the swap are not waited for here.
        readers.swap(m_readers);
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
}

void AddToList::stop() {
    m_stop.store(true);
}

bool AddToList::readersRunning() const {
    return m_runningReaders.load() > 0;
}

ScopeSnapshot AddToList::scope() const {
    return m_scope.snapshot();
}

std::string AddToList::fetchText(std::string_view address) {
    net::HttpOptions options;
    // Sharing the stop flag lets stop also cut short an add's own fetch.
    options.cancel = &m_stop;
    options.endpoints = &m_endpoints;
    return pageText(net::HttpClient::fetch(address, options));
}

void AddToList::log(const std::string& message) {
    m_log.append(model::ActivityLog::stamp() + message);
}

} // namespace quillon::acquisition
