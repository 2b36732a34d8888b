#include "frontend/settings.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <SDL3/SDL_filesystem.h>

#include "console/file_io.h"
#include "frontend/file_replace.h"
#include "frontend/settings_values.h"

static SettingsTable g_loaded;  // the settings read at start-up
static SettingsTable g_saving;  // the file as it stands, refilled by each save

SettingsTable* settings_loaded_table() { return &g_loaded; }

const char* settings_find(const SettingsTable* table, const char* key, const char* fallback) {
  for (int i = 0; i < table->count; ++i) {
    if (std::strcmp(table->entries[i].key, key) == 0) return table->entries[i].value;
  }
  return fallback;
}

int settings_set(SettingsTable* table, const char* key, const char* value) {
  size_t key_length = std::strlen(key);
  if (key_length == 0 || key_length >= static_cast<size_t>(kSettingsKeySize)) return -1;
  size_t value_length = std::strlen(value);
  if (value_length >= static_cast<size_t>(kSettingsValueSize)) return -1;
  if (std::strchr(key, '=') != nullptr) return -1;
  if (std::strpbrk(value, "\r\n") != nullptr) return -1;
  for (int i = 0; i < table->count; ++i) {
    SettingsEntry* entry = &table->entries[i];
    if (std::strcmp(entry->key, key) == 0) {
      // The value may be this entry's own text (a caller re-storing it).
      std::memmove(entry->value, value, value_length + 1);
      return 0;
    }
  }
  if (table->count >= kSettingsMaxEntries) return -1;
  SettingsEntry* entry = &table->entries[table->count];
  std::memcpy(entry->key, key, key_length + 1);
  std::memcpy(entry->value, value, value_length + 1);
  table->count += 1;
  return 0;
}

int settings_set_int(SettingsTable* table, const char* key, int value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%d", value);
  return settings_set(table, key, text);
}

bool settings_parse_int(const char* text, long* out) {
  if (text == nullptr) return false;
  char* end = nullptr;
  errno = 0;
  // strtol saturates at LONG_MIN/LONG_MAX on overflow (with ERANGE); the
  // saturated value is then clamped like any other large number.
  long value = std::strtol(text, &end, 10);
  if (end == text) return false;
  for (const char* p = end; *p != '\0'; ++p) {
    if (*p != ' ' && *p != '%') return false;
  }
  *out = value;
  return true;
}

int settings_table_get_int(const SettingsTable* table, const char* key, int fallback, int min, int max) {
  const char* text = settings_find(table, key, nullptr);
  long value = 0;
  if (text == nullptr || text[0] == '\0' || !settings_parse_int(text, &value)) return fallback;
  if (value < min) return min;
  if (value > max) return max;
  return static_cast<int>(value);
}

int settings_get_int(const char* key, int fallback, int min, int max) {
  return settings_table_get_int(&g_loaded, key, fallback, min, max);
}

int settings_default_path(char* out, int size) {
  const char* base = SDL_GetBasePath();
  int length = std::snprintf(out, static_cast<size_t>(size), "%sQuillrun.ini", base != nullptr ? base : "");
  if (length < 0 || length >= size) {
    if (size > 0) out[0] = '\0';
    return -1;
  }
  return 0;
}

int settings_folder(const char* path, char* out, int size) {
  size_t length = 0;
  for (size_t i = 0; path[i] != '\0'; ++i) {
    if (path[i] == '/' || path[i] == '\\') length = i + 1;
  }
  if (size <= 0 || length >= static_cast<size_t>(size)) {
    if (size > 0) out[0] = '\0';
    return -1;
  }
  std::memcpy(out, path, length);
  out[length] = '\0';
  return 0;
}

