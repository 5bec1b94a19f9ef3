// Time is a seam: outside src/platform the program reads no clock and waits
// for no time of its own, so that every time-out, grace, age and pace goes
// by platform::Clock and the tests' clock can stand in for the kernel's.
// The program here is src/ and the launcher (tools/serve*).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The calls that read a clock or wait a time: the standard clocks (any
// X::now(), an alias of one among them), the C and POSIX clocks and sleeps,
// and the waits whose time-out is counted from the kernel's clock (poll,
// ppoll, select, epoll_wait, a futex wait, a timer).
const std::regex kClockCall(
    R"(::\s*now\s*\(|\b(std::)?time\s*\(\s*(nullptr|NULL|0)?\s*\)|\bclock_gettime\b|)"
    R"(\bgettimeofday\b|\bsleep_for\b|\bsleep_until\b|\busleep\b|\bnanosleep\b|\bsleep\s*\(|)"
    R"(\bpoll\s*\(|\bppoll\s*\(|\bselect\s*\(|\bpselect\s*\(|\bepoll_wait\b|\btimerfd_|)"
    R"(\balarm\s*\(|\bsetitimer\b|\bclock\s*\(\s*\)|\bftime\b|\bFUTEX_WAIT)");

// Whether a line may hold a clock call at all: most lines hold none of
// these, and spare the regular expression, which is slow under ASan.
bool MayCallTheClock(const std::string& line) {
  for (const char* word :
       {"now", "time", "clock", "sleep", "poll", "select", "epoll", "alarm", "itimer", "FUTEX"}) {
    if (line.find(word) != std::string::npos) return true;
  }
  return false;
}

// The code of a line: a // comment and the text of string literals left
// out, so that a comment may say "poll(2)".
std::string CodeOf(const std::string& line) {
  std::string code;
  bool in_string = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
      continue;
    }
    if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') break;
    code += c;
  }
  return code;
}

bool IsClockCall(const std::string& line) {
  return MayCallTheClock(line) && std::regex_search(CodeOf(line), kClockCall);
}

// "file:line: text" for every clock call in the program's files outside
// src/platform.
std::vector<std::string> ClockCallsOutsidePlatform() {
  std::vector<std::string> found;
  const fs::path root(TUSK_SOURCE_DIR);
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  for (const auto& entry : fs::directory_iterator(root / "tools")) {
    if (entry.is_regular_file() && entry.path().filename().string().starts_with("serve")) {
      files.push_back(entry.path());
    }
  }
  for (const fs::path& file : files) {
    const fs::path rel = fs::relative(file, root);
    if (rel.string().starts_with("src/platform/")) continue;
    const std::string ext = file.extension().string();
    if (ext != ".cc" && ext != ".h") continue;
    std::ifstream in(file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      if (IsClockCall(line)) {
        found.push_back(rel.string() + ":" + std::to_string(number) + ": " + line);
      }
    }
  }
  return found;
}

TEST(ClockCalls, TheProgramReadsTimeOnlyThroughItsClock) {
  const std::vector<std::string> found = ClockCallsOutsidePlatform();
  std::string listed;
  for (const std::string& call : found) listed += call + "\n";
  EXPECT_TRUE(found.empty()) << "clock calls outside src/platform:\n" << listed;
}

// The list finds each kind of call it looks for, and passes over the seam's
// own calls, comments and texts.
TEST(ClockCalls, TheListFindsEachKindOfCall) {
  const char* const calls[] = {
      "auto t = std::chrono::steady_clock::now();",
      "auto t = std::chrono::system_clock::now();",
      "if (Clock::now() >= deadline) return;",
      "syscall(SYS_futex, word, FUTEX_WAIT, seen, &timeout, nullptr, 0);",
      "std::time_t now = std::time(nullptr);",
      "long t = time(NULL);",
      "clock_gettime(CLOCK_MONOTONIC, &now);",
      "gettimeofday(&tv, nullptr);",
      "std::this_thread::sleep_for(step);",
      "std::this_thread::sleep_until(due);",
      "usleep(1000);",
      "nanosleep(&span, nullptr);",
      "sleep(1);",
      "const int r = poll(&p, 1, 1000);",
      "ppoll(fds, 2, &span, nullptr);",
      "select(n, &r, nullptr, nullptr, &tv);",
      "epoll_wait(ep, events, 8, 100);",
      "alarm(5);",
  };
  for (const char* call : calls) {
    EXPECT_TRUE(IsClockCall(call)) << call;
  }
  const char* const not_calls[] = {
      "const int r = clock_.PollUntil(p, 2, deadline);",
      "const TimePoint now = clock_.Now();",
      "KeyInput::Poll::kQuiet",
      "// poll(2) on them all",
      "x = 1;  // sleep_for would do",
      "Say(\"the time() is now\");",
      "LocalTime(when);",
      "struct tm local; localtime_r(&when, &local);",
      "int lifetime(int a);",
  };
  for (const char* line : not_calls) {
    EXPECT_FALSE(IsClockCall(line)) << line;
  }
}

}  // namespace
