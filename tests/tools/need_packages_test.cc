// tools/need-packages, which `make play`, `make test` and the other targets
// run first, on a PATH of the test's own: stand-ins for the programs it
// looks for, and for apt-get and sudo, which note how they were called.
// The headers it looks for are this machine's.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/lord_fixture.h"

namespace tusk::test_support {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int exit_code = -1;
  std::string output;  // standard output and error
  std::string calls;   // apt-get's and sudo's, a line each
};

class NeedPackages {
 public:
  // A PATH with what the script itself runs (bash, env, and an `id` that
  // says root or not) and, of the programs it looks for, `present`; apt-get
  // when `apt`, sudo when `sudo`.
  NeedPackages(const std::vector<std::string>& present, bool root, bool apt, bool sudo)
      : bin_(dir_.MakeSubdir("bin")) {
    for (const char* tool : {"bash", "env"}) {
      fs::create_symlink(fs::path("/usr/bin") / tool, fs::path(bin_) / tool);
    }
    Script("id", root ? "echo 0" : "echo 1000");
    for (const std::string& name : present) Script(name, "exit 0");
    if (apt) Script("apt-get", "echo \"apt-get $*\" >> " + dir_.File("calls"));
    if (sudo) Script("sudo", "echo \"sudo $1\" >> " + dir_.File("calls") + "; exec \"$@\"");
  }

  Outcome Need(const std::string& make_line, const std::string& groups) {
    const std::string command = "PATH=" + bin_ + " NEED_FOR='" + make_line + "' " +
                                TUSK_SOURCE_DIR "/tools/need-packages " + groups + " > " +
                                dir_.File("out") + " 2>&1";
    const int status = std::system(command.c_str());
    Outcome run;
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = ReadFile(dir_.File("out"));
    if (fs::exists(dir_.File("calls"))) run.calls = ReadFile(dir_.File("calls"));
    return run;
  }

 private:
  void Script(const std::string& name, const std::string& body) {
    const std::string path = bin_ + "/" + name;
    WriteFile(path, "#!/usr/bin/env bash\n" + body + "\n");
    chmod(path.c_str(), 0755);
  }

  TempDir dir_;
  std::string bin_;
};

// The packages told by a file that this machine lacks.
std::vector<std::string> MissingFiles() {
  std::vector<std::string> missing;
  if (!fs::exists("/usr/include/gtest/gtest.h")) missing.push_back("libgtest-dev");
  if (!fs::exists("/usr/include/gmock/gmock.h")) missing.push_back("libgmock-dev");
  return missing;
}

// The packages of `lists`, in order, as one line names them.
std::string Join(const std::vector<std::vector<std::string>>& lists) {
  std::string line;
  for (const std::vector<std::string>& list : lists) {
    for (const std::string& package : list) line += (line.empty() ? "" : " ") + package;
  }
  return line;
}

const std::vector<std::string> kTestPrograms = {"g++",   "cmake", "ninja", "telnet",
                                                "socat", "tmux",  "strace"};

TEST(NeedPackages, AMachineWithEverythingIsAskedNothing) {
  if (!MissingFiles().empty()) GTEST_SKIP() << "this machine lacks " << Join({MissingFiles()});
  for (bool root : {true, false}) {
    NeedPackages need(kTestPrograms, root, true, true);
    const Outcome run = need.Need("make test", "test");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.calls, "") << "nothing installed, nothing asked";
  }
}

// Each target's list: what is missing is named once, in one line, and
// installed with apt-get (through sudo when not root).
TEST(NeedPackages, WhatIsMissingIsNamedAndInstalled) {
  // The fuzzing runtime and Google Benchmark, files of this machine too.
  const bool fuzzer = std::system(
                          "ls /usr/lib/llvm-*/lib/clang/*/lib/linux/"
                          "libclang_rt.fuzzer-*.a > /dev/null 2>&1") == 0;
  const bool benchmark = fs::exists("/usr/include/benchmark/benchmark.h");
  std::vector<std::string> fuzz_and_bench = {"clang"};
  if (!fuzzer) fuzz_and_bench.push_back("libclang-rt-dev");
  if (!benchmark) fuzz_and_bench.push_back("libbenchmark-dev");
  fuzz_and_bench.push_back("python3");
  struct Case {
    std::string make_line, groups;
    std::vector<std::string> present;
    std::string missing;
  };
  const std::vector<std::string> files = MissingFiles();
  const Case cases[] = {
      {"make play", "build", {}, Join({{"g++", "cmake", "ninja-build"}, files})},
      {"make test",
       "test",
       {},
       Join({{"g++", "cmake", "ninja-build"}, files, {"telnet", "socat", "tmux", "strace"}})},
      {"make test",
       "test",
       {"g++", "cmake", "ninja", "tmux"},
       Join({files, {"telnet", "socat", "strace"}})},
      {"make install", "compiler", {"cmake"}, "g++ ninja-build"},
      {"make deps", "test fuzz bench", kTestPrograms, Join({files, fuzz_and_bench})},
  };
  for (bool root : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.make_line + " with " + std::to_string(c.present.size()) + " programs" +
                   (root ? ", as root" : ", through sudo"));
      const std::string how = root ? "apt-get" : "sudo apt-get";
      NeedPackages need(c.present, root, true, true);
      const Outcome run = need.Need(c.make_line, c.groups);
      EXPECT_EQ(run.exit_code, 0) << run.output;
      const std::string& missing = c.missing;
      EXPECT_EQ(run.output, c.make_line + " needs the Debian packages " + missing +
                                ": installing them with " + how + ".\n");
      const std::string sudo = root ? "" : "sudo apt-get\n";
      EXPECT_EQ(run.calls, sudo + "apt-get update\n" + (root ? "" : "sudo env\n") +
                               "apt-get install -y " + missing + "\n");
    }
  }
}

// Not root and no sudo, or no apt-get at all (another system).
TEST(NeedPackages, WhereNothingCanInstallOneLineSaysWhatAndHowAndMakeStops) {
  const std::string packages = Join({{"g++", "cmake", "ninja-build"}, MissingFiles()});
  struct Case {
    const char* name;
    bool root, apt, sudo;
  };
  const Case cases[] = {{"not root, no sudo", false, true, false},
                        {"root, no apt-get", true, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NeedPackages need({}, c.root, c.apt, c.sudo);
    const Outcome run = need.Need("make play", "build");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.output, "make play needs the Debian packages " + packages +
                              ", and this user cannot install them: as root, run apt-get update "
                              "&& apt-get install -y " +
                              packages + "\n");
    EXPECT_EQ(run.calls, "");
  }
}

}  // namespace
}  // namespace tusk::test_support
