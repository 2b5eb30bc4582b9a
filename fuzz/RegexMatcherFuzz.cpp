// The regular-expression wrapper with fuzzed patterns and subjects under
// small limits: no crash, every search ends, matches and groups can be read,
// and replace keeps the match list.
#include "FuzzSupport.h"

#include "doc/RegexMatcher.h"

#include <chrono>

using quillon::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t flags = data[0];
    const auto parts = quillon::fuzz::splitInput(data + 1, size - 1, 3);

    quillon::doc::RegexLimits limits;
    limits.matchLimit = 20'000;
    limits.depthLimit = 2'000;
    limits.heapLimitKib = 1024;
    limits.timeBudget = std::chrono::milliseconds(100);
    limits.useJit = (flags & 8) == 0;

    quillon::doc::RegexMatcher matcher;
    matcher.setLimits(limits);
    if (!matcher.create(parts[0], (flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0)) {
        check(matcher.execute(parts[1]) == 0, "without a pattern nothing matches");
        check(matcher.replace(parts[1], parts[2]) == std::string(parts[1]),
              "without a pattern replace changes nothing");
        return 0;
    }
    const int count = matcher.execute(parts[1]);
    check(count >= 0 && count == matcher.matchCount(), "the count is kept");
    const int groups = matcher.subMatchCount();
    for (int n = 1; n <= count; ++n) {
        (void)matcher.matchText(n);
        for (int g = 1; g <= groups + 1; ++g)
            (void)matcher.subMatch(n, g);
    }
    check(matcher.subMatch(count + 1, 1).empty(), "a match past the count is empty");
    (void)matcher.replace(parts[1], parts[2]);
    // Replace leaves the match list of the last execute alone.
    check(matcher.matchCount() == count, "replace keeps the match list");
    return 0;
}
