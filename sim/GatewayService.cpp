/*
 * Answers the gateway's item.get call. handle collects the query pairs (plus the form pairs on
 * POST), and checkEnvelope walks a fixed table of required parameters in order, checking the key,
 * the time stamp and the MD5 signature. handle then counts the call against the key's limit,
 * checks fields and num_iid, and looks the item up in the catalog. Every refusal is built by
 * errorAnswer and sent with status 200; only a wrong path gets a 404. Per-key counters are atomics
 * in heap objects, and the key list itself is fixed after construction.
 */
#include "GatewayService.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>

#include "ItemXml.h"
#include "Markup.h"
#include "QueryText.h"
#include "SeedRandom.h"
#include "text/LocalTime.h"
#include "text/Md5.h"
#include "text/TextCodec.h"

namespace quillon::sim {

namespace {

// Ten minutes either side of this machine's clock, since the difference is taken with abs.
constexpr int kAllowedSkewSeconds = 600;

// Any parameter name outside this set makes strayParameter refuse the call.
const std::set<std::string, std::less<>> kKnownKeys = {
    "app_key", "fields", "format", "method", "num_iid", "sign", "sign_method", "timestamp", "v"};

// Seconds of a wall-clock reading counted as if it were UTC; only
// differences are used, so the zone does not matter.
long long wallSeconds(int year, int month, int day, int hour, int minute, int second) {
    using namespace std::chrono;
    const sys_days date{std::chrono::year{year} / std::chrono::month(static_cast<unsigned>(month)) /
                        std::chrono::day(static_cast<unsigned>(day))};
    // The 3600LL and 60LL factors keep the arithmetic in long long, and days are scaled to seconds
    // before the time of day is added.
    return static_cast<long long>(date.time_since_epoch().count()) * 86400 + hour * 3600LL +
           minute * 60LL + second;
}

// "yyyy-MM-dd HH:mm:ss" exactly, as the program writes it.
std::optional<long long> parseTimestamp(std::string_view text) {
    // Only the separators are checked here; the digit runs between them are checked by number
    // below.
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    // Returns -1 for any non-digit. Each range test below has a lower bound of at least 0, so a
    // stray letter in any field rejects the stamp.
    const auto number = [&](std::size_t at, std::size_t length) -> int {
        int value = 0;
        for (std::size_t i = at; i < at + length; ++i) {
            if (text[i] < '0' || text[i] > '9') {
                return -1;
            }
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const int year = number(0, 4);
    const int month = number(5, 2);
    const int day = number(8, 2);
    const int hour = number(11, 2);
    const int minute = number(14, 2);
    const int second = number(17, 2);
    // The day may be up to 31 in every month; no per-month length is checked.
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59) {
        return std::nullopt;
    }
    return wallSeconds(year, month, day, hour, minute, second);
}

long long nowWallSeconds() {
    // The program writes its local clock and the platform reads it as GMT+8;
    // reading ours the same way compares like with like.
    const text::LocalTime now = text::LocalTime::now();
    return wallSeconds(now.year, now.month, now.day, now.hour, now.minute, now.second);
}

int secondsToMidnight() {
    const text::LocalTime now = text::LocalTime::now();
    // This is the time left in the local day: 86400 at midnight and 1 at 23:59:59.
    return 86400 - (now.hour * 3600 + now.minute * 60 + now.second);
}

std::string hostComment(std::string_view key) {
    // The seed comes only from the key's hash, so the same key always yields the same comment.
    SeedRandom random(SeedRandom::textKey(key), SeedTag::HostComment);
    return "top" + std::to_string(100000 + random.below(900000)) + ".cm" +
           std::to_string(random.between(1, 6));
}

SimReply xmlReply(std::string body) {
    return SimReply{200, "text/xml;charset=UTF-8", std::move(body)};
}

} // namespace

GatewayService::GatewayService(const Catalog& catalog,
                               const std::vector<SandboxCredential>& credentials)
    : m_catalog(catalog) {
    // Each KeyState is heap-allocated because std::atomic can be neither copied nor moved. Keeping
    // them behind unique_ptr also means the pointers findKey hands out stay valid.
    for (const SandboxCredential& credential : credentials) {
        auto state = std::make_unique<KeyState>();
        state->credential = credential;
        m_keys.push_back(std::move(state));
    }
}

// This is a linear search; when two credentials share an app key, the first one listed is used.
GatewayService::KeyState* GatewayService::findKey(std::string_view appKey) const {
    for (const auto& state : m_keys) {
        if (state->credential.appKey == appKey) {
            return state.get();
        }
    }
    return nullptr;
}

int GatewayService::callCount(std::string_view appKey) const {
    const KeyState* state = findKey(appKey);
    // An unknown key reads as zero calls.
    return state == nullptr ? 0 : state->calls.load();
}

std::string GatewayService::errorAnswer(int code, std::string_view msg, std::string_view subCode,
                                        std::string_view subMsg, std::string_view comment) {
    std::string out(ItemXml::kDeclaration);
    out += "<error_response><code>" + std::to_string(code) + "</code><msg>" + Markup::xml(msg) +
           "</msg>";
    if (!subCode.empty()) {
        out += "<sub_code>" + Markup::xml(subCode) + "</sub_code>";
    }
    if (!subMsg.empty()) {
        out += "<sub_msg>" + Markup::xml(subMsg) + "</sub_msg>";
    }
    // The host comment is appended without escaping, inside an XML comment after the root element.
    out += "</error_response><!--";
    out += comment;
    out += "-->";
    return out;
}

namespace {

using Parameters = std::vector<std::pair<std::string, std::string>>;

// Returns the first pair with this name; a repeated name is refused later by strayParameter.
const std::string* valueOf(const Parameters& parameters, std::string_view key) {
    for (const auto& [k, v] : parameters) {
        if (k == key) {
            return &v;
        }
    }
    return nullptr;
}

// A parameter the gateway requires, with the errors for a missing and for a
// wrong value. `accepts` is empty for a value checked elsewhere.
struct RequiredParameter {
    std::string_view key;
    int missingCode;
    std::string_view missingMessage;
    int wrongCode;
    std::string_view wrongMessage;
    std::string_view accepts;
};

// The envelope of a call, in the order the gateway checks it.
constexpr RequiredParameter kEnvelope[] = {
    {"method", 21, "Missing method", 22, "Invalid method", "taobao.item.get"},
    {"app_key", 28, "Missing app key", 29, "Invalid app key", {}},
    {"timestamp", 30, "Missing timestamp", 31, "Invalid timestamp", {}},
    {"v", 32, "Missing version", 34, "Unsupported version", "2.0"},
    {"format", 40, "Missing required arguments:format", 23, "Invalid format", "xml"},
    {"sign_method", 40, "Missing required arguments:sign_method", 41,
     "Invalid arguments:sign_method", "md5"},
    {"sign", 24, "Missing signature", 25, "Invalid signature", {}},
};

// The text the signature covers: the secret, every pair but the signature
// sorted by name, the secret again.
std::string signedText(const Parameters& parameters, std::string_view secret) {
    // With secret S and the pairs b=2, a=1 and sign=X, the signed text is "Sa1b2S": the names and
    // values are concatenated with no separators.
    Parameters signedPairs;
    for (const auto& pair : parameters) {
        if (pair.first != "sign") {
            signedPairs.push_back(pair);
        }
    }
    std::sort(signedPairs.begin(), signedPairs.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string base(secret);
    for (const auto& [k, v] : signedPairs) {
        base += k;
        base += v;
    }
    base += secret;
    return base;
}

// The first parameter that is not one of the call's or comes twice.
const std::string* strayParameter(const Parameters& parameters) {
    // Each name is compared with the names before it, so the second occurrence of a repeat is the
    // one reported.
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const std::string& name = parameters[i].first;
        const bool repeated =
            std::any_of(parameters.begin(), parameters.begin() + static_cast<long>(i),
                        [&](const auto& p) { return p.first == name; });
        if (!kKnownKeys.contains(name) || repeated) {
            return &name;
        }
    }
    return nullptr;
}

// An empty text counts as all digits, so callers test for emptiness first.
bool allDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::optional<GatewayService::Refusal> GatewayService::checkEnvelope(const Parameters& parameters,
                                                                     KeyState*& key) const {
    // The table order decides which error wins. A call missing both method and sign gets code 21.
    for (const RequiredParameter& rule : kEnvelope) {
        const std::string* value = valueOf(parameters, rule.key);
        if (value == nullptr || value->empty()) {
            return Refusal{rule.missingCode, std::string(rule.missingMessage)};
        }
        // An accepted value must match exactly, including case.
        bool wrong = !rule.accepts.empty() && *value != rule.accepts;
        if (rule.key == "app_key") {
            // app_key comes before sign in the table, and an unknown key returns here. So key is
            // always non-null when the signature check below uses its secret.
            key = findKey(*value);
            wrong = key == nullptr;
        } else if (rule.key == "timestamp") {
            const auto stamp = parseTimestamp(*value);
            wrong = !stamp || std::abs(*stamp - nowWallSeconds()) > kAllowedSkewSeconds;
        } else if (rule.key == "sign") {
            // The signature must be the uppercase hex digest; the same digest in lowercase is
            // refused.
            wrong = text::md5UpperHex(signedText(parameters, key->credential.appSecret)) != *value;
        }
        if (wrong) {
            return Refusal{rule.wrongCode, std::string(rule.wrongMessage)};
        }
    }
    // Unknown or repeated parameters are reported only for a call whose envelope is otherwise
    // correct and signed.
    if (const std::string* stray = strayParameter(parameters)) {
        return Refusal{41, "Invalid arguments:" + *stray};
    }
    return std::nullopt;
}

SimReply GatewayService::handle(const SimRequest& request) {
    if (request.path != "/router/rest") {
        return SimReply{404, "text/html", "<html><body><h1>404 Not Found</h1></body></html>\n"};
    }
    // Blanks arrive as %20 and nothing else is escaped; the signature is
    // over the plain values.
    Parameters parameters = QueryText(request.query, true).pairs();
    // Form pairs go after the query pairs, so the signature covers both. A name sent in both
    // places counts as a repeat.
    if (request.method == "POST") {
        const QueryText form(request.body, true);
        parameters.insert(parameters.end(), form.pairs().begin(), form.pairs().end());
    }
    // The comment is seeded by the raw target, so an identical request gets an identical comment.
    const std::string comment = hostComment(request.target);
    const auto refuse = [&](const Refusal& refusal) {
        return xmlReply(errorAnswer(refusal.code, refusal.message, refusal.subCode,
                                    refusal.subMessage, comment));
    };

    KeyState* key = nullptr;
    if (const auto refusal = checkEnvelope(parameters, key)) {
        return refuse(*refusal);
    }
    // The count rises before the limit test, so refused calls count too. With a limit of 2, the
    // third call sees 3 and is refused.
    const int calls = key->calls.fetch_add(1) + 1;
    if (key->credential.callLimit > 0 && calls > key->credential.callLimit) {
        return refuse(
            {7, "App Call Limited", "accesscontrol.limited-by-app-access-count",
             "This ban will last for " + std::to_string(secondsToMidnight()) + " more seconds"});
    }

    // Fields and num_iid are checked only after the call is counted, so a call with a bad field
    // still uses up quota.
    const std::string* fields = valueOf(parameters, "fields");
    if (fields == nullptr || fields->empty()) {
        return refuse({40, "Missing required arguments:fields"});
    }
    // The comparison is exact against kFields, with its repeats and final blank; any other list is
    // refused.
    if (*fields != kFields) {
        return refuse({41, "Invalid arguments:fields"});
    }
    const std::string* numIid = valueOf(parameters, "num_iid");
    if (numIid == nullptr || numIid->empty()) {
        return refuse({40, "Missing required arguments:num_iid"});
    }
    // Leading zeros pass this test and reach the catalog lookup as written.
    if (!allDigits(*numIid)) {
        return refuse({41, "Invalid arguments:num_iid"});
    }
    const auto item = m_catalog.itemById(*numIid);
    if (!item) {
        return refuse({15, "Remote service error", "isv.item-get-service-error:ITEM_NOT_FOUND",
                       "该宝贝不存在"}); // the answer is UTF-8, like this source
    }
    // The item answer's comment is seeded by num_iid rather than the target. The XML is passed
    // through gbkToUtf8 before it is sent.
    return xmlReply(text::gbkToUtf8(ItemXml::answer(*item, *fields, hostComment(*numIid))));
}

} // namespace quillon::sim
