// The setup program on a scripted console, in a throw-away module directory
// beside a LORD directory: the coded texts it shows, and LORD's list of
// modules as it leaves it.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "doubles/scripted_terminal.h"
#include "platform/errors.h"
#include "setup/config_editor.h"
#include "setup/module_list.h"
#include "setup/setup_menu.h"
#include "setup/upgrade.h"
#include "support/lord_fixture.h"

namespace tusk::setup {
namespace {

namespace fs = std::filesystem;
using test_support::ConfigFile;
using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

// Used as text for command lines. The expected lists therefore hold this path, not the temporary
// directory the tests run in.
constexpr char kProgram[] = "/opt/lord/bar/tuskden";

// Makes a module directory current for the test's length, with a LORD
// directory beside it.
class SetupProgramTest : public ::testing::Test {
 protected:
  // The old directory is read while the members are set up, before the body changes it. By then
  // module_ exists, since members are set up in the order they are declared.
  SetupProgramTest() : old_dir_(fs::current_path()) { fs::current_path(module_); }
  // Goes back before the members are destroyed, so the process is no longer inside the temporary
  // directory when root_ goes. The next test also starts from the original place.
  ~SetupProgramTest() override { fs::current_path(old_dir_); }

  // Writes a configuration that names the LORD directory beside the module. It isn't done for each
  // test, because some need a missing or a different configuration.
  void Configure() const { WriteConfig(module_, ConfigFile{.lord_path = lord_}); }
  void WriteList(std::string_view text) const { WriteFile(list_file_, text); }
  std::string List() const { return ReadFile(list_file_); }

  // Runs `operation` on a console with `keys`; returns what it showed.
  std::string Run(void (*operation)(SetupRun&), std::string_view keys,
                  const std::string& program = kProgram) {
    terminal::ScriptedTerminal term(keys);
    SetupRun run{term, program, platform::CurrentDirectory(), platform::PosixFiles()};
    operation(run);
    // The keys must be used up exactly: a key left over means the operation ended early or skipped
    // a question. A script therefore has to include the key that answers a closing MORE.
    EXPECT_EQ(term.keys_read, static_cast<int>(keys.size()));
    return term.local_output;
  }

  // Must stay above the three paths, which are made from it, as list_file_ is from lord_. Moving
  // one of them up would use a member before it is set up.
  TempDir root_;
  std::string lord_ = root_.MakeSubdir("lord");
  std::string module_ = root_.MakeSubdir("bar");
  std::string list_file_ = lord_ + "/3RDPARTY.DAT";

 private:
  fs::path old_dir_;
};

// The directory is the program's path up to the last slash. For a program in the root that would
// leave nothing, so "/" is kept. The old form differs by lacking "/n*".
TEST(ModuleLineTest, CommandLinesComeFromTheProgramsRealPathAndName) {
  EXPECT_EQ(ModuleCommandLine("/opt/lord/bar/tuskden"),
            "/opt/lord/bar/tuskden /opt/lord/bar /n* *");
  EXPECT_EQ(OldCommandLine("/opt/lord/bar/tuskden"), "/opt/lord/bar/tuskden /opt/lord/bar *");
  EXPECT_EQ(ModuleCommandLine("/srv/bbs/doors/barkeep"),
            "/srv/bbs/doors/barkeep /srv/bbs/doors /n* *");
  EXPECT_EQ(ModuleCommandLine("/tuskden"), "/tuskden / /n* *");
}

// What counts is the file name of the line's first word, in any letter case, with or without
// ".exe" and behind either kind of slash. The name as a directory, as part of a longer name or in
// a later word is no match.
TEST(ModuleLineTest, WhichLinesAreTheModules) {
  struct Case {
    const char* line;
    const char* program;
    bool module;
  };
  const Case cases[] = {
      {"/opt/lord/bar/tuskden /opt/lord/bar /n* *", kProgram, true},
      {"C:\\LORD\\BAR\\TUSKDEN.EXE C:\\LORD\\BAR /n* *", kProgram, true},
      {"/other/place/TuskDen.Exe /other/place /n* *", kProgram, true},
      {"tuskden . /n* *", kProgram, true},
      {"  /srv/bar/TUSKDEN /srv/bar /n* *", kProgram, true},
      // Comments and lines that only mention the module are not its entry.
      {"; TUSKDEN was here", kProgram, false},
      {";/opt/lord/bar/tuskden /opt/lord/bar /n* *", kProgram, false},
      {"; tuskden added by its setup program", kProgram, false},
      {"/opt/lord/igm/igm /opt/lord/tuskden /n* *", kProgram, false},
      {"/opt/lord/tuskden/igm /n* *", kProgram, false},
      {"/opt/lord/tuskdenx /n* *", kProgram, false},
      {"Tuskden's Friends", kProgram, false},
      {"/opt/lord/igm/igm /n* *", kProgram, false},
      {"`0Tuskgrave's `2Bar`0!", kProgram, false},
      // A renamed program still knows its own line, and only its own.
      {"/srv/doors/barkeep /srv/doors /n* *", "/srv/doors/barkeep", true},
      {"/srv/doors/barkeeper /srv/doors /n* *", "/srv/doors/barkeep", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsModuleLine(c.line, c.program), c.module) << c.line << " for " << c.program;
  }
}

// Forty short lines, one of 300 characters and one without a line end make 42, so number 40,
// counting from zero, is the long one. Writing the list back changes one thing: the last line gets
// its missing CR LF.
TEST(ModuleListTest, NothingOfAFileIsLostOnTheWayThrough) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "/opt/lord/m" + std::to_string(i) + " /n* *\r\n";
  text += std::string(300, 'x') + "\r\n";
  text += "a last line without its end";
  ModuleList list = ParseModuleList(text);
  EXPECT_EQ(list.lines.size(), 42u);
  EXPECT_EQ(list.lines[40], std::string(300, 'x'));
  EXPECT_EQ(ModuleListText(list), text + "\r\n");

