// Behaviours that HttpClient, ScriptedHttpRequest and plainDownload share:
// each case runs against all three.

#include "HoldingServer.h"
#include "LoopbackServer.h"
#include "NetTestSupport.h"
#include "net/HttpClient.h"
#include "net/PlainDownload.h"
#include "net/ScriptedHttpRequest.h"
#include "text/GbkText.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quillon::net {
namespace {

using support::HoldingServer;
using support::LoopbackServer;

// Default body limit for cases that do not test limits: 32 << 20 = 33554432 bytes, far above any
// body served here.
constexpr std::size_t kDefaultMax = std::size_t{32} << 20;

// One way of fetching a URL, tried in turn by each case; `name` appears in every failure message,
// so the message shows which of the three failed.
struct Routine {
    const char* name;
    // `endpoints` route the request; nullptr: no rules.
    std::function<std::string(const std::string& address, std::size_t maxBodyBytes,
                              const Endpoints* endpoints)>
        fetch;
};

// Short limits throughout, so that no case waits a real time-out.
const std::vector<Routine>& routines() {
    // Built once, on the first call; every later call returns the same three entries, so
    // routines().size() is a stable count of fetches.
    static const std::vector<Routine> all = {
        {"HttpClient",
         [](const std::string& address, std::size_t maxBody, const Endpoints* endpoints) {
             return HttpClient::fetch(
                 address, {.timeoutSeconds = 1, .maxBodyBytes = maxBody, .endpoints = endpoints});
         }},
        {"ScriptedHttpRequest",
         [](const std::string& address, std::size_t maxBody, const Endpoints* endpoints) {
             return ScriptedHttpRequest::fetch(
                 address, {.timeoutSeconds = 1, .maxBodyBytes = maxBody, .endpoints = endpoints});
         }},
        {"plainDownload",
         [](const std::string& address, std::size_t maxBody, const Endpoints* endpoints) {
             // plainDownload takes separate connect, stall and total limits where the other two
             // take one time-out; all are kept short here as well.
             return plainDownload(address, nullptr,
                                  {.connectSeconds = 1,
                                   .stallSeconds = 1,
                                   .totalSeconds = 2,
                                   .maxBodyBytes = maxBody},
                                  endpoints);
         }},
    };
    return all;
}

// Inherits NetTest, so each case starts and ends with an empty shared cookie store.
class Routines : public NetTest {};

// Error statuses still yield their page body rather than an empty string, and a relative 302 is
// followed to the body of its target.
TEST_F(Routines, ReturnErrorPageBodiesAndFollowRedirects) {
    LoopbackServer server([](httplib::Server& s) {
        s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such page", "text/html");
        });
        s.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("server trouble", "text/html");
        });
        s.Get("/old", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/new", 302);
        });
        s.Get("/new", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("new place", "text/html");
        });
    });
    const struct {
        const char* path;
        const char* body;
    } cases[] = {
        {"/missing", "no such page"},
        {"/broken", "server trouble"},
        {"/old", "new place"},
    };
    for (const Routine& routine : routines()) {
        for (const auto& c : cases) {
            EXPECT_EQ(routine.fetch(server.url(c.path), kDefaultMax, nullptr), c.body)
                << routine.name << " " << c.path;
        }
    }
}

// An empty string is what each routine must return once the time-out ends an exchange the server
// never answers.
TEST_F(Routines, GiveNothingWhenTheServerNeverAnswers) {
    HoldingServer server;
    for (const Routine& routine : routines()) {
        EXPECT_EQ(routine.fetch(server.url("/held"), kDefaultMax, nullptr), "") << routine.name;
    }
    // The exchanges reached the server: it was its silence that ended them.
    EXPECT_EQ(server.server().requests().size(), routines().size());
}

// The port is bound but not listening, so the connection is refused at once and no time-out is
// involved.
TEST_F(Routines, GiveNothingWhenTheConnectionIsRefused) {
    RefusingPort port;
    for (const Routine& routine : routines()) {
        EXPECT_EQ(routine.fetch(port.url("/x"), kDefaultMax, nullptr), "") << routine.name;
    }
}

