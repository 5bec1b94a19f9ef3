#include "main/visit_run.h"

#include <exception>
#include <vector>

#include "bar/bar.h"
#include "lord/player_file.h"
#include "main/config_file.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text_lines.h"
#include "terminal/door_kit.h"
#include "terminal/text.h"
#include "visit/event_log.h"
#include "visit/money.h"

namespace tusk::run {

using visit::kGamesPerRun;
using visit::kNodeInfoLines;

namespace {

using terminal::WriteCodedLine;

constexpr size_t kNodeLineWidth = 255;
constexpr size_t kUserNameWidth = 30;

std::string ControlFilePath(const Visit& visit) {
  return visit.Config.LordPath + "node" + visit.NodeNumber + ".dat";
}

void StartKit(terminal::DoorKit& kit, const Visit& visit) {
  kit.SetStatusColours(14, 1);
  kit.StartDoor(ControlFilePath(visit), visit.Args);
  // Starting the kit sets its own status colours.
  kit.SetStatusColours(14, 1);
  kit.SetTimeoutMessage("Tuskgrave gets fed up with your dilly-dallying and kicks you out.");
  kit.SetProgramTitle("Tuskgrave's Bar");
  kit.SetUserName(visit.NodeInfo[visit::kNodeInfoCallerName].substr(0, kUserNameWidth));
}

[[noreturn]] void TurnAway(Visit& visit, const std::string& coded_line, const char* reason) {
  WriteCodedLine(visit.term, coded_line);
  terminal::WaitMoreLine(visit.term);
  throw platform::RunEnd{0, reason};
}

// The caller's record left the player file during the visit (LORD's
// maintenance deleted the player): nothing is written, and the caller and
// the sysop are told.
[[noreturn]] void RecordGone(Visit& visit) {
  const std::string name = terminal::ShownText(visit.CallerAsLoaded.Name);
  const std::string file = terminal::ShownText(visit.Config.LordPath) + "player.dat";
  terminal::WriteLocalLine(visit.term, "tuskden: the record of " + name + " is no longer in " +
                                           file + "; nothing of the visit was saved.");
  TurnAway(
      visit,
      "`$Please tell your sysop that no player named `%" + name + "`$ is in " + file + " any more!",
      "the caller's record left player.dat, nothing saved");
}

// The node information file as the end of the visit writes it: the lines on
// disk now (lines past its end keep what start-up read), line 4 as the
// visit left it (a fairy), line 5 the minutes left.
std::string NewNodeInfo(Visit& visit, const std::string& info_path) {
  const std::string kept_flag = visit.NodeInfo[visit::kNodeInfoFairy];
  std::vector<std::string> on_disk = platform::TextLines(platform::ReadWholeFile(info_path));
  for (size_t i = 0; i < visit.NodeInfo.size() && i < on_disk.size(); ++i) {
    visit.NodeInfo[i] = on_disk[i].substr(0, kNodeLineWidth);
  }
  visit.NodeInfo[visit::kNodeInfoFairy] = kept_flag;
  visit.NodeInfo[visit::kNodeInfoMinutesLeft] = std::to_string(visit.term.MinutesLeft());
  return platform::JoinCrLf({visit.NodeInfo.begin(), visit.NodeInfo.end()});
}

// The watch of the save after the visit's last key (Terminal::
// StopRequestOverdue): the caller's leaving does not end it; a request to
// stop that the lock wait outlasts ends the run unsaved, with the run-time
// report on the player file.
lord::LockWatch LastSaveWatch(Visit& visit) {
  return [&visit] {
    if (!visit.term.StopRequestOverdue()) return;
    const std::string file = visit.Config.LordPath + "player.dat";
    terminal::WriteLocalLine(visit.term,
                             "tuskden: told to stop while the save waited for the lock of " +
                                 terminal::ShownText(file) + "; nothing of the visit was saved.");
    throw platform::IoError(platform::kFileAccessDenied, file);
  };
}

}  // namespace

std::string RunTimeErrorEvent(int number, std::string_view file) {
  return "visit ends: run-time error " + std::to_string(number) + " (" +
         platform::IoErrorMeaning(number) + ") on " + std::string(file);
}

std::array<std::string, kNodeInfoLines> NodeInfoLines(std::string_view contents) {
  std::vector<std::string> lines = platform::TextLines(contents);
  std::array<std::string, kNodeInfoLines> out;
  for (size_t i = 0; i < out.size() && i < lines.size(); ++i) {
    out[i] = lines[i].substr(0, kNodeLineWidth);
  }
  return out;
}

bool IsPlainNodeNumber(std::string_view node) {
  if (node.empty() || node.size() > 5) return false;
  for (char c : node) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string NodeInfoPath(const Visit& visit) {
  return visit.Config.LordPath + "info." + visit.NodeNumber;
}

void StartNode(Visit& visit, terminal::DoorKit* kit) {
  visit.GamesLeft = kGamesPerRun;
  std::string info_path = NodeInfoPath(visit);
  if (!platform::FileExists(info_path)) {
    WriteCodedLine(visit.term, "`$Please tell your sysop that " + terminal::ShownText(info_path) +
                                   " does not exist!");
    throw platform::RunEnd{0, "turned away, no node information file"};
  }
  visit.NodeInfo = NodeInfoLines(platform::ReadWholeFile(info_path));
  visit.Log.caller = visit.NodeInfo[visit::kNodeInfoCallerName];
  if (kit != nullptr) StartKit(*kit, visit);

  const std::string& name = visit.NodeInfo[visit::kNodeInfoCallerName];
  lord::PlayerFileContents players =
      lord::LoadPlayerFile(visit.Config.LordPath, name, visit.CallerWatch());
  visit.PlayerTable = std::move(players.PlayerTable);
  visit.CurrentPlayer = players.CurrentPlayer;
  visit.CoinBalance = 0;
  if (visit.CurrentPlayer == 0) {
    TurnAway(visit,
             "`$Please tell your sysop that no player named `%" + terminal::ShownText(name) +
                 "`$ is in " + terminal::ShownText(visit.Config.LordPath) + "player.dat!",
             "turned away, no record of that name");
  }
  visit.CallerAsLoaded = visit.Caller();
  const lord::PlayerRecord& caller = visit.Caller();
  if (caller.Gold < 0 || caller.Bank < 0) {
    visit.term.ClearScreen();
    TurnAway(visit, "`2You got no cash kid!", "turned away, gold or bank below 0");
  }
}

void ComputeVisitPrices(Visit& visit) {
  visit.Prices = prices::ComputePrices(visit.Config.CostFormula, lord::LevelForPrices(visit.Caller()));
  if (visit.ExchangeRate() <= 0) {
    visit.term.ClearScreen();
    TurnAway(visit,
             "`$Please tell your sysop that the exchange rate of Tuskgrave's bar is not set up!",
             "turned away, the exchange rate is not set up");
  }
}

void EndOfVisit(Visit& visit) {
  lord::PlayerRecord& caller = visit.Caller();
  // All the gold into the bank, as far as it fits; the rest stays on hand.
  visit::SplitMoney(int64_t{caller.Bank} + caller.Gold, caller.Bank, caller.Gold);

  // The new node information file is made ready on disk first: a visit
  // whose node file cannot be written (a fairy bought, the minutes left) is
  // not saved at all, rather than saved without it.
  const std::string info_path = NodeInfoPath(visit);
  platform::PreparedRewrite node_info(info_path, NewNodeInfo(visit, info_path));

  if (!lord::SavePlayerRecord(visit.Config.LordPath, visit.CallerAsLoaded, caller,
                              visit.CurrentPlayer, LastSaveWatch(visit))) {
    RecordGone(visit);
  }
  platform::DeleteFileIfExists("dorinfo" + visit.NodeNumber + ".def");
  node_info.Finish();
  LogEvent(visit, "visit ends, saved: " + std::to_string(caller.Bank) + " gold in the bank, " +
                      std::to_string(caller.Gold) + " on hand");
}

void RunVisit(Visit& visit, terminal::DoorKit& kit) {
  try {
    LoadConfig(visit, visit.Args.at(0));
    StartNode(visit, &kit);
    ComputeVisitPrices(visit);
    bar::WalkToBar(visit);
    bar::BarMenu(visit);
    EndOfVisit(visit);
  } catch (const platform::RunEnd& end) {
    LogEvent(visit, std::string("visit ends: ") + end.reason);
    throw;
  } catch (const platform::IoError& error) {
    LogEvent(visit, RunTimeErrorEvent(error.number, error.path));
    throw;
  } catch (const std::exception& error) {
    LogEvent(visit, RunTimeErrorEvent(platform::kUnhandledException, error.what()));
    throw;
  } catch (...) {
    LogEvent(visit,
             RunTimeErrorEvent(platform::kUnhandledException, "an exception of no standard type"));
    throw;
  }
}

}  // namespace tusk::run
