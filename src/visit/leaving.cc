#include "visit/leaving.h"

#include <array>
#include <vector>

#include "platform/files.h"
#include "platform/node_info_format.h"
#include "platform/text_lines.h"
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
  std::array<std::string, platform::kNodeInfoLines> lines = visit.NodeInfo;
  const std::vector<std::string> on_disk =
      platform::TextLines(platform::ReadWholeFile(visit.fs, NodeInfoPath(visit)));
  for (size_t i = 0; i < lines.size() && i < on_disk.size(); ++i) {
    lines[i] = on_disk[i].substr(0, platform::kNodeInfoLineWidth);
  }
  lines[platform::kNodeInfoFairy] = visit.NodeInfo[platform::kNodeInfoFairy];
  lines[platform::kNodeInfoMinutesLeft] = std::to_string(visit.term.MinutesLeft());
  return platform::JoinCrLf({lines.begin(), lines.end()});
}

}  // namespace tusk::visit
