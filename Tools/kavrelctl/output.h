// SPDX-License-Identifier: MIT
// Results go to the real standard output; the library's frame trace, which it
// writes to file descriptor 1, is sent to /dev/null or (with --trace) to
// standard error.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace kavrelctl {

// JSON documents keep their members in the order they were added.
using Json = nlohmann::ordered_json;

// Keeps the real standard output for Print and points descriptor 1 elsewhere.
// Call once, before any library call.
void SeparateTraceFromOutput(bool showTrace);

// Writes the text to the real standard output in one piece. After the reader
// went away (a closed pipe) output stops and OutputClosed() turns true.
void Print(const std::string& text);
bool OutputClosed();

// One JSON document on one line. Bytes that are not UTF-8 (a firmware string
// in another encoding) become U+FFFD.
void PrintJson(const Json& document);

// "kavrelctl: TEXT" on standard error.
void PrintError(const std::string& text);

}  // namespace kavrelctl
