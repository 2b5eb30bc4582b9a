// Cost of the searches over a description: replacing a Chinese text in 64 KB,
// 256 KB and 1 MB of Chinese text (no ASCII byte, the case where every
// search once walked back to the start), and percent-encoding the Chinese
// characters of a 256 KB picture address the way the description pass
// does. The ideal is a plain byte replace of the same text, which knows
// nothing of characters. Last line: the 1 MB replace in milliseconds and as
// a ratio to the ideal.
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "doc/RegexMatcher.h"
#include "text/GbkText.h"
#include "text/PercentEncode.h"

using namespace quillon;

namespace {

// 中 and 文 in GBK; 文 is replaced by 图片.
const std::string kZhong = "\xD6\xD0";
const std::string kWen = "\xCE\xC4";
const std::string kPicture = "\xCD\xBC\xC6\xAC";

template <typename Work> double bestMs(Work&& work) {
    double best = 1e30;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

std::string chineseText(std::size_t bytes) {
    std::string text;
    text.reserve(bytes);
    for (std::size_t i = 0; text.size() < bytes; ++i)
        text += (i % 7 == 3) ? kWen : kZhong;
    return text;
}

std::string byteReplace(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t hit = text.find(from); hit != std::string_view::npos;
         hit = text.find(from, start)) {
        out.append(text.substr(start, hit - start));
        out.append(to);
        start = hit + from.size();
    }
    out.append(text.substr(start));
    return out;
}

} // namespace

int main() {
    double replaceMs = 0;
    double idealMs = 0;
    for (std::size_t kb : {64, 256, 1024}) {
        const std::string text = chineseText(kb * 1024);
        std::size_t size = 0;
        replaceMs = bestMs([&] { size = text::replaceAll(text, kWen, kPicture).size(); });
        idealMs = bestMs([&] { size += byteReplace(text, kWen, kPicture).size(); });
        const double noCaseMs =
            bestMs([&] { size += text::replaceAllNoCase(text, kWen, kPicture).size(); });
        std::printf("%5zu KB: replaceAll %.2f ms, replaceAllNoCase %.2f ms, plain byte replace "
                    "%.2f ms (%.2f ms per MB)\n",
                    kb, replaceMs, noCaseMs, idealMs, replaceMs * 1024.0 / double(kb));
        if (size == 0)
            return 1;
    }

    // The description pass: find every Chinese character of the address,
    // then encode them.
    const std::string address = "img.taobao.com/" + chineseText(256 * 1024) + ".jpg";
    doc::RegexMatcher characters;
    characters.create("([\\u4e00-\\u9fa5])");
    std::string encoded;
    const double encodeMs = bestMs([&] {
        const int count = characters.execute(address);
        std::vector<std::string> found;
        found.reserve(static_cast<std::size_t>(count));
        for (int j = 1; j <= count; ++j)
            found.push_back(characters.subMatch(j, 1));
        encoded = text::percentEncodeCharacters(address, found);
    });
    const double plainEncodeMs = bestMs([&] { encoded = text::percentEncode(address); });
    std::printf("256 KB address: %.2f ms to find and percent-encode its characters (every byte "
                "encoded without a search: %.2f ms)\n",
                encodeMs, plainEncodeMs);
    std::printf("text search: 1 MB of Chinese text replaced in %.2f ms, %.2f x a plain byte "
                "replace\n",
                replaceMs, replaceMs / idealMs);
    return 0;
}
