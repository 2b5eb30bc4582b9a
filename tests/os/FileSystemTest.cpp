/*
 * Tests the path and file helpers against a real temporary folder, each of which reports failure
 * as an errno value and success as 0. Reads must refuse anything that is not a regular file, or
 * that is larger than the given limit, before taking any bytes. Writes must keep UTF-8 names byte
 * for byte and fail cleanly on over-long names. Atomic and exclusive writes must never leave stray
 * files behind. An open File must be able to tell whether its path still names the same file.
 */
#include "os/FileSystem.h"

#include "TestFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quillon::os {
namespace {

using support::TempFolder;

// 淘宝 (GBK has it) and 한 (GBK lacks it): names reach the disk as given.
const std::string kChinese = "\xE6\xB7\x98\xE5\xAE\x9D";
const std::string kNotInGbk = "\xED\x95\x9C";

TEST(FileSystem, NamesReachTheDiskAsGiven) {
    const TempFolder temp;
    // The folder name joins a character GBK has with one it lacks, so a conversion to GBK would
    // alter or reject it.
    const std::string folder = joinPath(temp.path(), kChinese + kNotInGbk);
    const std::string file = joinPath(joinPath(folder, kChinese), "a" + kNotInGbk + ".csv");
    // createFolders makes both levels, the mixed-name folder and the kChinese folder inside it.
    ASSERT_EQ(createFolders(parentOf(file)), 0);
    ASSERT_EQ(writeFile(file, "bytes"), 0);
    EXPECT_EQ(folderEntries(temp.path()), std::vector<std::string>{kChinese + kNotInGbk});
    EXPECT_EQ(folderEntries(parentOf(file)), std::vector<std::string>{"a" + kNotInGbk + ".csv"});
    std::string bytes;
    EXPECT_EQ(readFile(file, bytes), 0);
    EXPECT_EQ(bytes, "bytes");
}

// What is not a regular file is refused before a byte is read: a device
// that never ends, a pipe that would block the open, a folder; so is a file
// larger than the caller takes.
TEST(FileSystem, ReadFileRefusesWhatIsNoRegularFile) {
    const TempFolder temp;
    const std::string pipe = temp.file("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string large = temp.file("large");
    ASSERT_EQ(writeFile(large, ""), 0);
    // 100 << 20 = 104857600 bytes, over the 32 << 20 = 33554432 limit passed to readFile below.
    ASSERT_EQ(::truncate(large.c_str(), 100 << 20), 0); // sparse: costs no disk
    struct Case {
        const char* what;
        std::string path;
        int error;
    } const cases[] = {
        {"a device", "/dev/zero", ENODEV},
        {"a pipe", pipe, ENODEV},
        {"a folder", temp.path(), EISDIR},
        {"a file over the limit", large, EFBIG},
        {"a missing file", temp.file("missing"), ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from "old" shows that readFile clears its output on every failure, not only on
        // success.
        std::string bytes = "old";
        EXPECT_EQ(readFile(c.path, bytes, 32 << 20), c.error);
        EXPECT_TRUE(bytes.empty());
    }
}

TEST(FileSystem, AtomicWriteReplacesAndLeavesNothingBehindOnFailure) {
    const TempFolder temp;
    const std::string file = temp.file("items.csv");
    ASSERT_EQ(writeFileAtomically(file, "one"), 0);
    ASSERT_EQ(writeFileAtomically(file, "two"), 0);
    std::string bytes;
    ASSERT_EQ(readFile(file, bytes), 0);
    EXPECT_EQ(bytes, "two");
    // Two successful atomic writes leave only the target, with no temporary file beside it.
    EXPECT_EQ(folderEntries(temp.path()), std::vector<std::string>{"items.csv"});

    // A folder in the way of the rename: the temporary file goes again.
    ASSERT_EQ(createFolder(temp.file("folder.csv")), 0);
    EXPECT_EQ(writeFileAtomically(temp.file("folder.csv"), "x"), EISDIR);
    // Only items.csv and folder.csv remain, so the failed write removed its temporary file.
    EXPECT_EQ(folderEntries(temp.path()).size(), 2u);
    // A missing parent folder is not created; the write fails with ENOENT.
    EXPECT_EQ(writeFileAtomically(temp.file("missing/items.csv"), "x"), ENOENT);
}

TEST(FileSystem, ExclusiveCreateNeverTakesAnExistingFile) {
    const TempFolder temp;
    const std::string file = temp.file("a.tbi");
    ASSERT_EQ(createFileExclusively(file, "first"), 0);
    // The second call fails and leaves the first contents in place, as the readFile check below
    // confirms.
    EXPECT_EQ(createFileExclusively(file, "second"), EEXIST);
    std::string bytes;
    ASSERT_EQ(readFile(file, bytes), 0);
    EXPECT_EQ(bytes, "first");
}

TEST(FileSystem, FolderCreation) {
    const TempFolder temp;
    EXPECT_EQ(createFolder(temp.file("a/b")), ENOENT) << "one level only";
    EXPECT_EQ(createFolders(temp.file("a/b/c")), 0);
    EXPECT_TRUE(isFolder(temp.file("a/b/c")));
    EXPECT_EQ(createFolder(temp.file("a/b")), 0) << "an existing folder is fine";
    ASSERT_EQ(writeFile(temp.file("file"), "x"), 0);
    // An existing file under the name yields ENOTDIR, both directly and as a parent for
    // createFolders.
    EXPECT_EQ(createFolder(temp.file("file")), ENOTDIR);
    EXPECT_EQ(createFolders(temp.file("file/sub")), ENOTDIR);
}

// A name longer than the system allows fails plainly and writes nothing
// anywhere else.
TEST(FileSystem, OverlongNamesFailWithoutWritingElsewhere) {
    const TempFolder temp;
    std::string name;
    for (int i = 0; i < 100; ++i)
        name += kChinese; // 600 bytes: over the 255 a name may hold
    EXPECT_EQ(writeFile(joinPath(temp.path(), name), "x"), ENAMETOOLONG);
    EXPECT_EQ(writeFileAtomically(joinPath(temp.path(), name), "x"), ENAMETOOLONG);
    EXPECT_EQ(createFolders(joinPath(joinPath(temp.path(), name), "sub")), ENAMETOOLONG);
    std::string path = temp.path();
    // Each step adds "/folder", 7 bytes, until the path passes 5000 bytes; every single name is
    // short, so only the total length can make this fail.
    while (path.size() < 5000)
        path = joinPath(path, "folder");
    EXPECT_EQ(createFolders(path), ENAMETOOLONG);
    // No failed call above created anything in the temporary folder.
    EXPECT_TRUE(folderEntries(temp.path()).empty());
}

TEST(FileSystem, OpenFileKnowsWhenItsNameWasTakenAway) {
    const TempFolder temp;
    const std::string path = temp.file("items.csv.lock");
    File file;
    ASSERT_EQ(file.open(path, File::Mode::ReadWriteCreate), 0);
    // isStillAt compares the open file with whatever the path names now, so removing the file and
    // then creating a new one under that name both make it false.
    EXPECT_TRUE(file.isStillAt(path));
    ASSERT_EQ(removePath(path), 0);
    EXPECT_FALSE(file.isStillAt(path));
    ASSERT_EQ(writeFile(path, ""), 0);
    EXPECT_FALSE(file.isStillAt(path)) << "another file under the same name";
}

TEST(FileSystem, PathParts) {
    struct Case {
        std::string path;
        std::string parent;
        std::string name;
    } const cases[] = {
        {"/a/b.csv", "/a", "b.csv"},
        {"/b.csv", "/", "b.csv"},
        {"b.csv", "", "b.csv"},
        {"out/" + kChinese + "/b.csv", "out/" + kChinese, "b.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(parentOf(c.path), c.parent);
        EXPECT_EQ(fileNameOf(c.path), c.name);
    }
    // A trailing slash on the folder is not doubled, and an empty folder yields the name alone.
    EXPECT_EQ(joinPath("/a/", "b"), "/a/b");
    EXPECT_EQ(joinPath("", "b"), "b");
    EXPECT_EQ(absolutePath("/x"), "/x");
    // A relative path is resolved against the current folder; an absolute one is returned
    // unchanged.
    EXPECT_EQ(absolutePath("x"), joinPath(currentFolder(), "x"));
}

} // namespace
} // namespace quillon::os
