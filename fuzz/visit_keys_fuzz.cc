// A whole visit at the bar on arbitrary keys and random values: the bar
// menu, the gambling table, the bartender's conversation (its keyword
// matching included), the black market and the witch. It must never crash,
// never hang (the scripted terminal ends the run when its keys run out) and
// never let a control byte into a name or a mail line.
//
// Build and run with `make fuzz`.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bar/bar.h"
#include "doubles/scripted_terminal.h"
#include "doubles/test_clock.h"
#include "lord/player_record.h"
#include "platform/errors.h"
#include "platform/random.h"
#include "platform/text_lines.h"
#include "visit/bar_config.h"
#include "visit/visit.h"

namespace {

namespace fs = std::filesystem;

// One LORD directory for the whole run; what the witch appends to it is
// cleared now and then so it stays small.
const std::string& LordDir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/tusk-fuzz-visit-XXXXXX";
    std::string made = mkdtemp(tmpl);
    return made + "/";
  }();
  return dir;
}

std::vector<tusk::lord::PlayerRecord> Players() {
  std::vector<tusk::lord::PlayerRecord> players;
  const char* names[] = {"Barak", "Bob", "ROBOT", "`2Seth Able", "Violet"};
  int level = 1;
  for (const char* name : names) {
    tusk::lord::PlayerRecord r;
    r.Name = name;
    r.Level = static_cast<int16_t>(level++);
    r.Gold = 50000;
    r.HitPoints = 20;
    r.ForestFights = 5;
    r.WeaponNumber = 1;
    r.ArmorNumber = 1;
    r.SkillClass = 1;
    r.Raw = tusk::lord::EncodePlayerRecord(r);
    players.push_back(r);
  }
  return players;
}

void WritePlayerFile(const std::vector<tusk::lord::PlayerRecord>& players) {
  std::string bytes;
  for (const auto& p : players) {
    tusk::lord::RecordBytes raw = tusk::lord::EncodePlayerRecord(p);
    bytes.append(reinterpret_cast<const char*>(raw.data()), raw.size());
  }
  FILE* f = std::fopen((LordDir() + "player.dat").c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// The random values the input gives, then a generator seeded by them. A
// short list repeated would be a source no real one is: a cycle of a few
// low cards that a hand at blackjack can hold all of leaves every draw a
// miss, and the draw would wait for a card forever.
class FuzzRandom : public tusk::platform::Random {
 public:
  explicit FuzzRandom(std::vector<int> values) : values_(std::move(values)) {
    uint32_t seed = 1;
    for (int v : values_) seed = seed * 31 + static_cast<uint32_t>(v);
    generator_.seed(seed);
  }
  int Next(int n) override {
    if (n <= 1) return 0;
    if (next_ < values_.size()) return values_[next_++] % n;
    return static_cast<int>(generator_() % static_cast<uint32_t>(n));
  }
  void Reseed() override {}

 private:
  std::vector<int> values_;
  size_t next_ = 0;
  std::minstd_rand generator_;
};

bool HasControlByte(const std::string& text, bool allow_line_ends) {
  for (unsigned char c : text) {
    if (allow_line_ends && (c == '\r' || c == '\n')) continue;
    if (c < 32 || c == 127) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int runs = 0;
  if (runs++ % 500 == 0) {
    for (const auto& entry : fs::directory_iterator(LordDir())) fs::remove(entry.path());
  }
  // The first bytes start the random values, the rest are the caller's keys.
  const size_t random_bytes = size < 16 ? size : 16;
  std::vector<int> values(data, data + random_bytes);
  if (values.empty()) values.push_back(0);
  const std::string keys(reinterpret_cast<const char*>(data) + random_bytes, size - random_bytes);

  std::vector<tusk::lord::PlayerRecord> players = Players();
  WritePlayerFile(players);

  tusk::terminal::ScriptedTerminal term(keys);
  FuzzRandom random(values);
  tusk::platform::TestClock clock;
  tusk::visit::Visit visit(term, random, tusk::platform::PosixFiles(), clock);
  visit.Config =
      tusk::visit::ParseConfig(tusk::platform::JoinCrLf(tusk::visit::DefaultConfigLines()));
  visit.Config.LordPath = LordDir();
  visit.Prices = tusk::prices::ComputePrices(visit.Config.CostFormula, 1);
  visit.PlayerTable = players;
  visit.CurrentPlayer = 1;
  visit.CallerRecord.Loaded();
  visit.CoinBalance = 5000;
  try {
    tusk::bar::BarMenu(visit);
  } catch (const tusk::platform::RunEnd&) {
  } catch (const tusk::platform::IoError&) {
  }

  if (visit.PlayerTable.size() != players.size()) abort();
  for (const auto& p : visit.PlayerTable) {
    if (HasControlByte(p.Name, false)) abort();
  }
  for (const auto& entry : fs::directory_iterator(LordDir())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("mail", 0) != 0) continue;
    FILE* f = std::fopen(entry.path().c_str(), "rb");
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    if (HasControlByte(text, true)) abort();
  }
  return 0;
}
