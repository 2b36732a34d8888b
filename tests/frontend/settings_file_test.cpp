// The settings file: reading rules, the table's limits, settings_load's
// rewrite rules, settings_save, and write-back that never loses the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/file_replace.h"
#include "frontend/settings.h"
#include "frontend/settings_values.h"
#include "tests/frontend/settings_test_files.h"

// The file written when none exists: volumes, bindings, display keys, then
// the front-end keys, each with its default.
static const char kDefaultFile[] =
    "; Quillrun settings\n"
    "volume_master=100\nvolume_music=100\nvolume_chip_music=100\nvolume_effects=100\nvolume_voices=100\n"
    "chip_filter=1\n"
    "key_up=Up\npad_up=dpup\nkey_down=Down\npad_down=dpdown\nkey_left=Left\npad_left=dpleft\n"
    "key_right=Right\npad_right=dpright\nkey_i=X\npad_i=a\nkey_ii=Z\npad_ii=b\n"
    "key_select=Space\npad_select=y\nkey_run=Return\npad_run=x\n"
    "fullscreen=1\nresolution=desktop\nrefresh_rate=auto\nvsync=1\nwindow_scale=3\ninteger_scale=0\n"
    "filter=sharp\ncrt=off\ncrt_brightness=normal\naspect=tv\ncrop=fill\nhud_background=shadow\n"
    "smooth_motion=1\nsmooth_fades=1\nvisual_equipment=1\nenemy_hp_bars=1\nreward_popups=1\ninstant_dialog=1\n"
    "intro_to_menu=0\npause_in_background=1\nrecord_sessions=0\n";

// Takes out one whole line, newline included, and fails the test when the line is absent, so a
// changed default can't make a case pass by doing nothing. The match isn't tied to the start of a
// line: "filter=1" would hit the end of "chip_filter=1", so pass the full line.
static std::string without_line(std::string text, const std::string& line) {
  size_t at = text.find(line + "\n");
  EXPECT_NE(at, std::string::npos) << line;
  if (at != std::string::npos) text.erase(at, line.size() + 1);
  return text;
}

// Swaps only the characters of the line and leaves its newline, so the replacement comes without a
// final one. A replacement with a newline inside inserts lines, as the game_folder test does.
static std::string replace_line(std::string text, const std::string& line, const std::string& by) {
  size_t at = text.find(line + "\n");
  EXPECT_NE(at, std::string::npos) << line;
  if (at != std::string::npos) text.replace(at, line.size(), by);
  return text;
}

// What one settings_load call hands back. The three loose flags start at -1, which no test
// expects, so a flag that the load never set shows up as a failure.
struct Loaded {
  VolumeSettings volumes{};
  int intro = -1;
  int pause = -1;
  DisplaySettings display{};
  int record = -1;
};

// Runs the whole start-up read, which may also rewrite the file at path. The bindings aren't part
// of the result: tests fetch them afterwards through settings_bindings(), and the next load may
// change them.
static Loaded load(const std::string& path) {
  Loaded out;
  settings_load(path.c_str(), &out.volumes, &out.intro, &out.pause, &out.display, &out.record);
  return out;
}

// Lists the entries in table order, so comparing two dumps checks keys, values and order in one
// go.
static std::string table_dump(const SettingsTable& table) {
  std::string text;
  for (int i = 0; i < table.count; ++i) text += std::string(table.entries[i].key) + "=" + table.entries[i].value + "\n";
  return text;
}

using SettingsRead = SettingsFolder;

// The byte order mark, the carriage returns and the blanks around key and value must all vanish:
// both files have to give the same two entries.
TEST_F(SettingsRead, BomAndCrlfReadLikeThePlainFile) {
  const std::string plain = "a=1\n; note\nb = two words \n";
  write_text(path_, plain);
  // A table has room for 64 long entries, so the tests make it static rather than put it on the
  // stack. It keeps its contents between uses, and each load has to start it afresh.
  static SettingsTable expected;
  ASSERT_EQ(settings_load_file(&expected, path_.c_str()), 0);
  // The literal is split after the mark because a hex escape takes every hex digit that follows:
  // unsplit, the "a" of "a=1" would become part of \xBF.
  write_text(path_, "\xEF\xBB\xBF" "a=1\r\n; note\r\nb = two words \r\n");
  static SettingsTable table;
  ASSERT_EQ(settings_load_file(&table, path_.c_str()), 0);
  EXPECT_EQ(table_dump(table), table_dump(expected));
  EXPECT_EQ(table_dump(table), "a=1\nb=two words\n");
}

