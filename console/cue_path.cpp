// Finding the BIN files of sheets made on Windows: "\" separators and names
// in another letter case than the files on disk.
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "console/cue.h"

namespace fs = std::filesystem;

static bool cue_is_file(const std::string& path) {
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  return !ec && fs::exists(status) && !fs::is_directory(status);
}

static bool cue_exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::status(path, ec)) && !ec;
}

static bool cue_same_letters(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The entry of folder named like part but for letter case; the first in
// byte order when several match, so the choice never depends on the folder's
// listing order. Empty when none.
static std::string cue_match_case(const std::string& folder, const std::string& part) {
  std::error_code ec;
  fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec);
  std::string best;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (cue_same_letters(name, part) && (best.empty() || name < best)) best = name;
  }
  return best;
}

static bool cue_put(const std::string& path, char* out, int size) {
  if (path.size() + 1 > static_cast<size_t>(size)) return false;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return true;
}

bool cue_resolve_path(const char* path, char* out, int size) {
  std::string given = path;
  if (cue_is_file(given)) return cue_put(given, out, size);
  std::string slashed = given;
  for (char& c : slashed) {
    if (c == '\\') c = '/';
  }
  if (slashed != given && cue_is_file(slashed)) return cue_put(slashed, out, size);

  // Walk the parts; each that does not exist as written is looked up in its
  // folder without regard to case.
  std::string built = slashed[0] == '/' ? "/" : "";
  size_t pos = 0;
  while (pos < slashed.size()) {
    size_t end = slashed.find('/', pos);
    if (end == std::string::npos) end = slashed.size();
    std::string part = slashed.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty()) continue;
    std::string candidate = built + part;
    if (!cue_exists(candidate)) {
      std::string match = cue_match_case(built, part);
      if (match.empty()) return false;
      candidate = built + match;
    }
    built = pos <= slashed.size() ? candidate + "/" : candidate;
  }
  return cue_is_file(built) && cue_put(built, out, size);
}
