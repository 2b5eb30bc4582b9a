#include "text/TextCodec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "os/CodePage.h"
#include "os/Utf8Sequence.h"

namespace quillon::text {
namespace {

using Stop = os::CodePageConverter::Stop;

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Bytes to drop for one character that cannot be converted at `p`: a whole
// well-formed sequence (the target lacks the character), else the lead byte
// with the continuation bytes that follow it, so every broken sequence gives
// one "?" wherever it stands.
std::size_t utf8SkipLength(const char* p, std::size_t left) {
    const std::size_t length =
        std::max<std::size_t>(1, os::utf8SequenceLength(static_cast<unsigned char>(p[0])));
    std::size_t skip = 1;
    while (skip < length && skip < left && isContinuation(static_cast<unsigned char>(p[skip]))) {
        ++skip;
    }
    return skip;
}

bool isGbkLead(unsigned char byte) {
    return byte >= 0x81 && byte <= 0xFE;
}
bool isGbkTrail(unsigned char byte) {
    return byte >= 0x40 && byte <= 0xFE && byte != 0x7F;
}

// A lead byte whose next byte cannot follow it stands alone, so that next
// byte starts a character of its own.
std::size_t gbkSkipLength(const char* p, std::size_t left) {
    const auto lead = static_cast<unsigned char>(p[0]);
    if (!isGbkLead(lead) || left < 2)
        return 1;
    return isGbkTrail(static_cast<unsigned char>(p[1])) ? 2 : 1;
}

// Converts with iconv into one buffer large enough for the whole result, with
// one "?" for every input character that cannot be converted.
std::string convert(std::string_view input, const char* to, const char* from, std::size_t maxGrowth,
                    std::size_t (*skipLength)(const char*, std::size_t)) {
    if (input.empty())
        return {};
    os::CodePageConverter converter(to, from);
    if (!converter.isOpen())
        return std::string(input);

    std::string out(input.size() * maxGrowth + 16, '\0');
    const char* in = input.data();
    std::size_t inLeft = input.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    while (inLeft > 0) {
        const Stop stop = converter.convert(in, inLeft, outPtr, outLeft);
        if (stop == Stop::Done || stop == Stop::OutputFull)
            break; // full cannot happen with the size above
        const std::size_t skip = stop == Stop::Incomplete ? inLeft : skipLength(in, inLeft);
        *outPtr++ = '?';
        --outLeft;
        in += skip;
        inLeft -= skip;
        converter.reset();
    }
    converter.finish(outPtr, outLeft);
    out.resize(static_cast<std::size_t>(outPtr - out.data()));
    return out;
}

std::string gbkToUtf8WithIconv(std::string_view gbk) {
    // Two GBK bytes give at most three UTF-8 bytes; "?" replaces one or two.
    return convert(gbk, "UTF-8", "CP936", 2, gbkSkipLength);
}

// GBK to UTF-8 through a table of every double-byte character, filled once
// from iconv, so that both agree byte for byte while a large page converts
// several times faster than through iconv itself.
class GbkTable {
  public:
    // The shared table; nullptr when it could not be built.
    static const GbkTable* instance() {
        static const std::unique_ptr<GbkTable> table = build();
        return table.get();
    }

    std::string decode(std::string_view gbk) const {
        std::string out;
        out.reserve(gbk.size() + gbk.size() / 2);
        const auto* bytes = reinterpret_cast<const unsigned char*>(gbk.data());
        const std::size_t size = gbk.size();
        std::size_t i = 0;
        while (i < size) {
            const unsigned char c = bytes[i];
            if (c < 0x80) {
                const std::size_t end = os::asciiRunEnd(gbk, i);
                out.append(gbk.substr(i, end - i));
                i = end;
            } else if (isGbkLead(c) && i + 1 < size && isGbkTrail(bytes[i + 1])) {
                append(out, m_pairs[index(c, bytes[i + 1])]);
                i += 2;
            } else {
                append(out, c == 0x80 ? m_single80 : c == 0xFF ? m_singleFF : kQuestion);
                ++i;
            }
        }
        return out;
    }

  private:
    static constexpr std::uint32_t kQuestion = (1u << 24) | '?';
    static constexpr std::size_t kTrails = 0xFF - 0x40;

    static std::size_t index(unsigned char lead, unsigned char trail) {
        return (lead - 0x81u) * kTrails + (trail - 0x40u);
    }

    // Up to three UTF-8 bytes in the low bytes, their number in the top one.
    static void append(std::string& out, std::uint32_t packed) {
        const std::uint32_t length = packed >> 24;
        for (std::uint32_t k = 0; k < length; ++k) {
            out.push_back(static_cast<char>((packed >> (8 * k)) & 0xFF));
        }
    }

    static bool pack(std::string_view utf8, std::uint32_t& packed) {
        if (utf8.empty() || utf8.size() > 3)
            return false;
        packed = static_cast<std::uint32_t>(utf8.size()) << 24;
        for (std::size_t k = 0; k < utf8.size(); ++k) {
            packed |= static_cast<std::uint32_t>(static_cast<unsigned char>(utf8[k])) << (8 * k);
        }
        return true;
    }

    // Converts every pair and the two single bytes in one call, each followed
    // by a line feed that marks where its text ends.
    static std::unique_ptr<GbkTable> build() {
        std::string all;
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                if (!isGbkTrail(static_cast<unsigned char>(trail)))
                    continue;
                all.push_back(static_cast<char>(lead));
                all.push_back(static_cast<char>(trail));
                all.push_back('\n');
            }
        }
        all += "\x80\n\xFF\n";
        const std::string converted = gbkToUtf8WithIconv(all);

