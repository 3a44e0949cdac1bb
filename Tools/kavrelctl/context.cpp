#include "context.h"

#include <cstdlib>

#include "Kavrel.h"
#include "output.h"
#include "vocabulary.h"

namespace kavrelctl {

namespace {
constexpr const char* kDefaultPort = "/dev/ttyS5";
}

Context::~Context() {
  if (connected_) Disconnect();
}

std::string Context::PortName() const {
  const char* fromEnvironment = std::getenv("KAVREL_SERIAL_PORT");
  if (fromEnvironment != nullptr && *fromEnvironment != '\0') return fromEnvironment;
  return kDefaultPort;
}

int Context::Connect() {
  if (connected_) return kExitOk;
  if (!port_.empty()) ::setenv("KAVREL_SERIAL_PORT", port_.c_str(), 1);
  const int result = ::Connect();
  if (result == RESULT_OK) {
    connected_ = true;
    return kExitOk;
  }
  return Failure("cannot open " + PortName(), result);
}

int Context::UsageError(const std::string& message) const {
  return Report(kExitUsage, message + " (see kavrelctl --help)",
                JsonObject().Text("message", message).str());
}

int Context::Failure(const std::string& subject, int result, const std::string& reason) const {
  const int exitCode = ExitCodeOf(result);
  const std::string message =
      subject + ": " + (reason.empty() ? DescribeResult(result) : reason + " (" + ResultName(result) + ")");
  return Report(exitCode, message,
                JsonObject().Text("message", message).Text("result", ResultName(result)).Number("code", result).str());
}

int Context::Report(int exitCode, const std::string& message, const std::string& errorJson) const {
  PrintError(message);
  if (json_) Print(JsonObject().Raw("error", errorJson).Number("exit", exitCode).str() + "\n");
  return exitCode;
}

}  // namespace kavrelctl
