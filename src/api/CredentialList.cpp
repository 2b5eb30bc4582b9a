/*
 * Loads the open-platform credential list at start-up. loadCredentials reads a local file when
 * localListPath finds one in the configured address, and fetches the address over HTTP otherwise.
 * Either way the bytes go to loadFromDocument, which keeps one decoded key and secret per child of
 * the XML root. A local path never falls back to a fetch. Entries are looked up by 1-based
 * position.
 */
#include "api/CredentialList.h"

#include <array>
#include <utility>

#include "doc/XmlDocument.h"
#include "net/Endpoints.h"
#include "net/ScriptedHttpRequest.h"
#include "os/FileSystem.h"
#include "text/PercentEncode.h"
#include "text/TextCodec.h"

namespace quillon::api {

bool CredentialList::loadFromDocument(std::string_view bytes) {
    doc::XmlDocument document;
    document.load(bytes);
    // Clearing before parsing means a document with no entries leaves an empty list. The current
    // position goes back to 1 either way.
    m_entries.clear();
    m_current.store(1);

    // "@1" is the root and "@1/@i" its i-th child. A missing root gives a count of 0 and so a
    // false result.
    const int count = document.childCount("@1");
    for (int i = 1; i <= count; ++i) {
        const std::string path = "@1/@" + std::to_string(i);
        std::string appKey;
        std::string appSecret;
        // A missing attribute leaves its string empty, so an entry without appkey or appsecret is
        // still kept, with that field empty.
        document.getAttribute(path, "appkey", appKey);
        document.getAttribute(path, "appsecret", appSecret);
        m_entries.push_back({decodeXmlEntities(appKey), decodeXmlEntities(appSecret)});
    }
    return !m_entries.empty();
}

Credential CredentialList::at(int position) const {
    // Position 1 reads index 0. Zero, negatives and anything past size() give a Credential with
    // both fields empty.
    if (position < 1 || position > size())
        return {};
    return m_entries[static_cast<std::size_t>(position - 1)];
}

namespace {

// Only `text` is lowered, so `prefix` must be given in lower case, as both calls below do.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

} // namespace

std::string localListPath(std::string_view address) {
    // The endpoints file is GBK; the file system's names are UTF-8.
    const std::string utf8 = text::gbkToUtf8(address);
    std::string_view rest = utf8;
    if (startsWithNoCase(rest, "file://")) {
        rest.remove_prefix(7);
        if (startsWithNoCase(rest, "localhost/"))
            rest.remove_prefix(9);
        // Only local files: "file://host/..." names another machine.
        if (!rest.starts_with('/'))
            return {};
        return text::percentDecode(rest);
    }
    // Any other scheme goes to the network. Text with no scheme is a plain path, kept as it is,
    // percent signs included.
    if (rest.find("://") != std::string_view::npos)
        return {};
    return std::string(rest);
}

std::string readLocalList(const std::string& path) {
    std::string bytes;
    // Any non-zero result counts as a failure and yields no bytes, so the list then has nothing to
    // load.
    if (os::readFile(path, bytes, kMaxLocalListBytes) != 0)
        bytes.clear();
    return bytes;
}

bool loadCredentials(CredentialList& list, const net::Endpoints& endpoints) {
    const std::string address = endpoints.configBase + "/app2.xml";
    if (const std::string path = localListPath(address); !path.empty())
        return list.loadFromDocument(readLocalList(path));
    net::ScriptedRequestOptions options;
    options.endpoints = &endpoints;
    return list.loadFromDocument(net::ScriptedHttpRequest::fetch(address, options));
}

std::string decodeXmlEntities(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, char>, 5> kEntities{
        {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&apos;", '\''}, {"&quot;", '"'}}};
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        bool replaced = false;
        if (text[pos] == '&') {
            // Entities are tried only at an '&'. One that matches none of the five, such as a
            // numeric "&#60;", is copied byte by byte.
            for (const auto& [entity, character] : kEntities) {
                if (text.substr(pos, entity.size()) == entity) {
                    out.push_back(character);
                    pos += entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out.push_back(text[pos++]);
    }
    return out;
}

} // namespace quillon::api
