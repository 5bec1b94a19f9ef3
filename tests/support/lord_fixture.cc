/*
 * Builds the files of a test's game directory and reads them back for checking. The text files are
 * written with CR LF line ends; player records go through the `tusk::lord` encoder and decoder,
 * and a player file is handled as one byte string in which record `index` starts at `index *
 * kRecordSize`. Tests can thus compute the expected bytes with `WithRecord` or `AsLeftUntouched`
 * and compare them with the file, or compare whole trees with `SnapshotTree` and
 * `DescribeChanges`.
 */
#include "support/lord_fixture.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "lord/node_files.h"
#include "lord/player_file_bytes.h"
#include "platform/file_system.h"

namespace tusk::test_support {
namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "tusk-test-XXXXXX").string();
  // mkdtemp fills in the X's in the string's own buffer, so `pattern` then holds the real path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error is dropped because a destructor must not throw.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string TempDir::MakeSubdir(std::string_view name) const {
  const std::string dir = path_ + "/" + std::string(name);
  // Makes missing parents too, so "a/b" works, and a directory already there is no error.
  fs::create_directories(dir);
  return dir;
}

std::string TempDir::File(std::string_view name) const { return path_ + "/" + std::string(name); }

std::vector<std::string> TempDir::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified; sorting lets tests compare against a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string NodeInfoPath(std::string_view dir, std::string_view node) {
  return std::string(dir) + "/" + platform::NodeInfoName(node);
}

std::string ControlFilePath(std::string_view dir, std::string_view node) {
  return std::string(dir) + "/" + platform::ControlFileName(node);
}

std::vector<std::string> NodeInfoLines(std::string_view name, int minutes, bool local) {
  static const platform::NodeInfoText kFiller = {
      "filler one: the BBS's own line",
      "",
      "filler three",
      "filler four: a flag line",
      "",
      "",
      "filler seven",
      "filler eight",
      "",
      "",
      "",
      "filler twelve",
      "filler thirteen",
      "filler fourteen",
  };
  // Port and speed change together: 0 and 0 for a local caller, 1 and 38400 for a remote one.
  const platform::NodeInfoText lines = lord::NodeInfoLines({.name = std::string(name),
                                                            .minutes = minutes,
                                                            .port = local ? 0 : 1,
                                                            .speed = local ? 0 : 38400},
                                                           kFiller);
  return {lines.begin(), lines.end()};
}

void WriteNodeInfo(std::string_view dir, std::string_view node,
                   const std::vector<std::string>& lines) {
  lord::WriteNodeInfo(platform::PosixFiles(), dir, node, lines);
}

// Splits at LF and takes off the CR before it. "a\r\nb\nc" gives a, b and c but is not well
// formed: b lacks its CR and c has no line end. An empty file gives no lines and counts as well
// formed.
std::vector<std::string> ReadCrLfLines(std::string_view path, bool* well_formed) {
  const std::string text = ReadFile(path);
  std::vector<std::string> lines;
  bool good = true;
  size_t start = 0;
  while (start < text.size()) {
    const size_t lf = text.find('\n', start);
    if (lf == std::string::npos) {
      lines.push_back(text.substr(start));
      good = false;
      break;
    }
    // At `lf == start` the character before belongs to the previous line, or does not exist at the
    // start of the text, so it must not be looked at.
    if (lf == start || text[lf - 1] != '\r') {
      good = false;
      lines.push_back(text.substr(start, lf - start));
    } else {
      lines.push_back(text.substr(start, lf - 1 - start));
    }
    start = lf + 1;
  }
  if (well_formed != nullptr) *well_formed = good;
  return lines;
}

std::string ControlTextWithStatus(std::string_view value) {
  std::string text(kDefaultControlText);
  const std::string from = "STATUS ON";
  // Changes the first "STATUS ON" only, so "OFF" gives "STATUS OFF". The default text must hold
  // it: otherwise find gives npos and replace throws.
  text.replace(text.find(from), from.size(), "STATUS " + std::string(value));
  return text;
}

void WriteControlFile(std::string_view dir, std::string_view node, std::string_view text) {
  lord::WriteControlFile(platform::PosixFiles(), dir, node, text);
}

