// Runs a program as a sysop's shell or cron would: no terminal, standard
// input from /dev/null, standard output and error kept apart.
#pragma once

#include <string>
#include <vector>

namespace tusk::test_support {

struct PlainRun {
  int exit_code = -1;  // 128 + signal when a signal ended it
  std::string out;
  std::string err;
};

// `program` with `args` (argv[1..]) in the directory `dir`; waits for it.
// `honour_file_permissions`: run as root without the capabilities that
// override file permissions, so a read-only directory holds it back.
PlainRun RunPlain(const std::string& program, const std::vector<std::string>& args,
                  const std::string& dir, bool honour_file_permissions = false);

}  // namespace tusk::test_support
