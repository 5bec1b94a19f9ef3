#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/text_lines.h"
#include "support/lord_fixture.h"

namespace tusk::platform {
namespace {

namespace ts = tusk::test_support;

// A directory found whatever its letter case; the program itself never asks.
bool DirectoryExists(std::string_view path) {
  struct stat st;
  return !path.empty() &&
         stat(FindOnDisk(::tusk::platform::PosixFiles(), path).c_str(), &st) == 0 &&
         S_ISDIR(st.st_mode);
}

TEST(DosPaths, BackslashesAreSeparatorsAndCaseIsIgnored) {
  ts::TempDir dir;
  std::string lord = dir.MakeSubdir("LORD");
  ts::WriteFile(lord + "/TEMP.DAX", "x");
  const char* spellings[] = {"/lord/temp.dax", "/Lord/Temp.Dax", "\\LORD\\TEMP.DAX"};
  for (const char* spelling : spellings) {
    std::string path = dir.path() + spelling;
    EXPECT_TRUE(FileExists(::tusk::platform::PosixFiles(), path)) << spelling;
    EXPECT_EQ(FindOnDisk(::tusk::platform::PosixFiles(), path), lord + "/TEMP.DAX") << spelling;
  }
  // A new name keeps its spelling inside the directory found on disk.
  EXPECT_EQ(FindOnDisk(::tusk::platform::PosixFiles(), dir.path() + "/lord/player.daX"),
            lord + "/player.daX");
  EXPECT_FALSE(FileExists(::tusk::platform::PosixFiles(), dir.path() + "/lord/other.dat"));
  EXPECT_EQ(DosToLinux("c:\\lord\\"), "c:/lord/");
}

TEST(DosPaths, ADirectoryIsNotAFile) {
  ts::TempDir dir;
  dir.MakeSubdir("sub");
  EXPECT_FALSE(FileExists(::tusk::platform::PosixFiles(), dir.path() + "/sub"));
  EXPECT_TRUE(DirectoryExists(dir.path() + "/SUB"));
  EXPECT_FALSE(FileExists(::tusk::platform::PosixFiles(), ""));
  DeleteFileIfExists(::tusk::platform::PosixFiles(),
                     dir.path() + "/sub");  // not a file: left alone
  EXPECT_TRUE(DirectoryExists(dir.path() + "/sub"));
}

TEST(DosPaths, DeleteFileIfExistsFindsAnyCase) {
  ts::TempDir dir;
  ts::WriteFile(dir.path() + "/DORINFO1.DEF", "x");
  DeleteFileIfExists(::tusk::platform::PosixFiles(), dir.path() + "/dorinfo1.def");
  EXPECT_FALSE(ts::Exists(dir.path() + "/DORINFO1.DEF"));
  DeleteFileIfExists(::tusk::platform::PosixFiles(),
                     dir.path() + "/dorinfo1.def");  // gone: no error
}

// The terminal device of process `pid` (the stat line's seventh field);
// -1 when it cannot be read.
long ControllingTerminalOf(pid_t pid) {
  const std::string stat = ts::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t end_of_name = stat.rfind(')');
  if (end_of_name == std::string::npos) return -1;
  char state = 0;
  long parent = 0, group = 0, session = 0, tty = -1;
  if (std::sscanf(stat.c_str() + end_of_name + 1, " %c %ld %ld %ld %ld", &state, &parent, &group,
                  &session, &tty) != 5) {
    return -1;
  }
  return tty;
}

// Whether process `pid` has `path` open, as /proc tells.
bool HasOpen(pid_t pid, const std::string& path) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(fds, ignored)) {
    if (std::filesystem::read_symlink(entry.path(), ignored) == path) return true;
  }
  return false;
}

