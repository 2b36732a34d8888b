// The settings file "Quillrun.ini" and its in-memory table: key=value lines
// kept in file order, so that a rewrite keeps the player's order and appends
// new keys at the end.
#pragma once
#include <cstddef>
#include <cstdint>

#include "frontend/display_settings.h"
#include "frontend/input_bindings.h"
#include "frontend/volume_settings.h"

constexpr int kSettingsMaxEntries = 64;
constexpr int kSettingsKeySize = 64;      // keys of 1..63 bytes
constexpr int kSettingsValueSize = 1024;  // values of 0..1023 bytes
// A line is read in pieces of at most this many bytes; the rest of a longer
// line is read as a further line.
constexpr int kSettingsLinePiece = 1103;
// A file larger than this is not read as settings (and is kept as it is).
constexpr size_t kSettingsMaxBytes = 1024 * 1024;
constexpr const char* kSettingsHeader = "; Quillrun settings";

struct SettingsEntry {
  char key[kSettingsKeySize];
  char value[kSettingsValueSize];
};

// Invariants kept by settings_set, the only writer: keys unique, 1..63 bytes,
// no "="; values 0..1023 bytes, no CR or LF; at most 64 entries.
struct SettingsTable {
  int32_t count;
  SettingsEntry entries[kSettingsMaxEntries];
};

enum SettingsReadResult {
  kSettingsReadOk = 0,
  kSettingsReadAbsent = 1,      // no file at the path
  kSettingsReadUnreadable = 2,  // a file is there but could not be read
};

// Empties the table and reads the file into it. Tells apart a missing file
// from one that exists but cannot be read (the table is then empty), so that
// callers never replace such a file with one that has lost the player's keys.
SettingsReadResult settings_read_file(SettingsTable* table, const char* path);

// Empties the table and reads the file. 0 when read, -1 when it could not be
// opened or read (the table is then empty).
int settings_load_file(SettingsTable* table, const char* path);

// The value stored for key, else fallback (which may be null).
const char* settings_find(const SettingsTable* table, const char* key, const char* fallback);

// Validates and stores a pair: an equal key gets the value in place, a new
// key is appended. 0 when stored, -1 when refused.
int settings_set(SettingsTable* table, const char* key, const char* value);

// Stores "%d" of value under key; 0 or -1 as settings_set.
int settings_set_int(SettingsTable* table, const char* key, int value);

// Parses a base-10 integer (optional leading blanks and sign) followed by
// nothing but spaces and "%". Values beyond the range of long saturate. True
// when the text has that form.
bool settings_parse_int(const char* text, long* out);

// The integer under key in table, clamped to [min, max]; fallback (not
// clamped) when the key is missing or its value is not such an integer.
int settings_table_get_int(const SettingsTable* table, const char* key, int fallback, int min, int max);

// settings_table_get_int on the loaded settings.
int settings_get_int(const char* key, int fallback, int min, int max);

// Writes the header line and "%s=%s\n" per entry in table order through a
// temporary file and a rename. 0, or -1 when any step failed (the old file is
// then untouched). Prints nothing.
int settings_write_file(const SettingsTable* table, const char* path);

// The default settings path: "Quillrun.ini" in the executable's folder (SDL's
// base path; the working directory when SDL gives none). 0, or -1 when it
// does not fit in size bytes (a cut path would name some other file).
int settings_default_path(char* out, int size);

// The folder part of a settings path: up to and including its last '/' or
// '\'; empty when it has none. 0, or -1 when it does not fit.
int settings_folder(const char* path, char* out, int size);

// The loaded settings: filled by settings_load, read by the group readers.
SettingsTable* settings_loaded_table();

// Start-up's reader: loads the file, reads every group, and rewrites the file
// only when a key was missing. Also fills the shared InputBindings.
void settings_load(const char* path, VolumeSettings* volumes, int* intro_to_menu, int* pause_in_background,
                   DisplaySettings* display, int* record_sessions);

// Stores the current choices, keeping every other key of the file (the game
// folder, record_sessions, keys the program does not know) in its place.
// 0 when written; -1 when the file could not be read or written (the line
// saying so is printed here, and the old file is kept).
int settings_save(const char* path, const VolumeSettings* volumes, int intro_to_menu, int pause_in_background,
                  const InputBindings* bindings, const DisplaySettings* display);
