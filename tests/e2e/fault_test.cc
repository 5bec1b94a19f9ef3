// The real program under faults: a caller who hangs up or is signalled at
// any prompt, writes that fail (a file-size limit, a read-only LORD
// directory, a full disk) and malformed LORD and module files. Whatever
// happens, each LORD file is left whole, as it was or as the visit made it.
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lord/victim_record.h"
#include "support/caller_world.h"
#include "support/lord_fixture.h"
#include "support/pty_session.h"

namespace tusk::test_support {
namespace {

namespace fs = std::filesystem;

using lord::kRecordSize;
using lord::PlayerRecord;

constexpr char kCarrierDropped[] = "Carrier Dropped, returning to BBS.";
const milliseconds kRunWait{30000};

const std::string kCurseGrizelda = "ocygriz\ry\r";
const std::string kAbandonBarak = "oaybarak\ry\r";

std::string_view RecordOf(std::string_view file, size_t index) {
  return file.substr(index * kRecordSize, kRecordSize);
}

std::string Encoded(const PlayerRecord& record) {
  const lord::RecordBytes bytes = lord::EncodePlayerRecord(record);
  return std::string(bytes.begin(), bytes.end());
}

// The LORD files after a call that ended at `prompt`: as before, but for
// what an Abandonment on the way wrote at once.
void ExpectOnlyTheAbandonmentWritten(const CallerWorld& world, const Prompt& prompt,
                                     const TreeSnapshot& before) {
  const TreeSnapshot after = SnapshotTree(world.root.path());
  if (prompt.abandoned < 0) {
    EXPECT_EQ(DescribeChanges(before, after), "");
    return;
  }

  EXPECT_EQ(DescribeChanges(before, after),
            "changed: lord/player.dat\nmade: lord/mail" + std::to_string(prompt.abandoned) +
                ".dat\n");
  const std::string& old_file = before.at("lord/player.dat");
  const std::string& new_file = after.at("lord/player.dat");
  ASSERT_EQ(new_file.size(), old_file.size());
  const size_t victim = static_cast<size_t>(prompt.abandoned);
  for (size_t i = 0; i < old_file.size() / kRecordSize; ++i) {
    if (i == victim) continue;
    EXPECT_EQ(RecordOf(new_file, i), RecordOf(old_file, i)) << "record " << i;
  }
  PlayerRecord raised = RecordAt(old_file, victim);
  raised.Level = lord::AbandonedLevel(raised.Level);
  EXPECT_EQ(RecordOf(new_file, victim), Encoded(raised));
}

enum class Ending { kHangUp, kSighup, kSigterm };

const char* NameOf(Ending ending) {
  switch (ending) {
    case Ending::kHangUp: return "hang-up";
    case Ending::kSighup: return "SIGHUP";
    case Ending::kSigterm: return "SIGTERM";
  }
  return "";
}

// Ends the call at the prompt and checks what every way of losing the
// caller must leave behind.
void EndCallAtPrompt(const Prompt& prompt, Ending ending) {
  SCOPED_TRACE(prompt.label + ", " + NameOf(ending));
  CallerWorld world;
  world.WriteFiles();
  const TreeSnapshot before = SnapshotTree(world.root.path());
  std::unique_ptr<PtySession> session;
  ASSERT_TRUE(StartAtPrompt(world.Options(), prompt, &session));
  switch (ending) {
    case Ending::kHangUp:
      session->HangUp();
      break;
    case Ending::kSighup:
      kill(session->pid(), SIGHUP);
      break;
    case Ending::kSigterm:
      kill(session->pid(), SIGTERM);
      break;
  }
  EXPECT_EQ(session->WaitExit(kRunWait), 0) << Printable(session->Stderr());
  EXPECT_NE(session->Stderr().find(kCarrierDropped), std::string::npos)
      << Printable(session->Stderr());
  ExpectOnlyTheAbandonmentWritten(world, prompt, before);
}

TEST(FaultTest, HangingUpAtAnyPromptWritesNothing) {
  for (const Prompt& prompt : CallerPrompts()) EndCallAtPrompt(prompt, Ending::kHangUp);
}

TEST(FaultTest, SighupOrSigtermInTheMiddleOfAPurchaseWritesNothing) {
  const char* const kMidPurchase[] = {
      "the count prompt, digits half typed",
      "the more prompt after a purchase",
      "the name prompt, a name half typed",
      "the witch's offer of a victim",
  };
  for (const char* label : kMidPurchase) {
    for (Ending ending : {Ending::kSighup, Ending::kSigterm}) {
      EndCallAtPrompt(PromptLabelled(label), ending);
    }
  }
}

// A bet placed and a drink paid for live in memory until the visit ends:
// a signal before then writes nothing.
TEST(FaultTest, SighupOrSigtermInTheMiddleOfAGameOrATalkWritesNothing) {
  const char* const kMidway[] = {
      "Elimination's trade-or-keep question",
      "Blackjack's hit-or-stay question",
      "Five Card Draw's card number prompt",
      "Five Card Draw's more prompt in play",
      "the waitress's drink menu",
      "the bartender's line, a line half typed",
      "a story's more prompt",
  };
  for (const char* label : kMidway) {
    for (Ending ending : {Ending::kSighup, Ending::kSigterm}) {
      EndCallAtPrompt(PromptLabelled(label), ending);
    }
  }
}

// Makes a LORD directory read-only to the program for the object's life;
// the program runs without root's power to override file permissions.
class ReadOnlyLordDirectory {
 public:
  ReadOnlyLordDirectory(const CallerWorld& world, PtyOptions& options) : lord_(world.lord) {
    options.honour_file_permissions = true;
    fs::permissions(lord_, fs::perms(0555));
  }
  ~ReadOnlyLordDirectory() { fs::permissions(lord_, fs::perms(0755)); }

