// Replacing a user file: what stands at the path (a link, a read-only file,
// a device or pipe), the permissions the new file gets, and two writers of
// one file at the same time.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console/file_io.h"
#include "frontend/file_replace.h"
#include "tests/frontend/settings_test_files.h"

namespace {

namespace fs = std::filesystem;

using FileReplaceFolder = SettingsFolder;

// Gives the error code alone, 0 for success, so that one comparison checks a write. The code is
// either an errno value or one of the kFileError constants.
int write_text_replacing(const std::string& path, const std::string& text) {
  int error = 0;
  file_replace_write_all_error(path.c_str(), text.data(), text.size(), &error);
  return error;
}

// Follows links, as stat does, and masks off the file type so that only the permission bits are
// compared.
unsigned mode_of(const std::string& path) {
  struct stat info;
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST_F(FileReplaceFolder, ReplacesWholeAndLeavesOnlyTheFile) {
  const std::string path = folder_ + "/save.brm";
  write_text(path, "old");
  // A file of the player's that is named like a temporary file is not ours.
  write_text(path + ".tmp", "mine");
  EXPECT_EQ(write_text_replacing(path, "new bytes"), 0);
  EXPECT_EQ(read_text(path), "new bytes");
  EXPECT_EQ(read_text(path + ".tmp"), "mine");
  // The exact listing also proves that the writer left no temporary file of its own.
  EXPECT_EQ(folder_entries(folder_), (std::vector<std::string>{"save.brm", "save.brm.tmp"}));

  // No file yet: one is made, with the permissions of any new file.
  const std::string fresh = folder_ + "/fresh.ini";
  // New files normally ask for 0666, and a mask of 022 turns that into 0644. The mask belongs to
  // the whole process, so it is fixed for this one write and then put back.
  mode_t mask = umask(022);
  EXPECT_EQ(write_text_replacing(fresh, "x"), 0);
  umask(mask);
  EXPECT_EQ(read_text(fresh), "x");
  EXPECT_EQ(mode_of(fresh), 0644u);
}

TEST_F(FileReplaceFolder, LinksAreWrittenThroughToTheirTarget) {
  fs::create_directories(folder_ + "/real");
  write_text(folder_ + "/real/save.brm", "old");
  // A relative link, reached through a second link.
  fs::create_symlink("real/save.brm", folder_ + "/hop");
  // The path now runs save.brm, hop, real/save.brm. The target of hop is relative, so it must be
  // resolved from the folder that holds hop, not from the working directory.
  fs::create_symlink(folder_ + "/hop", folder_ + "/save.brm");
  EXPECT_EQ(write_text_replacing(folder_ + "/save.brm", "new"), 0);
  // symlink_status looks at the link itself; a rename onto the link's own path would have turned
  // it into a plain file.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder_ + "/save.brm")));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder_ + "/hop")));
  EXPECT_EQ(read_text(folder_ + "/real/save.brm"), "new");
  EXPECT_EQ(folder_entries(folder_ + "/real"), std::vector<std::string>{"save.brm"});

  // A link whose target is not there yet makes the target.
  fs::create_symlink("real/later.ini", folder_ + "/later.ini");
  EXPECT_EQ(write_text_replacing(folder_ + "/later.ini", "made"), 0);
  EXPECT_EQ(read_text(folder_ + "/real/later.ini"), "made");

  // A loop of links names no file.
  fs::create_symlink(folder_ + "/loop2", folder_ + "/loop1");
  // A link may be made before its target exists, which is how the two can point at each other.
  fs::create_symlink(folder_ + "/loop1", folder_ + "/loop2");
  EXPECT_EQ(write_text_replacing(folder_ + "/loop1", "x"), ELOOP);
}

TEST_F(FileReplaceFolder, ModeIsKeptAndReadOnlyOrSpecialFilesAreRefused) {
  const std::string private_file = folder_ + "/private.brm";
  write_text(private_file, "old");
  // 0600 differs from the usual mode of a new file, so the check below fails if the replacement
  // does not take over the old permissions.
  fs::permissions(private_file, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(write_text_replacing(private_file, "new"), 0);
  EXPECT_EQ(read_text(private_file), "new");
  EXPECT_EQ(mode_of(private_file), 0600u);

  // Refused whoever runs it (root may write anything, but must not here).
  const std::string read_only = folder_ + "/kept.brm";
  write_text(read_only, "old");
  fs::permissions(read_only, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string fifo = folder_ + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  fs::create_directories(folder_ + "/folder");
  fs::create_symlink("/dev/null", folder_ + "/device");
  struct Row {
    std::string path;
    int error;
  };
  // A missing parent folder is reported, not created, and an empty path gives the same ENOENT. The
  // device is reached through its link, so the type that counts is the target's.
  const Row rows[] = {
      {read_only, kFileErrorReadOnly},          {fifo, kFileErrorNotRegular},
      {folder_ + "/folder", kFileErrorNotRegular}, {folder_ + "/device", kFileErrorNotRegular},
      {"", ENOENT},                             {folder_ + "/no/such/folder/file", ENOENT},
  };
  for (const Row& r : rows) EXPECT_EQ(write_text_replacing(r.path, "new"), r.error) << r.path;
  EXPECT_EQ(read_text(read_only), "old");
  EXPECT_TRUE(fs::is_fifo(fifo));
  // Replacing by rename, with enough rights, would have put a plain file in the place of the
  // device.
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder_ + "/device")));
  // Refused writes leave nothing behind either: no temporary file and no folder named "no".
  EXPECT_EQ(folder_entries(folder_),
            (std::vector<std::string>{"device", "folder", "kept.brm", "pipe", "private.brm"}));
}

// Both writers are open at once, and the last commit wins. The different letters and lengths, 3000
// and 5000, would show any mixing of the two.
TEST_F(FileReplaceFolder, TwoWritersEachReplaceWithTheirOwnWholeFile) {
  const std::string path = folder_ + "/save.brm";
  write_text(path, "old");
  const std::string first(3000, 'a'), second(5000, 'b');
  FileReplace a, b;
  ASSERT_EQ(file_replace_open(&a, path.c_str()), 0);
  ASSERT_EQ(file_replace_open(&b, path.c_str()), 0);
  // With a shared temporary file, the bytes of one writer would land in the other's.
  EXPECT_STRNE(a.temp_path, b.temp_path);
  file_replace_write(&a, first.data(), first.size());
  file_replace_write(&b, second.data(), 10);
  // The second writer is only part way when the first one finishes.
  ASSERT_EQ(file_replace_commit(&a), 0);
  EXPECT_EQ(read_text(path), first);
  // The first commit must not disturb the second writer, which adds its remaining 4990 bytes to
  // its own temporary file.
  file_replace_write(&b, second.data() + 10, second.size() - 10);
  ASSERT_EQ(file_replace_commit(&b), 0);
  EXPECT_EQ(read_text(path), second);
  EXPECT_EQ(folder_entries(folder_), std::vector<std::string>{"save.brm"});
}

// A plain open of a pipe for reading waits until a writer appears, so without the refusal this
// test would hang instead of failing.
TEST(FileOpen, ReadsTakeOnlyPlainFilesAndNeverWait) {
  // mkdtemp writes the chosen name over the X characters, so this has to be a writable array, and
  // the folder name is copied only afterwards.
  char pattern[] = "/tmp/quillrun_open_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  const std::string fifo = folder + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", folder + "/zero");
  write_text(folder + "/plain", "abc");
  struct Row {
    std::string path;
    int error;  // 0: opens
  };
  // Reading a folder gives EISDIR, while the replacing write above reports kFileErrorNotRegular
  // for one.
  const Row rows[] = {{fifo, kFileErrorNotRegular},        {folder + "/zero", kFileErrorNotRegular},
                      {"/dev/full", kFileErrorNotRegular}, {folder, EISDIR},
                      {folder + "/none", ENOENT},          {folder + "/plain", 0}};
  for (const Row& r : rows) {
    // Cleared for each row so that an error left by the previous row cannot pass as this one's.
    errno = 0;
    FILE* file = file_open_utf8(r.path.c_str(), "rb");
    EXPECT_EQ(file != nullptr, r.error == 0) << r.path;
    if (file != nullptr) {
      char bytes[4] = {};
      // Asking for 4 bytes and getting 3 shows that the file ends right after "abc".
      EXPECT_EQ(std::fread(bytes, 1, sizeof(bytes), file), 3u);
      std::fclose(file);
    } else {
      EXPECT_EQ(errno, r.error) << r.path;
    }
  }
  // One function words both kinds of code, the kFileError constants and plain errno values.
  EXPECT_STREQ(file_error_text(kFileErrorNotRegular), "not a regular file");
  EXPECT_STREQ(file_error_text(ENOSPC), "the disk is full");
  fs::remove_all(folder);
}

}  // namespace
