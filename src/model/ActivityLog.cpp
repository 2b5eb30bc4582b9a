/*
 * Builds the stamp that opens each log line and hands whole lines to the sinks. log prefixes
 * stamp() to the message and passes the line to append, which copies the sink list under the lock
 * and calls each sink outside it. MemoryLogSink stores lines under its own lock.
 */
#include "model/ActivityLog.h"

namespace quillon::model {
namespace {

// 年 月 日 时 分 秒
constexpr std::string_view kYear = "\xC4\xEA";
constexpr std::string_view kMonth = "\xD4\xC2";
constexpr std::string_view kDay = "\xC8\xD5";
constexpr std::string_view kHour = "\xCA\xB1";
constexpr std::string_view kMinute = "\xB7\xD6";
constexpr std::string_view kSecond = "\xC3\xEB";

// The number is written in plain decimal with no padding, so 5 gives "5" followed by the unit.
void appendPart(std::string& out, int number, std::string_view unit) {
    out += std::to_string(number);
    out += unit;
}

} // namespace

std::string ActivityLog::stamp() {
    // Every step of every worker is logged: the text of one second is built
    // once per thread.
    thread_local text::LocalTime lastSecond{.year = 0};
    thread_local std::string lastStamp;
    text::LocalTime now = text::LocalTime::now();
    // Zeroed so that two readings within the same second compare equal and the cached text is
    // reused.
    now.millisecond = 0;
    if (now != lastSecond) {
        lastStamp = stamp(now);
        lastSecond = now;
    }
    return lastStamp;
}

std::string ActivityLog::stamp(const text::LocalTime& when) {
    std::string out;
    appendPart(out, when.year, kYear);
    appendPart(out, when.month, kMonth);
    appendPart(out, when.day, kDay);
    // The time is written down to its last part that is not zero.
    const int parts = when.second != 0 ? 3 : when.minute != 0 ? 2 : when.hour != 0 ? 1 : 0;
    if (parts >= 1)
        appendPart(out, when.hour, kHour);
    if (parts >= 2)
        appendPart(out, when.minute, kMinute);
    if (parts >= 3)
        appendPart(out, when.second, kSecond);
    return out;
}

void ActivityLog::addSink(LogSink* sink) {
    std::lock_guard lock(m_mutex);
    m_sinks.push_back(sink);
}

void ActivityLog::append(const std::string& line) {
    std::vector<LogSink*> sinks;
    {
        std::lock_guard lock(m_mutex);
        // A sink added while this copy is being served gets only later lines.
        sinks = m_sinks;
    }
    for (LogSink* sink : sinks)
        sink->appendLine(line);
}

void ActivityLog::log(const std::string& message) {
    append(stamp() + message + "\r\n");
}

void MemoryLogSink::appendLine(const std::string& line) {
    std::lock_guard lock(m_mutex);
    m_lines.push_back(line);
}

std::vector<std::string> MemoryLogSink::lines() const {
    std::lock_guard lock(m_mutex);
    return m_lines;
}

std::string MemoryLogSink::text() const {
    std::lock_guard lock(m_mutex);
    std::string out;
    // Each stored line already ends in "\r\n", so plain concatenation rebuilds the text.
    for (const std::string& line : m_lines)
        out += line;
    return out;
}

} // namespace quillon::model
