// SPDX-License-Identifier: MIT
#include "context.h"

#include <cstdlib>

#include "Kavrel.h"
#include "port_problem.h"
#include "vocabulary.h"

namespace kavrelctl {

Context::~Context() { Disconnect(); }

std::string Context::Port() const { return port_.empty() ? ConfiguredPort() : port_; }

int Context::Connect() {
  if (connected_) return kExitOk;
  if (!port_.empty()) ::setenv("KAVREL_SERIAL_PORT", port_.c_str(), 1);
  const int result = ::Connect();
  if (result == RESULT_OK) {
    connected_ = true;
    return kExitOk;
  }
  const PortDiagnosis diagnosis = DiagnosePort(Port());
  return Report(ExitCodeOf(result), diagnosis.reason,
                {{"result", ResultName(result)},
                 {"code", result},
                 {"problem", PortProblemName(diagnosis.problem)},
                 {"port", diagnosis.path}});
}

void Context::Disconnect() {
  if (connected_) ::Disconnect();
  connected_ = false;
}

bool Context::PortNamed() const {
  const char* fromEnvironment = std::getenv("KAVREL_SERIAL_PORT");
  return !port_.empty() || (fromEnvironment != nullptr && *fromEnvironment != '\0');
}

bool Context::Reopen() {
  Disconnect();
  connected_ = ::Connect() == RESULT_OK;
  return connected_;
}

int Context::UsageError(const std::string& message) const {
  return Report(kExitUsage, message + " (see kavrelctl --help)");
}

int Context::Failure(const std::string& subject, int result, const std::string& reason) const {
  const std::string message =
      subject + ": " + (reason.empty() ? DescribeResult(result) : reason + " (" + ResultName(result) + ")");
  return Report(ExitCodeOf(result), message, {{"result", ResultName(result)}, {"code", result}});
}

int Context::Report(int exitCode, const std::string& message, Json details) const {
  PrintError(message);
  if (json_) {
    Json error = {{"message", message}};
    error.update(details);
    PrintJson({{"error", error}, {"exit", exitCode}});
  }
  return exitCode;
}

}  // namespace kavrelctl
