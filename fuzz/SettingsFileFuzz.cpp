// The settings file: any options.ini loads, and a value saved into it reads
// back as written (values the file can hold: one line, no blanks or quotes
// at the ends, shorter than the read buffer).
#include "FuzzSupport.h"

#include "model/PrivateProfile.h"
#include "model/Settings.h"
#include "model/SettingsFile.h"

#include <array>

using quillon::fuzz::check;

namespace {

// Returns true only for values that should come back unchanged from the file. The size test leaves
// one byte of kProfileBufferSize spare, a CR, LF or NUL would split or end the line, and a blank
// or double quote at either end is refused. An empty value passes.
bool holdableValue(std::string_view value) {
    if (value.size() >= quillon::model::kProfileBufferSize - 1)
        return false;
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        return false;
    if (!value.empty() && (value.front() == ' ' || value.back() == ' ' || value.front() == '\t' ||
                           value.back() == '\t' || value.front() == '"' || value.back() == '"'))
        return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the section and the key. For example, 6 gives section 6 % 3 = 0,
    // "DL_PIC", and key (6 / 4) % 4 = 1, "price".
    const std::uint8_t which = data[0];
    const auto parts = quillon::fuzz::splitInput(data + 1, size - 1, 2);
    // The path is built once, so every run rewrites the same scratch file with parts[0] as its
    // whole content.
    static const std::string path = quillon::fuzz::scratchPath("options.ini");
    quillon::fuzz::writeScratch(path, parts[0]);

    quillon::model::Settings settings;
    quillon::model::loadSettings(settings, path);

    constexpr std::array<std::string_view, 3> kSections = {"DL_PIC", "PR_INFO", "REPLACE"};
    constexpr std::array<std::string_view, 4> kKeys = {"taobao_only", "price", "1", "to1"};
    const std::string_view section = kSections[which % kSections.size()];
    const std::string_view key = kKeys[(which / 4) % kKeys.size()];
    const std::string_view value = parts[1];
    const quillon::model::PrivateProfile profile(path);
    // A failed write ends the run with no round-trip check.
    if (!profile.write(section, key, value))
        return 0;
#ifdef QUILLON_FUZZ_ROUND_TRIPS
    if (holdableValue(value))
        check(profile.read(section, key) == value, "a saved value reads back as written");
#else
    (void)holdableValue;
#endif
    // The file is loaded again after the write, so the edited file must load too.
    quillon::model::loadSettings(settings, path);
    return 0;
}
