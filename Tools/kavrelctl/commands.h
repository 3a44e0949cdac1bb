// The tool's commands. Each parses all of its arguments before it opens the
// link, and returns the process's exit code.
#pragma once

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
int RunVersion(Context& ctx, const Args& args);
int RunHelp(Context& ctx, const Args& args);

// The manual: the commands, then every item and action from the tables.
std::string Manual();

}  // namespace kavrelctl
