#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The core's one edge to the file system: every open, create, rename,
// remove, folder creation and existence test of the core goes through here.
//
// Paths. A path is a std::string in the file system's encoding as the
// system carries it: UTF-8. It is never GBK, unlike every text of the
// system, because a path the user gives (a command-line argument, a dialog's
// choice, a typed box) must reach the disk as given, characters GBK cannot
// hold included. This unit alone knows how the operating system spells a
// path: here the bytes go to the kernel as they are (a name that is not
// valid UTF-8 still opens); a Windows build converts UTF-8 to UTF-16 here.
//   - A name made from a GBK text (a title's picture folder) is converted to
//     UTF-8 by its maker before it is joined (text/PathText.h), so it shows
//     readably on disk.
//   - A path shown in a GBK text (a log line, a message, a file:/// link) is
//     converted back with text/PathText.h: "?" for a character GBK lacks in
//     a log line; a link, which must name the file exactly, is only written
//     when the conversion is exact.
//
// Failure is a value: functions return 0 or the errno of the failure; the
// caller words it (systemReason gives the system's words). Safe from any
// thread.
namespace quillon::os {

// The separator of path parts. Never the trail byte of a GBK character and
// never inside a UTF-8 character.
inline constexpr char kPathSeparator = '/';

// `folder` + the separator + `name` (no separator doubled when `folder`
// ends in one; `name` alone when `folder` is empty).
std::string joinPath(std::string_view folder, std::string_view name);

// The folder part of `path` (without a trailing separator; "" when none,
// "/" for the root) and the last part.
std::string parentOf(std::string_view path);
std::string fileNameOf(std::string_view path);

// The system's reason for an errno value, in UTF-8 whatever the locale's
// encoding is.
std::string systemReason(int error);

bool exists(const std::string& path); // anything at all, a dangling link excluded

// True when a file can be made in the folder `path`: tried, not guessed from
// the permission bits, which say nothing of a read-only file system.
bool isWritableFolder(const std::string& path);
bool isFolder(const std::string& path);
bool isRegularFile(const std::string& path);

// The size of the regular file at `path`; 0 with `error` set otherwise.
std::uint64_t fileSize(const std::string& path, int* error = nullptr);

// Creates the folder `path` unless a folder is there already; its parent
// must exist. 0 when the folder exists afterwards.
int createFolder(const std::string& path);

// Creates `path` and every missing folder above it. 0 when it exists
// afterwards.
int createFolders(const std::string& path);

// The names (no "." or "..") in the folder `path`; empty on failure.
std::vector<std::string> folderEntries(const std::string& path, int* error = nullptr);

// The bytes of the regular file at `path`. A folder, a device or a pipe is
// refused without being read (EISDIR, or ENODEV), so a stray name never
// blocks the caller; a file larger than `maxBytes` gives EFBIG without being
// read; a missing file gives ENOENT. `bytes` is empty on failure.
inline constexpr std::size_t kNoSizeLimit = static_cast<std::size_t>(-1);
int readFile(const std::string& path, std::string& bytes, std::size_t maxBytes = kNoSizeLimit);

// Writes `bytes` to `path`, creating or replacing it. A partly written file
// is removed.
int writeFile(const std::string& path, std::string_view bytes);

// Creates `path` holding `bytes`, only if nothing is there yet: EEXIST when
// something is, so two processes never get the same file. A partly written
// file is removed.
int createFileExclusively(const std::string& path, std::string_view bytes);

// Replaces the file's content through a temporary file in the same folder
// (synced), then a rename, so readers see the old or the new content, never
// a part. Nothing is left behind on failure.
int writeFileAtomically(const std::string& path, std::string_view bytes);

// A name for a temporary file beside `path`, unique in this process, ending
// in `suffix`; renamed over `path`, it stays on the same file system. It
// starts with temporaryPrefixFor(path), so that whoever next writes `path`
// can find one that a killed process left behind.
std::string temporaryPathBeside(const std::string& path, std::string_view suffix);

// The start of the file names (no folder) of the temporary files of `path`:
// a hidden name that holds the target's own.
std::string temporaryPrefixFor(const std::string& path);

// Renames (moves within one file system) `from` to `to`, replacing a file at
// `to`.
int renamePath(const std::string& from, const std::string& to);

// Removes the file (or empty folder) `path`. A missing one counts as done.
int removePath(const std::string& path);

// Gives `to` the content of `from`: a hard link where the file system
// allows, else a copy. EEXIST when `to` exists.
int linkOrCopyFile(const std::string& from, const std::string& to);

// The process's current folder ("." when it cannot be told).
std::string currentFolder();

// `path` made absolute against the current folder (not resolved further).
std::string absolutePath(const std::string& path);

// The folder of the running program, without a trailing separator ("." when
// it cannot be told).
std::string programFolder();

// An open file, closed by its destructor. Not copyable; movable.
class File {
  public:
    enum class Mode {
        Read,            // a regular file only (see readFile)
        ReadWriteCreate, // created when missing, never truncated (a lock file)
        CreateExclusive, // write; EEXIST when the path exists
        CreateOrReplace, // write; truncated when it exists
    };

    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    ~File();

    // Opens `path`; 0 or the errno (a Read of something that is not a
    // regular file gives EISDIR or ENODEV).
    int open(const std::string& path, Mode mode);

    bool isOpen() const { return m_fd >= 0; }

    // The descriptor, for calls that work on an open file (an advisory lock).
    int descriptor() const { return m_fd; }

    // Reads up to `size` bytes; `got` 0 at the end. Goes on after interrupts.
    int read(char* buffer, std::size_t size, std::size_t& got);

    // Writes all of `bytes`, going on after interrupted and short writes.
    int writeAll(std::string_view bytes);

    int sync();

    // Closes the file; the errno of a failed close (a delayed write error).
    int close();

    // True when the open file is still the one that `path` names (it was
    // not removed or replaced since it was opened).
    bool isStillAt(const std::string& path) const;

  private:
    int m_fd = -1;
};

} // namespace quillon::os
