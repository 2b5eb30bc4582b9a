// Peak memory of loading a 32 MiB answer, the largest accepted, into an
// XmlDocument: 32 MiB of "<a/>", 32 MiB of attributes in one tag, and a
// realistic item answer grown to 32 MiB by its description. Each load runs
// in a child process whose peak resident memory is reset once the input is
// built, so a figure is what the reader adds to the input it is given.
// Last line: the largest of the three, in MB and as a ratio to the ideal,
// the input's own size.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "api/ApiRequest.h"
#include "doc/XmlDocument.h"
#include "sim/Catalog.h"
#include "sim/ItemXml.h"

using namespace quillon;

namespace {

constexpr std::size_t kInputBytes = 32u << 20;

std::string manyEmptyElements() {
    std::string text;
    text.reserve(kInputBytes);
    while (text.size() + 4 <= kInputBytes)
        text += "<a/>";
    return text;
}

std::string attributesInOneTag() {
    std::string text;
    text.reserve(kInputBytes);
    text += "<a";
    while (text.size() + 8 + 2 <= kInputBytes)
        text += " b=\"cd\"";
    text += "/>";
    return text;
}

std::string realisticAnswer() {
    sim::MarketConfig config;
    config.itemsPerStore = 2;
    const sim::Catalog catalog(config);
    sim::ItemInfo item = catalog.item(0, 1);
    const std::string paragraph = item.desc;
    const std::string empty = sim::ItemXml::answer(item, api::kItemFields, "<!--top-->");
    std::string desc;
    desc.reserve(kInputBytes);
    while (empty.size() + desc.size() + paragraph.size() * 2 < kInputBytes)
        desc += paragraph;
    item.desc = std::move(desc);
    return sim::ItemXml::answer(item, api::kItemFields, "<!--top-->");
}

long statusKib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::atol(line.c_str() + prefix.size());
    }
    return -1;
}

// Peak resident memory added by the load, in KiB, measured in a child.
long loadPeakKib(std::string (*make)(), bool& loaded) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        const std::string input = make();
        const long before = statusKib("VmRSS");
        std::ofstream("/proc/self/clear_refs") << "5";
        doc::XmlDocument doc;
        const bool ok = doc.load(input);
        const long peak = statusKib("VmHWM");
        long result[2] = {peak - before, ok ? 1 : 0};
        (void)!::write(pipeFds[1], result, sizeof result);
        std::_Exit(0);
    }
    long result[2] = {-1, 0};
    (void)!::read(pipeFds[0], result, sizeof result);
    ::waitpid(child, nullptr, 0);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    loaded = result[1] == 1;
    return result[0];
}

} // namespace

int main() {
    struct Case {
        const char* what;
        std::string (*make)();
    } const cases[] = {
        {"32 MiB of <a/>", manyEmptyElements},
        {"32 MiB of attributes in one tag", attributesInOneTag},
        {"a realistic 32 MiB answer", realisticAnswer},
    };
    double worstMb = 0;
    const double inputMb = double(kInputBytes) / 1e6;
    for (const Case& c : cases) {
        bool loaded = false;
        const long kib = loadPeakKib(c.make, loaded);
        const double mb = double(kib) * 1024 / 1e6;
        std::printf("%s: %s, peak %.0f MB above the input, %.1f x its size\n", c.what,
                    loaded ? "loaded" : "NOT loaded", mb, mb / inputMb);
        if (mb > worstMb)
            worstMb = mb;
    }
    std::printf("xml memory: largest peak %.0f MB for a %.1f MB answer, %.1f x the input\n",
                worstMb, inputMb, worstMb / inputMb);
    return 0;
}