static bool is_blank(char c) { return c == ' ' || c == '\t'; }
static bool is_trailing(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One line (or piece of a long line) by the read rules: comments and lines
// without "=" are ignored; a pair that settings_set refuses is dropped.
static void parse_line(SettingsTable* table, char* line, bool first) {
  char* p = line;
  if (first && static_cast<unsigned char>(p[0]) == 0xEF && static_cast<unsigned char>(p[1]) == 0xBB &&
      static_cast<unsigned char>(p[2]) == 0xBF) {
    p += 3;
  }
  while (is_blank(*p)) ++p;
  size_t length = std::strlen(p);
  while (length > 0 && is_trailing(p[length - 1])) p[--length] = '\0';
  if (length == 0 || p[0] == ';' || p[0] == '#') return;
  char* equals = std::strchr(p, '=');
  if (equals == nullptr) return;
  *equals = '\0';
  char* key_end = equals;
  while (key_end > p && is_trailing(key_end[-1])) *--key_end = '\0';
  char* value = equals + 1;
  while (is_blank(*value)) ++value;
  settings_set(table, p, value);
}

// Reads up to kSettingsLinePiece bytes, through the next LF. The piece ends at
// its first NUL byte, as a C string would. False at the end of the file.
static bool read_piece(FILE* file, char* buffer, size_t* total) {
  int length = 0;
  while (length < kSettingsLinePiece) {
    int c = std::getc(file);
    if (c == EOF) break;
    buffer[length++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[length] = '\0';
  *total += static_cast<size_t>(length);
  return length > 0;
}

SettingsReadResult settings_read_file(SettingsTable* table, const char* path) {
  table->count = 0;
  errno = 0;
  FILE* file = file_open_utf8(path, "rb");
  if (file == nullptr) {
    // Only a file that is not there counts as absent: anything else (no
    // permission, a broken disk) must not lead to a rewrite that loses keys.
    return (errno == ENOENT || errno == ENOTDIR) ? kSettingsReadAbsent : kSettingsReadUnreadable;
  }
  char buffer[kSettingsLinePiece + 1];
  bool first = true;
  size_t total = 0;
  bool too_large = false;
  while (read_piece(file, buffer, &total)) {
    // A settings file is small; anything larger (a device that never ends,
    // a file of something else) is not one.
    if (total > kSettingsMaxBytes) {
      too_large = true;
      break;
    }
    parse_line(table, buffer, first);
    first = false;
  }
  bool failed = too_large || std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    table->count = 0;
    return kSettingsReadUnreadable;
  }
  return kSettingsReadOk;
}

int settings_load_file(SettingsTable* table, const char* path) {
  return settings_read_file(table, path) == kSettingsReadOk ? 0 : -1;
}

// 0, or -1 with the reason in *error.
static int write_table(const SettingsTable* table, const char* path, int* error) {
  FileReplace replace;
  if (file_replace_open(&replace, path) != 0) {
    *error = replace.error;
    return -1;
  }
  file_replace_write(&replace, kSettingsHeader, std::strlen(kSettingsHeader));
  file_replace_write(&replace, "\n", 1);
  for (int i = 0; i < table->count; ++i) {
    const SettingsEntry* entry = &table->entries[i];
    file_replace_write(&replace, entry->key, std::strlen(entry->key));
    file_replace_write(&replace, "=", 1);
    file_replace_write(&replace, entry->value, std::strlen(entry->value));
    file_replace_write(&replace, "\n", 1);
  }
  int result = file_replace_commit(&replace);
  *error = replace.error;
  return result;
}

int settings_write_file(const SettingsTable* table, const char* path) {
  int error = 0;
  return write_table(table, path, &error);
}

static void print_unreadable(const char* path) {
  std::printf("Could not read the settings from %s: the file is kept as it is.\n", path);
}

static int write_or_report(const SettingsTable* table, const char* path) {
  int error = 0;
  if (write_table(table, path, &error) == 0) return 0;
  std::printf("Could not write the settings to %s: %s\n", path, file_error_text(error));
  return -1;
}

// A front-end flag; an absent key is added with its value and asks for a
// rewrite, a present but unreadable one only gives its default.
static int read_flag(const char* key, int fallback, int* out) {
  *out = settings_get_int(key, fallback, 0, 1);
  if (settings_find(&g_loaded, key, nullptr) != nullptr) return 0;
  settings_set_int(&g_loaded, key, *out);
  return 1;
}

void settings_load(const char* path, VolumeSettings* volumes, int* intro_to_menu, int* pause_in_background,
                   DisplaySettings* display, int* record_sessions) {
  if (path == nullptr) path = "";
  SettingsReadResult read = settings_read_file(&g_loaded, path);
  if (read == kSettingsReadUnreadable) print_unreadable(path);
  // Every group runs even when an earlier one already asks for a rewrite.
  int missing = settings_read_audio(volumes);
  missing |= settings_read_bindings();
  missing |= settings_read_display(display);
  missing |= read_flag("intro_to_menu", 0, intro_to_menu);
  missing |= read_flag("pause_in_background", 1, pause_in_background);
  missing |= read_flag("record_sessions", 0, record_sessions);
  if (missing && read != kSettingsReadUnreadable) write_or_report(&g_loaded, path);
}

int settings_save(const char* path, const VolumeSettings* volumes, int intro_to_menu, int pause_in_background,
                  const InputBindings* bindings, const DisplaySettings* display) {
  if (path == nullptr) path = "";
  // Start from the file as it stands so that every key of it keeps its place.
  if (settings_read_file(&g_saving, path) == kSettingsReadUnreadable) {
    print_unreadable(path);
    return -1;
  }
  settings_write_bindings(&g_saving, bindings);
  settings_write_display(&g_saving, display);
  settings_set_int(&g_saving, "volume_master", volumes->master);
  settings_set_int(&g_saving, "volume_music", volumes->cd_music);
  settings_set_int(&g_saving, "volume_chip_music", volumes->chip_music);
  settings_set_int(&g_saving, "volume_effects", volumes->effects);
  settings_set_int(&g_saving, "volume_voices", volumes->voices);
  settings_set_int(&g_saving, "chip_filter", volumes->chip_filter);
  settings_set_int(&g_saving, "intro_to_menu", intro_to_menu);
  settings_set_int(&g_saving, "pause_in_background", pause_in_background);
  return write_or_report(&g_saving, path);
}