std::vector<std::string> ConfigFile::DefaultFormulas() {
  return {
      "L*L*300",     "L*L*L*L*300",  "L*L*300",         "L*L*L*L*500",   "L*L*L*L*1000",
      "10",          "L*L*L*L*300",  "L*L*L*L*300",     "L*L*300",       "L*L*L*L*100",
      "L*L*300",     "L*L*L*L*10",   "L*L*L*L*3000",    "L*L*L*L*700",   "L*L*L*L*L*1000",
      "L*L*L*L*900", "L*L*L*L*1000", "L*L*L*L*L*10000", "L*L*L*L*10000", "L*L*L*L*10000",
  };
}

void WriteConfig(std::string_view module_dir, const ConfigFile& config) {
  // The file is laid out by line position: the path, 20 formulas, then two reserved lines, 23 in
  // all. One formula more or less would shift the lines after it.
  if (config.formulas.size() != 20) throw std::invalid_argument("20 formula lines expected");
  std::string lord_path = config.lord_path;
  // "/tmp/lord" and "/tmp/lord/" are both written as "/tmp/lord/"; an empty path becomes "/".
  if (lord_path.empty() || lord_path.back() != '/') lord_path += '/';
  std::string text = lord_path + "\r\n";
  for (const std::string& formula : config.formulas) text += formula + "\r\n";
  text += config.reserved_1 + "\r\n" + config.reserved_2 + "\r\n";
  WriteFile(std::string(module_dir) + "/tuskden.cfg", text);
}

tusk::lord::PlayerRecord MakePlayer(std::string_view name, int16_t level, int32_t gold,
                                    int32_t bank, int16_t forest_fights) {
  tusk::lord::RecordBytes pattern{};
  for (size_t i = 0; i < pattern.size(); ++i) {
    // Each byte differs from its neighbours (11, 48, 85, ...) and the pattern repeats only after
    // 256 bytes. Fields not set below keep these odd values, so a test can notice one that is lost
    // or moved.
    pattern[i] = static_cast<uint8_t>(i * 37 + 11);
  }
  tusk::lord::PlayerRecord record = tusk::lord::DecodePlayerRecord(pattern);
  record.Name = std::string(name);
  record.Level = level;
  record.Gold = gold;
  record.Bank = bank;
  record.ForestFights = forest_fights;
  return record;
}

void WritePlayerFile(std::string_view dir, const std::vector<tusk::lord::PlayerRecord>& records) {
  WriteFile(std::string(dir) + "/player.dat", PlayerFileBytes(records));
}

std::string RecordFileBytes(const tusk::lord::PlayerRecord& record) {
  const tusk::lord::RecordBytes bytes = tusk::lord::EncodePlayerRecord(record);
  return std::string(bytes.begin(), bytes.end());
}

std::string PlayerFileBytes(const std::vector<tusk::lord::PlayerRecord>& records) {
  return tusk::lord::EncodePlayerFile(records);
}

std::string WithRecord(std::string file_bytes, size_t index,
                       const tusk::lord::PlayerRecord& record) {
  // Index 2 replaces the bytes from 2 to 3 times `kRecordSize`. An index just past the last record
  // appends, and one further on throws std::out_of_range. The caller's string is untouched, as
  // `file_bytes` is a copy.
  file_bytes.replace(index * tusk::lord::kRecordSize, tusk::lord::kRecordSize,
                     RecordFileBytes(record));
  return file_bytes;
}

std::string AsLeftUntouched(const std::string& file_bytes, size_t index) {
  tusk::lord::PlayerRecord record = RecordAt(file_bytes, index);
  // One forest fight is used and the gold in hand goes to the bank: 15 fights, 500 gold and 1000
  // banked become 14, 0 and 1500. Gold must be added before it is cleared.
  record.ForestFights = static_cast<int16_t>(record.ForestFights - 1);
  record.Bank += record.Gold;
  record.Gold = 0;
  return WithRecord(file_bytes, index, record);
}

