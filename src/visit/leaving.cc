#include "visit/leaving.h"

#include <vector>

#include "lord/locked_player_file.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/node_info_format.h"
#include "platform/text_lines.h"
#include "terminal/text.h"
#include "visit/event_log.h"
#include "visit/money.h"

namespace tusk::visit {

int64_t AddGoldOnHand(lord::PlayerRecord& caller, int64_t gold) {
  const int64_t before = int64_t{caller.Gold} + caller.Bank;
  SplitMoney(before + gold, caller.Gold, caller.Bank);
  return int64_t{caller.Gold} + caller.Bank - before;
}

void BankAllGold(lord::PlayerRecord& caller) {
  SplitMoney(int64_t{caller.Bank} + caller.Gold, caller.Bank, caller.Gold);
}

lord::PlayerRecord RecordAsLeaving(const Visit& visit, int32_t coins) {
  lord::PlayerRecord record = visit.PlayerTable[static_cast<size_t>(visit.CurrentPlayer - 1)];
  AddGoldOnHand(record, int64_t{coins} * visit.ExchangeRate());
  BankAllGold(record);
  return record;
}

std::string NodeInfoPath(const Visit& visit) {
  return visit.Config.LordPath + platform::NodeInfoName(visit.NodeNumber);
}

std::string NodeInfoAsLeaving(const Visit& visit) {
  platform::NodeInfoText lines = visit.NodeInfo;
  const std::vector<std::string> on_disk =
      platform::TextLines(platform::ReadWholeFile(visit.fs, NodeInfoPath(visit)));
  for (size_t i = 0; i < lines.size() && i < on_disk.size(); ++i) {
    lines[i] = on_disk[i].substr(0, platform::kNodeInfoLineWidth);
  }
  lines[platform::kNodeInfoFairy] = visit.NodeInfo[platform::kNodeInfoFairy];
  lines[platform::kNodeInfoMinutesLeft] = std::to_string(visit.term.MinutesLeft());
  return platform::JoinCrLf({lines.begin(), lines.end()});
}

int64_t ChangeCoinsBack(Visit& visit) {
  const int64_t gold = int64_t{visit.CoinBalance} * visit.ExchangeRate();
  visit.CoinBalance = 0;
  visit.ChangedBack = true;
  // What does not fit on hand goes to the bank; only what the record cannot
  // hold at all is lost, and the caller is told what was really received.
  const int64_t received = AddGoldOnHand(visit.Caller(), gold);
  LogEvent<Event::kChangesBack>(visit, gold / visit.ExchangeRate(), received);
  return received;
}

namespace {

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
  terminal::WriteCodedLine(visit.term, "`$Please tell your sysop that no player named `%" + name +
                                           "`$ is in " + file + " any more!");
  terminal::WaitMoreLine(visit.term);
  throw platform::RunEnd{0, kReason};
}

// The watch of the save after the visit's last key (Terminal::
// StopRequestOverdue): the caller's leaving does not end it; a request to
// stop that the lock wait outlasts ends the run unsaved, with the run-time
// report on the player file.
lord::LockWatch LastSaveWatch(Visit& visit) {
  return {visit.clock, [&visit] {
            if (!visit.term.StopRequestOverdue()) return;
            const std::string file = lord::PlayerFileName(visit.Config.LordPath);
            terminal::WriteLocalLine(
                visit.term, "tuskden: told to stop while the save waited for the lock of " +
                                terminal::ShownText(file) + "; nothing of the visit was saved.");
            throw platform::IoError(platform::kFileAccessDenied, file);
          }};
}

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
  BankAllGold(caller);
  platform::PreparedRewrite node_info(visit.fs, NodeInfoPath(visit), NodeInfoAsLeaving(visit));
  if (!visit.CallerRecord.Save(visit.fs, visit.Config.LordPath, LastSaveWatch(visit))) {
    RecordGone(visit, tell_caller);
  }
  platform::DeleteFileIfExists(visit.fs,
                               visit.Config.LordPath + platform::DropFileName(visit.NodeNumber));
  node_info.Finish();
  if (cut_by == nullptr) {
    LogEvent<Event::kSaved>(visit, caller.Bank, caller.Gold);
  } else {
    LogEvent<Event::kSavedAfter>(visit, CutShortHow(cut_by->reason), caller.Bank, caller.Gold);
  }
}

}  // namespace

void EndOfVisit(Visit& visit) {
  const std::optional<platform::RunEnd>& cut = visit.term.Cut();
  SaveAsLeaving(visit, cut ? &*cut : nullptr, !cut);
}

void SaveCutVisit(Visit& visit, const platform::RunEnd& end) {
  visit.term.CutBy(end);
  if (!visit.ChangedBack) ChangeCoinsBack(visit);
  SaveAsLeaving(visit, &end, false);
}

}  // namespace tusk::visit
