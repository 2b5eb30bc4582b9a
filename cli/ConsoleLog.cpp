/*
 * Sends log lines to the terminal and to an optional file, and keeps a progress counter on the
 * last line of stderr. Every write holds m_mutex. eraseProgressLocked wipes the counter before a
 * log line is printed, and appendLine draws the counter again after it, so lines from several
 * threads stay above the counter.
 */
#include "ConsoleLog.h"

#include <unistd.h>

#include "os/FileSystem.h"
#include "os/Utf8Sequence.h"
#include "text/TextCodec.h"

namespace quillon::cli {

// Walks the text one UTF-8 sequence at a time. A lead byte whose sequence fits in the remaining
// text and checks as valid is copied whole. Anything else becomes one '?', and the walk moves on
// by a single byte, so the following bytes are judged again on their own.
std::string shownUtf8(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = os::utf8SequenceLength(static_cast<unsigned char>(text[i]));
        const bool whole =
            length > 0 && i + length <= text.size() && os::isValidUtf8(text.substr(i, length));
        if (whole) {
            shown.append(text.substr(i, length));
            i += length;
        } else {
            shown.push_back('?');
            ++i;
        }
    }
    return shown;
}

// The progress counter is drawn only when stderr is a terminal.
ConsoleLog::ConsoleLog() : m_terminal(::isatty(STDERR_FILENO) == 1) {}

ConsoleLog::~ConsoleLog() {
    if (m_file != nullptr)
        std::fclose(m_file);
}

bool ConsoleLog::openFile(const std::string& path, std::string* error) {
    // The file is opened outside the lock; only the swap of m_file, closing any earlier file, is
    // guarded.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        if (error != nullptr)
            *error = path + ": " + os::systemReason(errno);
        return false;
    }
    std::lock_guard lock(m_mutex);
    if (m_file != nullptr)
        std::fclose(m_file);
    m_file = file;
    return true;
}

void ConsoleLog::appendLine(const std::string& line) {
    std::lock_guard lock(m_mutex);
    if (m_file != nullptr) {
        // The file gets the GBK line unchanged and is flushed on each line, so the log is complete
        // up to the last line written.
        std::fwrite(line.data(), 1, line.size(), m_file);
        std::fflush(m_file);
    }
    std::string shown = text::gbkToUtf8(line);
    // Trailing line breaks are stripped because the "\n" below ends the line once.
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r'))
        shown.pop_back();
    eraseProgressLocked();
    std::fprintf(stderr, "%s\n", shown.c_str());
    if (!m_progress.empty())
        std::fprintf(stderr, "%s", m_progress.c_str());
    std::fflush(stderr);
}

void ConsoleLog::showProgress(int done, int total) {
    // Returns without drawing, so m_progress stays empty and appendLine never redraws a counter
    // off a terminal.
    if (!m_terminal)
        return;
    std::lock_guard lock(m_mutex);
    eraseProgressLocked();
    m_progress = "[" + std::to_string(done) + " / " + std::to_string(total) + "]";
    std::fprintf(stderr, "%s", m_progress.c_str());
    std::fflush(stderr);
}

void ConsoleLog::clearProgress() {
    std::lock_guard lock(m_mutex);
    eraseProgressLocked();
    m_progress.clear();
    std::fflush(stderr);
}

void ConsoleLog::eraseProgressLocked() {
    // The carriage return goes back to the line's start and the erase sequence clears to its end,
    // removing the drawn counter.
    if (m_terminal && !m_progress.empty())
        std::fprintf(stderr, "\r\033[K");
}

} // namespace quillon::cli
