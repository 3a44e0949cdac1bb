// Results go to the real standard output; the library's frame trace, which it
// writes to file descriptor 1, is sent to /dev/null or (with --trace) to
// standard error.
#pragma once

#include <string>
#include <vector>

namespace kavrelctl {

// Keeps the real standard output for Print and points descriptor 1 elsewhere.
// Call once, before any library call.
void SeparateTraceFromOutput(bool showTrace);

// Writes the text to the real standard output in one piece. After the reader
// went away (a closed pipe) output stops and OutputClosed() turns true.
void Print(const std::string& text);
bool OutputClosed();

// "kavrelctl: TEXT" on standard error.
void PrintError(const std::string& text);

// Building blocks of JSON documents.
std::string JsonString(const std::string& text);
std::string JsonStrings(const std::vector<std::string>& texts);

class JsonObject {
 public:
  JsonObject& Raw(const std::string& key, const std::string& json);
  JsonObject& Text(const std::string& key, const std::string& text);
  JsonObject& Number(const std::string& key, long number);
  bool Empty() const { return members_.empty(); }
  std::string str() const;

 private:
  std::string members_;
};

}  // namespace kavrelctl
