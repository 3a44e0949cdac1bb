// SPDX-License-Identifier: MIT
// access: the port the port rule picks for this user and whether settings
// go through there, found from the files alone (nothing connects), so a
// front end can show values read-only before anyone tries a setting.
#include "commands.h"
#include "vocabulary.h"

namespace kavrelctl {

namespace {

const char* KindName(kavrel::port_rule::PortKind kind) {
  switch (kind) {
    case kavrel::port_rule::PortKind::kNamed: return "named";
    case kavrel::port_rule::PortKind::kControlSocket: return "control-socket";
    case kavrel::port_rule::PortKind::kReadOnlySocket: return "read-only-socket";
    case kavrel::port_rule::PortKind::kDevice: break;
  }
  return "device";
}

}  // namespace

int RunAccess(Context& ctx, const Args& args) {
  if (!args.empty()) return ctx.UsageError("access takes no arguments");
  const kavrel::port_rule::PortChoice choice = kavrel::port_rule::FindPort();
  const bool settings = choice.kind != kavrel::port_rule::PortKind::kReadOnlySocket;
  const std::string reason = settings ? "" : ReadOnlyAdvice();
  if (ctx.json()) {
    Json json = {{"port", choice.path}, {"kind", KindName(choice.kind)}, {"settings", settings}};
    if (!settings) json["reason"] = reason;
    PrintJson(json);
  } else {
    Print(choice.path + " (" + KindName(choice.kind) + "): " + (settings ? "settings allowed" : reason) + "\n");
  }
  return kExitOk;
}

}  // namespace kavrelctl
