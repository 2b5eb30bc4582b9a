/*
 * Checks that CredentialList reads key/secret pairs from the attributes of the root's direct
 * children, and that loadCredentials fetches that document from the configured base. The base may
 * be an HTTP address, reached through a loopback server by redirecting the connection, or a local
 * folder given as a file address or a plain path. Entries are numbered from 1. A reload replaces
 * them and resets the current position, and input that is unreadable or empty, or that is not a
 * regular file of bearable size, gives false.
 */
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "LoopbackServer.h"
#include "TestFiles.h"
#include "api/CredentialList.h"
#include "net/Endpoints.h"

using quillon::api::Credential;
using quillon::api::CredentialList;

namespace {

// One table row: a label for failure messages, the document body, and the credentials expected in
// document order.
struct ListCase {
    const char* name;
    std::string body;
    std::vector<Credential> expected;
};

TEST(CredentialList, ReadsDirectChildrenOfTheRoot) {
    // Only direct children of the root count, whatever their tag, so a wrapper yields one entry
    // from its own attributes. Attribute order does not matter, and an absent attribute gives an
    // empty string. Entities are decoded once, so "&amp;lt;" ends as "&lt;", and text from a utf-8
    // document comes back in GBK bytes.
    const ListCase cases[] = {
        {"three children in document order",
         "<?xml version=\"1.0\" encoding=\"utf-8\" ?><apps>"
         "<app appkey=\"k1\" appsecret=\"s1\"/><app appkey=\"k2\" appsecret=\"s2\"></app>"
         "<x other=\"1\" appsecret=\"s3\" appkey=\"k3\">text<deep appkey=\"no\"/></x></apps>",
         {{"k1", "s1"}, {"k2", "s2"}, {"k3", "s3"}}},
        {"a wrapper under the root gives one empty entry",
         "<root><list><app appkey=\"k1\" appsecret=\"s1\"/></list></root>",
         {{"", ""}}},
        {"a wrapper carrying the attributes",
         "<root><list appkey=\"w\" appsecret=\"v\"><app appkey=\"k1\"/></list></root>",
         {{"w", "v"}}},
        {"attribute names are case-sensitive",
         "<r><a AppKey=\"k\" appsecret=\"s\"/></r>",
         {{"", "s"}}},
        {"predefined entities decoded once",
         "<r><a appkey=\"a&amp;b&lt;&gt;\" appsecret=\"&quot;x&apos;&amp;lt;\"/></r>",
         {{"a&b<>", "\"x'&lt;"}}},
        {"utf-8 answer gives GBK texts",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?><r><a appkey=\"\xE4\xB8\xAD\" "
         "appsecret=\"s\"/></r>",
         {{"\xD6\xD0", "s"}}},
    };
    for (const ListCase& c : cases) {
        CredentialList list;
        EXPECT_TRUE(list.loadFromDocument(c.body)) << c.name;
        ASSERT_EQ(list.size(), static_cast<int>(c.expected.size())) << c.name;
        // at() is 1-based, so entry i is compared with expected[i - 1].
        for (int i = 1; i <= list.size(); ++i) {
            EXPECT_EQ(list.at(i).appKey, c.expected[i - 1].appKey) << c.name << " #" << i;
            EXPECT_EQ(list.at(i).appSecret, c.expected[i - 1].appSecret) << c.name << " #" << i;
        }
        EXPECT_EQ(list.currentCredential(), 1) << c.name;
    }
}

// Each body must give false and leave the list empty: nothing, blanks, a root without children,
// non-XML text, a mismatched closing tag, binary data.
TEST(CredentialList, NothingUsableGivesFalse) {
    const char* bodies[] = {
        "",
        "   ",
        "<root></root>",
        "<root/>",
        "not xml at all",
        "<r><a appkey=\"k\"></b></r>", // nesting error clears the document
        "\x89PNG\r\n\x1a\n\x00\x00garbage<<>>",
    };
    for (const char* body : bodies) {
        CredentialList list;
        EXPECT_FALSE(list.loadFromDocument(body)) << body;
        EXPECT_EQ(list.size(), 0);
    }
}

TEST(CredentialList, ReloadReplacesEntriesAndResetsThePosition) {
    CredentialList list;
    ASSERT_TRUE(list.loadFromDocument(
        "<r><a appkey=\"1\" appsecret=\"1\"/><a appkey=\"2\" appsecret=\"2\"/></r>"));
    // A moved position must not survive a reload.
    list.setCurrentCredential(2);
    ASSERT_TRUE(list.loadFromDocument("<r><a appkey=\"9\" appsecret=\"9\"/></r>"));
    EXPECT_EQ(list.size(), 1);
    EXPECT_EQ(list.currentCredential(), 1);
    // Index 0 and an index past the end give an empty key instead of failing.
    EXPECT_EQ(list.at(0).appKey, "");
    EXPECT_EQ(list.at(2).appKey, "");
}

TEST(CredentialFetch, LoadsFromTheConfigurationEndpoint) {
    // Only "/base/app2.xml" is served, so the fetch must append "/app2.xml" to configBase.
    quillon::support::LoopbackServer server([](httplib::Server& routes) {
        routes.Get("/base/app2.xml", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<apps><app appkey=\"k\" appsecret=\"s\"/></apps>", "text/xml");
        });
    });

    quillon::net::Endpoints endpoints;
    endpoints.configBase = "http://cfg.sandbox.test/base";
    // Any host on port 80 is connected to the loopback server, so the sandbox name need not
    // resolve.
    endpoints.connectTo.push_back({"*", 80, "127.0.0.1", server.port()});

    CredentialList list;
    ASSERT_TRUE(quillon::api::loadCredentials(list, endpoints));
    EXPECT_EQ(list.at(1).appKey, "k");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The Host header keeps the configured name, not the loopback address.
    EXPECT_EQ(requests[0].header("Host"), "cfg.sandbox.test");
}