// A file the sysop named may be a terminal. A door started in a session of
// its own on a socket has no controlling terminal, and reading that file
// must not make the terminal its own, whose hang-up would then end the visit.
TEST(Files, ReadingATerminalDoesNotMakeItTheControllingOne) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string terminal = ptsname(master);
  const pid_t pid = fork();
  if (pid == 0) {
    if (setsid() < 0) _exit(125);
    try {
      ReadWholeFile(::tusk::platform::PosixFiles(), terminal);  // waits for a line
    } catch (...) {
    }
    _exit(0);
  }
  ASSERT_GT(pid, 0);
  bool opened = false;
  for (int i = 0; i < 10000 && !opened; ++i) {
    opened = HasOpen(pid, terminal);
    if (!opened) usleep(1000);
  }
  EXPECT_TRUE(opened) << "the read never opened " << terminal;
  EXPECT_EQ(ControllingTerminalOf(pid), 0) << terminal << " became its controlling terminal";
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
}

TEST(Files, ReadErrorsCarryTheirRunTimeNumbers) {
  ts::TempDir dir;
  dir.MakeSubdir("d");
  struct Case {
    std::string path;
    int number;
  };
  const Case cases[] = {
      {dir.path() + "/missing.dat", kFileNotFound},
      {dir.path() + "/nodir/missing.dat", kPathNotFound},
      {dir.path() + "/d", kFileAccessDenied},
  };
  for (const Case& c : cases) {
    try {
      ReadWholeFile(::tusk::platform::PosixFiles(), c.path);
      ADD_FAILURE() << c.path;
    } catch (const IoError& e) {
      EXPECT_EQ(e.number, c.number) << c.path;
      EXPECT_EQ(e.path, c.path);
    }
  }
  for (const std::string& no_dir : {dir.path() + "/nodir", std::string("nodir"), std::string()}) {
    try {
      AbsoluteDirectory(::tusk::platform::PosixFiles(), no_dir, dir.path());
      ADD_FAILURE() << no_dir;
    } catch (const IoError& e) {
      EXPECT_EQ(e.number, kPathNotFound) << no_dir;
      EXPECT_EQ(e.path, no_dir);
    }
  }
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

TEST(Files, AbsoluteDirectoriesFromWhereTheProgramStarted) {
  ts::TempDir dir;
  const std::string bar = dir.MakeSubdir("Bar");
  ts::WriteFile(bar + "/file", "x");
  // From where the program started, whatever the letter case, dots and
  // trailing separators; ".." from a directory below.
  const struct {
    const char* given;
    std::string base, names;
  } cases[] = {{"Bar", dir.path(), bar},        {"bar", dir.path(), bar},
               {"./bar/", dir.path(), bar},     {"BAR\\", dir.path(), bar},
               {"Bar/../bar", dir.path(), bar}, {"../", bar, dir.path()}};
  for (const auto& c : cases) {
    const std::string found = AbsoluteDirectory(::tusk::platform::PosixFiles(), c.given, c.base);
    EXPECT_EQ(found[0], '/') << c.given;
    EXPECT_NE(found.back(), '/') << c.given;
    EXPECT_TRUE(SameFile(found, c.names)) << c.given << ": " << found;
  }
  EXPECT_EQ(AbsoluteDirectory(::tusk::platform::PosixFiles(), bar + "/", "/nowhere"), bar);
  // A file is no directory.
  EXPECT_THROW(AbsoluteDirectory(::tusk::platform::PosixFiles(), "bar/file", dir.path()), IoError);
}

TEST(Files, RewriteReplacesTheFileFoundOnDiskWholly) {
  ts::TempDir dir;
  std::string upper = dir.path() + "/INFO.1";
  ts::WriteFile(upper, "old contents that are longer\r\n");
  chmod(upper.c_str(), 0600);
  RewriteFile(::tusk::platform::PosixFiles(), dir.path() + "/info.1", "new\r\n");
  EXPECT_EQ(ts::ReadFile(upper), "new\r\n");
  EXPECT_FALSE(ts::Exists(dir.path() + "/info.1"));
  struct stat st;
  ASSERT_EQ(stat(upper.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ts::TreeSnapshot files = ts::SnapshotTree(dir.path());
  EXPECT_EQ(files.size(), 1u) << "no temporary file left behind";
  EXPECT_THROW(RewriteFile(::tusk::platform::PosixFiles(), dir.path() + "/nodir/x", "y"), IoError);
}

// The id of a process that has ended (and been reaped).
pid_t EndedProcess() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  int status = 0;
  waitpid(pid, &status, 0);
  return pid;
}

// A run killed in the middle of a rewrite leaves its temporary file; the
// next rewrite beside it removes it, so leftovers never pile up, and a
// leftover that is a link does not lead the write elsewhere. The temporary
// file of a run still alive is its own: a rewrite beside it leaves it be.
TEST(Files, TheLeftoversOfEndedRunsAreRemovedByTheNextRewrite) {
  ts::TempDir dir;
  const std::string info = dir.path() + "/info.1";
  const std::string elsewhere = dir.path() + "/elsewhere";
  ts::WriteFile(info, "old\r\n");
  ts::WriteFile(elsewhere, "keep me");
  const std::string ours = TemporaryNameOf(info);
  EXPECT_EQ(ours, info + "." + std::to_string(getpid()) + ".tmp");
  ASSERT_EQ(symlink(elsewhere.c_str(), ours.c_str()), 0);
  const std::string ended = info + "." + std::to_string(EndedProcess()) + ".tmp";
  ts::WriteFile(ended, "half of a killed rewrite");
  ts::WriteFile(info + ".tmp", "an earlier version's leftover");
  const std::string alive = info + "." + std::to_string(getppid()) + ".tmp";
  ts::WriteFile(alive, "a rewrite in progress on another node");
  // Not a temporary file of info.1: the sysop's own files.
  for (const char* other : {"info.1.x.tmp", "info.1..tmp", "info.10.tmp", "info.1.012.tmp"}) {
    ts::WriteFile(dir.File(other), "mine");
  }
  RewriteFile(::tusk::platform::PosixFiles(), info, "new\r\n");
  EXPECT_EQ(ts::ReadFile(info), "new\r\n");
  EXPECT_EQ(ts::ReadFile(elsewhere), "keep me");
  EXPECT_EQ(ts::ReadFile(alive), "a rewrite in progress on another node");
  std::vector<std::string> left = {"elsewhere",
                                   "info.1",
                                   "info.1..tmp",
                                   "info.1.012.tmp",
                                   "info.1.x.tmp",
                                   "info.10.tmp",
                                   "info.1." + std::to_string(getppid()) + ".tmp"};
  std::sort(left.begin(), left.end());
  EXPECT_EQ(dir.Names(), left);
}

// A directory where this run's temporary file would go: refused as a file
// that cannot be made, the file as it was.
TEST(Files, ADirectoryByTheTemporaryNameIsRefused) {
  ts::TempDir dir;
  const std::string info = dir.File("info.1");
  ts::WriteFile(info, "old\r\n");
  ASSERT_EQ(mkdir(TemporaryNameOf(info).c_str(), 0755), 0);
  try {
    RewriteFile(::tusk::platform::PosixFiles(), info, "new\r\n");
    ADD_FAILURE() << "written";
  } catch (const IoError& error) {
    EXPECT_EQ(error.number, kFileAccessDenied);
    EXPECT_EQ(error.path, TemporaryNameOf(info));
  }
  EXPECT_EQ(ts::ReadFile(info), "old\r\n");
  EXPECT_EQ(dir.Names().size(), 2u);
}

// In a directory open to all (sticky, as /tmp), another user's file may
// stand at this run's temporary name, where no run of ours can remove it.
// The file itself is the caller's to write: it is written in place, the
// other user's file left as it is, rather than the visit's end refused.
TEST(Files, AnotherUsersFileByTheTemporaryNameLeavesTheRewriteInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to stand for two users";
  ts::TempDir dir;
  const std::string lord = dir.MakeSubdir("lord");
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(lord.c_str(), 01777), 0);
  const std::string info = lord + "/info.1";
  ts::WriteFile(info, "old\r\n");
  constexpr uid_t kCaller = 65534;
  ASSERT_EQ(chown(info.c_str(), kCaller, kCaller), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    // Root's file first, by the name this process will want, then the
    // caller's own rights only.
    const int fd = open(TemporaryNameOf(info).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0 || write(fd, "not yours", 9) != 9 || close(fd) != 0) _exit(125);
    if (setresgid(kCaller, kCaller, kCaller) != 0 || setresuid(kCaller, kCaller, kCaller) != 0) {
      _exit(125);
    }
    try {
      RewriteFile(::tusk::platform::PosixFiles(), info, "new\r\n");
    } catch (const IoError& error) {
      _exit(error.number);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the rewrite's run-time error";
  EXPECT_EQ(ts::ReadFile(info), "new\r\n");
  EXPECT_EQ(ts::ReadFile(info + "." + std::to_string(pid) + ".tmp"), "not yours");
}

// The rewrite of the sysop's and the BBS's files on real files. Each case
// runs the rewrite in a child process as the running user would: root's
// power to override file permissions dropped (a test run as root would
// otherwise write anything), and optionally under a file-size limit.
struct RewriteCase {
  const char* label;
  // Makes the files under `dir`; returns the path the program rewrites.
  std::function<std::string(const ts::TempDir& dir)> arrange;
  std::optional<uint64_t> file_size_limit;
  // Without root's override of file permissions (as any other user).
  bool honour_permissions;
  int error;  // the IoError number of the rewrite; 0: it succeeds
  // Checks the files afterwards (and then that no temporary file is left).
  std::function<void(const ts::TempDir& dir, const std::string& path)> check;
};

// Clears the capabilities that let root pass every permission check from
// this process's effective set.
bool DropPermissionOverride() {
  if (geteuid() != 0) return true;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2];
  if (syscall(SYS_capget, &header, data) != 0) return false;
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
    data[cap / 32].effective &= ~(1u << (cap % 32));
  }
  return syscall(SYS_capset, &header, data) == 0;
}

// The rewrite in a child: 0, the IoError's number, or 125 when the child
// could not be set up.
int RewriteInChild(const std::string& path, const std::string& contents,
                   std::optional<uint64_t> file_size_limit, bool honour_permissions) {
  pid_t pid = fork();
  if (pid == 0) {
    if (honour_permissions && !DropPermissionOverride()) _exit(125);
    if (file_size_limit) {
      const rlimit limit{*file_size_limit, *file_size_limit};
      signal(SIGXFSZ, SIG_IGN);
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
    }
    try {
      RewriteFile(::tusk::platform::PosixFiles(), path, contents);
    } catch (const IoError& error) {
      _exit(error.number);
    } catch (...) {
      _exit(126);
    }
    _exit(0);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Temporary files left anywhere under the directory.
std::vector<std::string> Leftovers(const ts::TempDir& dir) {
  std::vector<std::string> found;
  for (const auto& [name, bytes] : ts::SnapshotTree(dir.path())) {
    if (name.size() > 4 && name.substr(name.size() - 4) == ".tmp") found.push_back(name);
  }
  return found;
}

constexpr char kNew[] = "new contents\r\n";
constexpr char kOld[] = "the old contents, which are longer\r\n";

TEST(FileRewrite, KeepsWhatTheSysopSetAndRefusesWhatTheUserMayNotWrite) {
  const bool root = geteuid() == 0;
  const RewriteCase cases[] = {
      {"a symbolic link into another directory stays a link; its target is rewritten",
       [](const ts::TempDir& dir) {
         const std::string bbs = dir.MakeSubdir("bbs");
         const std::string lord = dir.MakeSubdir("lord");
         ts::WriteFile(bbs + "/node1.inf", kOld);
         EXPECT_EQ(symlink("../bbs/node1.inf", (lord + "/info.1").c_str()), 0);
         return lord + "/info.1";
       },
       std::nullopt, true, 0,
       [](const ts::TempDir& dir, const std::string& path) {
         EXPECT_TRUE(S_ISLNK(StatOf(path).st_mode));
         char link[256] = {};
         EXPECT_GT(readlink(path.c_str(), link, sizeof link - 1), 0);
         EXPECT_STREQ(link, "../bbs/node1.inf");
         EXPECT_EQ(ts::ReadFile(dir.path() + "/bbs/node1.inf"), kNew);
       }},
      {"a link to a link is followed to the end",
       [](const ts::TempDir& dir) {
         ts::WriteFile(dir.File("real.cfg"), kOld);
         EXPECT_EQ(symlink(dir.File("real.cfg").c_str(), dir.File("middle.cfg").c_str()), 0);
         EXPECT_EQ(symlink("middle.cfg", dir.File("tuskden.cfg").c_str()), 0);
         return dir.File("tuskden.cfg");
       },
       std::nullopt, true, 0,
       [](const ts::TempDir& dir, const std::string&) {
         EXPECT_TRUE(S_ISLNK(StatOf(dir.File("tuskden.cfg")).st_mode));
         EXPECT_TRUE(S_ISLNK(StatOf(dir.File("middle.cfg")).st_mode));
         EXPECT_EQ(ts::ReadFile(dir.File("real.cfg")), kNew);
       }},
      {"owner, group and mode are kept",
       [root](const ts::TempDir& dir) {
         const std::string path = dir.File("tuskden.cfg");
         ts::WriteFile(path, kOld);
         // As root (the sysop with the setup program), the file of another
         // user (the BBS's); otherwise the user's own, with a mode that is
         // not the default.
         if (root) {
           EXPECT_EQ(chown(path.c_str(), 4321, 8765), 0);
         }
         EXPECT_EQ(chmod(path.c_str(), 0604), 0);
         return path;
       },
       std::nullopt, false, 0,
       [root](const ts::TempDir&, const std::string& path) {
         const struct stat st = StatOf(path);
         EXPECT_EQ(st.st_mode & 07777, 0604u);
         EXPECT_EQ(st.st_uid, root ? 4321u : geteuid());
         if (root) {
           EXPECT_EQ(st.st_gid, 8765u);
         }
         EXPECT_EQ(ts::ReadFile(path), kNew);
       }},
      {"a file of mode 0444 is refused with 5 and left as it was",
       [](const ts::TempDir& dir) {
         const std::string path = dir.File("3RDPARTY.DAT");
         ts::WriteFile(path, kOld);
         EXPECT_EQ(chmod(path.c_str(), 0444), 0);
         return path;
       },
       std::nullopt, true, 5,
       [](const ts::TempDir&, const std::string& path) {
         EXPECT_EQ(ts::ReadFile(path), kOld);
         EXPECT_EQ(StatOf(path).st_mode & 07777, 0444u);
       }},
      {"a read-only directory with a writable file: written in place",
       [](const ts::TempDir& dir) {
         const std::string module = dir.MakeSubdir("bar");
         ts::WriteFile(module + "/tuskden.cfg", kOld);
         EXPECT_EQ(chmod(module.c_str(), 0555), 0);
         return module + "/tuskden.cfg";
       },
       std::nullopt, true, 0,
       [](const ts::TempDir& dir, const std::string& path) {
         EXPECT_EQ(ts::ReadFile(path), kNew);  // the shorter contents, cut to length
         chmod((dir.path() + "/bar").c_str(), 0755);
       }},
      {"a read-only directory and a file-size limit below the new contents: 101, the file "
       "as it was",
       [](const ts::TempDir& dir) {
         const std::string module = dir.MakeSubdir("bar");
         ts::WriteFile(module + "/tuskden.cfg", "old\r\n");
         EXPECT_EQ(chmod(module.c_str(), 0555), 0);
         return module + "/tuskden.cfg";
       },
       uint64_t{8}, true, 101,
       [](const ts::TempDir& dir, const std::string& path) {
         EXPECT_EQ(ts::ReadFile(path), "old\r\n");
         chmod((dir.path() + "/bar").c_str(), 0755);
       }},
      {"a read-only directory and no file yet: 5",
       [](const ts::TempDir& dir) {
         const std::string module = dir.MakeSubdir("bar");
         EXPECT_EQ(chmod(module.c_str(), 0555), 0);
         return module + "/tuskden.cfg";
       },
       std::nullopt, true, 5,
       [](const ts::TempDir& dir, const std::string& path) {
         EXPECT_FALSE(ts::Exists(path));
         chmod((dir.path() + "/bar").c_str(), 0755);
       }},
      {"a file-size limit below the new contents: 101, the file as it was",
       [](const ts::TempDir& dir) {
         ts::WriteFile(dir.File("info.1"), "old\r\n");
         return dir.File("info.1");
       },
       uint64_t{8}, true, 101,
       [](const ts::TempDir&, const std::string& path) {
         EXPECT_EQ(ts::ReadFile(path), "old\r\n");
       }},
  };
  for (const RewriteCase& c : cases) {
    SCOPED_TRACE(c.label);
    ts::TempDir dir;
    const std::string path = c.arrange(dir);
    EXPECT_EQ(RewriteInChild(path, kNew, c.file_size_limit, c.honour_permissions), c.error);
    c.check(dir, path);
    // No temporary file is left.
    const std::vector<std::string> left = Leftovers(dir);
    EXPECT_TRUE(left.empty()) << left.front();
  }
}

// A rewrite prepared and never finished leaves the file as it was and no
// temporary file; finished, the new contents are the file's.
TEST(FileRewrite, PreparedThenFinishedOrDropped) {
  ts::TempDir dir;
  const std::string info = dir.File("info.1");
  ts::WriteFile(info, kOld);
  {
    PreparedRewrite rewrite(::tusk::platform::PosixFiles(), info, kNew);
    EXPECT_EQ(ts::ReadFile(info), kOld);
    EXPECT_EQ(ts::ReadFile(TemporaryNameOf(info)), kNew) << "on disk before it is the file's";
  }
  EXPECT_EQ(ts::ReadFile(info), kOld);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"info.1"}));
  {
    PreparedRewrite rewrite(::tusk::platform::PosixFiles(), info, kNew);
    rewrite.Finish();
  }
  EXPECT_EQ(ts::ReadFile(info), kNew);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"info.1"}));
}