// Keys may have 63 characters and values 1,023; one more and the entry is dropped, not shortened.
// The line splits at its first '=', so "x = a=b=c" gives key x with value "a=b=c".
TEST_F(SettingsRead, LineRules) {
  std::string key63(63, 'k'), key64(64, 'K'), value1023(1023, 'v'), value1024(1024, 'w');
  write_text(path_,
             "  \t# comment after blanks\n"
             "no equals sign here\n"
             "\t x = a=b=c \t\n"
             "=no key\n"
             "dup=first\n" +
                 key63 + "=kept\n" + key64 + "=dropped\n" + "long=" + value1023 + "\n" + "longer=" + value1024 +
                 "\n" + "dup=last\n" + "empty=\n" +
                 // A piece is at most 1,103 bytes: the rest of this comment is a line of its own.
                 "#" + std::string(1102, 'c') + "tail=split\n");
  static SettingsTable table;
  ASSERT_EQ(settings_load_file(&table, path_.c_str()), 0);
  // dup holds its last value but stands where it first appeared, before the 63-character key. '#'
  // and 1,102 letters fill the 1,103-byte piece exactly, so "tail=split" is read as an ordinary
  // entry.
  EXPECT_EQ(table_dump(table),
            "x=a=b=c\ndup=last\n" + key63 + "=kept\nlong=" + value1023 + "\nempty=\ntail=split\n");
}

TEST_F(SettingsRead, TableLimits) {
  static SettingsTable table;
  table.count = 0;
  // The four refused calls must not use up a slot: all 64 keys added below still have to fit, and
  // the final count is exactly 64.
  EXPECT_EQ(settings_set(&table, "", "v"), -1);
  EXPECT_EQ(settings_set(&table, "a=b", "v"), -1);
  EXPECT_EQ(settings_set(&table, "k", "two\nlines"), -1);
  EXPECT_EQ(settings_set(&table, "k", "cr\r"), -1);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(settings_set(&table, ("k" + std::to_string(i)).c_str(), "v"), 0);
  EXPECT_EQ(settings_set(&table, "k64", "v"), -1);  // a 65th distinct key
  EXPECT_EQ(settings_set(&table, "k3", "new"), 0);  // an existing one still changes in place
  EXPECT_STREQ(settings_find(&table, "k3", nullptr), "new");
  EXPECT_STREQ(table.entries[3].key, "k3");
  EXPECT_EQ(settings_find(&table, "K3", nullptr), nullptr);  // case-sensitive
  EXPECT_EQ(table.count, 64);
}

TEST_F(SettingsRead, MissingFileIsEmptyTable) {
  static SettingsTable table;
  // A leftover count shows that a failed load empties the table instead of leaving old entries
  // visible.
  table.count = 5;
  EXPECT_EQ(settings_load_file(&table, path_.c_str()), -1);
  EXPECT_EQ(table.count, 0);
  // settings_load_file reports a plain -1, while settings_read_file tells an absent file apart
  // from other outcomes.
  EXPECT_EQ(settings_read_file(&table, path_.c_str()), kSettingsReadAbsent);
}

using SettingsLoad = SettingsFolder;

TEST_F(SettingsLoad, NoFileWritesTheDefaultFile) {
  Loaded got = load(path_);
  EXPECT_EQ(read_text(path_), kDefaultFile);
  EXPECT_EQ(got.volumes.master, 100);
  EXPECT_EQ(got.volumes.chip_filter, 1);
  EXPECT_EQ(got.intro, 0);
  EXPECT_EQ(got.pause, 1);
  EXPECT_EQ(got.record, 0);
  EXPECT_EQ(got.display.fullscreen, 1);
  // 5 is the number behind the word "fill" in the default file.
  EXPECT_EQ(got.display.crop, 5);
  EXPECT_EQ(std::memcmp(settings_bindings(), &kDefaultBindings, sizeof(InputBindings)), 0);
  // The settings file stands alone, so no temporary file is left from writing it.
  EXPECT_EQ(folder_entries(folder_), std::vector<std::string>{"Quillrun.ini"});
}

