// The command line as a table: every option with its arguments, repeats,
// missing arguments becoming the game path, and the frame lists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/environment.h"
#include "frontend/options.h"

namespace {

// Checks the command line parser by building an argv from a word list, running options_parse over
// it and comparing one field, written out as text, with the wanted text. The tables hold
// OptionCase rows, and field_of gives numbers, paths and frame lists one common text form. Rows
// are parsed into a fresh Parsed, which must outlive the checks because path fields may point into
// its words. The last test leaves the parser for an environment variable whose answer is cached
// for the whole process, so that cache has to be dropped before a new value can be seen.
struct Parsed {
  std::vector<std::string> words;
  std::vector<char*> argv;
  StartupOptions options;
};

// The words live in the record, as argv's do in a process.
void parse(Parsed* p, std::vector<std::string> words) {
  p->words = std::move(words);
  // The program name must go in before any pointer is taken: inserting moves the strings, and
  // pointers from data() would be left dangling.
  p->words.insert(p->words.begin(), "quillrun");
  p->argv.clear();
  for (std::string& w : p->words) p->argv.push_back(w.data());
  // Defaults come first on each call, so a record that is parsed into twice carries nothing over
  // from the earlier words.
  options_defaults(&p->options);
  // The vector has no null entry after the last word, unlike a process's argv, so the parser has
  // to stop at the count. An empty word list gives a count of 1.
  options_parse(&p->options, static_cast<int>(p->argv.size()), p->argv.data());
}

// Building a std::string from a null pointer is undefined, so an unset path gets a text of its own
// that a row can ask for.
std::string str(const char* s) { return s ? s : "<none>"; }

TEST(StartupOptions, DefaultsOfAnEmptyCommandLine) {
  Parsed p;
  parse(&p, {});
  const StartupOptions& o = p.options;
  EXPECT_EQ(o.game_path, nullptr);
  // Unset is -1 rather than 0, because 0 is a value the words can give: "--frames abc" sets it.
  EXPECT_EQ(o.frames_limit, -1);
  EXPECT_EQ(o.mark_test_frame, -1);
  EXPECT_EQ(o.menu_test_frame, -1);
  EXPECT_EQ(o.launcher, -1);
  EXPECT_EQ(o.turbo + o.interpret_only + o.lockstep + o.vrr + o.mf_mix + o.prep_inline + o.intro_to_menu, 0);
  EXPECT_EQ(o.skip_at.count, 0);
  EXPECT_EQ(o.menu_press.count, 0);
}

// One row per option: the words, then what each must have set.
struct OptionCase {
  std::vector<std::string> words;
  // A key of field_of, not the option's spelling: "--stall-window" and "--stall-device" are both
  // read through "stall".
  std::string field;
  std::string want;
};

// Fields that one option sets together are joined, so a single row checks them all:
// "--stall-device 120" must give "120/1", the time and the device flag.
std::string field_of(const StartupOptions& o, const std::string& f) {
  auto n = [](int32_t v) { return std::to_string(v); };
  if (f == "frames") return n(o.frames_limit);
  if (f == "turbo") return n(o.turbo);
  if (f == "motion_cpu") return n(o.motion_cpu);
  if (f == "interpret") return n(o.interpret_only);
  if (f == "lockstep") return n(o.lockstep);
  if (f == "coverage") return str(o.coverage_folder);
  if (f == "bios") return str(o.bios_path);
  if (f == "record") return str(o.record_folder);
  if (f == "input") return str(o.input_script);
  if (f == "save") return str(o.save_path);
  if (f == "vrr") return n(o.vrr);
  if (f == "frame_timing") return n(o.frame_timing);
  if (f == "screen_dump") return n(o.screen_dump_first) + "," + n(o.screen_dump_count) + "," + str(o.screen_dump_folder);
  if (f == "window_size") return n(o.window_width) + "x" + n(o.window_height);
  if (f == "mf_mix") return n(o.mf_mix);
  if (f == "stall") return n(o.stall_ms) + "/" + n(o.stall_device);
  if (f == "hiccup") return n(o.audio_hiccup_ms);
  if (f == "mark_test") return n(o.mark_test_frame);
  if (f == "walk") return n(o.walk_rhythm_first) + "-" + n(o.walk_rhythm_last);
  if (f == "config") return str(o.config_path);
  if (f == "prep_inline") return n(o.prep_inline);
  if (f == "prep_hashes") return str(o.prep_hashes_path);
  if (f == "menu_test") return n(o.menu_test_frame);
  if (f == "intro") return n(o.intro_to_menu);
  if (f == "launcher") return n(o.launcher) + "/" + str(o.launcher_test_folder);
  if (f == "launcher_wav") return str(o.launcher_wav_folder);
  if (f == "audio_wav") return str(o.audio_wav_path);
  // Only the first count entries are read, with commas between them; an empty list gives an empty
  // text.
  auto list = [](const FrameList& l) {
    std::string s;
    for (int i = 0; i < l.count; ++i) s += (i ? "," : "") + std::to_string(l.frames[i]);
    return s;
  };
  if (f == "skip_at") return list(o.skip_at);
  if (f == "menu_press") return list(o.menu_press);
  if (f == "game") return str(o.game_path);
  // A mistyped key yields a text that no row wants, so the row fails and shows the key.
  return "<unknown field " + f + ">";
}

TEST(StartupOptions, EveryOptionSetsItsValue) {
  const std::vector<OptionCase> cases = {
      {{"--frames", "300"}, "frames", "300"},
      {{"--turbo"}, "turbo", "1"},
      {{"--motion-cpu"}, "motion_cpu", "1"},
      {{"--interpret"}, "interpret", "1"},
      {{"--lockstep"}, "lockstep", "1"},
      {{"--coverage", "cov"}, "coverage", "cov"},
      {{"--bios", "card.pce"}, "bios", "card.pce"},
      {{"--record", "rec"}, "record", "rec"},
      {{"--input", "s.txt"}, "input", "s.txt"},
      {{"--save", "x.brm"}, "save", "x.brm"},
      {{"--vrr"}, "vrr", "1"},
      {{"--frame-timing"}, "frame_timing", "1"},
      {{"--screen-dump", "10", "3", "dumps"}, "screen_dump", "10,3,dumps"},
      {{"--window-size", "800", "600"}, "window_size", "800x600"},
      {{"--mf-mix"}, "mf_mix", "1"},
      {{"--stall-window", "250"}, "stall", "250/0"},
      {{"--stall-device", "120"}, "stall", "120/1"},
      {{"--audio-hiccup", "80"}, "hiccup", "80"},
      {{"--mark-test", "42"}, "mark_test", "42"},
      {{"--walk-rhythm", "5", "9"}, "walk", "5-9"},
      {{"--config", "q.ini"}, "config", "q.ini"},
      {{"--prep-inline"}, "prep_inline", "1"},
      {{"--prep-hashes", "h.txt"}, "prep_hashes", "h.txt"},
      {{"--menu-test", "700"}, "menu_test", "700"},
      {{"--intro-to-menu"}, "intro", "1"},
      {{"--launcher"}, "launcher", "1/<none>"},
      {{"--launcher-test", "lt"}, "launcher", "1/lt"},
      {{"--launcher-wav", "lw"}, "launcher_wav", "lw"},
      {{"--audio-wav", "a.wav"}, "audio_wav", "a.wav"},
      {{"--skip-at", "10,20,,30"}, "skip_at", "10,20,0,30"},
      {{"--menu-press", "5"}, "menu_press", "5"},
  };
  // A new option without a row here fails at once. Only the number is compared, so a doubled row
  // could still hide a missing one.
  ASSERT_EQ(cases.size(), static_cast<size_t>(kOptionCount));
  for (const OptionCase& c : cases) {
    Parsed p;
    parse(&p, c.words);
    EXPECT_EQ(field_of(p.options, c.field), c.want) << c.words[0];
    // Unmatched words become the game path, so null shows that the option took all its arguments.
    // Had "--screen-dump" read only two, "dumps" would turn up here.
    EXPECT_EQ(p.options.game_path, nullptr) << c.words[0] << " took a word as the game path";
  }
}

TEST(StartupOptions, WordsAndRepeats) {
  // A row checks one field, so "--save --turbo" stands twice: the path must take the second word,
  // and turbo must stay 0.
  const std::vector<OptionCase> cases = {
      // Any other word is the game path; a later one replaces it.
      {{"a.cue"}, "game", "a.cue"},
      {{"a.cue", "--turbo", "b.pce"}, "game", "b.pce"},
      {{"--Turbo"}, "game", "--Turbo"},
      {{"-turbo"}, "game", "-turbo"},
      // The later value wins.
      {{"--frames", "10", "--frames", "20"}, "frames", "20"},
      {{"--stall-device", "5", "--stall-window", "7"}, "stall", "7/0"},
      {{"--save", "a", "--save", "b"}, "save", "b"},
      // Numbers come from the leading digits; none gives 0.
      {{"--frames", "12abc"}, "frames", "12"},
      {{"--frames", "abc"}, "frames", "0"},
      {{"--frames", "-3"}, "frames", "-3"},
      {{"--frames", "99999999999"}, "frames", "2147483647"},
      // An option's argument is taken whatever it looks like.
      {{"--save", "--turbo"}, "save", "--turbo"},
      {{"--save", "--turbo"}, "turbo", "0"},
  };
  for (const OptionCase& c : cases) {
    Parsed p;
    parse(&p, c.words);
    EXPECT_EQ(field_of(p.options, c.field), c.want) << c.words[0] << " ... " << c.words.back();
  }
}

TEST(StartupOptions, MissingArgumentsMakeTheWordTheGamePath) {
  // With "--window-size 800" the option word becomes the path first, then "800" replaces it, which
  // is why the last word is expected in each row.
  const std::vector<std::vector<std::string>> cases = {
      {"game.cue", "--frames"},
      {"--window-size", "800"},
      {"--walk-rhythm", "1"},
      {"--screen-dump", "1", "2"},
      {"--skip-at"},
  };
  for (const auto& words : cases) {
    Parsed p;
    parse(&p, words);
    // The option word itself is the last word that matched nothing; the
    // words after it are then words of their own, and so game paths too.
    EXPECT_EQ(str(p.options.game_path), words.back()) << words[0];
  }
  Parsed p;
  parse(&p, {"game.cue", "--frames"});
  EXPECT_EQ(str(p.options.game_path), "--frames");
  EXPECT_EQ(p.options.frames_limit, -1);
  // The one argument present must not be half used: a width stored before the height was found
  // missing would read 800 here.
  parse(&p, {"--window-size", "800"});
  EXPECT_EQ(p.options.window_width, 0);
}

TEST(StartupOptions, FrameListsShareEightEntries) {
  // Repeats append: three entries and then six make nine, and the ninth is dropped. An empty item
  // counts as 0 before a comma, but nothing is added after a trailing one, so ",5" gives 0,5 and
  // "7," gives only 7.
  const std::vector<OptionCase> cases = {
      {{"--skip-at", "10,20,,30"}, "skip_at", "10,20,0,30"},
      {{"--skip-at", ",5"}, "skip_at", "0,5"},
      {{"--skip-at", "7,"}, "skip_at", "7"},
      {{"--skip-at", "1,2,3,4,5,6,7,8,9,10"}, "skip_at", "1,2,3,4,5,6,7,8"},
      {{"--skip-at", "1,2,3", "--skip-at", "4,5,6,7,8,9"}, "skip_at", "1,2,3,4,5,6,7,8"},
      {{"--menu-press", "3,4", "--skip-at", "9"}, "menu_press", "3,4"},
      {{"--menu-press", "3,4", "--skip-at", "9"}, "skip_at", "9"},
      // A word that is no list ends the reading instead of filling it.
      {{"--skip-at", "5,x,6"}, "skip_at", "5"},
  };
  for (const OptionCase& c : cases) {
    Parsed p;
    parse(&p, c.words);
    EXPECT_EQ(field_of(p.options, c.field), c.want) << c.words[1];
  }
}

TEST(StartupEnvironment, HiddenWindowIsReadOnceAndCached) {
  struct Row {
    const char* value;  // null: unset
    bool hidden;
  };
  // "01" is there to show that a leading 0 means false, not just the exact word "0".
  const Row rows[] = {{nullptr, false}, {"", false}, {"0", false}, {"01", false}, {"1", true}, {"yes", true}};
  for (const Row& row : rows) {
    if (row.value) setenv("VUD_HIDDEN_WINDOW", row.value, 1);
    else unsetenv("VUD_HIDDEN_WINDOW");
    // Without this the first row's false would be returned for every later row, and "1" and "yes"
    // would fail.
    env_hidden_window_forget();
    EXPECT_EQ(env_hidden_window(), row.hidden) << (row.value ? row.value : "<unset>");
  }
  // Cached: a change after the first question is not seen.
  setenv("VUD_HIDDEN_WINDOW", "1", 1);
  env_hidden_window_forget();
  EXPECT_TRUE(env_hidden_window());
  unsetenv("VUD_HIDDEN_WINDOW");
  EXPECT_TRUE(env_hidden_window());
  // Asking once more after the cache is dropped proves that the variable really was unset and that
  // the true above came from the cache.
  env_hidden_window_forget();
  EXPECT_FALSE(env_hidden_window());
}

}  // namespace
