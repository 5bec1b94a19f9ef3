// The real program under faults: a caller who hangs up or is signalled at
// any prompt, writes that fail (a file-size limit, a read-only LORD
// directory, a full disk) and malformed LORD and module files. Whatever
// happens, each LORD file is left whole, as it was or as the visit made it.
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lord/victim_record.h"
#include "support/caller_world.h"
#include "support/lord_fixture.h"
#include "support/lord_world.h"
#include "support/pty_session.h"
#include "support/tcp_caller.h"

namespace tusk::test_support {
namespace {

namespace fs = std::filesystem;

using lord::kRecordSize;
using lord::PlayerRecord;

constexpr char kCarrierDropped[] = "Carrier Dropped, returning to BBS.";
const milliseconds kRunWait{30000};

const std::string kCurseGrizelda = "ocygriz\ry\r";
const std::string kAbandonBarak = "oaybarak\ry\r";

// Ends the call at the prompt and checks what every way of losing the
// caller must leave behind: the visit saved as leaving there would save it.
void EndCallAtPrompt(const Prompt& prompt, Ending ending) {
  SCOPED_TRACE(prompt.label + ", " + NameOf(ending));
  CallerWorld world;
  world.WriteFiles();
  const TreeSnapshot before = SnapshotTree(world.root.path());
  std::unique_ptr<PtySession> session;
  ASSERT_TRUE(StartAtPrompt(world, prompt, &session));
  const std::string shown = StripAnsi(session->Output());
  EndCall(*session, ending);
  EXPECT_EQ(session->WaitExit(kRunWait), 0) << Printable(session->Stderr());
  EXPECT_NE(session->Stderr().find(kCarrierDropped), std::string::npos)
      << Printable(session->Stderr());
  // A signal leaves the line up: the caller goes back to LORD in the
  // default colour, the reset the last thing sent.
  if (ending != Ending::kHangUp) {
    const std::string& output = session->Output();
    EXPECT_TRUE(output.ends_with("\x1b[0m")) << Printable(Tail(output, 80));
  }
  ExpectSavedAsLeaving(world, prompt, before, shown);
  EXPECT_EQ(world.root.Names(), (std::vector<std::string>{"bar", "lord"}));
  EXPECT_FALSE(Exists(world.Lord("player.daX")));
}

TEST(FaultTest, HangingUpAtAnyPromptSavesAsLeavingWould) {
  for (const Prompt& prompt : CallerPrompts()) EndCallAtPrompt(prompt, Ending::kHangUp);
}

TEST(FaultTest, SighupOrSigtermInTheMiddleOfAPurchaseSavesAsLeavingWould) {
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

// A bet placed is lost and a drink bought is paid, whatever ends the visit.
TEST(FaultTest, SighupOrSigtermInTheMiddleOfAGameOrATalkSavesAsLeavingWould) {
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

// The name of the user the tests run as, which the program runs as too.
std::string RunningUser() {
  const passwd* user = getpwuid(geteuid());
  return user != nullptr ? user->pw_name : "of uid " + std::to_string(geteuid());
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

std::string VisitKeys(const std::string& at_bar) { return kKeysToBar + at_bar + kKeysToLeave; }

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

// Longer than the player file: a limit just above it lets the records through
// and stops only the mail.
const std::string kOldMail =
    "\r\n`2  An old letter, read long ago.\r\n" + std::string(800, '.') + "\r\n";

void OldMailForGrizelda(CallerWorld& world) { WriteFile(world.Lord("mail0.dat"), kOldMail); }

void Nothing(CallerWorld&) {}

TEST(FaultTest, AFailedWriteLeavesEachFileWholeAsBeforeOrAsAfter) {
  const WriteFault faults[] = {
      {"a file-size limit below the caller's record", Nothing,
       [](CallerWorld&, PtyOptions& o) { FileSizeLimit(o, kRecordSize); }, VisitKeys(""), 101,
       "player.dat", ""},
      {"a file-size limit below the new node information file", LongNodeInfoLines,
       [](CallerWorld&, PtyOptions& o) { FileSizeLimit(o, 1000); }, VisitKeys(""), 101, "info.1",
       ""},
      {"a file-size limit while the witch appends mail", OldMailForGrizelda,
       [](CallerWorld&, PtyOptions& o) { FileSizeLimit(o, kOldMail.size() + 50); },
       VisitKeys(kCurseGrizelda + "l"), 101, "mail0.dat", ""},
      {"a file-size limit when Abandonment writes the victim's record", Nothing,
       [](CallerWorld&, PtyOptions& o) { FileSizeLimit(o, 2 * kRecordSize - 72); },
       // The spell is whole or not at all: no mail without the raise.
       VisitKeys(kAbandonBarak + "l"), 101, "player.dat", ""},
      // A read-only LORD directory ends the run at start-up, before the bar,
      // because the player file's lock cannot be made there.
      {"a mail file the program may not write while the witch appends mail", OldMailForGrizelda,
       [](CallerWorld& w, PtyOptions& o) {
         fs::permissions(w.Lord("mail0.dat"), fs::perms(0444));
         o.honour_file_permissions = true;
       },
       VisitKeys(kCurseGrizelda + "l"), 5, "mail0.dat", ""},
      // A full file system needs a mount; the device that is always full
      // fails the append the same way.
      {"a full disk while the witch appends mail", Nothing,
       [](CallerWorld& w, PtyOptions&) { fs::create_symlink("/dev/full", w.Lord("mail0.dat")); },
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
  // The report names a lock file that is not there; the line after it says
  // what is wrong.
  EXPECT_TRUE(ContainsInOrder(
      stderr_text,
      {"Runtime error 5: File access denied (" + world.Lord("player.daX") + ")\n",
       "tuskden: the user " + RunningUser() + " cannot write the directory " + world.lord +
           " (Permission denied), and must: LORD's lock file and the temporary files of "
           "rewrites are made there.\n"}))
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
  EXPECT_EQ(RecordBytesAt(ReadFile(world.Lord("player.dat")), 1), RecordBytesAt(players_before, 1))
      << "gold " << caller.Gold << ", bank " << caller.Bank;
}

// The setup program: the sysop's files are rewritten whole or not at all.
// Both files of its world are written.
void WriteSetupFiles(const SetupWorld& world) {
  world.Configure();
  std::vector<std::string> list;
  for (int i = 0; i < 8; ++i) {
    list.push_back("; a comment line of the sysop's, number " + std::to_string(i));
  }
  world.WriteList(list);
}

constexpr char kSetupMenuEnd[] = "(Q)uit da CONFIG, Play the BAR!\r\n";
constexpr char kEditorPrompt[] = "Pick Your Poison, or Q to Quit > ";

TEST(FaultTest, AFailedWriteInTheSetupProgramLeavesItsFilesWhole) {
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::string>> steps;  // wait for, then type
    std::string report;
  };
  const Case cases[] = {
      {"the editor saves tuskden.cfg", {{kSetupMenuEnd, "g"}, {kEditorPrompt, "q"}}, "tuskden.cfg"},
      {"the install rewrites 3RDPARTY.DAT", {{kSetupMenuEnd, "i"}}, "3rdparty.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetupWorld world;
    WriteSetupFiles(world);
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

// The first G of the setup program makes tuskden.cfg through a temporary
// file beside it: in a module directory the running user may not write,
// the report names that file, and the line after it the directory.
TEST(FaultTest, TheSetupProgramInAReadOnlyModuleDirectorySaysWhichDirectoryAndWhy) {
  SetupWorld world;
  const std::string& module = world.module;
  const TreeSnapshot before = SnapshotTree(world.root.path());
  ASSERT_EQ(chmod(module.c_str(), 0555), 0);
  PtyOptions options = world.Options();
  options.honour_file_permissions = true;
  PtySession session(options);
  ASSERT_TRUE(session.WaitForPlain(kSetupMenuEnd)) << Printable(Tail(Seen(session)));
  session.Send("g");
  const std::optional<int> code = session.TryWaitExit(kRunWait);
  const std::string stderr_text = session.Stderr();
  chmod(module.c_str(), 0755);
  EXPECT_EQ(code, std::optional<int>(5)) << Printable(Tail(Seen(session)));
  EXPECT_TRUE(ContainsInOrder(
      stderr_text, {"Runtime error 5: File access denied (", "tuskden.cfg.", ".tmp)\n",
                    "tuskden: the user " + RunningUser() + " cannot write the directory " + module +
                        " (Permission denied), and must: the temporary files of "
                        "rewrites are made there.\n"}))
      << Printable(stderr_text);
  EXPECT_EQ(DescribeChanges(before, SnapshotTree(world.root.path())), "");
}

// The setup program's rewrites keep what the sysop set: a tuskden.cfg that
// belongs to the BBS's user stays the BBS's after root edits it (else the
// next visit could not read it), and a 3RDPARTY.DAT that may not be written
// is refused as a plain write would be, without "Installed!".
TEST(FaultTest, TheSetupProgramKeepsOwnersAndRefusesAReadOnlyFile) {
  struct Case {
    const char* label;
    const char* file;  // in the directory below
    bool in_lord;
    mode_t mode;
    bool other_owner;  // given to another user first (as root only)
    bool honour_permissions;
    std::vector<std::pair<std::string, std::string>> steps;  // wait for, then type
    int exit_code;
  };
  const bool root = geteuid() == 0;
  const Case cases[] = {
      {"the editor saves a tuskden.cfg of another user",
       "tuskden.cfg",
       false,
       0640,
       root,
       false,
       {{kSetupMenuEnd, "g"}, {kEditorPrompt, "q"}, {kSetupMenuEnd, "q"}},
       0},
      {"the install on a 3RDPARTY.DAT of mode 0444",
       "3RDPARTY.DAT",
       true,
       0444,
       false,
       true,
       {{kSetupMenuEnd, "i"}},
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetupWorld world;
    WriteSetupFiles(world);
    const std::string path = (c.in_lord ? world.lord : world.module) + "/" + c.file;
    if (c.other_owner) {
      ASSERT_EQ(chown(path.c_str(), 4321, 8765), 0);
    }
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    struct stat old_st;
    ASSERT_EQ(stat(path.c_str(), &old_st), 0);
    const TreeSnapshot before = SnapshotTree(world.root.path());
    PtyOptions options = world.Options();
    options.honour_file_permissions = c.honour_permissions;
    PtySession session(options);
    for (const auto& [wait_for, keys] : c.steps) {
      ASSERT_TRUE(session.WaitForPlain(wait_for)) << Printable(Tail(Seen(session)));
      session.Send(keys);
    }
    EXPECT_EQ(session.WaitExit(kRunWait), c.exit_code) << Printable(Tail(Seen(session)));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, old_st.st_uid);
    EXPECT_EQ(st.st_gid, old_st.st_gid);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    if (c.exit_code != 0) {
      EXPECT_TRUE(ContainsInOrder(session.Stderr(),
                                  {"Runtime error 5: File access denied (", "3rdparty.dat)"}))
          << Printable(session.Stderr());
      // The file is read-only, not its directory: no word about the directory.
      EXPECT_EQ(session.Stderr().find("cannot write the directory"), std::string::npos)
          << Printable(session.Stderr());
      EXPECT_EQ(StripAnsi(session.Output()).find("Installed!"), std::string::npos);
      EXPECT_EQ(DescribeChanges(before, SnapshotTree(world.root.path())), "");
    }
  }
}

// A telnet client straight on the program's TCP port answers the kit's
// offer and types ahead at once, and reads only later, through a small
// window. Whatever ends the run, the client gets all of it, the last words
// included, and the connection ends in an orderly close, not a reset that
// would make the client drop what it had not shown yet.
TEST(FaultTest, OnATcpConnectionTheLastWordsArriveAndTheLineClosesWithoutAReset) {
  struct Case {
    const char* name;
    std::function<void(CallerWorld&)> prepare;  // after the files are written
    int exit_code;
    std::string last_words;
  };
  const Case cases[] = {
      {"the time limit",
       [](CallerWorld& w) {
         w.info[4] = "0";  // no minutes left
         WriteNodeInfo(w.lord, "1", w.info);
       },
       0, "(*** Time limit exceeded ***)\r\n"},
      {"a missing player.dat", [](CallerWorld& w) { fs::remove(w.Lord("player.dat")); }, 2,
       "\r\nPlease tell your sysop that Tuskgrave's bar stopped with run-time error 2!\r\n"},
      // Before the door kit has started.
      {"a LORD directory that is not there",
       [](CallerWorld& w) {
         w.config.lord_path = w.root.File("no-such-lord");
         WriteConfig(w.module, w.config);
       },
       3, "\r\nPlease tell your sysop that Tuskgrave's bar stopped with run-time error 3!\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CallerWorld world;
    world.WriteFiles();
    c.prepare(world);
    TcpCaller caller(TUSKDEN_BINARY, {world.module, "/n1", "1"}, world.lord, true);
    ASSERT_TRUE(caller.started());
    // DO ECHO, DO SUPPRESS-GO-AHEAD, WILL TERMINAL-TYPE, WILL NAWS, keys.
    caller.Send("\xff\xfd\x01\xff\xfd\x03\xff\xfb\x18\xff\xfb\x1f\r700\r");
    // The client reads only once the program has shut its side.
    ASSERT_TRUE(caller.WaitUntilServedSideShut()) << caller.Stderr();
    caller.ReadToEnd();
    EXPECT_EQ(caller.WaitExit(), c.exit_code) << caller.Stderr();
    EXPECT_EQ(caller.ending(), "end of file");
    const std::string plain = StripAnsi(caller.got());
    EXPECT_NE(plain.find(c.last_words), std::string::npos) << Printable(Tail(caller.got()));
    EXPECT_TRUE(caller.got().ends_with("\x1b[0m")) << Printable(Tail(caller.got(), 80));
    // The caller sees no path of the machine; the sysop's report has it.
    EXPECT_EQ(caller.got().find(world.root.path()), std::string::npos)
        << Printable(Tail(caller.got()));
    if (c.exit_code == 2) {
      EXPECT_NE(caller.Stderr().find("Runtime error 2: File not found (" + world.lord),
                std::string::npos)
          << caller.Stderr();
    }
  }
}

// LORD gets its caller back in the default colour: on a remote run the
// last thing sent is the reset, however the run ends. (A signal is checked
// at every prompt above; a hang-up leaves no line to send it on.)
TEST(FaultTest, EveryWayOutEndsInTheDefaultColour) {
  struct Case {
    const char* name;
    std::function<void(CallerWorld&)> prepare;  // after the files are written
    std::string keys;                           // once the walk shows
    int exit_code;
  };
  const Case cases[] = {
      {"the caller leaves", [](CallerWorld&) {}, kKeysToBar + std::string(kKeysToLeave), 0},
      {"a caller not in the player file",
       [](CallerWorld& w) {
         w.info[5] = "Nobody Here";
         WriteNodeInfo(w.lord, "1", w.info);
       },
       "", 0},
      {"the time limit",
       [](CallerWorld& w) {
         w.info[4] = "0";
         WriteNodeInfo(w.lord, "1", w.info);
       },
       "", 0},
      {"a run-time error", [](CallerWorld& w) { fs::remove(w.Lord("player.dat")); }, "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CallerWorld world;
    world.WriteFiles();
    c.prepare(world);
    std::unique_ptr<PtySession> session = world.Start();
    if (!c.keys.empty()) {
      ASSERT_TRUE(session->WaitForPlain("a woman pops out of nowhere."));
      session->Send(c.keys);
    }
    EXPECT_EQ(FinishRun(*session), c.exit_code) << Printable(Tail(Seen(*session)));
    EXPECT_TRUE(session->Output().ends_with("\x1b[0m")) << Printable(Tail(session->Output(), 80));
  }

  // The idle time-out, with the kit's wait cut to a second.
  CallerWorld world;
  world.WriteFiles();
  PtySession idle({.program = KIT_DRIVER_BINARY,
                   .args = {world.lord, "/n1", "1", "--idle-seconds=1"},
                   .working_dir = world.lord,
                   .stderr_to_pipe = true});
  ASSERT_TRUE(idle.WaitForPlain("Command? "));
  EXPECT_EQ(idle.WaitExit(kRunWait), 0);
  EXPECT_NE(StripAnsi(idle.Output()).find("dilly-dallying"), std::string::npos);
  EXPECT_TRUE(idle.Output().ends_with("\x1b[0m")) << Printable(Tail(idle.Output(), 80));
}

}  // namespace
}  // namespace tusk::test_support
