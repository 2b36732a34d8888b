// Reading a CUE sheet: the line grammar, opening the BIN files it names, and
// the clean-up that leaves no file open on failure.
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/cue.h"
#include "console/disc_image.h"
#include "console/file_io.h"


// fgets reads up to this many bytes less one; a longer line continues as the next.
constexpr int kCueLineBytes = 1100;
constexpr int kCueNameBytes = 1024;   // a FILE name, at most 1,023 characters
constexpr int kCueTypeWordMax = 63;

static bool cue_is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

static char cue_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

static bool cue_keyword(const char* s, const char* keyword) {
  for (; *keyword != '\0'; s++, keyword++) {
    if (cue_lower(*s) != *keyword) return false;
  }
  return true;
}

// A decimal number as scanf's %d reads one (leading white space, a sign).
// The value saturates instead of overflowing; callers range-check it.
static bool cue_read_number(const char** cursor, int64_t* value) {
  const char* s = *cursor;
  while (cue_is_space(*s)) s++;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = (*s++ == '-');
  if (*s < '0' || *s > '9') return false;
  int64_t v = 0;
  for (; *s >= '0' && *s <= '9'; s++) {
    if (v < 1000000000) v = v * 10 + (*s - '0');
  }
  *value = negative ? -v : v;
  *cursor = s;
  return true;
}

// mm:ss:ff in range, as a count of sectors.
static bool cue_read_time(const char* s, uint32_t* sectors) {
  int64_t mm, ss, ff;
  if (!cue_read_number(&s, &mm) || *s++ != ':') return false;
  if (!cue_read_number(&s, &ss) || *s++ != ':') return false;
  if (!cue_read_number(&s, &ff)) return false;
  if (mm < 0 || mm > 99 || ss < 0 || ss > 59 || ff < 0 || ff > 74) return false;
  *sectors = static_cast<uint32_t>((mm * 60 + ss) * 75 + ff);
  return true;
}

static void cue_copy_path(char* dest, const char* src) {
  std::snprintf(dest, kDiscPathSize, "%s", src);
}

// Longest path shown whole in an error text; a longer one is shown by its
// start, with its length, so that a cut path is never taken for a real one.
constexpr size_t kCueShownPath = 400;

// "could not open %s", with what the path names when that is not simply a
// missing file: a folder, a device or pipe, a path too long to use.
static void cue_open_error(DiscImage* disc, const char* path, int error, size_t length) {
  const char* reason = nullptr;
  // Error 0: the path was never tried, being longer than a disc path can be.
  if (error == 0 && length >= static_cast<size_t>(kDiscPathSize)) reason = "too long to open";
  else if (error == EISDIR) reason = "a folder";
  else if (error == kFileErrorNotRegular) reason = "not a regular file";
  else if (error != 0 && error != ENOENT) reason = file_error_text(error);
  if (length > kCueShownPath) {
    disc_set_error(disc, "could not open %.*s... (a path of %zu characters%s%s)", static_cast<int>(kCueShownPath / 2),
                   path, length, reason != nullptr ? ": " : "", reason != nullptr ? reason : "");
  } else if (reason != nullptr) {
    disc_set_error(disc, "could not open %s (%s)", path, reason);
  } else {
    disc_set_error(disc, "could not open %s", path);
  }
  cue_copy_path(disc->failed_path, path);
}

int cue_open_file(DiscImage* disc, const char* folder, const char* name) {
  char full[kDiscPathSize];
  bool absolute = name[0] == '/' || name[0] == '\\' || (name[0] != '\0' && name[1] == ':');
  int written = (absolute || folder[0] == '\0') ? std::snprintf(full, sizeof full, "%s", name)
                                                : std::snprintf(full, sizeof full, "%s/%s", folder, name);
  if (disc->file_count >= kDiscMaxFiles) {
    disc_set_error(disc, "too many files in CUE");
    return -1;
  }
  // A path cut short would name some other file: it is refused, not opened.
  char resolved[kDiscPathSize];
  FILE* file = nullptr;
  int error = 0;
  if (written >= 0 && written < kDiscPathSize && cue_resolve_path(full, resolved, sizeof resolved)) {
    errno = 0;
    file = file_open_utf8(resolved, "rb");
    error = errno;
  }
  if (file == nullptr) {
    const size_t length = written >= 0 ? static_cast<size_t>(written) : std::strlen(full);
    cue_open_error(disc, full, error, length);
    return -1;
  }
  off_t size = -1;
  if (fseeko(file, 0, SEEK_END) == 0) size = ftello(file);
  if (size <= 0) {
    std::fclose(file);
    disc_set_error(disc, "empty file: %s", full);
    cue_copy_path(disc->failed_path, full);
    return -1;
  }
  int index = disc->file_count++;
  disc->files[index] = file;
  disc->file_sizes[index] = static_cast<uint64_t>(size);
  return index;
}

// FILE: the name between the first and last double quote, else the first word.
static bool cue_file_name(const char* line, char* name) {
  const char* first = std::strchr(line, '"');
  const char* last = std::strrchr(line, '"');
  if (first != nullptr && last != first) {
    size_t length = static_cast<size_t>(last - first - 1);
    if (length >= kCueNameBytes) length = kCueNameBytes - 1;
    std::memcpy(name, first + 1, length);
    name[length] = '\0';
  } else {
    const char* s = line + 4;
    while (cue_is_space(*s)) s++;
    size_t length = 0;
    while (s[length] != '\0' && !cue_is_space(s[length]) && length < kCueNameBytes - 1) length++;
    std::memcpy(name, s, length);
    name[length] = '\0';
  }
  // "" names nothing: opening it would open the CUE folder itself.
  return name[0] != '\0';
}