 private:
  std::string lord_;
};

std::string VisitKeys(const std::string& at_bar) {
  return kKeysToBar + at_bar + kKeysToLeave;
}

struct WriteFault {
  const char* label;
  // After the world's files are written, in the reference run as well.
  std::function<void(CallerWorld&)> arrange;
  // The fault, in the faulty run only.
  std::function<void(CallerWorld&, PtyOptions&)> fault;
  std::string keys;  // a whole visit, typed once the walk's screen is up
  int exit_code;
  std::string failed_file;  // in the LORD directory: the one the report names
  std::string changes;      // what the faulty run changed
};

void FileSizeLimit(PtyOptions& options, uint64_t bytes) { options.file_size_limit = bytes; }

// Lines 7 to 14 of the node information file are the BBS's; long ones make
// the file outgrow a limit that the player file stays under.
void LongNodeInfoLines(CallerWorld& world) {
  for (size_t line = 6; line < world.info.size(); ++line) {
    if (line < 8 || line > 10) world.info[line] = std::string(200, static_cast<char>('a' + line));
  }
  WriteNodeInfo(world.lord, "1", world.info);
}

const std::string kOldMail = "\r\n`2  An old letter, read long ago.\r\n" + std::string(60, '.') +
                             "\r\n";

void OldMailForGrizelda(CallerWorld& world) { WriteFile(world.Lord("mail0.dat"), kOldMail); }

void Nothing(CallerWorld&) {}

TEST(FaultTest, AFailedWriteLeavesEachFileWholeAsBeforeOrAsAfter) {
  const WriteFault faults[] = {
      {"a file-size limit below the caller's record", Nothing,
       [](CallerWorld&, PtyOptions& o) { FileSizeLimit(o, kRecordSize); }, VisitKeys(""),
       101, "player.dat", ""},
      {"a file-size limit below the new node information file", LongNodeInfoLines,
       [](CallerWorld&, PtyOptions& o) { FileSizeLimit(o, 1000); }, VisitKeys(""), 101,
       "info.1", "removed: lord/dorinfo1.def\nchanged: lord/player.dat\n"},
      {"a file-size limit while the witch appends mail", OldMailForGrizelda,
       [](CallerWorld&, PtyOptions& o) { FileSizeLimit(o, kOldMail.size() + 50); },
       VisitKeys(kCurseGrizelda + "l"), 101, "mail0.dat", ""},
      {"a file-size limit when Abandonment writes the victim's record", Nothing,
       [](CallerWorld&, PtyOptions& o) { FileSizeLimit(o, 2 * kRecordSize - 72); },
       // The spell is whole or not at all: no mail without the raise.
       VisitKeys(kAbandonBarak + "l"), 101, "player.dat", ""},
      // A read-only LORD directory ends the run at start-up, before the bar,
      // because the player file's lock cannot be made there.
      {"a mail file the program may not write while the witch appends mail",
       OldMailForGrizelda,
       [](CallerWorld& w, PtyOptions& o) {
         fs::permissions(w.Lord("mail0.dat"), fs::perms(0444));
         o.honour_file_permissions = true;
       },
       VisitKeys(kCurseGrizelda + "l"), 5, "mail0.dat", ""},
      // A full file system needs a mount; the device that is always full
      // fails the append the same way.
      {"a full disk while the witch appends mail", Nothing,
       [](CallerWorld& w, PtyOptions&) {
         fs::create_symlink("/dev/full", w.Lord("mail0.dat"));
       },
       VisitKeys(kCurseGrizelda + "l"), 101, "mail0.dat", ""},
  };
  for (const WriteFault& f : faults) {
    SCOPED_TRACE(f.label);
    std::string seen;

    CallerWorld reference;
    reference.WriteFiles();
    f.arrange(reference);
    ASSERT_EQ(RunVisit(reference.Options(), f.keys, &seen), 0) << Printable(Tail(seen));
    const TreeSnapshot whole_after = SnapshotTree(reference.root.path());

    CallerWorld world;
    world.WriteFiles();
    f.arrange(world);
    PtyOptions options = world.Options();
    f.fault(world, options);
    const TreeSnapshot before = SnapshotTree(world.root.path());
    EXPECT_EQ(RunVisit(options, f.keys, &seen), f.exit_code) << Printable(Tail(seen));
    const TreeSnapshot after = SnapshotTree(world.root.path());

    const std::string report = "Runtime error " + std::to_string(f.exit_code) + ": ";
    EXPECT_TRUE(ContainsInOrder(seen, {"--- stderr ---", report, world.Lord(f.failed_file)}))
        << Printable(Tail(seen));
    EXPECT_EQ(DescribeChanges(before, after), f.changes);
    // No file is left half-written: each is whole as it was, or whole as the
    // visit without the fault left it. The configuration names its own LORD
    // directory, so only its first form can match.
    for (const auto& [path, bytes] : after) {
      const bool as_before = before.contains(path) && before.at(path) == bytes;
      const bool as_after = whole_after.contains(path) && whole_after.at(path) == bytes;
      EXPECT_TRUE(as_before || as_after) << path << " is neither: " << Printable(Tail(bytes));
    }
  }
}

// Without a lock no record is written: in a LORD directory where the lock
// cannot be made the run ends before the bar, with the report, and nothing
// changes.
TEST(FaultTest, AReadOnlyLordDirectoryEndsTheRunBeforeTheBar) {
  CallerWorld world;
  world.WriteFiles();
  PtyOptions options = world.Options();
  const TreeSnapshot before = SnapshotTree(world.root.path());
  std::optional<int> code;
  std::string stderr_text;
  {
    ReadOnlyLordDirectory read_only(world, options);
    PtySession session(options);
    code = session.TryWaitExit(milliseconds(30000));
    stderr_text = session.Stderr();
  }
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 5);
  EXPECT_TRUE(ContainsInOrder(stderr_text, {"Runtime error 5: ", world.Lord("player.daX")}))
      << Printable(stderr_text);
  EXPECT_EQ(DescribeChanges(before, SnapshotTree(world.root.path())), "");
}

// The caller's record is written in place; a limit in the middle of it
// lets the first part through and fails the rest. The save puts back the
// bytes it wrote, so the record is not half new (no gold on hand) and half
// old (the bank as it was), which would lose the caller's 6000 gold.
TEST(FaultTest, AFileSizeLimitInsideTheCallersRecordLeavesItWhole) {
  CallerWorld world;
  world.WriteFiles();
  const std::string players_before = ReadFile(world.Lord("player.dat"));
  PtyOptions options = world.Options();
  options.file_size_limit = kRecordSize + 111;  // between Gold and Bank
  std::string seen;
  EXPECT_EQ(RunVisit(options, VisitKeys(""), &seen), 101) << Printable(Tail(seen));
  const PlayerRecord caller = RecordAt(ReadFile(world.Lord("player.dat")), 1);
  EXPECT_EQ(RecordOf(ReadFile(world.Lord("player.dat")), 1), RecordOf(players_before, 1))
      << "gold " << caller.Gold << ", bank " << caller.Bank;
}

// The setup program: the sysop's files are rewritten whole or not at all.
struct SetupWorld {
  SetupWorld() {
    WriteConfig(module, ConfigFile{.lord_path = lord});
    std::string list;
    for (int i = 0; i < 8; ++i) {
      list += "; a comment line of the sysop's, number " + std::to_string(i) + "\r\n";
    }
    WriteFile(lord + "/3RDPARTY.DAT", list);
  }
  TempDir root;
  std::string lord = root.MakeSubdir("lord");
  std::string module = root.MakeSubdir("bar");

