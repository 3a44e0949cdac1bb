// SPDX-License-Identifier: MIT
#include "context.h"

#include <utility>

#include "Kavrel.h"
#include "port_problem.h"
#include "vocabulary.h"

namespace kavrelctl {

namespace {

// Opens and closes the controller link, and turns failures into printed messages and exit codes.
// Connect and Disconnect keep connected_ in step with the library, so an open link is not opened
// again and the destructor closes what is left. When the link cannot be opened, the port found by
// Choice is diagnosed; Choice looks it up once and keeps the answer. UsageError, Failure and
// SettingFailure only choose the text and details, then end in Report, whose return value the
// commands pass on as their own.
Json PortProblemDetails(int result, PortProblem problem, const std::string& port) {
  return {{"result", ResultName(result)}, {"code", result}, {"problem", PortProblemName(problem)}, {"port", port}};
}

}  // namespace

Context::Context(bool json, const std::string& port, ProfileOptions profile)
    : json_(json), profile_(std::move(profile)) {
  if (!port.empty()) kavrel::port_rule::NamePort(port);
}

Context::~Context() { Disconnect(); }

const kavrel::port_rule::PortChoice& Context::Choice() const {
  if (!choice_) choice_ = kavrel::port_rule::FindPort();
  return *choice_;
}

std::string Context::Port() const { return Choice().path; }

int Context::Connect() {
  if (connected_) return kExitOk;
  // The leading :: picks the library's function; without it this method would call itself.
  const int result = ::Connect();
  if (result == RESULT_OK) {
    connected_ = true;
    return kExitOk;
  }
  const PortDiagnosis diagnosis = DiagnosePort(Port());
  return Report(ExitCodeOf(result), diagnosis.reason, PortProblemDetails(result, diagnosis.problem, diagnosis.path));
}

void Context::Disconnect() {
  if (connected_) ::Disconnect();
  connected_ = false;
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

int Context::SettingFailure(const std::string& subject, int result) const {
  // Only RESULT_FAILED on the read-only socket is taken as a refusal; other results keep their
  // usual text. The result is tested first, so the port is looked up only when it matters.
  if (result != RESULT_FAILED || Choice().kind != kavrel::port_rule::PortKind::kReadOnlySocket) {
    return Failure(subject, result);
  }
  const std::string message = subject + ": " + ReadOnlyAdvice() + " (" + ResultName(result) + ")";
  return Report(ExitCodeOf(result), message, PortProblemDetails(result, PortProblem::kReadOnly, Port()));
}

int Context::Report(int exitCode, const std::string& message, Json details) const {
  PrintError(message);
  if (json_) {
    Json error = {{"message", message}};
    // A "message" key in details would replace the one set above.
    error.update(details);
    PrintJson({{"error", error}, {"exit", exitCode}});
  }
  return exitCode;
}

}  // namespace kavrelctl