TEST_F(SettingsLoad, GameFolderWrittenFirstStaysFirst) {
  write_text(path_, "; Quillrun settings\ngame_folder=/games/orvane/\n");
  load(path_);
  EXPECT_EQ(read_text(path_), replace_line(kDefaultFile, "; Quillrun settings",
                                           "; Quillrun settings\ngame_folder=/games/orvane/"));
}

TEST_F(SettingsLoad, DeletedKeyIsAppendedLastOthersKeepTheirPlaces) {
  // Player's order (display keys first), a comment, and a flag written as 2.
  std::string file = kDefaultFile;
  // The block runs from fullscreen up to, but not including, intro_to_menu. It has to be copied
  // before the erase, and the erase done before the insert, since both work on the same string.
  std::string display_block = file.substr(file.find("fullscreen="), file.find("intro_to_menu=") - file.find("fullscreen="));
  file.erase(file.find("fullscreen="), display_block.size());
  file.insert(std::strlen("; Quillrun settings\n"), "# mine\n" + display_block);
  file = replace_line(without_line(file, "vsync=1"), "smooth_motion=1", "smooth_motion=2");
  write_text(path_, file);

  load(path_);
  // The missing vsync forces a rewrite, and that rewrite drops the comment, turns the flag 2 into
  // 1 and puts vsync last. The display block stays ahead of the volumes, where the player had it.
  std::string expected = replace_line(without_line(file, "# mine"), "smooth_motion=2", "smooth_motion=1") + "vsync=1\n";
  EXPECT_EQ(read_text(path_), expected);
}

