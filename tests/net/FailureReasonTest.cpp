// The reasons HttpClient and plainDownload give for a failed exchange, and
// the body each failure leaves.

#include "HoldingServer.h"
#include "LoopbackServer.h"
#include "NetTestSupport.h"
#include "RawServer.h"
#include "net/FetchResult.h"
#include "net/HttpClient.h"
#include "net/PlainDownload.h"
#include "text/TextCodec.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace quillon::net {
namespace {

using support::HoldingServer;
using support::LoopbackServer;
using support::RawServer;

// A named fetch routine, so each case below runs once through HttpClient and once through
// plainDownload under the same checks.
struct Routine {
    const char* name;
    std::function<FetchResult(const std::string& address, const std::atomic<bool>* cancel)> fetch;
};

// Short limits and a small body cap, so no case waits long or sends much.
const std::vector<Routine>& routines() {
    // Built once on first use and shared by every caller of routines().
    static const std::vector<Routine> all = {
        {"HttpClient",
         [](const std::string& address, const std::atomic<bool>* cancel) {
             // The 100-byte cap is one byte below the 101 bytes that /huge serves, so that case
             // fails as TooLarge.
             return HttpClient::fetchWithReason(
                 address, {.timeoutSeconds = 1, .cancel = cancel, .maxBodyBytes = 100});
         }},
        {"plainDownload",
         [](const std::string& address, const std::atomic<bool>* cancel) {
             return plainDownloadWithReason(
                 address, cancel,
                 {.connectSeconds = 1, .stallSeconds = 1, .totalSeconds = 1, .maxBodyBytes = 100});
         }},
    };
    return all;
}

class FailureReasons : public NetTest {};

// Only the error page keeps a body: a 404 fails as BadStatus but still hands back its text, while
// every other failure leaves the body empty. status stays 0 when no status line was read, and
// keeps 200 or 302 when the failure came after it.
TEST_F(FailureReasons, NameWhatWentWrongAndKeepTheBodyEmpty) {
    LoopbackServer pages([](httplib::Server& s) {
        s.Get("/fine", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("fine", "text/plain");
        });
        s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such page", "text/html");
        });
        s.Get("/huge", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(101, 'x'), "text/plain");
        });
        s.Get("/loop", [](const httplib::Request&, httplib::Response& res) {
            // Redirects to itself forever. Each routine gives up with BadStatus and reports the
            // 302.
            res.set_redirect("/loop", 302);
        });
    });
    // Sends no bytes at all, which the cases expect to be reported as ConnectionFailed.
    RawServer closing("");
    // Promises 50 bytes of body but sends only 11.
    RawServer cutShort("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nonly a part");
    RawServer garbage("\x17\x03\x03 no status line at all\r\n\r\n");
    // One chunk and no final zero-length chunk, so the body never ends.
    RawServer noEnd("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n");
    HoldingServer silent;
    RefusingPort refused;
    // Already true, so the "stopped" case must fail as Stopped with status 0 even against a
    // working page.
    std::atomic<bool> stop{true};

    const struct {
        const char* what;
        std::string address;
        const std::atomic<bool>* cancel;
        FetchFailure failure;
        int status;
        const char* body;
    } cases[] = {
        {"complete answer", pages.url("/fine"), nullptr, FetchFailure::None, 200, "fine"},
        {"error page", pages.url("/missing"), nullptr, FetchFailure::BadStatus, 404,
         "no such page"},
        {"endless redirects", pages.url("/loop"), nullptr, FetchFailure::BadStatus, 302, ""},
        {"over the size limit", pages.url("/huge"), nullptr, FetchFailure::TooLarge, 200, ""},
        {"refused", refused.url("/x"), nullptr, FetchFailure::ConnectionFailed, 0, ""},
        {"closed without an answer", closing.url("/x"), nullptr, FetchFailure::ConnectionFailed, 0,
         ""},
        {"cut short", cutShort.url("/x"), nullptr, FetchFailure::Incomplete, 200, ""},
        {"chunks cut short", noEnd.url("/x"), nullptr, FetchFailure::Incomplete, 200, ""},
        {"no HTTP answer", garbage.url("/x"), nullptr, FetchFailure::Malformed, 0, ""},
        {"never answered", silent.url("/x"), nullptr, FetchFailure::TimedOut, 0, ""},
        {"stopped", pages.url("/fine"), &stop, FetchFailure::Stopped, 0, ""},
        {"NUL byte in the address", pages.url("/fine") + std::string(1, '\0') + "x", nullptr,
         FetchFailure::InvalidRequest, 0, ""},
    };
    // Two routines times twelve cases makes 24 exchanges, each checked on failure, ok(), status
    // and body.
    for (const Routine& routine : routines()) {
        for (const auto& c : cases) {
            const FetchResult result = routine.fetch(c.address, c.cancel);
            EXPECT_EQ(result.failure, c.failure) << routine.name << ": " << c.what;
            EXPECT_EQ(result.ok(), c.failure == FetchFailure::None)
                << routine.name << ": " << c.what;
            EXPECT_EQ(result.status, c.status) << routine.name << ": " << c.what;
            EXPECT_EQ(result.body, c.body) << routine.name << ": " << c.what;
        }
    }
}

// Each of these must be refused before anything is sent. The final check on the page server's
// empty log confirms this for the three HttpClient cases.
TEST_F(FailureReasons, RequestsTheRoutineRefusesToSend) {
    LoopbackServer pages([](httplib::Server& s) {
        s.Get(".*", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("fine", "text/plain");
        });
    });
    const struct {
        const char* what;
        std::string address;
        const char* method;
    } cases[] = {
        {"PUT", pages.url("/x"), "PUT"},
        {"secure address", "https://127.0.0.1:" + std::to_string(pages.port()) + "/x", ""},
        {"user in the host", "http://user@127.0.0.1:" + std::to_string(pages.port()) + "/", ""},
    };
    for (const auto& c : cases) {
        // An empty method means the default GET, so the last two cases are refused for their
        // address alone.
        const FetchResult result = HttpClient::fetchWithReason(c.address, {.method = c.method});
        EXPECT_EQ(result.failure, FetchFailure::InvalidRequest) << c.what;
        EXPECT_EQ(result.body, "") << c.what;
    }
    // plainDownload refuses an ftp address in the same way.
    EXPECT_EQ(plainDownloadWithReason("ftp://127.0.0.1/x").failure, FetchFailure::InvalidRequest);
    EXPECT_TRUE(pages.requests().empty());
}

TEST(FailureTexts, EveryFailureHasItsOwnShortText) {
    const FetchFailure failures[] = {
        FetchFailure::InvalidRequest, FetchFailure::TimedOut, FetchFailure::ConnectionFailed,
        FetchFailure::Incomplete,     FetchFailure::TooLarge, FetchFailure::BadStatus,
        FetchFailure::Malformed,      FetchFailure::Stopped,
    };
    // insert().second is false on a repeat, so two failures sharing one text are caught.
    std::set<std::string> seen;
    for (const FetchFailure failure : failures) {
        const std::string text = failureText(failure);
        EXPECT_FALSE(text.empty());
        // The texts are GBK-encoded, and converting them to UTF-8 only makes the failure message
        // readable.
        EXPECT_TRUE(seen.insert(text).second) << text::gbkToUtf8(text);
    }
    // None is the only value with no text.
    EXPECT_EQ(failureText(FetchFailure::None), "");
    EXPECT_EQ(failureText(FetchFailure::Incomplete), text::gbk("应答不完整"));
}

} // namespace
} // namespace quillon::net
