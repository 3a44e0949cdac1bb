// SPDX-License-Identifier: MIT
// Threads started inside this scope (the broker connection, the HTTP server)
// inherit a mask with every signal blocked, so the event loop's thread alone
// receives SIGTERM and SIGHUP.
#pragma once

#include <signal.h>

namespace kavreld::telemetry {

class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace kavreld::telemetry