TEST_F(SettingsLoad, UnchangedFileIsNotRewritten) {
  // Nothing here is reason enough to rewrite. Unreadable numbers and unknown words stay as the
  // player typed them, unlike the flag 2 in the test above, and a missing instant_dialog alone
  // doesn't count as a missing key.
  struct Case {
    const char* name;
    std::string text;
  };
  // The first 20 characters of the default file are its heading with the newline, replaced here by
  // a marked comment with a CRLF ending. A rewrite would lose the mark and the comment.
  const std::string crlf = "\xEF\xBB\xBF; kept comment\r\n" + std::string(kDefaultFile + 20);
  const std::vector<Case> cases = {
      {"default file", kDefaultFile},
      {"comment and BOM", crlf},
      {"unreadable numbers stay", replace_line(replace_line(kDefaultFile, "volume_master=100", "volume_master=loud"),
                                              "intro_to_menu=0", "intro_to_menu=")},
      {"instant_dialog alone missing", without_line(kDefaultFile, "instant_dialog=1")},
      {"words outside their lists", replace_line(kDefaultFile, "crt=off", "crt=neon")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(path_, c.text);
    auto mtime = age_file(path_);
    load(path_);
    EXPECT_EQ(read_text(path_), c.text);
    // Equal text alone would also pass if the file had been written again with the same bytes; the
    // unchanged time rules that out.
    EXPECT_EQ(std::filesystem::last_write_time(path_), mtime);
  }
}

TEST_F(SettingsLoad, SeventyKeysKeepTheFirstSixtyFour) {
  std::string file;
  for (int i = 0; i < 70; ++i) file += "extra" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  write_text(path_, file);
  Loaded got = load(path_);
  // The foreign keys fill all 64 slots, so no volume is in the table and the default applies.
  EXPECT_EQ(got.volumes.master, 100);
  static SettingsTable table;
  ASSERT_EQ(settings_load_file(&table, path_.c_str()), 0);
  ASSERT_EQ(table.count, 64);
  // The table is read from the file that load rewrote: extra0 to extra63 remain and the last six
  // are gone.
  EXPECT_STREQ(table.entries[63].key, "extra63");
  // The missing keys never fit, so the next start rewrites the file again.
  auto mtime = age_file(path_);
  load(path_);
  EXPECT_NE(std::filesystem::last_write_time(path_), mtime);
}

// key_ii already has Z, so the file gives one key to two actions. The whole set of keys goes back
// to the defaults, not just the clashing pair, and the file is written to match.
TEST_F(SettingsLoad, TwoActionsOnOneKeyResetTheKeysAndRewrite) {
  write_text(path_, replace_line(kDefaultFile, "key_i=X", "key_i=Z"));
  load(path_);
  EXPECT_EQ(std::memcmp(settings_bindings()->keys, kDefaultBindings.keys, sizeof(kDefaultBindings.keys)), 0);
  EXPECT_EQ(read_text(path_), kDefaultFile);
}

using SettingsSave = SettingsFolder;

// Known keys change where they stand and unknown ones are left alone. record_sessions isn't passed
// to settings_save, so its 1 survives. Missing keys follow in groups: bindings, display, the other
// volumes, then the front-end keys. Comments other than the heading are lost.
TEST_F(SettingsSave, KeepsForeignKeysInPlaceAndAppendsNewOnes) {
  write_text(path_,
             "; Quillrun settings\r\ngame_folder=/games/orvane/\nmystery=42\nvolume_master=10\n"
             "record_sessions=1\n# gone\n");
  // In order: master, music, chip music, effects, voices, then the chip filter switch. Only master
  // is already in the file, so 55 lands in place and the others are appended.
  VolumeSettings volumes{55, 60, 70, 80, 90, 0};
  DisplaySettings display = settings_display_defaults();
  display.width = 1920;
  display.height = 1080;
  display.refresh_rate = 144;
  // Written as the word "compact".
  display.crop = 3;
  InputBindings bindings = kDefaultBindings;
  // Bindings are indexed in the order of the file: up, down, left, right, i, ii, select, run. So
  // index 0 is key_up and index 7 below is pad_run.
  bindings.keys[0] = 26;     // W
  bindings.buttons[7] = 6;   // start has a name too; save writes what it is given
  settings_save(path_.c_str(), &volumes, 1, 0, &bindings, &display);

  std::string expected =
      "; Quillrun settings\ngame_folder=/games/orvane/\nmystery=42\nvolume_master=55\nrecord_sessions=1\n"
      "key_up=W\npad_up=dpup\nkey_down=Down\npad_down=dpdown\nkey_left=Left\npad_left=dpleft\n"
      "key_right=Right\npad_right=dpright\nkey_i=X\npad_i=a\nkey_ii=Z\npad_ii=b\n"
      "key_select=Space\npad_select=y\nkey_run=Return\npad_run=start\n"
      "fullscreen=1\nresolution=1920x1080\nrefresh_rate=144\nvsync=1\nwindow_scale=3\ninteger_scale=0\n"
      "filter=sharp\ncrt=off\ncrt_brightness=normal\naspect=tv\ncrop=compact\nhud_background=shadow\n"
      "smooth_motion=1\nsmooth_fades=1\nvisual_equipment=1\nenemy_hp_bars=1\nreward_popups=1\ninstant_dialog=1\n"
      "volume_music=60\nvolume_chip_music=70\nvolume_effects=80\nvolume_voices=90\nchip_filter=0\n"
      "intro_to_menu=1\npause_in_background=0\n";
  EXPECT_EQ(read_text(path_), expected);
}

// The chosen values differ from the defaults, so a field that was not saved, or not read back,
// would return as its default and fail the comparison.
TEST_F(SettingsSave, SaveThenLoadGivesTheSameChoices) {
  VolumeSettings volumes{5, 6, 7, 8, 9, 0};
  DisplaySettings display = settings_display_defaults();
  display.fullscreen = 0;
  display.crt = 6;
  display.hud_background = 11;
  display.reward_popups = 2;
  InputBindings bindings = kDefaultBindings;
  // Index 4 is action i. The key must be one that no other action uses, or the load would reset
  // all keys and the comparison of the bindings would fail.
  bindings.keys[4] = 4;  // A
  bindings.buttons[4] = 9;
  settings_save(path_.c_str(), &volumes, 1, 0, &bindings, &display);
  // Taken before the load, because the load itself rewrites the file to add the missing
  // record_sessions.
  std::string saved = read_text(path_);
  Loaded got = load(path_);
  EXPECT_EQ(std::memcmp(&got.volumes, &volumes, sizeof(volumes)), 0);
  EXPECT_EQ(std::memcmp(&got.display, &display, sizeof(display)), 0);
  EXPECT_EQ(std::memcmp(settings_bindings(), &bindings, sizeof(bindings)), 0);
  EXPECT_EQ(got.intro, 1);
  EXPECT_EQ(got.pause, 0);
  // Only record_sessions was missing.
  EXPECT_EQ(read_text(path_), saved + "record_sessions=0\n");
}

// Write-back: whatever goes wrong, the old file is still there, whole.
using SettingsWriteBack = SettingsFolder;

// The volumes 1 to 5 differ from the default 100, so finding volume_master=1 in the file proves
// that a save went through.
static void save_defaults(const std::string& path) {
  VolumeSettings volumes{1, 2, 3, 4, 5, 0};
  DisplaySettings display = settings_display_defaults();
  settings_save(path.c_str(), &volumes, 0, 1, &kDefaultBindings, &display);
}

// Stands in for a kill: _Exit ends the process at once without destructors or exit handlers, so
// nothing tidies up the temporary file. Code 3 is what the test waits for.
static int exit_before_rename(void*, const char*, const char*) { std::_Exit(3); }

TEST_F(SettingsWriteBack, KilledBetweenWriteAndRenameLeavesTheOldFile) {
  write_text(path_, kDefaultFile);
  // The statement runs in a child process. The hook set there ends with the child, so the later
  // save in this process runs normally, while the files the child wrote stay on disk.
  EXPECT_EXIT(
      {
        file_replace_set_hook(exit_before_rename, nullptr);
        save_defaults(path_);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_EQ(read_text(path_), kDefaultFile);
  // The temporary file the killed save left does not stop the next one.
  std::vector<std::string> left = folder_entries(folder_);
  // The old settings file and the temporary one.
  EXPECT_EQ(left.size(), 2u);
  save_defaults(path_);
  EXPECT_NE(read_text(path_).find("volume_master=1\n"), std::string::npos);
  // The same two names: the second save neither trips over the stale temporary file nor adds
  // another.
  EXPECT_EQ(folder_entries(folder_), left);
}

// Copies the temporary file into the string behind ctx, then returns -1 so that the replacement is
// given up before the rename.
static int fail_before_rename(void* ctx, const char* temp_path, const char*) {
  // The new file must be complete before anything replaces the old one.
  *static_cast<std::string*>(ctx) = read_text(temp_path);
  return -1;
}

TEST_F(SettingsWriteBack, FailedStepsReportAndKeepTheOldFile) {
  const std::string message = "Could not write the settings to " + path_ + ": an input/output error\n";
  write_text(path_, kDefaultFile);

  std::string temp_contents;
  // The hook stays set for the whole process and points at a local string, so it has to be cleared
  // before the read-only case below and before this test returns.
  file_replace_set_hook(fail_before_rename, &temp_contents);
  testing::internal::CaptureStdout();
  save_defaults(path_);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), message);
  file_replace_set_hook(nullptr, nullptr);
  // The last volume is in the copy, and the settings file still has its old text: the new contents
  // were written beside it, not over it.
  EXPECT_NE(temp_contents.find("volume_voices=5\n"), std::string::npos);
  EXPECT_EQ(read_text(path_), kDefaultFile);
  // A save that fails, unlike one that is killed, removes its temporary file.
  EXPECT_EQ(folder_entries(folder_), std::vector<std::string>{"Quillrun.ini"});

  // A settings file the player made read-only is not replaced (even by root).
  std::filesystem::permissions(path_, std::filesystem::perms::owner_read);
  // The refusal must name the cause, and again leave no temporary file behind.
  testing::internal::CaptureStdout();
  save_defaults(path_);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Could not write the settings to " + path_ + ": the file is read-only\n");
  EXPECT_EQ(read_text(path_), kDefaultFile);
  EXPECT_EQ(folder_entries(folder_), std::vector<std::string>{"Quillrun.ini"});
}

TEST_F(SettingsWriteBack, UnwritableFolderReportsAndKeepsWhatIsThere) {
  // The folder is a regular file, so nothing can be created in it, not even
  // by root.
  write_text(folder_ + "/plain", "x");
  const std::string path = folder_ + "/plain/Quillrun.ini";
  testing::internal::CaptureStdout();
  save_defaults(path);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Could not write the settings to " + path + ": a part of the path is not a folder\n");
  EXPECT_EQ(read_text(folder_ + "/plain"), "x");
}

// No settings can be found at this path, so the load tries to write the default file. That failure
// is reported, yet the caller still gets usable defaults.
TEST_F(SettingsWriteBack, FolderThatIsAFileReportsOnLoad) {
  write_text(folder_ + "/plain", "x");
  const std::string path = folder_ + "/plain/Quillrun.ini";
  testing::internal::CaptureStdout();
  Loaded got = load(path);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Could not write the settings to " + path + ": a part of the path is not a folder\n");
  EXPECT_EQ(got.volumes.master, 100);
  EXPECT_EQ(read_text(folder_ + "/plain"), "x");
}

TEST_F(SettingsWriteBack, FileTooLargeForSettingsIsKept) {
  // Just past the cap, in lines a settings file could hold.
  std::string text;
  while (text.size() <= kSettingsMaxBytes) text += "; a comment line of the kind a settings file holds\n";
  // The text is longer than the cap by at most one comment line.
  write_text(path_, text);
  const std::string message = "Could not read the settings from " + path_ + ": the file is kept as it is.\n";
  testing::internal::CaptureStdout();
  Loaded got = load(path_);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), message);
  // An unread file gives defaults in memory only; writing them out would destroy the player's
  // file.
  EXPECT_EQ(got.volumes.master, 100);
  EXPECT_EQ(read_text(path_), text);
  // At the cap it is still read.
  write_text(path_, text.substr(text.size() - kSettingsMaxBytes));
  testing::internal::CaptureStdout();
  load(path_);
  // The text now has exactly kSettingsMaxBytes bytes. It may begin in the middle of a comment,
  // which does no harm: a piece without '=' gives no entry.
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("Could not read"), std::string::npos);
}

