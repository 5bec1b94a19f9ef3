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
using platform::kNodeInfoLines;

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
  kit.SetUserName(visit.NodeInfo[platform::kNodeInfoCallerName].substr(0, kUserNameWidth));
}

[[noreturn]] void TurnAway(Visit& visit, const std::string& coded_line, platform::EndReason reason) {
  WriteCodedLine(visit.term, coded_line);
  terminal::WaitMoreLine(visit.term);
  throw platform::RunEnd{0, reason};
}

// The caller's record left the player file during the visit (LORD's
// maintenance deleted the player): nothing is written, and the sysop is
// told, and the caller too while the visit still talks to them.
[[noreturn]] void RecordGone(Visit& visit, bool tell_caller) {
  const std::string name = terminal::ShownText(visit.CallerRecord.OnDisk().Name);
  const std::string file = terminal::ShownText(lord::PlayerFileName(visit.Config.LordPath));
  terminal::WriteLocalLine(visit.term, "tuskden: the record of " + name + " is no longer in " +
                                           file + "; nothing of the visit was saved.");
  constexpr platform::EndReason kReason = platform::EndReason::kRecordGone;
  if (!tell_caller) throw platform::RunEnd{0, kReason};
  TurnAway(
      visit,
      "`$Please tell your sysop that no player named `%" + name + "`$ is in " + file + " any more!",
      kReason);
}

// The watch of the save after the visit's last key (Terminal::
// StopRequestOverdue): the caller's leaving does not end it; a request to
// stop that the lock wait outlasts ends the run unsaved, with the run-time
// report on the player file.
lord::LockWatch LastSaveWatch(Visit& visit) {
  return [&visit] {
    if (!visit.term.StopRequestOverdue()) return;
    const std::string file = lord::PlayerFileName(visit.Config.LordPath);
    terminal::WriteLocalLine(visit.term,
                             "tuskden: told to stop while the save waited for the lock of " +
                                 terminal::ShownText(file) + "; nothing of the visit was saved.");
    throw platform::IoError(platform::kFileAccessDenied, file);
  };
}

}  // namespace

std::array<std::string, kNodeInfoLines> NodeInfoLines(std::string_view contents) {
  std::vector<std::string> lines = platform::TextLines(contents);
  std::array<std::string, kNodeInfoLines> out;
  for (size_t i = 0; i < out.size() && i < lines.size(); ++i) {
    out[i] = lines[i].substr(0, platform::kNodeInfoLineWidth);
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
  if (kit != nullptr) StartKit(*kit, visit);

  const std::string& name = visit.NodeInfo[platform::kNodeInfoCallerName];
  lord::PlayerFileContents players =
      lord::LoadPlayerFile(visit.fs, visit.Config.LordPath, name, visit.CallerWatch());
  visit.PlayerTable = std::move(players.PlayerTable);
  visit.CurrentPlayer = players.CurrentPlayer;
  visit.CoinBalance = 0;
  if (visit.CurrentPlayer == 0) {
    TurnAway(visit,
             "`$Please tell your sysop that no player named `%" + terminal::ShownText(name) +
                 "`$ is in " + terminal::ShownText(lord::PlayerFileName(visit.Config.LordPath)) + "!",
             platform::EndReason::kNoRecord);
  }
  visit.CallerRecord.Loaded();
  const lord::PlayerRecord& caller = visit.Caller();
  if (caller.Gold < 0 || caller.Bank < 0) {
    visit.term.ClearScreen();
    TurnAway(visit, "`2You got no cash kid!", platform::EndReason::kNoCash);
  }
}

void ComputeVisitPrices(Visit& visit) {
  visit.Prices = prices::ComputePrices(visit.Config.CostFormula, lord::LevelForPrices(visit.Caller()));
  if (visit.ExchangeRate() <= 0) {
    visit.term.ClearScreen();
    TurnAway(visit,
             "`$Please tell your sysop that the exchange rate of Tuskgrave's bar is not set up!",
             platform::EndReason::kNoExchangeRate);
  }
}

namespace {

// The visit's end, however it came: all the gold into the bank, the new
// node information file made ready on disk first (a visit whose node file
// cannot be written, a fairy bought, the minutes left, is not saved at
// all rather than saved without it), what the visit changed in the
// caller's record written, the dorinfo file deleted, the node file put in
// place. `cut_by` is the end that cut the visit short, if any, for the log.
void SaveAsLeaving(Visit& visit, const platform::RunEnd* cut_by, bool tell_caller) {
  // This is the visit's one end: nothing after it saves again.
  visit.Underway = false;
  lord::PlayerRecord& caller = visit.Caller();
  visit::BankAllGold(caller);
  platform::PreparedRewrite node_info(visit.fs, visit::NodeInfoPath(visit),
                                      visit::NodeInfoAsLeaving(visit));
  if (!visit.CallerRecord.Save(visit.fs, visit.Config.LordPath, LastSaveWatch(visit))) {
    RecordGone(visit, tell_caller);
  }
  platform::DeleteFileIfExists(visit.fs, visit.Config.LordPath + platform::DropFileName(visit.NodeNumber));
  node_info.Finish();
  if (cut_by == nullptr) {
    visit::LogEvent<Event::kSaved>(visit, caller.Bank, caller.Gold);
  } else {
    visit::LogEvent<Event::kSavedAfter>(visit, visit::CutShortHow(cut_by->reason), caller.Bank,
                                        caller.Gold);
  }
}

// The log's line of a run that ends with run-time error `number` on `file`.
void LogRunTimeError(Visit& visit, int number, std::string_view file) {
  visit::LogEvent<Event::kRunTimeError>(visit, number, platform::IoErrorMeaning(number), file);
}

}  // namespace

void EndOfVisit(Visit& visit) {
  const std::optional<platform::RunEnd>& cut = visit.term.Cut();
  SaveAsLeaving(visit, cut ? &*cut : nullptr, !cut);
}

void SaveCutVisit(Visit& visit, const platform::RunEnd& end) {
  visit.term.CutBy(end);
  if (!visit.ChangedBack) bar::ChangeCoinsBack(visit);
  SaveAsLeaving(visit, &end, false);
}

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
      EndOfVisit(visit);
      saved = true;
      if (visit.term.Cut()) throw *visit.term.Cut();
    } catch (const platform::RunEnd& end) {
      // An end that left the play-out no way on (a lock wait the caller
      // left): the visit is saved as it stands, as leaving would save it.
      if (!visit.Underway) throw;
      SaveCutVisit(visit, end);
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
    LogRunTimeError(visit, platform::kUnhandledException, error.what());
    throw;
  } catch (...) {
    LogRunTimeError(visit, platform::kUnhandledException, "an exception of no standard type");
    throw;
  }
}

}  // namespace tusk::run
