#pragma once

#include <cstddef>

namespace quillon::os {

// One converter between two of the system's code pages (iconv here), so that
// a Windows build replaces only this file. "CP936" is Windows' name for GBK.
class CodePageConverter {
  public:
    enum class Stop {
        Done,          // all input converted
        Unconvertible, // `in` points at a character the target cannot hold, or a broken one
        Incomplete,    // the input ends inside a character
        OutputFull,
    };

    CodePageConverter(const char* to, const char* from);
    ~CodePageConverter();
    CodePageConverter(const CodePageConverter&) = delete;
    CodePageConverter& operator=(const CodePageConverter&) = delete;

    bool isOpen() const;
    // Converts from `in` into `out`, moving both on, until it stops.
    Stop convert(const char*& in, std::size_t& inLeft, char*& out, std::size_t& outLeft);
    // Back to the initial state, as after a stop.
    void reset();
    // Writes what ends the output in the target's initial state.
    void finish(char*& out, std::size_t& outLeft);

  private:
    void* m_handle;
};

} // namespace quillon::os
