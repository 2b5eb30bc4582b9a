// From a gateway answer to a data row: any answer reads into a record and
// a row without crashing, and the row written into a data file reads back
// with a standard CSV reader as one record of 44 (5.x) or 46 (4.x) columns.
#include "FuzzSupport.h"

#include "doc/XmlDocument.h"
#include "engine/AssistantCsv.h"
#include "engine/ItemRecord.h"
#include "engine/ItemRecordReader.h"
#include "model/Settings.h"

using quillon::fuzz::check;

namespace {

// RFC 4180 records of `text`: fields split at commas, quoted fields with
// doubled quotes, records ending in CRLF. False when a quote stands inside
// an unquoted field or a quoted field is not closed.
bool readCsv(std::string_view text, std::vector<std::vector<std::string>>& records) {
    std::vector<std::string> record;
    std::string field;
    std::size_t i = 0;
    bool fieldStarted = false;
    while (i < text.size()) {
        const char c = text[i];
        if (!fieldStarted && c == '"') {
            ++i;
            for (;;) {
                if (i >= text.size())
                    return false;
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
            fieldStarted = true;
            if (i < text.size() && text[i] != ',' && text[i] != '\r')
                return false;
            continue;
        }
        if (c == ',') {
            record.push_back(std::move(field));
            field.clear();
            fieldStarted = false;
            ++i;
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            record.push_back(std::move(field));
            field.clear();
            fieldStarted = false;
            records.push_back(std::move(record));
            record.clear();
            i += 2;
        } else if (c == '"' || c == '\n' || c == '\r') {
            return false;
        } else {
            field += c;
            fieldStarted = true;
            ++i;
        }
    }
    return record.empty() && field.empty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const int version = (data[0] & 1) != 0 ? 4 : 5;
    const std::string_view answerBytes(reinterpret_cast<const char*>(data + 1), size - 1);

    quillon::doc::XmlDocument answer;
    answer.load(answerBytes);
    quillon::model::SettingsValues settings;
    settings.priceAdjust = (data[0] & 2) != 0;
    settings.pricePercent = "110";
    settings.priceDecimals = "2";
    settings.stockUniform = (data[0] & 4) != 0;
    quillon::engine::ItemRecord record =
        quillon::engine::ItemRecordReader::readBasicFields(answer, "1", settings);
    record.desc = quillon::engine::ItemRecordReader::readDescription(answer, settings);
    if (record.title.empty() || !record.failureReason.empty())
        return 0; // the worker writes no row for it
    const std::string row = quillon::engine::AssistantCsv::buildRow(record, version);
    check(!row.empty(), "a record gives a row");
    static const std::string path = quillon::fuzz::scratchPath("items.csv");
    std::string reason;
    check(quillon::engine::AssistantCsv::writeFile(path, version, row, reason),
          "the file is written");
    std::string written;
    {
        std::ifstream in(path, std::ios::binary);
        written.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<std::vector<std::string>> header;
    const std::string headerText = quillon::engine::AssistantCsv::header(version);
    check(readCsv(headerText, header), "the header reads as CSV");
    std::vector<std::vector<std::string>> records;
    check(readCsv(written, records), "the data file reads as CSV");
    check(records.size() == header.size() + 1, "the row is one record");
    check(records.back().size() == (version == 4 ? 46u : 44u), "the row has 44 or 46 columns");
    return 0;
}
