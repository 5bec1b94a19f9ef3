#include "support/caller_world.h"

#include <filesystem>

namespace tusk::test_support {
namespace {

namespace fs = std::filesystem;

using lord::PlayerRecord;

constexpr char kWalkShown[] = "a woman pops out of nowhere.";

constexpr char kWitchMenuEnd[] = "(L)eave!\r\n\r\n";

PlayerRecord Caller() {
  PlayerRecord caller = MakePlayer(kWorldCaller, 1, 6000, 1000, 3);
  caller.HitPoints = 20;
  caller.Strength = 30;
  caller.WeaponNumber = 1;
  caller.WeaponName = "Stick";
  caller.SkillClass = 1;
  return caller;
}

std::vector<Prompt> MakePrompts() {
  const std::string b = kKeysToBar;
  const std::string bar_prompt = std::string("  Your Move, ") + kWorldCaller + " > ";
  return {
      {"the walk's more prompt", "", {"<MORE>"}},
      {"the exchange question", "\r", {"How many you want, pal? "}},
      {"the exchange question, a number half typed", "\r12", {"pal? 12"}},
      {"the exchange's more prompt", "\r700\r", {"down to 0 gold.\r\n \r\n<MORE>"}},
      {"the bar menu", b, {bar_prompt}},
      {"the black market's menu", b + "b", {"inquiringly: "}},
      {"a market counter", b + "bc", {"General Warez", "looks at you expectantly."}},
      {"the skills counter", b + "bs", {"Skills...", "extra pt for that day."}},
      {"the weapon market", b + "bw", {"Weapons...", "twiddling his thumbs."}},
      {"the count prompt", b + "bch", {"How Many? "}},
      {"the count prompt, digits half typed", b + "bch4", {"How Many? 4"}},
      {"the more prompt after a purchase", b + "bch4\r", {"Sold!\r\n<MORE>"}},
      {"the name prompt", b + "bln", {"change it to? "}},
      {"the name prompt, a name half typed", b + "blnNew Nam", {"change it to? New Nam"}},
      {"the class choice", b + "bss", {"What skill you want?", "[T]hieving"}},
      {"the more prompt after a trade", b + "bws", {"in your possession.\r\n<MORE>"}},
      {"the exchange on the way out", b + "l", {"exchange woman\r\n<MORE>"}},
      {"the witch's menu", b + "o", {kWitchMenuEnd}},
      {"the witch's confirmation", b + "oc", {"Will you do it? [Y/n] "}},
      {"the witch's name prompt", b + "ocy", {"Partial Name? "}},
      {"the witch's name prompt, a name half typed", b + "ocygri", {"Partial Name? gri"}},
      {"the witch's offer of a victim", b + "ocy\r", {"Grizelda [Y] "}},
      {"the witch's more prompt before the mail", b + "ocygriz\ry",
       {"That was a wicked thing... !\r\n<MORE>"}},
      {"the witch's menu after an Abandonment",
       b + "oaybarak\ry\r",
       {"Barak the Strong [Y] ", "wicked thing", kWitchMenuEnd},
       2},
  };
}

}  // namespace

CallerWorld::CallerWorld()
    : players{MakePlayer("Grizelda", 7, 1234, 5678, 9), Caller(),
              MakePlayer("Barak the Strong", 9, 0, 99999, 0)} {
  config.Line(2) = "L*5";   // a name change
  config.Line(3) = "2";     // a hit point
  config.Line(16) = "L*7";  // a class change
}

void CallerWorld::WriteFiles() const {
  WriteConfig(module, config);
  WriteNodeInfo(lord, "1", info);
  WriteControlFile(lord, "1");
  WritePlayerFile(lord, players);
  WriteFile(Lord("dorinfo1.def"), "left by the BBS\r\n");
}

std::unique_ptr<PtySession> CallerWorld::Start(const PtyOptions& options) const {
  return std::make_unique<PtySession>(options);
}

const std::vector<Prompt>& CallerPrompts() {
  static const std::vector<Prompt> prompts = MakePrompts();
  return prompts;
}

const Prompt& PromptLabelled(std::string_view label) {
  for (const Prompt& prompt : CallerPrompts()) {
    if (prompt.label == label) return prompt;
  }
  ADD_FAILURE() << "no prompt labelled " << label;
  return CallerPrompts().front();
}

testing::AssertionResult ReachPrompt(PtySession& session, const Prompt& prompt) {
  if (!session.WaitForPlain(kWalkShown)) {
    return testing::AssertionFailure() << "no walk screen in " << Printable(session.Output());
  }
  session.Send(prompt.keys);
  for (const std::string& text : prompt.shows) {
    const size_t from = session.Mark();
    if (!session.WaitForPlain(text)) {
      return testing::AssertionFailure()
             << "no " << Printable(text) << " in "
             << Printable(StripAnsi(session.Output().substr(from)));
    }
  }
  return testing::AssertionSuccess();
}

std::optional<int> FinishRun(PtySession& session) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (std::optional<int> code = session.TryWaitExit(milliseconds(300))) return code;
    session.Send("\r");
  }
  return session.TryWaitExit(milliseconds(5000));
}

std::optional<int> RunVisit(const PtyOptions& options, std::string_view keys, std::string* seen) {
  PtySession session(options);
  if (!session.WaitForPlain(kWalkShown)) {
    ADD_FAILURE() << "no walk screen in " << Printable(Tail(Seen(session)));
  }
  session.Send(keys);
  std::optional<int> code = session.TryWaitExit(milliseconds(30000));
  if (!code) code = FinishRun(session);
  *seen = Seen(session);
  return code;
}

std::string Seen(PtySession& session) {
  return StripAnsi(session.Output()) + "\n--- stderr ---\n" + session.Stderr();
}

std::string Tail(std::string_view text, size_t size) {
  return std::string(text.size() > size ? text.substr(text.size() - size) : text);
}

std::string ControlBytesIn(std::string_view text) {
  std::string found;
  for (unsigned char c : text) {
    if (c < 32 || c == 127) found += Printable(std::string(1, static_cast<char>(c)));
  }
  return found;
}

std::string ControlBytesInLordFiles(const CallerWorld& world) {
  std::string report;
  const std::string players = ReadFile(world.Lord("player.dat"));
  for (size_t i = 0; (i + 1) * lord::kRecordSize <= players.size(); ++i) {
    const std::string name = RecordAt(players, i).Name;
    if (!ControlBytesIn(name).empty()) {
      report += "name of record " + std::to_string(i) + ": " + Printable(name) + "\n";
    }
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(world.lord)) {
    const std::string file = entry.path().filename().string();
    if (file.rfind("mail", 0) != 0 || !entry.is_regular_file()) continue;
    const std::string text = ReadFile(entry.path().string());
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find("\r\n", start);
      if (end == std::string::npos) end = text.size();
      const std::string_view line(text.data() + start, end - start);
      if (!ControlBytesIn(line).empty()) report += file + ": " + Printable(line) + "\n";
      start = end + 2;
    }
  }
  return report;
}

}  // namespace tusk::test_support
