// Builds throw-away LORD directories out of real files: the node files, the
// module's configuration and a player file written with the program's own
// record code.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "lord/player_record.h"

namespace tusk::test_support {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name, made as a directory.
  std::string MakeSubdir(std::string_view name) const;
  // path() + "/" + name.
  std::string File(std::string_view name) const;
  // The directory with a trailing "/", as LORD paths are given.
  std::string Slash() const { return path_ + "/"; }
  // The names in the directory, sorted.
  std::vector<std::string> Names() const;

 private:
  std::string path_;
};

// Node numbers are text because the program uses them unchanged in file
// names; tests also feed it numbers that are not numbers.
std::string NodeInfoPath(std::string_view dir, std::string_view node);
std::string ControlFilePath(std::string_view dir, std::string_view node);

// 14 lines as a BBS writes them for a caller: graphics mode on line 2, the
// minutes on line 5, the name on line 6, port and speed on lines 9 and 10
// ("0"/"0" makes the run local), the locked speed on line 11. The other
// lines hold filler that a rewrite must keep.
std::vector<std::string> NodeInfoLines(std::string_view name, int minutes, bool local);

// info.<node>: the lines as given, each ended by CR LF.
void WriteNodeInfo(std::string_view dir, std::string_view node,
                   const std::vector<std::string>& lines);

// The text lines of a file whose lines end in CR LF; false in `well_formed`
// when a line ends otherwise or the last one has no line end.
std::vector<std::string> ReadCrLfLines(std::string_view path, bool* well_formed);

inline constexpr std::string_view kDefaultControlText =
    "; Test node, written by the fixture\r\n"
    "BBSNAME Test BBS\r\n"
    "SYSOPFIRST Sam\r\n"
    "SYSOPLAST Sysop\r\n"
    "STATUS ON\r\n";

// The control text with the STATUS line replaced.
std::string ControlTextWithStatus(std::string_view value);

// node<node>.dat with the given text, unchanged.
void WriteControlFile(std::string_view dir, std::string_view node,
                      std::string_view text = kDefaultControlText);

// The lines of tuskden.cfg after the LORD path: lines 2..21 are price
// formulas, 22 and 23 reserved.
struct ConfigFile {
  std::string lord_path;                                  // line 1; a "/" is appended when missing
  std::vector<std::string> formulas = DefaultFormulas();  // lines 2..21
  std::string reserved_1 = "reserved one";
  std::string reserved_2 = "reserved two";

  static std::vector<std::string> DefaultFormulas();
  // The formula on a line of the file, 2..21.
  std::string& Line(int line) { return formulas.at(static_cast<size_t>(line - 2)); }
};

inline constexpr int kExchangeRateLine = 7;

// module_dir/tuskden.cfg: 23 lines, CR LF.
void WriteConfig(std::string_view module_dir, const ConfigFile& config);

// A record whose every byte starts as a position-dependent pattern, with the
// given fields set over it; the pattern shows whether unnamed bytes survive.
tusk::lord::PlayerRecord MakePlayer(std::string_view name, int16_t level, int32_t gold,
                                    int32_t bank, int16_t forest_fights);

// dir/player.dat holding the encoded records back to back.
void WritePlayerFile(std::string_view dir, const std::vector<tusk::lord::PlayerRecord>& records);

// A record's 236 bytes as they stand in the player file.
std::string RecordFileBytes(const tusk::lord::PlayerRecord& record);
// The player file of the records, back to back.
std::string PlayerFileBytes(const std::vector<tusk::lord::PlayerRecord>& records);

// The player file `file_bytes` with record `index` (0-based) as `record`.
std::string WithRecord(std::string file_bytes, size_t index,
                       const tusk::lord::PlayerRecord& record);

// The caller's record `index` of the player file `file_bytes` as a visit
// that bought nothing and lost nothing saves it, however it ends: the
// walk's forest fight spent, all gold in the bank; the whole file so.
std::string AsLeftUntouched(const std::string& file_bytes, size_t index);

// The record at `index` (0-based) of raw player-file bytes.
tusk::lord::PlayerRecord RecordAt(std::string_view file_bytes, size_t index);
// Its bytes as they stand in the file.
std::string_view RecordBytesAt(std::string_view file_bytes, size_t index);

// The file's bytes; an empty string when it cannot be read.
std::string ReadFile(std::string_view path);
void WriteFile(std::string_view path, std::string_view bytes);
bool Exists(std::string_view path);
// The temporary file of process `pid`'s rewrite of `file`.
std::string TemporaryOf(std::string_view file, long pid);
// The temporary files of rewrites beside `file` ("<file>.<pid>.tmp", and
// the "<file>.tmp" of earlier versions), by name.
std::vector<std::string> TemporariesBeside(std::string_view file);
// The same as byte vectors; these throw when the file cannot be used.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::string& path);

// Every file under `root` (relative path -> bytes), directories as
// "name/" -> "", symbolic links as "-> " and their target. Comparing two
// snapshots shows any file written, made or removed by a run. The sysop's
// log (IsSysopLog), which every visit appends to, is left out: the log's
// own tests read it.
bool IsSysopLog(std::string_view name);
using TreeSnapshot = std::map<std::string, std::string>;
TreeSnapshot SnapshotTree(std::string_view root);

// The differences between two snapshots, one path per line, for messages.
std::string DescribeChanges(const TreeSnapshot& before, const TreeSnapshot& after);

}  // namespace tusk::test_support