// The limit is inclusive: with 4096 bytes served, a limit of 4095 yields "" and a limit of 4096
// yields the whole payload.
TEST_F(Routines, RefuseBodiesOverTheSizeLimit) {
    const std::string payload(4096, 'p');
    LoopbackServer server([&payload](httplib::Server& s) {
        s.Get("/sized", [&payload](const httplib::Request&, httplib::Response& res) {
            res.set_content(payload, "application/octet-stream");
        });
        // No Content-Length: the limit has to hold while the body streams in.
        s.Get("/chunked", [&payload](const httplib::Request&, httplib::Response& res) {
            // Sends the 4096 bytes as 8 writes of 512, so the length is only known once the body
            // has ended.
            res.set_chunked_content_provider(
                "application/octet-stream", [&payload](size_t, httplib::DataSink& sink) {
                    for (std::size_t at = 0; at < payload.size(); at += 512) {
                        sink.write(payload.data() + at, 512);
                    }
                    sink.done();
                    return true;
                });
        });
    });
    for (const Routine& routine : routines()) {
        // Each path is checked just under and exactly at the limit, for both a declared length and
        // a streamed body.
        for (const char* path : {"/sized", "/chunked"}) {
            EXPECT_EQ(routine.fetch(server.url(path), payload.size() - 1, nullptr), "")
                << routine.name << " " << path;
            EXPECT_EQ(routine.fetch(server.url(path), payload.size(), nullptr), payload)
                << routine.name << " " << path;
        }
    }
}

// The routing is seen only through which server's body comes back, and through the Host header
// that server received.
TEST_F(Routines, FollowConnectToRulesAndKeepTheHostHeader) {
    LoopbackServer exact([](httplib::Server& s) {
        s.Get(".*", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("exact", "text/plain");
        });
    });
    LoopbackServer fallback([](httplib::Server& s) {
        s.Get(".*", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("fallback", "text/plain");
        });
    });
    // The catch-all rule comes first: an exact rule must still win.
    const Endpoints endpoints =
        routes({rule("*", 0, fallback.port()), rule("some.host.test", 0, exact.port()),
                rule("some.host.test", 8080, exact.port())});
    const struct {
        const char* address;
        const char* body;
        const char* host;
    } cases[] = {
        {"http://some.host.test/x?y=1", "exact", "some.host.test"},
        {"http://Some.Host.Test/x", "exact", "some.host.test"},
        {"http://some.host.test:8080/x", "exact", "some.host.test:8080"},
        {"http://some.host.test:8081/x", "fallback", "some.host.test:8081"},
        {"http://other.host.test/x", "fallback", "other.host.test"},
    };
    for (const Routine& routine : routines()) {
        for (const auto& c : cases) {
            EXPECT_EQ(routine.fetch(c.address, kDefaultMax, &endpoints), c.body)
                << routine.name << " " << c.address;
            // The server that should have received the request is chosen from the expected body.
            const LoopbackServer& reached = std::string(c.body) == "exact" ? exact : fallback;
            // Host names are compared without regard to case, as servers do.
            EXPECT_EQ(text::lowerAscii(reached.lastRequest().header("Host")), c.host)
                << routine.name << " " << c.address;
        }
    }
}

// After a redirect to an absolute URL on a different host, the next request is routed by the rules
// again rather than sent to that host directly.
TEST_F(Routines, RedirectsToAnotherHostFollowTheRulesToo) {
    LoopbackServer server([](httplib::Server& s) {
        s.Get("/jump", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("http://landing.host.test/there", 302);
        });
        s.Get("/there", [](const httplib::Request& req, httplib::Response& res) {
            // Echoing the Host header shows that the second request names the landing host, even
            // though both rules lead to this one server.
            res.set_content("landed at " + req.get_header_value("Host"), "text/plain");
        });
    });
    const Endpoints endpoints = routes(
        {rule("start.host.test", 0, server.port()), rule("landing.host.test", 0, server.port())});
    for (const Routine& routine : routines()) {
        EXPECT_EQ(routine.fetch("http://start.host.test/jump", kDefaultMax, &endpoints),
                  "landed at landing.host.test")
            << routine.name;
    }
}

} // namespace
} // namespace quillon::net
