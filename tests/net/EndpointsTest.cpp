/*
 * Checks that Endpoints::loadFile turns an INI-style file into the four endpoint strings and a
 * list of connect_to rules, and that connectRuleFor picks a rule for a host and port.
 * EndpointsFile writes each test's text into a file inside its own temporary folder and hands
 * loadFile that path, while sameRule compares parsed rules with expected ones field by field. The
 * file tests check what is read, what keeps its default, and which connect_to lines are refused
 * with the line number in the error. The rule test fills connectTo directly and needs no file.
 */
#include "net/Endpoints.h"

#include "TestFiles.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quillon::net {
namespace {

// Writes `content` to a file of its own, removed with its folder afterwards.
class EndpointsFile {
  public:
    // m_folder is declared before m_path, so it is constructed first and already exists when
    // m_path's initializer asks it for a file name.
    explicit EndpointsFile(const std::string& content) : m_path(m_folder.file("endpoints.ini")) {
        support::writeFile(m_path, content);
    }

    const std::string& path() const { return m_path; }

  private:
    support::TempFolder m_folder;
    std::string m_path;
};

// Compares the four fields that the expected rules set.
bool sameRule(const ConnectRule& a, const ConnectRule& b) {
    return a.host == b.host && a.port == b.port && a.address == b.address &&
           a.targetPort == b.targetPort;
}

TEST(EndpointsFileTest, ReadsSectionsAndKeysWithoutRegardToCase) {
    // The text mixes CRLF and LF endings, padded keys and values, an indented commented-out key, a
    // section whose key must not be read, a padded section name, and a last line with no line
    // ending.
    EndpointsFile file("; test endpoints\r\n"
                       "[Endpoints]\r\n"
                       "  Gateway =  127.0.0.1:8080  \r\n"
                       "ITEM_HOST=item.sandbox.test\r\n"
                       "\r\n"
                       "  ; detail_host=commented.out\r\n"
                       "Config=http://config.sandbox.test:81\r\n"
                       "[other]\r\n"
                       "detail_host=not.this.one\r\n"
                       "[ connect_to ]\n"
                       "Some.Host.Test = 127.0.0.1:9000\n"
                       "* = 127.0.0.2:81\n"
                       "host.test:8080=10.0.0.1:80");
    std::string error;
    const auto endpoints = Endpoints::loadFile(file.path(), &error);
    ASSERT_TRUE(endpoints.has_value()) << error;
    // detailHost keeps its default because its only line in [Endpoints] is commented out and the
    // one in [other] is not read.
    const Endpoints defaults;
    EXPECT_EQ(endpoints->gateway, "127.0.0.1:8080");
    EXPECT_EQ(endpoints->itemHost, "item.sandbox.test");
    EXPECT_EQ(endpoints->detailHost, defaults.detailHost);
    EXPECT_EQ(endpoints->configBase, "http://config.sandbox.test:81");
    // Hosts come out lower-cased, and a host with no port gets 80. "host.test:8080" splits into
    // host and port, and the rules keep the order of the file.
    const std::vector<ConnectRule> expected = {
        {.host = "some.host.test", .port = 80, .address = "127.0.0.1", .targetPort = 9000},
        {.host = "*", .port = 80, .address = "127.0.0.2", .targetPort = 81},
        {.host = "host.test", .port = 8080, .address = "10.0.0.1", .targetPort = 80},
    };
    ASSERT_EQ(endpoints->connectTo.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(sameRule(endpoints->connectTo[i], expected[i])) << i;
    }
}

TEST(EndpointsFileTest, KeepsTheDefaultsForWhatTheFileLacks) {
    const Endpoints defaults;
    // An empty file, an empty value next to an unknown key, and a comment alone all load without
    // error. None of them changes a default or adds a rule.
    for (const char* content : {"", "[endpoints]\ngateway=\nunknown=1\n", "; nothing\n"}) {
        EndpointsFile file(content);
        const auto endpoints = Endpoints::loadFile(file.path());
        ASSERT_TRUE(endpoints.has_value()) << content;
        EXPECT_EQ(endpoints->gateway, defaults.gateway) << content;
        EXPECT_EQ(endpoints->itemHost, defaults.itemHost) << content;
        EXPECT_EQ(endpoints->detailHost, defaults.detailHost) << content;
        EXPECT_EQ(endpoints->configBase, defaults.configBase) << content;
        EXPECT_TRUE(endpoints->connectTo.empty()) << content;
    }
}

TEST(EndpointsFileTest, RejectsMalformedConnectToLinesWithAReason) {
    const char* const lines[] = {
        "host.test",               // no "="
        "host.test=127.0.0.1",     // no target port
        "host.test=127.0.0.1:abc", // port not a number
        "host.test=127.0.0.1:0",
        "host.test=127.0.0.1:70000",
        "host.test=:80", // no address
        "host.test:x=127.0.0.1:80",
        "=127.0.0.1:80", // no host
    };
    for (const char* line : lines) {
        EndpointsFile file(std::string("[CONNECT_TO]\r\nok.test=127.0.0.1:1\r\n") + line + "\r\n");
        std::string error;
        EXPECT_FALSE(Endpoints::loadFile(file.path(), &error).has_value()) << line;
        EXPECT_NE(error.find("line 3"), std::string::npos) << line << ": " << error;
    }
    std::string error;
    // A file that cannot be read also fails, with a non-empty reason.
    EXPECT_FALSE(Endpoints::loadFile("/nonexistent/quillon/endpoints.ini", &error).has_value());
    EXPECT_FALSE(error.empty());
}

TEST(EndpointsRulesTest, AnExactHostAndPortWinsOverTheCatchAll) {
    Endpoints endpoints;
    // The "*" rule comes first yet loses to the exact rules, so the choice does not follow list
    // order.
    endpoints.connectTo = {
        {.host = "*", .port = 80, .address = "10.0.0.9", .targetPort = 9},
        {.host = "a.test", .port = 80, .address = "10.0.0.1", .targetPort = 1},
        {.host = "a.test", .port = 8080, .address = "10.0.0.2", .targetPort = 2},
    };
    const struct {
        const char* host;
        int port;
        int targetPort; // 0: no rule
    } cases[] = {
        {"a.test", 80, 1}, {"A.Test", 80, 1}, {"a.test", 8080, 2},
        {"a.test", 81, 9}, {"b.test", 80, 9}, {"b.test", 443, 9},
    };
    for (const auto& c : cases) {
        const ConnectRule* rule = endpoints.connectRuleFor(c.host, c.port);
        ASSERT_NE(rule, nullptr) << c.host << ":" << c.port;
        EXPECT_EQ(rule->targetPort, c.targetPort) << c.host << ":" << c.port;
    }
    // With "*" removed, these lookups find nothing, because an exact rule also needs its port to
    // match.
    endpoints.connectTo.erase(endpoints.connectTo.begin());
    EXPECT_EQ(endpoints.connectRuleFor("b.test", 80), nullptr);
    EXPECT_EQ(endpoints.connectRuleFor("a.test", 81), nullptr);
}

} // namespace
} // namespace quillon::net