        auto table = std::make_unique<GbkTable>();
        table->m_pairs.assign(index(0xFE, 0xFE) + 1, kQuestion);
        std::size_t from = 0;
        auto next = [&](std::uint32_t& packed) {
            const std::size_t end = converted.find('\n', from);
            if (end == std::string::npos)
                return false;
            const bool ok = pack(std::string_view(converted).substr(from, end - from), packed);
            from = end + 1;
            return ok;
        };
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                const auto t = static_cast<unsigned char>(trail);
                if (!isGbkTrail(t))
                    continue;
                if (!next(table->m_pairs[index(static_cast<unsigned char>(lead), t)]))
                    return nullptr;
            }
        }
        if (!next(table->m_single80) || !next(table->m_singleFF))
            return nullptr;
        if (from != converted.size())
            return nullptr;
        return table;
    }

    std::vector<std::uint32_t> m_pairs;
    std::uint32_t m_single80 = kQuestion;
    std::uint32_t m_singleFF = kQuestion;
};

// UTF-8 to GBK through a table of every character of the Basic
// Multilingual Plane, filled once from iconv one character at a time, so
// that converting many short match texts does not open a converter each.
// Only well-formed text takes the table; anything else goes through iconv,
// whose handling of broken sequences stays the one rule.
class BmpTable {
  public:
    static const BmpTable* instance() {
        static const std::unique_ptr<BmpTable> table = build();
        return table.get();
    }

    // False when `utf8` holds a sequence the table does not cover. Writes
    // through a pointer into room for the worst case: a whole answer goes
    // through here for every item.
    bool encode(std::string_view utf8, std::string& out) const {
        out.resize(utf8.size());
        char* to = out.data();
        const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
        const std::size_t size = utf8.size();
        std::size_t i = 0;
        while (i < size) {
            const unsigned char c = bytes[i];
            if (c < 0x80) {
                const std::size_t end = os::asciiRunEnd(utf8, i);
                std::memcpy(to, bytes + i, end - i);
                to += end - i;
                i = end;
                continue;
            }
            // The table holds the two- and three-byte characters only.
            const std::size_t length = os::utf8SequenceLength(c);
            std::uint32_t cp = 0;
            if (length == 2 && size - i >= 2 && isContinuation(bytes[i + 1])) {
                cp = ((c & 0x1Fu) << 6) | (bytes[i + 1] & 0x3Fu);
            } else if (length == 3 && size - i >= 3 && isContinuation(bytes[i + 1]) &&
                       isContinuation(bytes[i + 2])) {
                cp = ((c & 0x0Fu) << 12) | ((bytes[i + 1] & 0x3Fu) << 6) | (bytes[i + 2] & 0x3Fu);
                if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))
                    return false;
            } else {
                return false;
            }
            i += length;
            // Two or three UTF-8 bytes become at most two GBK bytes.
            const std::uint16_t gbk = m_codes[cp];
            if (gbk >= 0x100)
                *to++ = static_cast<char>(gbk >> 8);
            *to++ = static_cast<char>(gbk & 0xFF);
        }
        out.resize(static_cast<std::size_t>(to - out.data()));
        return true;
    }

  private:
    static std::unique_ptr<BmpTable> build() {
        os::CodePageConverter converter("CP936", "UTF-8");
        if (!converter.isOpen())
            return nullptr;
        auto table = std::make_unique<BmpTable>();
        table->m_codes.assign(0x10000, '?');
        bool ok = true;
        for (std::uint32_t cp = 0; cp < 0x10000 && ok; ++cp) {
            if (cp >= 0xD800 && cp <= 0xDFFF)
                continue;
            char in[3];
            std::size_t inSize = 0;
            if (cp < 0x80) {
                in[inSize++] = static_cast<char>(cp);
            } else if (cp < 0x800) {
                in[inSize++] = static_cast<char>(0xC0 | (cp >> 6));
                in[inSize++] = static_cast<char>(0x80 | (cp & 0x3F));
            } else {
                in[inSize++] = static_cast<char>(0xE0 | (cp >> 12));
                in[inSize++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                in[inSize++] = static_cast<char>(0x80 | (cp & 0x3F));
            }
            char out[8];
            const char* inPtr = in;
            char* outPtr = out;
            std::size_t inLeft = inSize;
            std::size_t outLeft = sizeof out;
            converter.reset();
            if (converter.convert(inPtr, inLeft, outPtr, outLeft) != Stop::Done) {
                // What convert() writes for a character GBK cannot hold.
                continue;
            }
            converter.finish(outPtr, outLeft);
            const auto length = static_cast<std::size_t>(outPtr - out);
            if (length == 1) {
                table->m_codes[cp] = static_cast<unsigned char>(out[0]);
            } else if (length == 2 && static_cast<unsigned char>(out[0]) >= 0x81) {
                table->m_codes[cp] = static_cast<std::uint16_t>(
                    (static_cast<unsigned char>(out[0]) << 8) | static_cast<unsigned char>(out[1]));
            } else {
                ok = false;
            }
        }
        return ok ? std::move(table) : nullptr;
    }

    // One GBK byte below 0x100, else lead and trail byte.
    std::vector<std::uint16_t> m_codes;
};

} // namespace

std::string gbkToUtf8(std::string_view gbk) {
    const GbkTable* table = GbkTable::instance();
    return table != nullptr ? table->decode(gbk) : gbkToUtf8WithIconv(gbk);
}

std::string utf8ToGbk(std::string_view utf8) {
    const BmpTable* table = BmpTable::instance();
    std::string out;
    if (table != nullptr && table->encode(utf8, out))
        return out;
    // A GBK text is never longer than its UTF-8 form.
    return convert(utf8, "CP936", "UTF-8", 1, utf8SkipLength);
}

} // namespace quillon::text