TEST_F(SettingsWriteBack, FileThatCannotBeReadIsNotReplaced) {
  // A folder at the settings path opens but does not read, even for root.
  std::filesystem::create_directory(path_);
  const std::string message = "Could not read the settings from " + path_ + ": the file is kept as it is.\n";
  testing::internal::CaptureStdout();
  Loaded got = load(path_);
  save_defaults(path_);
  // One message comes from the load and one from the save. The save also has to read the file
  // first, to keep foreign keys, so it refuses as well.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), message + message);
  EXPECT_EQ(got.display.crop, 5);
  EXPECT_TRUE(std::filesystem::is_directory(path_));

  if (geteuid() == 0) return;  // root reads a file whatever its mode
  std::filesystem::remove(path_);
  write_text(path_, "game_folder=/games/orvane/\n");
  std::filesystem::permissions(path_, std::filesystem::perms::none);
  testing::internal::CaptureStdout();
  load(path_);
  save_defaults(path_);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), message + message);
  // Reading is allowed again only so that the test can look at the contents.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_read);
  EXPECT_EQ(read_text(path_), "game_folder=/games/orvane/\n");
}

// A small deterministic fuzz: whatever the bytes, the reader keeps the
// table's invariants, and a table written and read back is unchanged.
TEST_F(SettingsRead, FuzzKeepsInvariants) {
  // A fixed start gives the same bytes on every run, so a failing round can be repeated. It must
  // not be zero: shifts and XORs of zero stay zero.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&state]() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  // Eight bytes hold the longest piece, the three-byte mark, with its terminator. The list has ten
  // pieces to match the r % 10 below.
  static const char kPieces[][8] = {"=", "\n", "\r\n", " ", "\t", ";", "#", "key", "\xEF\xBB\xBF", "%"};
  static SettingsTable table;
  static SettingsTable again;
  for (int round = 0; round < 300; ++round) {
    std::string text;
    // Rounds take turns: 0 is raw bytes, 1 is long lines, 2 is pieces of syntax. Length counts
    // steps, and in the last kind one step adds several bytes.
    int kind = round % 3;
    size_t length = next() % (kind == 1 ? 6000 : 1500);
    for (size_t i = 0; i < length; ++i) {
      uint64_t r = next();
      if (kind == 0) {
        text += static_cast<char>(r & 0xFF);  // raw bytes, NULs included
      } else if (kind == 1) {
        // A newline comes about once in 97 bytes and '=' about once in 13, so entries have short
        // and long keys, and some lines hold several '='.
        text += (r % 97 == 0) ? '\n' : (r % 13 == 0) ? '=' : static_cast<char>('a' + r % 26);  // long lines
      } else {
        text += kPieces[r % 10];  // many short keys
        text += std::to_string(r % 90);
      }
    }
    write_text(path_, text);
    // Malformed text is never an error: bad lines are skipped and the load still returns 0, even
    // for an empty file.
    ASSERT_EQ(settings_load_file(&table, path_.c_str()), 0);
    ASSERT_LE(table.count, 64);
    for (int i = 0; i < table.count; ++i) {
      const SettingsEntry& e = table.entries[i];
      // strnlen stops at the end of the array, so a missing terminator can't lead the check into
      // the next field.
      size_t key_length = strnlen(e.key, sizeof(e.key));
      ASSERT_GE(key_length, 1u);
      ASSERT_LE(key_length, 63u);
      ASSERT_LE(strnlen(e.value, sizeof(e.value)), 1023u);
      // A key with '=' or a value with a line break would split differently when read back, and
      // the round trip below would fail.
      ASSERT_EQ(std::strchr(e.key, '='), nullptr);
      ASSERT_EQ(std::strpbrk(e.value, "\r\n"), nullptr);
      // Compares each key with all earlier ones: a repeated key must have changed its first entry,
      // not added a second.
      for (int j = 0; j < i; ++j) ASSERT_STRNE(table.entries[j].key, e.key);
    }
    ASSERT_EQ(settings_write_file(&table, path_.c_str()), 0);
    ASSERT_EQ(settings_load_file(&again, path_.c_str()), 0);
    ASSERT_EQ(table_dump(again), table_dump(table)) << "round " << round;
    // The whole start-up path takes the same file without trouble.
    write_text(path_, text);
    // Whatever the load prints is thrown away; this step only has to come through without a crash.
    testing::internal::CaptureStdout();
    load(path_);
    testing::internal::GetCapturedStdout();
  }
}

