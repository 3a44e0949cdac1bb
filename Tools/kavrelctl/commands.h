// SPDX-License-Identifier: MIT
// The tool's commands. Each parses all of its arguments before it opens the
// link, and returns the process's exit code. The command table drives the
// parser, the help, the manual page and the shell completion.
#pragma once

#include <string>
#include <vector>

#include "context.h"

namespace kavrelctl {

int RunStatus(Context& ctx, const Args& args);
int RunGet(Context& ctx, const Args& args);
int RunSet(Context& ctx, const Args& args);
int RunAction(Context& ctx, const Args& args);  // args[0] names the action
int RunBattery(Context& ctx, const Args& args);
int RunPoe(Context& ctx, const Args& args);
int RunGsensor(Context& ctx, const Args& args);
int RunMonitor(Context& ctx, const Args& args);
int RunBiosVersion(Context& ctx, const Args& args);
int RunCatalogue(Context& ctx, const Args& args);
int RunVersion(Context& ctx, const Args& args);
int RunAccess(Context& ctx, const Args& args);
int RunExport(Context& ctx, const Args& args);
int RunDiff(Context& ctx, const Args& args);
int RunApply(Context& ctx, const Args& args);

std::string LibraryVersion();
std::vector<std::string> GsensorRegisterNames();

struct Command {
  const char* name;
  const char* arguments;  // "ITEM [INDEX] [FIELD]", or "" for none
  const char* summary;
  int (*run)(Context&, const Args&);  // null: help, run by the parser
};

const std::vector<Command>& Commands();
std::vector<std::string> CommandNames();

// What a command's help adds below its usage, from the item, group and
// register tables: the items get and set know, the status groups...
std::string CommandDetails(const std::string& command);
// How values may be typed.
extern const char* const kValuesHelp;

}  // namespace kavrelctl
