/*
 * Carries one run of the report from the words after "--report" to its exit code. The options
 * choose between one player's story and the ledger of the log, and the chosen one is read to the
 * end before anything goes to standard output, so a log that fails to read leaves no half report.
 * The bulletin comes last, from the same ledger as the report, and its failure changes only the
 * exit code of a report already printed.
 */
#include "report/report_command.h"

#include <cstdio>
#include <optional>
#include <string>

#include "platform/errors.h"
#include "platform/files.h"
#include "report/bulletin.h"
#include "report/kept_files.h"
#include "report/ledger.h"
#include "report/player_story.h"
#include "report/report_args.h"
#include "report/report_text.h"

namespace tusk::report {
namespace {

// One player's story on standard output; a player found nowhere, or a
// player file that cannot be read, is one line on standard error and exit
// code 1.
int TellStory(const PlayerStory& story, const std::string& dir) {
  if (!story.Found()) {
    std::fprintf(stderr, "%s\n", NotFoundLine(story, dir).c_str());
    return 1;
  }
  const std::string text = StoryText(story);
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Flushed before the error line below, so the story comes first when both streams go to one
  // place.
  std::fflush(stdout);
  if (story.record_error.empty()) return 0;
  std::fprintf(stderr, "tuskden: %s.\n", story.record_error.c_str());
  return 1;
}

}  // namespace

int ReportCommand(platform::FileSystem& fs, std::span<const std::string> args) {
  std::string error;
  std::optional<ReportOptions> options = ParseReportArgs(args, error);
  if (!options) {
    std::fprintf(stderr, "tuskden: %s.\nUsage:\n%s", error.c_str(), kReportUsage);
    return 1;
  }
  // Settled before the first use, because the reads, the not-found line and the kept-file test all
  // take this same directory.
  if (options->dir.empty()) options->dir = platform::CurrentDirectory();
  Ledger ledger;
  // Holds a value only when a player was named; after the reads that alone decides which output
  // follows.
  std::optional<PlayerStory> story;
  try {
    if (!options->player.empty()) {
      story = ReadStory(fs, options->dir, options->player, options->since);
    } else {
      ledger = ReadLedger(fs, options->dir, options->since);
    }
  } catch (const platform::IoError& failure) {
    const std::string path = platform::EscapedPath(failure.path);
    // A directory that does not exist holds no log either.
    if (failure.number == platform::kFileNotFound || failure.number == platform::kPathNotFound) {
      std::fprintf(stderr, "tuskden: there is no log %s to report on.\n", path.c_str());
    } else {
      std::fprintf(stderr, "tuskden: the log %s cannot be read (%s).\n", path.c_str(),
                   platform::IoErrorMeaning(failure.number).c_str());
    }
    return 1;
  }
  if (story) return TellStory(*story, options->dir);
  const std::string text = ReportText(ledger);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  if (options->bulletin.empty()) return 0;
  try {
    // The refusal is thrown to share the message below; its path is the bulletin's own, so no
    // second file is named.
    if (IsKeptFile(fs, options->bulletin, options->dir)) {
      throw platform::IoError(platform::kFileAccessDenied, options->bulletin);
    }
    platform::RewriteFile(fs, options->bulletin, BulletinScreen(ledger));
  } catch (const platform::IoError& failure) {
    // The temporary file beside it, when that is what failed, is named too.
    const std::string also = failure.path == options->bulletin
                                 ? std::string()
                                 : " on " + platform::EscapedPath(failure.path);
    std::fprintf(stderr, "tuskden: the bulletin %s cannot be written (%s%s).\n",
                 platform::EscapedPath(options->bulletin).c_str(),
                 platform::IoErrorMeaning(failure.number).c_str(), also.c_str());
    return 1;
  }
  return 0;
}

}  // namespace tusk::report
