/*
 * Exercises writing files so that a reader finds either the old content or the complete new one.
 * The tests compare content, permissions and the list of folder entries after a write that
 * succeeds and after one that fails, since a leftover temporary file would show up in that list.
 * PendingFile is also driven step by step, write() and then commit(), to let two writers of one
 * target overlap. Graph files go through the same checks by extension, and reading is tested
 * against the size limit.
 */
#include "TestGraphs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace grv::io::test {
namespace {

// Sorted because directory_iterator gives entries in no particular order.
std::vector<std::string> entries(const std::filesystem::path &folder) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t modeOf(const std::filesystem::path &path) {
  // Zeroed first, so a failing stat yields mode 0, which matches none of the expected modes.
  struct stat s {};
  ::stat(path.c_str(), &s);
  // Drops the file type bits and keeps the permission bits along with setuid, setgid and sticky.
  return s.st_mode & 07777;
}

TEST(AtomicFile, WritesANewFileWithUsualPermissions) {
  ScratchFolder scratch("atomic-new");
  writeFileAtomically(scratch / "out.txt", [](std::ostream &out) { out << "hello\n"; });
  EXPECT_EQ(readFile(scratch / "out.txt"), "hello\n");
  EXPECT_EQ(entries(scratch.path()), std::vector<std::string>{"out.txt"});
  // The mask can only be read by setting another, so the second call puts the old one back at
  // once. With a mask of 022 the file is expected to have 0644.
  mode_t mask = ::umask(022);
  ::umask(mask);
  EXPECT_EQ(modeOf(scratch / "out.txt"), 0666 & ~mask);
}

TEST(AtomicFile, ReplacesAFileKeepingItsPermissions) {
  ScratchFolder scratch("atomic-replace");
  writeFile(scratch / "out.txt", "old");
  // A mode that a new file would not get under the common mask 022, so finding it afterwards shows
  // that it was carried over.
  std::filesystem::permissions(scratch / "out.txt", std::filesystem::perms(0640));
  writeFileAtomically(scratch / "out.txt", [](std::ostream &out) { out << "new"; });
  EXPECT_EQ(readFile(scratch / "out.txt"), "new");
  EXPECT_EQ(modeOf(scratch / "out.txt"), 0640u);
}

TEST(AtomicFile, AFailedWriteLeavesTheOldFileAndNoTrace) {
  ScratchFolder scratch("atomic-fail");
  writeFile(scratch / "out.txt", "old");
  EXPECT_THROW(writeFileAtomically(scratch / "out.txt",
                                   [](std::ostream &out) {
                                     // Something is written before the throw, so that there is
                                     // partial output to discard.
                                     out << "partial";
                                     throw std::runtime_error("interrupted");
                                   }),
               std::runtime_error);
  EXPECT_EQ(readFile(scratch / "out.txt"), "old");
  EXPECT_EQ(entries(scratch.path()), std::vector<std::string>{"out.txt"});
  // A stream that fails counts as a failed write too.
  EXPECT_THROW(writeFileAtomically(scratch / "out.txt",
                                   [](std::ostream &out) { out.setstate(std::ios::badbit); }),
               std::runtime_error);
  EXPECT_EQ(readFile(scratch / "out.txt"), "old");
  EXPECT_EQ(entries(scratch.path()), std::vector<std::string>{"out.txt"});
}

TEST(AtomicFile, MissingFolderIsAnError) {
  ScratchFolder scratch("atomic-missing");
  EXPECT_THROW(writeFileAtomically(scratch / "no" / "out.txt", [](std::ostream &) {}),
               std::runtime_error);
}

TEST(AtomicFile, GraphFilesByExtension) {
  ScratchFolder scratch("atomic-graph");
  auto g = readText(dataFile("all-types.graphml"), FileFormat::GraphML);
  for (const char *name : {"g.graphml", "g.dot", "g.json"}) {
    writeGraphFile(scratch / name, *g);
    auto back = readGraphFile(scratch / name);
    EXPECT_EQ(back->nodeCount(), 3u) << name;
    // The file has to match the in-memory writer byte for byte, not merely read back as an equal
    // graph.
    EXPECT_EQ(readFile(scratch / name), writeText(*g, *formatFromExtension(name))) << name;
  }
  // An explicit format wins over the extension.
  writeGraphFile(scratch / "g.txt", *g, FileFormat::Json);
  EXPECT_EQ(readGraphFile(scratch / "g.txt", FileFormat::Json)->edgeCount(), 3u);
}

TEST(PendingFile, NeverRemovesAFileThatIsBeingWritten) {
  ScratchFolder scratch("atomic-pending");
  auto first = std::make_unique<PendingFile>(scratch / "out.txt");
  {
    // A second write of the same target finds the first one's file locked.
    PendingFile second(scratch / "out.txt");
    // The two entries are the pending files of first and second; out.txt does not exist before a
    // commit. Had second cleared away first's file as a leftover, only one would be here.
    EXPECT_EQ(entries(scratch.path()).size(), 2u);
  }
  // Works only if second, destroyed without a commit, removed its own file and left first's alone.
  first->write([](std::ostream &out) { out << "first"; });
  first->commit();
  EXPECT_EQ(readFile(scratch / "out.txt"), "first");
  EXPECT_EQ(entries(scratch.path()), std::vector<std::string>{"out.txt"});
}

TEST(ReadGraphFile, RefusesAFileBeyondTheLargestSizeAtOnce) {
  ScratchFolder scratch("too-large");
  const auto path = scratch / "huge.json";
  writeFile(path, "");
  // Sparse: as large as that on paper, without taking the disk.
  std::filesystem::resize_file(path, maxFileSize + 1);
  try {
    // The file is one byte over the limit, and the size has to be checked before its content is
    // read.
    readGraphFile(path);
    FAIL();
  } catch (const FormatError &error) {
    EXPECT_NE(error.reason.find("larger than 1024 MiB"), std::string::npos) << error.what();
  }
}

} // namespace
} // namespace grv::io::test
