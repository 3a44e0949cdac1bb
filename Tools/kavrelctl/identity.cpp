// bios-version and version: identity that needs no controller link.
#include "Kavrel.h"
#include "commands.h"
#include "output.h"
#include "reading.h"
#include "vocabulary.h"

#ifndef KAVRELCTL_VERSION
#define KAVRELCTL_VERSION "0.0"
#endif

namespace kavrelctl {

int RunBiosVersion(Context& ctx, const Args& args) {
  if (!args.empty()) return ctx.UsageError("bios-version takes no arguments");
  const std::optional<std::string> version = ReadBiosVersion();
  if (!version) return ctx.Failure("bios-version", RESULT_FAILED, "the firmware's tables could not be read");
  Print(ctx.json() ? JsonObject().Text("bios-version", *version).str() + "\n" : *version + "\n");
  return kExitOk;
}

int RunVersion(Context& ctx, const Args& args) {
  if (!args.empty()) return ctx.UsageError("version takes no arguments");
  int major = 0;
  int minor = 0;
  Get_DLL_Version(&major, &minor);
  const std::string library = std::to_string(major) + "." + std::to_string(minor);
  if (ctx.json()) {
    Print(JsonObject().Text("kavrelctl", KAVRELCTL_VERSION).Text("library", library).str() + "\n");
  } else {
    Print(std::string("kavrelctl ") + KAVRELCTL_VERSION + "\nDLL ver : " + library + "\n");
  }
  return kExitOk;
}

}  // namespace kavrelctl