  // What follows a Ctrl-Z is not a line, and it is written back as it was.
  list = ParseModuleList("one\r\ntwo\r\n\x1a; after the end\r\n");
  EXPECT_EQ(list.lines, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(ModuleListText(list), "one\r\ntwo\r\n\x1a; after the end\r\n");
}

TEST(ModuleListTest, CommentsAndEmptyLinesAreNoEntries) {
  // Counted are "a", the coloured "`2A" and the single space. A line holding just a space is not
  // empty and so counts as an entry.
  EXPECT_EQ(CountEntryLines({"; comment", "", "a", "`2A", " ", ";"}), 3);
}

TEST_F(SetupProgramTest, TheMenuAndItsNotice) {
  const std::string menu =
      "\f`%Tuskgrave's Bar -- `#The Freeware `@MOD `#for Lord!\n"
      "\n"
      "\n"
      "      `9(`#I`9)`0nstall Me Baby!\n"
      "      `9(`#G`9)`0eneral Configuration\n"
      "\n"
      "      `9(`7U`9)`0ninstall Me :(\n"
      "\n"
      "      `9(`@Q`9)`0uit da CONFIG, Play the BAR!\n";
  const std::string notice =
      "\n`2Not so fast, my man!  Do the <G>eneral Config thing first!\n\n<MORE>";
  // Without a configuration, U brings the notice and x answers its MORE. The space chooses nothing
  // and only has the menu drawn again, and Q ends it: three menus and one notice.
  EXPECT_EQ(Run(SetupMenu, "ux q"), menu + notice + menu + menu);
  // The relative name points into the module directory, which the fixture has made current. A
  // refused choice must not leave a configuration file behind.
  EXPECT_FALSE(fs::exists("tuskden.cfg"));
}

TEST_F(SetupProgramTest, TheEditorsScreenAndQuestions) {
  ConfigFile config{.lord_path = lord_};
  config.Line(2) = "L*`0";  // a value is shown as text, not as a colour
  WriteConfig(module_, config);
  // Each question is answered with Enter alone, which keeps the value as it was, so the same
  // screen has to come back after both.
  const std::string shown = Run(EditConfiguration, "1\r2\rq");
  const std::string screen = "\f`91] `$Path to LORD files`!         : `%" + lord_ +
                             "/\n"
                             "`92] `%BarCoin Cost of Name Change`!: `0L*`0\n"
                             "`93] `%BarCoin Cost per Hit Point `!: `0L*L*L*L*300\n";
  const std::string path_question = "\n`0This is the path to your LORD directory!\n`9] \n";
  const std::string price_question =
      "\n`2This is the cost of changing your name in LORD in BarCoins!\n"
      "`!Use `@L `!(capital) for the player's level\n"
      "`2Use `@* `2for multiplication, `@/ `2for division, `@+ `!and `@- `!for add and sub!\n"
      "`9] \n";
  const std::string prompt = "\n`!Pick Your Poison, or Q to Quit > \n";
  // Only the first lines of the screen are spelled out. If they differ, the test stops here,
  // because the rest is measured from this output.
  ASSERT_EQ(shown.substr(0, screen.size()), screen);
  const size_t end = shown.find(prompt);
  ASSERT_NE(end, std::string::npos);
  // The screen with its prompt is taken from the output itself and then expected three times. This
  // catches a redraw that differs without listing all the settings here. The prompt must have been
  // found, or the length would be meaningless.
  const std::string whole = shown.substr(0, end + prompt.size());
  EXPECT_NE(whole.find("`9B] `%BarCoins to Die            `!: `0L*L*L*L*10000\n`9C] "),
            std::string::npos);
  EXPECT_EQ(shown, whole + path_question + whole + price_question + whole + "\n");
}

// The steps build on each other through the list file: install, a refused second install,
// uninstall, a refused second uninstall. The entry is two lines, command and display name, put at
// the very top, and removing it gives back the list as it was.
TEST_F(SetupProgramTest, InstallAndUninstallAsTheConsoleShowsThem) {
  Configure();
  WriteList("; modules\r\n/opt/lord/a/a /n* *\r\n`2A\r\n");
  EXPECT_EQ(Run(InstallModule, " "), "\n`0Installed!\n`2<`0MORE`2>");
  EXPECT_EQ(List(),
            "/opt/lord/bar/tuskden /opt/lord/bar /n* *\r\n`0Tuskgrave's `2Bar`0!\r\n"
            "; modules\r\n/opt/lord/a/a /n* *\r\n`2A\r\n");
  EXPECT_EQ(Run(InstallModule, " "), "\fYou've already installed Tuskgrave's Bar!\n");
  EXPECT_EQ(Run(UninstallModule, " "), "\n`2Uninstalled!\n`2<`0MORE`2>\n");
  EXPECT_EQ(List(), "; modules\r\n/opt/lord/a/a /n* *\r\n`2A\r\n");
  EXPECT_EQ(Run(UninstallModule, " "), "TUSKDEN has not been installed yet!\n`2<`0MORE`2>\n");
}

// The install's only check of the LORD directory; the line after the
// verdict names the file it looked for, and nothing is written.
TEST_F(SetupProgramTest, AnInstallWithoutTheListNamesTheFileItLookedFor) {
  // Names a directory that is never made, so there is no list to find. The checks at the end make
  // sure the install didn't create either of them.
  WriteConfig(module_, ConfigFile{.lord_path = root_.File("nolord")});
  EXPECT_EQ(Run(InstallModule, " "),
            "Path NOT VERIFIED!\nLooked for " + root_.File("nolord") +
                "/3rdparty.dat (in any letter case); G sets the LORD directory.\n");
  EXPECT_FALSE(fs::exists(root_.File("nolord")));
  EXPECT_FALSE(fs::exists(list_file_));
}

TEST_F(SetupProgramTest, ARenamedProgramFindsItsOwnEntry) {
  Configure();
  WriteList("/opt/lord/a/a /n* *\r\n`2A\r\n");
  const std::string program = "/srv/doors/barkeep";
  // The third argument replaces the usual program path. The name and directory in the entry come
  // from it, and the later calls must pass the same path to find that entry again.
  Run(InstallModule, " ", program);
  EXPECT_EQ(List(),
            "/srv/doors/barkeep /srv/doors /n* *\r\n`0Tuskgrave's `2Bar`0!\r\n"
            "/opt/lord/a/a /n* *\r\n`2A\r\n");
  EXPECT_EQ(Run(InstallModule, " ", program), "\fYou've already installed Tuskgrave's Bar!\n");
  Run(UninstallModule, " ", program);
  EXPECT_EQ(List(), "/opt/lord/a/a /n* *\r\n`2A\r\n");
}

TEST_F(SetupProgramTest, UninstallTakesTheLastMatchAndTheLineAfterIt) {
  Configure();
  // Of two entries the later one goes, with its display name; a comment
  // naming the module is no match.
  WriteList(
      "/old/tuskden /old /n* *\r\nOld\r\n; TUSKDEN note\r\nnext\r\n"
      "/opt/lord/bar/tuskden /opt/lord/bar /n* *\r\nBar\r\nkept\r\n");
  // The search has to come from the end: the entry under /old also matches and would go first
  // otherwise. Exactly two lines are taken, so "kept" stays.
  Run(UninstallModule, " ");
  EXPECT_EQ(List(), "/old/tuskden /old /n* *\r\nOld\r\n; TUSKDEN note\r\nnext\r\nkept\r\n");
  // A match on the very last line takes only that line.
  WriteList("kept\r\n/opt/lord/bar/tuskden /opt/lord/bar /n* *\r\n");
  // Here no display name follows the command line, so the removal must not reach past the end of
  // the list.
  Run(UninstallModule, " ");
  EXPECT_EQ(List(), "kept\r\n");
  // Only comments that mention it: not installed, nothing changes.
  WriteList("; TUSKDEN\r\n; tuskden added by its setup program\r\nkept\r\n");
  EXPECT_EQ(Run(UninstallModule, " "), "TUSKDEN has not been installed yet!\n`2<`0MORE`2>\n");
  EXPECT_EQ(List(), "; TUSKDEN\r\n; tuskden added by its setup program\r\nkept\r\n");
}

// The refusal breaks at words within 79 columns (the terminal would break
// a longer line in the middle of one), the path whole on one line.
TEST_F(SetupProgramTest, APathWithASpaceIsNotInstalled) {
  struct Case {
    const char* program;
    const char* shown;
  };
  // The first case fills line one to exactly 79 columns with "so no", so "space" goes below. A tab
  // is refused like a space. In the third case the blank is in the program's own name, and the
  // whole path is shown instead of the directory. The last path is too long to share a line with
  // the words before it.
  const Case cases[] = {
      {"/srv/my bar/tuskden",
       "Can't install from \"/srv/my bar\": LORD cuts a command line at each space, so no\n"
       "space may stand in the module's path.\n"},
      {"/srv/bar\tnew/tuskden",
       "Can't install from \"/srv/bar\tnew\": LORD cuts a command line at each space, so\n"
       "no space may stand in the module's path.\n"},
      {"/srv/bar/tusk den",
       "Can't install from \"/srv/bar/tusk den\": LORD cuts a command line at each space,\n"
       "so no space may stand in the module's path.\n"},
      {"/srv/lord/modules/tuskgraves bar in the long directory/of/the/sysop's/tuskden",
       "Can't install from\n"
       "\"/srv/lord/modules/tuskgraves bar in the long directory/of/the/sysop's\": LORD\n"
       "cuts a command line at each space, so no space may stand in the module's path.\n"},
  };
  Configure();
  WriteList("; modules\r\n");
  for (const Case& c : cases) {
    EXPECT_EQ(Run(InstallModule, " ", c.program), c.shown);
    // A refusal has to come before anything is written, so the list is compared after each case.
    EXPECT_EQ(List(), "; modules\r\n");
  }
}

// The 400-character comment, the empty lines and the closing Ctrl-Z must come through byte for
// byte behind the two new lines. Losing a line or shortening one would damage the entries of other
// modules.
TEST_F(SetupProgramTest, ALargeListIsInstalledIntoWhole) {
  Configure();
  std::string text = "; " + std::string(400, '-') + "\r\n";
  for (int i = 0; i < 15; ++i) text += "/opt/lord/m" + std::to_string(i) + " /n* *\r\n\r\n";
  text += "; thirty lines and more\r\n\x1a";
  WriteList(text);
  Run(InstallModule, " ");
  EXPECT_EQ(List(),
            "/opt/lord/bar/tuskden /opt/lord/bar /n* *\r\n`0Tuskgrave's `2Bar`0!\r\n" + text);
}

TEST_F(SetupProgramTest, UpgradeAsTheConsoleShowsIt) {
  Configure();
  WriteList("; modules\r\n/OPT/LORD/BAR/TUSKDEN /OPT/LORD/BAR *\r\nBar\r\n");
  // The old entry is found though it is all in capitals, and is replaced by the program's path as
  // it is really spelled. Its display name and its place in the list stay.
  EXPECT_EQ(Run(UpgradeOldEntry, "x"),
            "\fDetected 0.6B format or before!\n"
            "\n"
            "`0Now the simply splendid programming of this EXE is happenin'!\n"
            "\n"
            "`%Wait just a second, and we'll update this proggy for ya!\n"
            "\n"
            "`$Done!... `#Hit Enter!\n");
  EXPECT_EQ(List(), "; modules\r\n/opt/lord/bar/tuskden /opt/lord/bar /n* *\r\nBar\r\n");
  // The entry now has the new form, so a second run shows nothing and waits for no key, which
  // makes it harmless to repeat.
  EXPECT_EQ(Run(UpgradeOldEntry, ""), "");
}

TEST_F(SetupProgramTest, AFirstRunNamesTheDirectoryAboveAsTheLordDirectory) {
  // The path is compared in canonical form, as the current directory comes back with symbolic
  // links resolved and the temporary one may contain some. The result ends in a slash.
  EXPECT_EQ(FirstRunLordPath(platform::CurrentDirectory()),
            fs::canonical(root_.path()).string() + "/");
  // The root has no directory above it, so it stays itself, with one slash and not two.
  EXPECT_EQ(FirstRunLordPath("/"), "/");
}

}  // namespace
}  // namespace tusk::setup
