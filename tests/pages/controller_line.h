// SPDX-License-Identifier: MIT
// The far end for the page tests: the controller simulator with every value
// at its default, reached through its own control language. On Linux it runs
// in process on a pseudo-terminal named to the library; under Wine it is the
// native simulator on COM6.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace kavrel::test {

class ControllerLine {
 public:
  ControllerLine();
  ~ControllerLine();
  ControllerLine(const ControllerLine&) = delete;
  ControllerLine& operator=(const ControllerLine&) = delete;

  // A control line that must succeed; its reply.
  std::string Command(const std::string& line);
  // Request frames the simulator has received.
  size_t Requests();

  // The simulator, as each platform reaches it.
  struct FarEnd;
  FarEnd& farEnd() { return *far_; }

 private:
  std::unique_ptr<FarEnd> far_;
};
}  // namespace kavrel::test
