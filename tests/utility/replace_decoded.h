// SPDX-License-Identifier: MIT
// Values a controller could report that the library's decoding cannot carry:
// a test defines a library query of its own, which the utility then calls.
#pragma once

#include <dlfcn.h>

#include <optional>
#include <vector>

#include "Kavrel.h"

namespace kavrel::test {

// Runs the library's query, then puts the test's values in place of what it
// decoded when the query succeeded: values the controller's bytes can mean
// but the library's decoding never yields (negative, or beyond one bit).
template <typename... Out>
int ReplaceDecoded(const char* query, const std::optional<std::vector<int>>& replacement, Out*... out) {
  const auto library = reinterpret_cast<int (*)(Out * ...)>(dlsym(RTLD_NEXT, query));
  const int result = library(out...);
  if (result == RESULT_OK && replacement) {
    size_t next = 0;
    ((*out = replacement->at(next++)), ...);
  }
  return result;
}

}  // namespace kavrel::test
