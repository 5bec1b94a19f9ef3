// The bartender's table on arbitrary keys: the keyword matching of every
// typed line, the drinks, the long talks and the stories. It must never
// crash or hang, drinks only ever cost BarCoins, and swearing only ever
// takes hit points.
//
// Build and run with `make fuzz`.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bartender/conversation.h"
#include "doubles/scripted_visit.h"
#include "lord/player_record.h"
#include "platform/errors.h"
#include "visit/visit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes set the balance (negative ones too) and hit points.
  const int32_t balance = static_cast<int8_t>(data[0]) * 100;
  const int16_t hit_points = data[1];
  const std::string keys(reinterpret_cast<const char*>(data) + 2, size - 2);

  tusk::test_support::ScriptedVisit scripted(keys, tusk::test_support::NamedCaller(),
                                             std::vector<int>{0});
  tusk::visit::Visit& visit = scripted.visit;
  visit.Caller().HitPoints = hit_points;
  visit.CallerRecord.Loaded();

  visit.CoinBalance = balance;
  try {
    tusk::bartender::TalkToBartender(visit);
  } catch (const tusk::platform::RunEnd&) {
    // The keys ran out mid-conversation: what was drunk is paid all the same.
  }
  if (visit.CoinBalance > balance) abort();
  if (visit.Caller().HitPoints > hit_points) abort();
  return 0;
}
