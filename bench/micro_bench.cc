// Micro-benchmarks of the hot paths: a price formula, a coded screen line
// through the text layer, loading player files of two sizes, and the two
// steps that hold the player file's lock on a node alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "doubles/scripted_terminal.h"
#include "lord/locked_player_file.h"
#include "lord/player_file.h"
#include "lord/player_record.h"
#include "platform/clock.h"
#include "prices/cost_formula.h"
#include "terminal/text.h"

namespace {

void BM_EvaluateCost(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(tusk::prices::EvaluateCost("L*L*L*L*L*10000", 12));
  }
}
BENCHMARK(BM_EvaluateCost);

void BM_WriteCodedLine(benchmark::State& state) {
  tusk::terminal::ScriptedTerminal term;
  for (auto _ : state) {
    tusk::terminal::WriteCodedLine(term, "          `0(`#H`0)`2it the gambling table");
    if (term.output.size() > (1 << 20)) term.output.clear();
  }
}
BENCHMARK(BM_WriteCodedLine);

// A LORD directory with `records` players, removed when the benchmark ends.
struct PlayerDir {
  explicit PlayerDir(int records) {
    char tmpl[] = "/tmp/tusk-micro-XXXXXX";
    dir = mkdtemp(tmpl);
    std::string bytes;
    for (int i = 0; i < records; ++i) {
      tusk::lord::PlayerRecord r;
      r.Name = "Player " + std::to_string(i);
      tusk::lord::RecordBytes raw = tusk::lord::EncodePlayerRecord(r);
      bytes.append(reinterpret_cast<const char*>(raw.data()), raw.size());
    }
    FILE* f = std::fopen((dir + "/player.dat").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  ~PlayerDir() { std::filesystem::remove_all(dir); }
  std::string dir;
};

// The kernel's clock, for the lock's waits: what a node runs on.
tusk::platform::Clock& RealTime() {
  static tusk::platform::RealClock clock;
  return clock;
}

void BM_LoadPlayerFile(benchmark::State& state) {
  PlayerDir players(static_cast<int>(state.range(0)));
  const std::string lord_path = players.dir + "/";
  for (auto _ : state) {
    benchmark::DoNotOptimize(tusk::lord::LoadPlayerFile(::tusk::platform::PosixFiles(), lord_path,
                                                        "Player 7", {RealTime()}));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadPlayerFile)->Arg(149)->Arg(10000)->Unit(benchmark::kMicrosecond);

// What the start of a visit does with the lock: take it, read every
// record's bytes into a table made beforehand, let it go (the decoding
// follows the release). With the open of the file just before the lock.
void BM_StartUpReadUnderTheLock(benchmark::State& state) {
  PlayerDir players(static_cast<int>(state.range(0)));
  const std::string lord_path = players.dir + "/";
  std::vector<tusk::lord::PlayerRecord> table =
      tusk::lord::TableForPlayerFile(::tusk::platform::PosixFiles(), lord_path);
  for (auto _ : state) {
    tusk::lord::LockedPlayerFile file =
        tusk::lord::LockedPlayerFile::Open(::tusk::platform::PosixFiles(), lord_path, {RealTime()},
                                           tusk::lord::PlayerFileAccess::kRead);
    table = file.ReadAllBytes(std::move(table));
    file.Release();
  }
}
BENCHMARK(BM_StartUpReadUnderTheLock)->Arg(200)->Unit(benchmark::kMicrosecond);

// What a save does with the lock: take it, find the caller's record again,
// write it in place, let it go (the flush to disk follows the release).
void BM_SaveUnderTheLock(benchmark::State& state) {
  PlayerDir players(static_cast<int>(state.range(0)));
  const std::string lord_path = players.dir + "/";
  int gold = 0;
  for (auto _ : state) {
    tusk::lord::LockedPlayerFile file =
        tusk::lord::LockedPlayerFile::Open(::tusk::platform::PosixFiles(), lord_path, {RealTime()});
    const std::optional<tusk::lord::FoundRecord> found = file.FindAgain("Player 7", 8);
    tusk::lord::PlayerRecord changed = found->record;
    changed.Gold = ++gold;
    file.WriteRecord(found->entry, changed, found->record.Raw);
    file.Release();
  }
}
BENCHMARK(BM_SaveUnderTheLock)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