TEST(Errors, TheReportNamesNumberMeaningAndPath) {
  EXPECT_EQ(IoErrorReport(IoError(2, "/lord/player.dat")),
            "Runtime error 2: File not found (/lord/player.dat)");
  const std::pair<int, const char*> meanings[] = {
      {3, "Path not found"},          {4, "Too many open files"}, {5, "File access denied"},
      {100, "Disk read error"},       {101, "Disk write error"},  {103, "File not open"},
      {106, "Invalid numeric format"}};
  for (auto [number, meaning] : meanings) EXPECT_EQ(IoErrorMeaning(number), meaning);
  // A path from a file cannot send terminal commands to the sysop's screen.
  EXPECT_EQ(IoErrorReport(IoError(5, "/lord\x1b]0;x\x07/\x1b[2J\x7f")),
            "Runtime error 5: File access denied (/lord^[]0;x^G/^[[2J^?)");
}

TEST(Errors, AFullDiskAndAFileSizeLimitAreWriteErrors) {
  for (int err : {ENOSPC, EDQUOT, EFBIG}) {
    EXPECT_EQ(ErrorNumberFromErrno(err, kFileAccessDenied), kDiskWriteError) << err;
  }
  EXPECT_EQ(ErrorNumberFromErrno(EROFS, kDiskWriteError), kFileAccessDenied);
}

TEST(TextLines, DosLineEnds) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(TextLines("a\r\nb\r\n"), Lines({"a", "b"}));
  EXPECT_EQ(TextLines("a\nb"), Lines({"a", "b"}));
  EXPECT_EQ(TextLines("a\r\n\r\nc"), Lines({"a", "", "c"}));
  EXPECT_EQ(TextLines("a\r\n\x1a"
                      "junk"),
            Lines({"a"}));
  EXPECT_EQ(TextLines(""), Lines());
  EXPECT_EQ(JoinCrLf({"x", ""}), "x\r\n\r\n");
}

}  // namespace
}  // namespace tusk::platform
