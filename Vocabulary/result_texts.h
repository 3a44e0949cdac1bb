// SPDX-License-Identifier: MIT
// What a library result means for the user: its name, a few words, and the
// exit code class it falls in.
#pragma once

#include <string>

namespace kavrel::vocabulary {

enum ExitCode {
  kExitOk = 0,
  kExitRefused = 1,   // the controller refused or failed
  kExitUsage = 2,
  kExitNoPort = 3,    // no port, port busy, or the link could not start
  kExitNoReply = 4,
  kExitBadReply = 5,  // bad reply from the battery module
  kExitDiffers = 6,   // diff, apply --check: the controller differs from the profile
};

// "RESULT_TIMEOUT"; a setting's status byte 2..255 has no name and reads "STATUS_BYTE".
std::string ResultName(int result);

// "no reply (RESULT_TIMEOUT)", "refused (status byte 7)".
std::string DescribeResult(int result);

int ExitCodeOf(int result);

}  // namespace kavrel::vocabulary
