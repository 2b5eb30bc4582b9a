/*
 * Copies the options between a Settings object and the PrivateProfile ini file at a given path.
 * loadSettings takes a snapshot of the current values, overwrites it key by key from the file, and
 * stores it back whole with one setValues call. saveSettings writes the four check boxes first and
 * stops there if no fail mode is chosen. Otherwise it makes each text box storable, writes the
 * texts and the version, and hands the stored forms back to Settings, so the page shows what the
 * file holds. Each write reopens and rewrites the file.
 */
#include "model/SettingsFile.h"

#include <algorithm>
#include <vector>

#include "model/PrivateProfile.h"
#include "model/SettingsLocation.h"
#include "os/FileSystem.h"
#include "text/GbkText.h"
#include "text/TextCodec.h"

namespace quillon::model {
namespace {

constexpr std::string_view kTrue = "\xD5\xE6";  // 真
constexpr std::string_view kFalse = "\xBC\xD9"; // 假

// The stored sections and keys. The targets of replacements two and three sit
// under "to3" and "to2": files written so far use that pairing.
constexpr std::string_view kPictures = "DL_PIC";
constexpr std::string_view kPrice = "PR_INFO";
constexpr std::string_view kReplace = "REPLACE";
constexpr std::string_view kSave = "SAVE";
constexpr std::array<std::string_view, 3> kReplaceFromKeys = {"1", "2", "3"};
constexpr std::array<std::string_view, 3> kReplaceToKeys = {"to1", "to3", "to2"};

std::string_view boolText(bool value) {
    return value ? kTrue : kFalse;
}

struct CleanWords {
    std::string note =
        text::gbk("以下内容含有换行等无法保存的字符或太长，已改为空格或截短后保存：");
    std::string separator = text::gbk("、");
    std::string pricePercent = text::gbk("价格调整");
    std::string priceDecimals = text::gbk("保留小数位");
    std::string stockValue = text::gbk("库存统一为");
    std::array<std::string, 3> replacements = {text::gbk("替换一"), text::gbk("替换二"),
                                               text::gbk("替换三")};
};

// Built on the first call, so the GBK conversions run once; C++ makes this function-local static's
// construction safe across threads.
const CleanWords& cleanWords() {
    static const CleanWords words;
    return words;
}

// Makes `text` storable; names the box in `cleaned` when that changed it.
void makeStorable(std::string& text, const std::string& box, std::vector<std::string>& cleaned) {
    std::string storable = storableSettingText(text);
    if (storable == text)
        return;
    text = std::move(storable);
    // replaceFrom and replaceTo of one pair share a box name, so a pair with both sides cleaned is
    // still named only once in the note.
    if (std::find(cleaned.begin(), cleaned.end(), box) == cleaned.end())
        cleaned.push_back(box);
}

} // namespace

std::string storableSettingText(std::string_view text) {
    std::string storable(text);
    // None of these bytes is ever part of a GBK character.
    for (char& c : storable) {
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    }
    const std::size_t limit = kProfileBufferSize - 1;
    if (storable.size() > limit) {
        std::size_t cut = 0;
        // Stops before the first character that would pass the limit; because size exceeds the
        // limit, the walk never reaches the end. E.g. with limit 10239 and a double-byte character
        // starting at 10238, 10238 + 2 > 10239, so the text keeps 10238 bytes.
        while (cut + text::charLengthAt(storable, cut) <= limit)
            cut += text::charLengthAt(storable, cut);
        storable.resize(cut);
    }
    return storable;
}

std::string programDirectory() {
    return os::programFolder();
}

std::string optionsFilePath() {
    return settingsLocation().optionsFile;
}

void loadSettings(Settings& settings, const std::string& profilePath) {
    const PrivateProfile profile(profilePath);
    SettingsValues values = settings.values();

    // Only the exact stored true word counts; a missing key reads as empty and so as false.
    values.downloadDescPictures = profile.read(kPictures, "download") == kTrue;
    values.descTaobaoOnly = profile.read(kPictures, "taobao_only") == kTrue;
    values.priceAdjust = profile.read(kPrice, "p_type") == kTrue;
    values.stockUniform = profile.read(kPrice, "n_type") == kTrue;
    // Set from the download flag alone, whatever the check box showed before loading.
    values.descTaobaoOnlyEnabled = values.downloadDescPictures;

    const std::string fall = profile.read(kPictures, "fall");
    // A missing or empty key gives mode 3.
    if (fall.empty() || fall == "3") {
        values.descFailMode = 3;
    } else if (fall == "1") {
        values.descFailMode = 1;
    } else if (fall == "2") {
        values.descFailMode = 2;
    }
    // Any other text leaves the list and the mode as they were.

    values.pricePercent = profile.read(kPrice, "price");
    values.priceDecimals = profile.read(kPrice, "price_num");
    values.stockValue = profile.read(kPrice, "num");

    for (std::size_t i = 0; i < kReplaceFromKeys.size(); ++i) {
        values.replaceFrom[i] = profile.read(kReplace, kReplaceFromKeys[i]);
        values.replaceTo[i] = profile.read(kReplace, kReplaceToKeys[i]);
    }

    // Any stored text but "4", empty included, gives version 5.
    values.assistantVersion = profile.read(kSave, "type") == "4" ? 4 : 5;
    values.versionChoice = values.assistantVersion;

    settings.setValues(values);
}

SaveSettingsResult saveSettings(Settings& settings, const std::string& profilePath,
                                std::optional<int> failModeItem) {
    const PrivateProfile profile(profilePath);
    SettingsValues values = settings.values();
    bool allWritten = true;
    const auto write = [&](std::string_view section, std::string_view key, std::string_view value) {
        // The write comes first in the expression, so every key is still written after an earlier
        // failure.
        allWritten = profile.write(section, key, value) && allWritten;
    };

    write(kPictures, "download", boolText(values.downloadDescPictures));
    write(kPictures, "taobao_only", boolText(values.descTaobaoOnly));
    write(kPrice, "p_type", boolText(values.priceAdjust));
    write(kPrice, "n_type", boolText(values.stockUniform));

    // Returns before anything is set back into Settings, so descFailMode, the texts and the
    // version keep their old values, and the text keys in the file stay as they were.
    if (!failModeItem || *failModeItem < 0 ||
        *failModeItem >= static_cast<int>(kFailModeItems.size()))
        return {false, allWritten, kNoFailModeMessage, kInfoTitle, {}};

    // List item 0..2 becomes mode 1..3; e.g. item 2 is stored as "fall=3".
    const int mode = *failModeItem + 1;
    write(kPictures, "fall", std::to_string(mode));

    const CleanWords& words = cleanWords();
    std::vector<std::string> cleaned;
    makeStorable(values.pricePercent, words.pricePercent, cleaned);
    makeStorable(values.priceDecimals, words.priceDecimals, cleaned);
    makeStorable(values.stockValue, words.stockValue, cleaned);
    for (std::size_t i = 0; i < kReplaceFromKeys.size(); ++i) {
        makeStorable(values.replaceFrom[i], words.replacements[i], cleaned);
        makeStorable(values.replaceTo[i], words.replacements[i], cleaned);
    }

    write(kPrice, "price", values.pricePercent);
    write(kPrice, "price_num", values.priceDecimals);
    write(kPrice, "num", values.stockValue);

    for (std::size_t i = 0; i < kReplaceFromKeys.size(); ++i) {
        write(kReplace, kReplaceFromKeys[i], values.replaceFrom[i]);
        write(kReplace, kReplaceToKeys[i], values.replaceTo[i]);
    }

    // Any choice but 4 is saved as 5, matching how loadSettings reads it back.
    const int version = values.versionChoice == 4 ? 4 : 5;
    write(kSave, "type", std::to_string(version));

    values.descFailMode = mode;
    values.assistantVersion = version;
    // Stores the cleaned texts, so the page shows exactly what the file now holds.
    settings.setValues(values);

    std::string note;
    for (const std::string& box : cleaned) {
        // The lead note goes before the first box and the separator before each later one, e.g.
        // note + "价格调整" + "、" + "替换一" when those two boxes were changed.
        note += note.empty() ? words.note : words.separator;
        note += box;
    }
    return {true, allWritten, kSavedMessage, kHintTitle, std::move(note)};
}

} // namespace quillon::model