tusk::lord::PlayerRecord RecordAt(std::string_view file_bytes, size_t index) {
  tusk::lord::RecordBytes bytes{};
  const size_t offset = index * tusk::lord::kRecordSize;
  // A last record that is cut short is refused as well, not only an index past the end.
  if (offset + bytes.size() > file_bytes.size()) throw std::out_of_range("no such record");
  std::copy_n(file_bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.size(),
              bytes.begin());
  return tusk::lord::DecodePlayerRecord(bytes);
}

std::string_view RecordBytesAt(std::string_view file_bytes, size_t index) {
  // The result is a view into the caller's bytes, so they must outlive it. A record cut short
  // gives a shorter view here instead of an exception.
  return file_bytes.substr(index * tusk::lord::kRecordSize, tusk::lord::kRecordSize);
}

std::string ReadFile(std::string_view path) {
  std::ifstream in{std::string(path), std::ios::binary};
  // A file that cannot be opened reads as empty, where `ReadBytes` throws; use `Exists` to tell a
  // missing file from an empty one.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(std::string_view path, std::string_view bytes) {
  std::ofstream out{std::string(path), std::ios::binary | std::ios::trunc};
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + std::string(path));
}

bool Exists(std::string_view path) {
  // An error while looking, such as a directory that may not be searched, counts as not there.
  std::error_code ignored;
  return fs::exists(fs::path(path), ignored);
}

std::string TemporaryOf(std::string_view file, long pid) {
  return std::string(file) + "." + std::to_string(pid) + ".tmp";
}

std::vector<std::string> TemporariesBeside(std::string_view file) {
  const fs::path path(file);
  const std::string base = path.filename().string();
  std::vector<std::string> found;
  std::error_code ignored;
  // A bare file name has no parent path, so the current directory is searched. One that cannot be
  // opened gives an empty list.
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  for (const auto& entry : fs::directory_iterator(dir, ignored)) {
    const std::string name = entry.path().filename().string();
    if (name == base + ".tmp") {
      found.push_back(name);
      continue;
    }
    // The 5 is the dot after the base name plus ".tmp"; a name must be longer than that to have
    // something between them.
    if (name.size() <= base.size() + 5 || !name.starts_with(base + ".") ||
        !name.ends_with(".tmp")) {
      continue;
    }
    // For "player.dat" (10 characters) and "player.dat.123.tmp" (18) this takes 3 characters from
    // position 11: "123". Only digits pass, so "player.dat.old.tmp" is not listed.
    const std::string middle = name.substr(base.size() + 1, name.size() - base.size() - 5);
    if (middle.find_first_not_of("0123456789") == std::string::npos) found.push_back(name);
  }
  std::sort(found.begin(), found.end());
  return found;
}

bool IsSysopLog(std::string_view name) { return name == "tuskden.log" || name == "tuskden.log.1"; }

TreeSnapshot SnapshotTree(std::string_view root) {
  TreeSnapshot snapshot;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(fs::path(root))) {
    const std::string relative = fs::relative(entry.path(), fs::path(root)).string();
    // Matched by bare file name, so these logs are left out at any depth and writing to them never
    // shows as a change.
    if (IsSysopLog(entry.path().filename().string())) continue;
    // Must come before the directory test, because is_directory follows a link to its target.
    if (entry.is_symlink()) {
      // Not followed: a link may point at a device that never ends.
      snapshot[relative] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      // The slash lets an empty directory show up in the snapshot, and a file replaced by a
      // directory of the same name appears as one removed and one made.
      snapshot[relative + "/"] = "";
    } else {
      snapshot[relative] = ReadFile(entry.path().string());
    }
  }
  return snapshot;
}

// Empty when the trees match. With a and b before, and a changed b and a new c after, it reports a
// removed, b changed, c made; new paths come last.
std::string DescribeChanges(const TreeSnapshot& before, const TreeSnapshot& after) {
  std::ostringstream out;
  for (const auto& [path, bytes] : before) {
    auto found = after.find(path);
    if (found == after.end()) {
      out << "removed: " << path << "\n";
    } else if (found->second != bytes) {
      out << "changed: " << path << "\n";
    }
  }
  for (const auto& [path, bytes] : after) {
    if (!before.contains(path)) out << "made: " << path << "\n";
  }
  return out.str();
}

}  // namespace tusk::test_support
