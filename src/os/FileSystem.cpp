/*
 * Wraps the POSIX file calls behind functions that return 0 or an errno, so a failure comes back
 * as a code for the caller to word. Path helpers split and join strings on the separator, and the
 * read, write and link functions build on File, a move-only owner of one descriptor that closes it
 * when destroyed. New files go through writeNewFile, which removes a partly written file.
 * writeFileAtomically instead writes a uniquely named temporary beside the target, syncs it and
 * renames it over. systemReason turns a code into UTF-8 text, converting from the locale's
 * encoding when needed.
 */
#include "os/FileSystem.h"

#include "os/Utf8Sequence.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon::os {
namespace {

// strerror_r in either of its two forms.
[[maybe_unused]] const char* reasonText(int result, const char* buffer) {
    // XSI form: 0 means the buffer was filled; any other result gives null, so the caller falls
    // back to a numbered text.
    return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* reasonText(const char* result, const char*) {
    // GNU form: the returned pointer may be a text of the library's own rather than the buffer, so
    // it is used as it is.
    return result;
}

// A text in the locale's encoding as UTF-8; "" when it cannot be converted.
std::string localeTextToUtf8(std::string_view text) {
    const char* codeset = ::nl_langinfo(CODESET);
    if (codeset == nullptr || *codeset == '\0')
        return {};
    iconv_t cd = ::iconv_open("UTF-8", codeset);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    // Four UTF-8 bytes per input byte plus slack; any iconv failure, running out of room included,
    // gives an empty result.
    std::string out(text.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    // One call converts the whole text; an invalid or cut-off sequence makes it return -1.
    const bool ok = ::iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
    ::iconv_close(cd);
    if (!ok)
        return {};
    // Keeps only the bytes iconv wrote: outPtr has moved just past them.
    out.resize(static_cast<std::size_t>(outPtr - out.data()));
    return out;
}

int openFlags(File::Mode mode) {
    switch (mode) {
    case File::Mode::Read:
        // Not blocking on the open itself: opening a pipe for reading waits
        // for a writer. Cleared again once the file is known to be regular.
        return O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    case File::Mode::ReadWriteCreate:
        return O_RDWR | O_CREAT | O_CLOEXEC;
    case File::Mode::CreateExclusive:
        return O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
    case File::Mode::CreateOrReplace:
        return O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    }
    // Reached only for a value outside the four named modes.
    return O_RDONLY | O_CLOEXEC;
}

// Writes `bytes` into a file made by `mode`; removes it when the write fails.
int writeNewFile(const std::string& path, std::string_view bytes, File::Mode mode) {
    File file;
    if (const int error = file.open(path, mode); error != 0)
        return error;
    int error = file.writeAll(bytes);
    // The close always runs, but its error is kept only when the write succeeded, so the first
    // failure is the one reported.
    if (const int closed = file.close(); error == 0)
        error = closed;
    // Any failure after the open removes the file; a failed open returns earlier, so a file that
    // made CreateExclusive fail with EEXIST stays in place.
    if (error != 0)
        ::unlink(path.c_str());
    return error;
}

} // namespace

std::string joinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    // 'a' and 'b' give 'a/b', 'a/' and 'b' give 'a/b', and '' and 'b' give 'b'.
    if (!path.empty() && path.back() != kPathSeparator)
        path += kPathSeparator;
    path += name;
    return path;
}

std::string parentOf(std::string_view path) {
    // Trailing separators are dropped first, keeping a lone '/', so '/a/b/' gives '/a'.
    while (path.size() > 1 && path.back() == kPathSeparator)
        path.remove_suffix(1);
    const std::size_t slash = path.rfind(kPathSeparator);
    if (slash == std::string_view::npos)
        return {};
    // '/a' yields the root itself rather than an empty text.
    if (slash == 0)
        return std::string(1, kPathSeparator);
    return std::string(path.substr(0, slash));
}

std::string fileNameOf(std::string_view path) {
    const std::size_t slash = path.rfind(kPathSeparator);
    // Trailing separators are not stripped here: 'a/b/' gives ''.
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string systemReason(int error) {
    char buffer[256] = {};
    const char* text = reasonText(::strerror_r(error, buffer, sizeof buffer), buffer);
    std::string reason = text != nullptr ? text : "error " + std::to_string(error);
    if (isValidUtf8(reason))
        return reason;
    // A program that took the user's locale gets reasons in its encoding.
    std::string converted = localeTextToUtf8(reason);
    if (!converted.empty() && isValidUtf8(converted))
        return converted;
    // Last resort, for example 'error 5', when the text is neither UTF-8 nor convertible.
    return "error " + std::to_string(error);
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool isWritableFolder(const std::string& path) {
    if (!isFolder(path))
        return false;
    // The probe is a hidden, process-unique name inside the folder, created empty and exclusively
    // and then removed, so no existing file is touched.
    const std::string probe = temporaryPathBeside(joinPath(path, "probe"), ".tmp");
    if (createFileExclusively(probe, {}) != 0)
        return false;
    ::unlink(probe.c_str());
    return true;
}

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::uint64_t fileSize(const std::string& path, int* error) {
    struct stat info {};
    // Stays 0 only for a regular file; a folder gives EISDIR and any other kind ENODEV, as
    // File::open does for reading.
    int code = 0;
    if (::stat(path.c_str(), &info) != 0)
        code = errno;
    else if (!S_ISREG(info.st_mode))
        code = S_ISDIR(info.st_mode) ? EISDIR : ENODEV;
    // Written on success too, as 0.
    if (error != nullptr)
        *error = code;
    return code == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

int createFolder(const std::string& path) {
    // 0777 is narrowed by the process's umask.
    if (::mkdir(path.c_str(), 0777) == 0)
        return 0;
    const int error = errno;
    // A folder already there counts as success; a file of that name gives ENOTDIR.
    if (error == EEXIST)
        return isFolder(path) ? 0 : ENOTDIR;
    return error;
}

// ENAMETOOLONG when the system could not take `path` or one of its names,
// told before anything is made.
static int checkLength(std::string_view path) {
    // PATH_MAX counts the terminating null byte, so a path of exactly PATH_MAX bytes is refused.
    if (path.size() >= PATH_MAX)
        return ENAMETOOLONG;
    for (std::size_t start = 0; start < path.size();) {
        std::size_t end = path.find(kPathSeparator, start);
        if (end == std::string_view::npos)
            end = path.size();
        // Each part between separators is held to NAME_MAX; the empty parts of a doubled or
        // leading separator pass.
        if (end - start > NAME_MAX)
            return ENAMETOOLONG;
        start = end + 1;
    }
    return 0;
}

int createFolders(const std::string& path) {
    if (path.empty())
        return ENOENT;
    if (isFolder(path))
        return 0;
    if (const int error = checkLength(path); error != 0)
        return error;
    const std::string parent = parentOf(path);
    // Stops at a relative path's first part, whose parent is '', and at the root, whose parent is
    // itself: 'a/b/c' makes 'a', then 'a/b', then 'a/b/c'.
    if (!parent.empty() && parent != path) {
        if (const int error = createFolders(parent); error != 0)
            return error;
    }
    // A folder made meanwhile by another process counts as success in createFolder.
    return createFolder(path);
}

std::vector<std::string> folderEntries(const std::string& path, int* error) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
        if (error != nullptr)
            *error = errno;
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        // Names come in the order readdir gives, unsorted.
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(dir);
    if (error != nullptr)
        *error = 0;
    return names;
}

int readFile(const std::string& path, std::string& bytes, std::size_t maxBytes) {
    bytes.clear();
    File file;
    if (const int error = file.open(path, File::Mode::Read); error != 0)
        return error;
    struct stat info {};
    // The size is that of the file actually opened; the File destructor closes it on this return.
    if (::fstat(file.descriptor(), &info) != 0)
        return errno;
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes)
        return EFBIG;
    // A hint only: the loop reads until end of file whatever the size said.
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        std::size_t got = 0;
        if (const int error = file.read(buffer, sizeof buffer, got); error != 0) {
            bytes.clear();
            return error;
        }
        // Zero bytes read means end of file, and the bytes gathered so far are the result.
        if (got == 0)
            return 0;
        // The file may grow while it is read.
        if (bytes.size() + got > maxBytes) {
            bytes.clear();
            return EFBIG;
        }
        bytes.append(buffer, got);
    }
}

int writeFile(const std::string& path, std::string_view bytes) {
    return writeNewFile(path, bytes, File::Mode::CreateOrReplace);
}

int createFileExclusively(const std::string& path, std::string_view bytes) {
    return writeNewFile(path, bytes, File::Mode::CreateExclusive);
}

std::string temporaryPrefixFor(const std::string& path) {
    // '/x/notes.txt' gives '.notes.txt.quillon-'; only the last part of the path is used.
    return "." + fileNameOf(path) + ".quillon-";
}

std::string temporaryPathBeside(const std::string& path, std::string_view suffix) {
    // Shared by all threads; fetch_add gives each call its own number.
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = path.rfind(kPathSeparator);
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // For '/x/notes.txt' and '.tmp' in process 1234 the first call gives
    // '/x/.notes.txt.quillon-1234-0.tmp'; a bare name gives a name in the current folder.
    return folder + temporaryPrefixFor(path) + std::to_string(::getpid()) + "-" +
           std::to_string(counter.fetch_add(1)) + std::string(suffix);
}

int writeFileAtomically(const std::string& path, std::string_view bytes) {
    const std::string temporary = temporaryPathBeside(path, ".tmp");
    File file;
    // Exclusive creation refuses a file already at the temporary name instead of writing into it.
    if (const int error = file.open(temporary, File::Mode::CreateExclusive); error != 0)
        return error;
    int error = file.writeAll(bytes);
    // Each step runs only while the ones before succeeded: write, fsync, close, then rename.
    if (error == 0)
        error = file.sync();
    if (const int closed = file.close(); error == 0)
        error = closed;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    // On any failure after the open the temporary is removed, and a failed rename leaves the
    // target as it was.
    if (error != 0)
        ::unlink(temporary.c_str());
    return error;
}

int renamePath(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int removePath(const std::string& path) {
    // remove takes a file or an empty folder; a path already gone counts as removed.
    if (::remove(path.c_str()) == 0 || errno == ENOENT)
        return 0;
    return errno;
}

int linkOrCopyFile(const std::string& from, const std::string& to) {
    if (exists(to))
        return EEXIST;
    if (::link(from.c_str(), to.c_str()) == 0)
        return 0;
    // EEXIST from link means something appeared at `to` meanwhile; other link failures, such as a
    // different file system, fall through to a copy.
    if (errno == EEXIST)
        return EEXIST;
    std::string bytes;
    // The copy reads the whole source into memory, then creates `to` exclusively.
    if (const int error = readFile(from, bytes); error != 0)
        return error;
    return createFileExclusively(to, bytes);
}

std::string currentFolder() {
    char buffer[PATH_MAX];
    // getcwd fails, for instance, when the path does not fit the buffer.
    if (::getcwd(buffer, sizeof buffer) == nullptr)
        return ".";
    return buffer;
}

std::string absolutePath(const std::string& path) {
    if (!path.empty() && path.front() == kPathSeparator)
        return path;
    // Not normalised: '..' stays, and an empty path gives the current folder with a separator
    // appended.
    return joinPath(currentFolder(), path);
}

std::string programFolder() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink adds no terminating null, and a length that fills the buffer may be a cut-off path,
    // so it is refused.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer)
        return ".";
    const std::string folder = parentOf(std::string_view(buffer, static_cast<std::size_t>(length)));
    return folder.empty() ? "." : folder;
}

File::File(File&& other) noexcept : m_fd(other.m_fd) {
    // Leaves the source without a descriptor, so its destructor closes nothing.
    other.m_fd = -1;
}

File& File::operator=(File&& other) noexcept {
    // A self-move is skipped, because closing first would lose the descriptor.
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

File::~File() {
    close();
}

int File::open(const std::string& path, Mode mode) {
    // Any file already held is closed first, so a failed open leaves this File closed.
    close();
    const int fd = ::open(path.c_str(), openFlags(mode), 0666);
    if (fd < 0)
        return errno;
    if (mode == Mode::Read) {
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            const int error = errno;
            ::close(fd);
            return error;
        }
        // Checked on the open descriptor before any read, so a pipe or device never blocks the
        // caller.
        if (!S_ISREG(info.st_mode)) {
            ::close(fd);
            return S_ISDIR(info.st_mode) ? EISDIR : ENODEV;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    m_fd = fd;
    return 0;
}

int File::read(char* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, size);
        if (n >= 0) {
            got = static_cast<std::size_t>(n);
            return 0;
        }
        // Any failure other than an interrupt returns its errno with `got` still 0.
        if (errno != EINTR)
            return errno;
    }
}

int File::writeAll(std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(m_fd, bytes.data() + written, bytes.size() - written);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A short write moves on by what was written, and the rest goes out on the next pass; an
        // empty text makes no write call.
        written += static_cast<std::size_t>(put);
    }
    return 0;
}

int File::sync() {
    return ::fsync(m_fd) == 0 ? 0 : errno;
}

int File::close() {
    if (m_fd < 0)
        return 0;
    const int error = ::close(m_fd) == 0 ? 0 : errno;
    // Reset even when close failed, so the descriptor is never closed twice and a second close
    // returns 0.
    m_fd = -1;
    return error;
}

bool File::isStillAt(const std::string& path) const {
    struct stat held {};
    struct stat named {};
    // The same device and inode mean the same file; a closed File, or a path that no longer names
    // anything, gives false.
    return m_fd >= 0 && ::fstat(m_fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

} // namespace quillon::os
