#include "output.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace kavrelctl {

namespace {

std::atomic<int> g_output{STDOUT_FILENO};
std::atomic<bool> g_closed{false};

bool WriteAll(int fd, const std::string& text) {
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// Length of the valid UTF-8 sequence at text[i], or 0 when it is not one.
size_t Utf8SequenceAt(const std::string& text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  const size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 0;
  if (length == 0 || i + length > text.size()) return 0;
  for (size_t k = i + 1; k < i + length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
  }
  return length;
}

void AppendEscaped(std::string& json, unsigned char c) {
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
  json += escaped;
}

}  // namespace

void SeparateTraceFromOutput(bool showTrace) {
  const int output = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (output < 0) return;  // no standard output at all: nothing to keep apart
  g_output = output;
  const int sink = showTrace ? STDERR_FILENO : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (sink >= 0) ::dup2(sink, STDOUT_FILENO);
  if (sink > STDERR_FILENO) ::close(sink);
}

void Print(const std::string& text) {
  if (g_closed) return;
  if (!WriteAll(g_output, text)) g_closed = true;
}

bool OutputClosed() { return g_closed; }

void PrintError(const std::string& text) { WriteAll(STDERR_FILENO, "kavrelctl: " + text + "\n"); }

std::string JsonString(const std::string& text) {
  std::string json = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += static_cast<char>(c);
    } else if (c < 0x20) {
      AppendEscaped(json, c);
    } else if (c < 0x80) {
      json += static_cast<char>(c);
    } else if (const size_t length = Utf8SequenceAt(text, i); length > 0) {
      json.append(text, i, length);
      i += length - 1;
    } else {
      AppendEscaped(json, c);  // a stray byte of another encoding, read as Latin-1
    }
  }
  return json + "\"";
}

std::string JsonStrings(const std::vector<std::string>& texts) {
  std::string json = "[";
  for (size_t i = 0; i < texts.size(); ++i) json += (i > 0 ? "," : "") + JsonString(texts[i]);
  return json + "]";
}

JsonObject& JsonObject::Raw(const std::string& key, const std::string& json) {
  if (!members_.empty()) members_ += ",";
  members_ += JsonString(key) + ":" + json;
  return *this;
}

JsonObject& JsonObject::Text(const std::string& key, const std::string& text) { return Raw(key, JsonString(text)); }

JsonObject& JsonObject::Number(const std::string& key, long number) { return Raw(key, std::to_string(number)); }

std::string JsonObject::str() const { return "{" + members_ + "}"; }

}  // namespace kavrelctl