TEST(CredentialFetch, UnreachableEndpointGivesFalse) {
    quillon::net::Endpoints endpoints;
    endpoints.configBase = "http://cfg.sandbox.test";
    endpoints.connectTo.push_back({"*", 80, "127.0.0.1", 1}); // nothing listens on port 1
    CredentialList list;
    EXPECT_FALSE(quillon::api::loadCredentials(list, endpoints));
}

// A seller with an app key of their own keeps the list in a file: the base
// may be a file:// address or a plain path, "/app2.xml" appended as ever.
TEST(CredentialFetch, ReadsTheListFromALocalBase) {
    const quillon::support::TempFolder temp;
    const std::string folder = temp.path() + "/\xE6\xB7\x98\xE5\xAE\x9D 1"; // 淘宝 1
    ::mkdir(folder.c_str(), 0700);
    quillon::support::writeFile(folder + "/app2.xml",
                                "<apps><app appkey=\"mine\" appsecret=\"s\"/></apps>");
    // The endpoints file is GBK: 淘宝 there is \xCC\xD4\xB1\xA6.
    const std::string gbkFolder = temp.path() + "/\xCC\xD4\xB1\xA6 1";
    // The four forms are a file address, a file address with localhost, a percent-encoded path,
    // and a plain path.
    const std::string bases[] = {
        "file://" + gbkFolder,
        "file://localhost" + gbkFolder,
        "file://" + temp.path() + "/%E6%B7%98%E5%AE%9D%201",
        gbkFolder,
    };
    for (const std::string& base : bases) {
        SCOPED_TRACE(base);
        quillon::net::Endpoints endpoints;
        endpoints.configBase = base;
        CredentialList list;
        ASSERT_TRUE(quillon::api::loadCredentials(list, endpoints));
        EXPECT_EQ(list.at(1).appKey, "mine");
    }
}

// What is not a readable list file gives the start-up failure, at once: a
// missing file, a folder, a device that never ends, a pipe nobody writes,
// a 100 MB file.
TEST(CredentialFetch, ALocalBaseWithoutAListFileGivesFalse) {
    const quillon::support::TempFolder temp;
    // Makes a subfolder and returns its path; each case puts something other than a readable list
    // file at its app2.xml.
    const auto folderWith = [&](const std::string& name) {
        const std::string folder = temp.path() + "/" + name;
        ::mkdir(folder.c_str(), 0700);
        return folder;
    };
    ::mkdir((folderWith("folder") + "/app2.xml").c_str(), 0700);
    ::mkfifo((folderWith("pipe") + "/app2.xml").c_str(), 0600);
    ::symlink("/dev/zero", (folderWith("device") + "/app2.xml").c_str());
    const std::string large = folderWith("large") + "/app2.xml";
    quillon::support::writeFile(large, "<apps><app appkey=\"k\" appsecret=\"s\"/></apps>");
    // 100 << 20 is 104857600 bytes.
    ASSERT_EQ(::truncate(large.c_str(), 100 << 20), 0); // sparse: costs no disk
    // "missing" is never created, so its app2.xml does not exist.
    for (const char* name : {"missing", "folder", "pipe", "device", "large"}) {
        SCOPED_TRACE(name);
        quillon::net::Endpoints endpoints;
        endpoints.configBase = "file://" + temp.path() + "/" + name;
        CredentialList list;
        // Each must give false without blocking on the pipe or reading the device without end.
        EXPECT_FALSE(quillon::api::loadCredentials(list, endpoints));
    }
}

} // namespace
