/*
 * Wraps an iconv descriptor behind a void* handle so the header needs no iconv include. The
 * constructor opens it and the destructor closes it only when opening worked. Callers check
 * isOpen, call convert until it returns Done, and end with finish to write any closing shift
 * sequence.
 */
#include "os/CodePage.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace quillon::os {
namespace {

// The value iconv_open returns on failure.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// glibc knows GBK under both names; other systems may know only one.
iconv_t openConverter(const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    // Each side named "CP936" is retried under "GBK" in turn.
    if (cd == kNoConverter && std::strcmp(to, "CP936") == 0)
        cd = iconv_open("GBK", from);
    if (cd == kNoConverter && std::strcmp(from, "CP936") == 0)
        cd = iconv_open(to, "GBK");
    return cd;
}

iconv_t handleOf(void* handle) {
    return static_cast<iconv_t>(handle);
}

} // namespace

CodePageConverter::CodePageConverter(const char* to, const char* from)
    : m_handle(openConverter(to, from)) {}

CodePageConverter::~CodePageConverter() {
    if (isOpen())
        iconv_close(handleOf(m_handle));
}

bool CodePageConverter::isOpen() const {
    return handleOf(m_handle) != kNoConverter;
}

CodePageConverter::Stop CodePageConverter::convert(const char*& in, std::size_t& inLeft, char*& out,
                                                   std::size_t& outLeft) {
    // iconv takes a non-const pointer to its input but only moves it; the moved position is copied
    // back into `in`.
    char* from = const_cast<char*>(in);
    const std::size_t result = iconv(handleOf(m_handle), &from, &inLeft, &out, &outLeft);
    in = from;
    // Any count other than -1, including a count of irreversible conversions, means all input was
    // taken.
    if (result != static_cast<std::size_t>(-1))
        return Stop::Done;
    if (errno == E2BIG)
        return Stop::OutputFull;
    // EILSEQ, and any other errno, maps to Unconvertible.
    return errno == EINVAL ? Stop::Incomplete : Stop::Unconvertible;
}

void CodePageConverter::reset() {
    // Null input and output buffers return iconv to its initial shift state.
    iconv(handleOf(m_handle), nullptr, nullptr, nullptr, nullptr);
}

void CodePageConverter::finish(char*& out, std::size_t& outLeft) {
    // Null input with a real output buffer writes the sequence that returns to the initial state.
    iconv(handleOf(m_handle), nullptr, nullptr, &out, &outLeft);
}

} // namespace quillon::os
