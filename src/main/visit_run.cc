/*
 * Carries one caller's visit from its configuration to its saved end, keeping all state in the
 * Visit that each step fills for the next. RunVisit sets the order: the configuration supplies the
 * LORD path StartNode reads from, StartNode finds the caller's record, and ComputeVisitPrices
 * needs that record's level. A step that cannot go on throws, usually a RunEnd, and RunVisit saves
 * or logs before passing the exception to its own caller.
 */
#include "main/visit_run.h"

#include <exception>
#include <vector>

#include "bar/bar.h"
#include "lord/locked_player_file.h"
#include "lord/player_file.h"
#include "main/config_file.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/node_info_format.h"
#include "platform/text_lines.h"
#include "terminal/door_kit.h"
#include "terminal/text.h"
#include "visit/event_log.h"
#include "visit/leaving.h"
#include "visit/money.h"

namespace tusk::run {

using visit::Event;
using visit::kGamesPerRun;

namespace {

using terminal::WriteCodedLine;

constexpr size_t kUserNameWidth = 30;

std::string ControlFilePath(const Visit& visit) {
  return visit.Config.LordPath + platform::ControlFileName(visit.NodeNumber);
}

void StartKit(terminal::DoorKit& kit, const Visit& visit) {
  kit.SetStatusColours(14, 1);
  // Before the start, which ends a run that has no minute left.
  kit.SetTimeoutMessage("Tuskgrave gets fed up with your dilly-dallying and kicks you out.");
  kit.StartDoor(visit.fs, ControlFilePath(visit), visit.Args, visit.Config.LordPath);
  // Starting the kit sets its own status colours.
  kit.SetStatusColours(14, 1);
  kit.SetProgramTitle("Tuskgrave's Bar");
  // Only the kit's copy of the name is cut; the log and the player lookup use the name as NodeInfo
  // holds it.
  kit.SetUserName(visit.NodeInfo[platform::kNodeInfoCallerName].substr(0, kUserNameWidth));
}

// Shows the line and waits for the caller before throwing, so the reason can be read before the
// run ends. The exit code is 0 because a refusal is not a run-time error.
[[noreturn]] void TurnAway(Visit& visit, const std::string& coded_line,
                           platform::EndReason reason) {
  WriteCodedLine(visit.term, coded_line);
  terminal::WaitMoreLine(visit.term);
  throw platform::RunEnd{0, reason};
}

}  // namespace

platform::NodeInfoText NodeInfoLines(std::string_view contents) {
  std::vector<std::string> lines = platform::TextLines(contents);
  platform::NodeInfoText out;
  // Stops at the shorter of the two: a file of 3 lines fills out[0] to out[2] and leaves the rest
  // empty, so later reads by fixed index need no length check.
  for (size_t i = 0; i < out.size() && i < lines.size(); ++i) {
    out[i] = lines[i].substr(0, platform::kNodeInfoLineWidth);
  }
  return out;
}

bool IsPlainNodeNumber(std::string_view node) {
  // From one to five digits pass: "7" and "00012" do, while "", "-1" and "123456" do not.
  if (node.empty() || node.size() > 5) return false;
  for (char c : node) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

void StartNode(Visit& visit, terminal::DoorKit* kit) {
  visit.GamesLeft = kGamesPerRun;
  std::string info_path = visit::NodeInfoPath(visit);
  if (!platform::FileExists(visit.fs, info_path)) {
    WriteCodedLine(visit.term, "`$Please tell your sysop that " + terminal::ShownText(info_path) +
                                   " does not exist!");
    throw platform::RunEnd{0, platform::EndReason::kNoNodeFile};
  }
  visit.NodeInfo = NodeInfoLines(platform::ReadWholeFile(visit.fs, info_path));
  visit.Log.caller = visit.NodeInfo[platform::kNodeInfoCallerName];
  // Must follow the reading of NodeInfo, since StartKit takes the caller's name from it.
  if (kit != nullptr) StartKit(*kit, visit);

  const std::string& name = visit.NodeInfo[platform::kNodeInfoCallerName];
  lord::PlayerFileContents players =
      lord::LoadPlayerFile(visit.fs, visit.Config.LordPath, name, visit.CallerWatch());
  visit.PlayerTable = std::move(players.PlayerTable);
  visit.CurrentPlayer = players.CurrentPlayer;
  visit.CoinBalance = 0;
  // CurrentPlayer counts from 1, so 0 is free to mean that no record carries the name.
  if (visit.CurrentPlayer == 0) {
    TurnAway(visit,
             "`$Please tell your sysop that no player named `%" + terminal::ShownText(name) +
                 "`$ is in " + terminal::ShownText(lord::PlayerFileName(visit.Config.LordPath)) +
                 "!",
             platform::EndReason::kNoRecord);
  }
  visit.CallerRecord.Loaded();
  const lord::PlayerRecord& caller = visit.Caller();
  // Either amount below zero is enough: Gold 500 with Bank -1 is turned away, while 0 and 0 may
  // come in.
  if (caller.Gold < 0 || caller.Bank < 0) {
    visit.term.ClearScreen();
    TurnAway(visit, "`2You got no cash kid!", platform::EndReason::kNoCash);
  }
}

void ComputeVisitPrices(Visit& visit) {
  visit.Prices =
      prices::ComputePrices(visit.Config.CostFormula, lord::LevelForPrices(visit.Caller()));
  // The market divides an item's gold by this rate, so zero or less ends the visit before the bar
  // opens.
  if (visit.ExchangeRate() <= 0) {
    visit.term.ClearScreen();
    TurnAway(visit,
             "`$Please tell your sysop that the exchange rate of Tuskgrave's bar is not set up!",
             platform::EndReason::kNoExchangeRate);
  }
}

namespace {

// The log's line of a run that ends with run-time error `number` on `file`.
void LogRunTimeError(Visit& visit, int number, std::string_view file) {
  visit::LogEvent<Event::kRunTimeError>(visit, number, platform::IoErrorMeaning(number), file);
}

}  // namespace

// The inner try saves a visit that is cut while under way; the outer one logs. An error thrown by
// that save leaves the inner handler and is still logged by the outer catches.
void RunVisit(Visit& visit, terminal::DoorKit* kit) {
  bool saved = false;
  try {
    try {
      LoadConfig(visit, ConfigFileOf(visit.Args.at(0), visit.ModuleDir));
      StartNode(visit, kit);
      ComputeVisitPrices(visit);
      bar::WalkToBar(visit);
      // A cut on the way plays the visit on with the safe answers to the
      // exit: a dropped line is neither an undo nor a penalty.
      bar::BarMenu(visit);
      visit::EndOfVisit(visit);
      // Set before the cut is thrown, so the outer catch adds no kEnds line to a visit already
      // saved.
      saved = true;
      if (visit.term.Cut()) throw *visit.term.Cut();
    } catch (const platform::RunEnd& end) {
      // An end that left the play-out no way on (a lock wait the caller
      // left): the visit is saved as it stands, as leaving would save it.
      if (!visit.Underway) throw;
      visit::SaveCutVisit(visit, end);
      saved = true;
      throw;
    }
  } catch (const platform::RunEnd& end) {
    if (!saved) visit::LogEvent<Event::kEnds>(visit, platform::RowOf(end.reason).words);
    throw;
  } catch (const platform::IoError& error) {
    LogRunTimeError(visit, error.number, error.path);
    throw;
  } catch (const std::exception& error) {
    // There is no path to name here, so the exception's own text takes the file's place in the log
    // line.
    LogRunTimeError(visit, platform::kUnhandledException, error.what());
    throw;
  } catch (...) {
    LogRunTimeError(visit, platform::kUnhandledException, "an exception of no standard type");
    throw;
  }
}

}  // namespace tusk::run