TEST(SettingsPath, DefaultPathAndFolder) {
  char path[1024];
  ASSERT_EQ(settings_default_path(path, sizeof(path)), 0);
  // The expected folder comes from the running test program itself, since the default path lies
  // beside the executable and not in the current directory.
  const std::string exe_folder = std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/";
  EXPECT_EQ(std::string(path), exe_folder + "Quillrun.ini");
  char small[8];
  // A buffer that is too small gives -1 and an empty string, not a cut-off path.
  EXPECT_EQ(settings_default_path(small, sizeof(small)), -1);
  EXPECT_STREQ(small, "");

  char folder[1024];
  // The folder keeps its final separator, so a file name can be appended directly. Backslashes
  // count as separators too, and a bare file name gives an empty folder.
  ASSERT_EQ(settings_folder(path, folder, sizeof(folder)), 0);
  EXPECT_EQ(std::string(folder), exe_folder);
  ASSERT_EQ(settings_folder("C:\\Games\\Quillrun.ini", folder, sizeof(folder)), 0);
  EXPECT_STREQ(folder, "C:\\Games\\");
  ASSERT_EQ(settings_folder("Quillrun.ini", folder, sizeof(folder)), 0);
  EXPECT_STREQ(folder, "");
  // "/long/folder/" has 13 characters and needs a 14th for the terminator, so 13 fails and 14 just
  // fits.
  EXPECT_EQ(settings_folder("/long/folder/x.ini", folder, 13), -1);
  EXPECT_EQ(settings_folder("/long/folder/x.ini", folder, 14), 0);
  EXPECT_STREQ(folder, "/long/folder/");
}
