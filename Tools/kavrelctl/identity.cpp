// SPDX-License-Identifier: MIT
// bios-version and version: identity that needs no controller link.
#include "Kavrel.h"
#include "commands.h"
#include "output.h"
#include "reading.h"
#include "vocabulary.h"

#ifndef KAVRELCTL_VERSION
// Takes effect only when the build defines no version itself, so that RunVersion still compiles.
#define KAVRELCTL_VERSION "0.0"
#endif

namespace kavrelctl {

// Prints the BIOS version, or the versions of the tool and the library, as plain text or as JSON.
// Both commands refuse arguments and take the context only for its output mode and error reports;
// neither calls Connect. A BIOS version that cannot be read is reported as RESULT_FAILED together
// with the reason the reading gave.
int RunBiosVersion(Context& ctx, const Args& args) {
  if (!args.empty()) return ctx.UsageError("bios-version takes no arguments");
  const BiosVersion bios = ReadBiosVersion();
  if (!bios.version) return ctx.Failure("bios-version", RESULT_FAILED, bios.reason);
  if (ctx.json()) {
    PrintJson({{"bios-version", *bios.version}});
  } else {
    Print(*bios.version + "\n");
  }
  return kExitOk;
}

// The library fills in both numbers through the pointers: 1 and 2 become "1.2".
std::string LibraryVersion() {
  int major = 0;
  int minor = 0;
  Get_DLL_Version(&major, &minor);
  return std::to_string(major) + "." + std::to_string(minor);
}

int RunVersion(Context& ctx, const Args& args) {
  if (!args.empty()) return ctx.UsageError("version takes no arguments");
  if (ctx.json()) {
    PrintJson({{"kavrelctl", KAVRELCTL_VERSION}, {"library", LibraryVersion()}});
  } else {
    Print(std::string("kavrelctl ") + KAVRELCTL_VERSION + "\nDLL ver : " + LibraryVersion() + "\n");
  }
  return kExitOk;
}

}  // namespace kavrelctl