// TRACK: a number (ignored) and a type word of at most 63 characters.
static bool cue_track_word(const char* rest, char* word) {
  int64_t number;
  if (!cue_read_number(&rest, &number)) return false;
  while (cue_is_space(*rest)) rest++;
  int length = 0;
  while (rest[length] != '\0' && !cue_is_space(rest[length])) {
    if (length == kCueTypeWordMax) return false;
    word[length] = cue_lower(rest[length]);
    length++;
  }
  word[length] = '\0';
  return length > 0;
}

struct CueParseState {
  int current_file;
  bool track_open;
  int entry_count;
  CueEntry entries[kDiscMaxTracks];
};

// One line of the sheet; false at a failure (the error is set).
static bool cue_parse_line(DiscImage* disc, const char* folder, CueParseState* st, const char* raw) {
  const char* line = raw;
  while (*line == ' ' || *line == '\t') line++;
  if (cue_keyword(line, "file")) {
    st->track_open = false;
    char name[kCueNameBytes];
    if (!cue_file_name(line, name)) {
      disc_set_error(disc, "invalid FILE line: %s", raw);
      return false;
    }
    int index = cue_open_file(disc, folder, name);
    if (index < 0) return false;
    st->current_file = index;
    return true;
  }
  if (cue_keyword(line, "track")) {
    if (st->current_file < 0) {
      disc_set_error(disc, "TRACK before FILE");
      return false;
    }
    if (st->entry_count >= kDiscMaxTracks) {
      disc_set_error(disc, "too many tracks");
      return false;
    }
    char word[kCueTypeWordMax + 1];
    if (!cue_track_word(line + 5, word)) {
      disc_set_error(disc, "invalid TRACK line: %s", raw);
      return false;
    }
    int32_t type;
    if (std::strcmp(word, "audio") == 0) {
      type = kTrackAudio;
    } else if (std::strcmp(word, "mode1/2048") == 0) {
      type = kTrackMode1_2048;
    } else if (std::strcmp(word, "mode1/2352") == 0) {
      type = kTrackMode1_2352;
    } else {
      disc_set_error(disc, "unsupported track type: %s", word);
      return false;
    }
    CueEntry& e = st->entries[st->entry_count++];
    e = CueEntry{};
    e.file_index = st->current_file;
    e.type = type;
    st->track_open = true;
    return true;
  }
  if (cue_keyword(line, "pregap")) {
    uint32_t length;
    if (cue_read_time(line + 6, &length) && st->track_open) {
      CueEntry& e = st->entries[st->entry_count - 1];
      e.has_pregap = 1;
      e.pregap_length = length;
    }
    return true;
  }
  if (cue_keyword(line, "index")) {
    if (!st->track_open) {
      disc_set_error(disc, "INDEX outside TRACK");
      return false;
    }
    const char* rest = line + 5;
    int64_t number;
    uint32_t time;
    if (!cue_read_number(&rest, &number) || !cue_read_time(rest, &time)) return true;
    CueEntry& e = st->entries[st->entry_count - 1];
    if (number == 0) {
      e.has_index0 = 1;
      e.index0_time = time;
    } else if (number == 1) {
      e.index1_time = time;
    }
    return true;
  }
  return true;  // other keywords are not ours
}

int cue_parse(DiscImage* disc, const char* path) {
  std::memset(disc, 0, sizeof *disc);
  if (path == nullptr) path = "";
  errno = 0;
  FILE* sheet = file_open_utf8(path, "rb");
  if (sheet == nullptr) {
    cue_open_error(disc, path, errno, std::strlen(path));
    return -1;
  }
  // The folder is everything before the last separator of either kind.
  char folder[kDiscPathSize];
  const char* slash = std::strrchr(path, '/');
  const char* backslash = std::strrchr(path, '\\');
  const char* cut = (backslash != nullptr && (slash == nullptr || backslash > slash)) ? backslash : slash;
  size_t folder_length = cut != nullptr ? static_cast<size_t>(cut - path) : 0;
  if (folder_length >= sizeof folder) folder_length = sizeof folder - 1;  // joins will not fit then
  std::memcpy(folder, path, folder_length);
  folder[folder_length] = '\0';

  static_assert(sizeof(CueParseState) < 8192, "kept on the stack");
  CueParseState st{};
  st.current_file = -1;
  char line[kCueLineBytes];
  bool ok = true;
  while (ok && std::fgets(line, sizeof line, sheet) != nullptr) {
    ok = cue_parse_line(disc, folder, &st, line);
  }
  std::fclose(sheet);

  if (ok && st.entry_count == 0) {
    disc_set_error(disc, "no tracks in CUE");
    ok = false;
  }
  for (int f = 0; ok && f < disc->file_count; f++) {
    bool used = false;
    for (int i = 0; i < st.entry_count && !used; i++) used = st.entries[i].file_index == f;
    if (!used) {
      disc_set_error(disc, "CUE file %d has no tracks", f + 1);
      ok = false;
    }
  }
  if (ok && cue_layout_tracks(disc, st.entries, st.entry_count) == 0) return 0;

  // Failure: no file stays open, and only the reason survives.
  char error[kDiscErrorSize];
  char failed_path[kDiscPathSize];
  std::memcpy(error, disc->error, sizeof error);
  std::memcpy(failed_path, disc->failed_path, sizeof failed_path);
  disc_close(disc);
  std::memcpy(disc->error, error, sizeof error);
  std::memcpy(disc->failed_path, failed_path, sizeof failed_path);
  return -1;
}
