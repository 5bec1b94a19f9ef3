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

#include "bartender/conversation.h"
#include "lord/player_record.h"
#include "platform/errors.h"
#include "platform/random.h"
#include "terminal/scripted_terminal.h"
#include "visit/visit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes set the balance (negative ones too) and hit points.
  const int32_t balance = static_cast<int8_t>(data[0]) * 100;
  const int16_t hit_points = data[1];
  const std::string keys(reinterpret_cast<const char*>(data) + 2, size - 2);

  tusk::terminal::ScriptedTerminal term(keys);
  tusk::platform::ScriptedRandom random({0});
  tusk::visit::Visit visit(term, random);
  tusk::lord::PlayerRecord caller;
  caller.Name = "Barak";
  caller.HitPoints = hit_points;
  visit.PlayerTable = {caller};
  visit.CallerAsLoaded = caller;
  visit.RecordCount = 1;
  visit.CurrentPlayer = 1;

  int32_t after = balance;
  try {
    after = tusk::bartender::TalkToBartender(visit, balance);
  } catch (const tusk::platform::RunEnd&) {
    return 0;  // the keys ran out mid-conversation: nothing comes back
  }
  if (after > balance) abort();
  if (visit.Caller().HitPoints > hit_points) abort();
  return 0;
}