  PtyOptions Options() const {
    return PtyOptions{.program = TUSKDEN_BINARY, .working_dir = module, .stderr_to_pipe = true};
  }
};

constexpr char kSetupMenuEnd[] = "(Q)uit da CONFIG, Play the BAR!\r\n";
constexpr char kEditorPrompt[] = "Pick Your Poison, or Q to Quit > ";

TEST(FaultTest, AFailedWriteInTheSetupProgramLeavesItsFilesWhole) {
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::string>> steps;  // wait for, then type
    std::string report;
  };
  const Case cases[] = {
      {"the editor saves tuskden.cfg", {{kSetupMenuEnd, "g"}, {kEditorPrompt, "q"}},
       "tuskden.cfg"},
      {"the install rewrites 3RDPARTY.DAT", {{kSetupMenuEnd, "i"}}, "3rdparty.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetupWorld world;
    const TreeSnapshot before = SnapshotTree(world.root.path());
    PtyOptions options = world.Options();
    options.file_size_limit = 100;  // both files are larger
    PtySession session(options);
    for (const auto& [wait_for, keys] : c.steps) {
      ASSERT_TRUE(session.WaitForPlain(wait_for)) << Printable(session.Output());
      session.Send(keys);
    }
    EXPECT_EQ(session.WaitExit(kRunWait), 101) << Printable(Tail(Seen(session)));
    EXPECT_TRUE(ContainsInOrder(session.Stderr(), {"Runtime error 101: ", c.report}))
        << Printable(session.Stderr());
    EXPECT_EQ(DescribeChanges(before, SnapshotTree(world.root.path())), "");
  }
}

}  // namespace
}  // namespace tusk::test_support
