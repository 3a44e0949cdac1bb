// SPDX-License-Identifier: MIT
// Everything written to the process's standard output while the object lives,
// the library's trace included: descriptor 1 is pointed at a file of this
// process's own, so the trace of thousands of frames stays out of the test log
// and can be searched, while other test programs run at the same time.
#pragma once

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

class CapturedStdout {
 public:
  CapturedStdout() : path_(::testing::TempDir() + "kavrel_trace." + std::to_string(getpid())) {
    std::fflush(stdout);
    saved_ = dup(fileno(stdout));
    const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | kPrivate, 0600);
    dup2(fd, fileno(stdout));
    close(fd);
  }
  ~CapturedStdout() {
    Restore();
    std::remove(path_.c_str());
  }
  CapturedStdout(const CapturedStdout&) = delete;
  CapturedStdout& operator=(const CapturedStdout&) = delete;

  // Ends the capture and returns what was written.
  std::string Text() {
    Restore();
    std::ifstream in(path_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  // The bytes as written (no line-end translation), and not inherited.
#ifdef _WIN32
  static constexpr int kPrivate = O_BINARY | O_NOINHERIT;
#else
  static constexpr int kPrivate = O_CLOEXEC;
#endif

  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stdout);
    dup2(saved_, fileno(stdout));
    close(saved_);
    saved_ = -1;
  }

  std::string path_;
  int saved_ = -1;
};

// How many times needle occurs in text, one occurrence after the other.
inline size_t Occurrences(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}
