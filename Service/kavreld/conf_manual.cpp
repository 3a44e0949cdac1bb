// SPDX-License-Identifier: MIT
// Writes kavreld.conf(5) from its template, with the entries of the keys
// written from the key table in place of @SERVICE_KEYS@ (kavreld's own keys)
// and @TELEMETRY_KEYS@. Run by the build: kavreld-conf-manual TEMPLATE > PAGE
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "config.h"

namespace {

using kavreld::Key;
using kavreld::Part;

// Text as roff shows it: hyphens and backslashes escaped, no line taken for a
// request.
std::string Roff(const std::string& text) {
  std::string out = text.empty() || (text[0] != '.' && text[0] != '\'') ? "" : "\\&";
  for (const char c : text) out += c == '\\' ? "\\e" : c == '-' ? "\\-" : std::string(1, c);
  return out;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : ", ") + word;
  return text;
}

// "on-EVENT = ACTION" for the rows of a pattern, "max-clients = N" for one key.
std::string Heading(const Key& key, size_t prefixLength) {
  const std::string name = key.pattern.empty() ? key.name : key.pattern;
  return ".TP\n\\fB" + Roff(name.substr(0, prefixLength)) + "\\fI" + Roff(name.substr(prefixLength)) +
         "\\fR = \\fI" + Roff(key.form) + "\\fR\n";
}

// Each default of a pattern's rows, named when they differ.
std::string Defaults(const std::vector<const Key*>& rows, size_t prefixLength) {
  bool same = true;
  for (const Key* row : rows) same = same && row->defaultValue == rows.front()->defaultValue;
  if (same) return DefaultText(*rows.front()).empty() ? "" : "Default: " + Roff(DefaultText(*rows.front())) + ".\n";
  std::string text;
  for (const Key* row : rows) {
    if (row->defaultValue.empty()) continue;
    text += "Default for " + Roff(row->name.substr(prefixLength)) + ": " + Roff(row->defaultValue) + ".\n";
  }
  return text;
}

// One entry: a key, or every row of a pattern ("on-EVENT" stands for
// "on-sleep-key", "on-alarm-fan-error", ...).
std::string Entry(const std::vector<const Key*>& rows) {
  const Key& key = *rows.front();
  const size_t prefixLength = key.pattern.empty() ? key.name.size() : key.pattern.rfind('-') + 1;
  std::string text = Heading(key, prefixLength) + Roff(key.help) + "\n";
  if (!key.pattern.empty()) {
    std::vector<std::string> names;
    for (const Key* row : rows) names.push_back("\\fB" + Roff(row->name.substr(prefixLength)) + "\\fR");
    text += "\\fI" + Roff(key.pattern.substr(prefixLength)) + "\\fR is one of " + Joined(names) + ".\n";
  }
  if (!key.binding.range.empty()) text += "Values: " + Roff(key.binding.range) + ".\n";
  text += Defaults(rows, prefixLength);
  if (key.onCommandLine) text += "Also the option \\fB\\-\\-" + Roff(key.name) + "\\fR.\n";
  if (key.part != Part::kService) text += "A mistake here switches " + std::string(PartName(key.part)) + " off.\n";
  return text;
}

std::string Entries(bool serviceKeys) {
  std::string text;
  const std::vector<Key>& keys = kavreld::Keys();
  for (size_t i = 0; i < keys.size();) {
    std::vector<const Key*> rows = {&keys[i++]};
    while (i < keys.size() && !keys[i].pattern.empty() && keys[i].pattern == rows.front()->pattern) {
      rows.push_back(&keys[i++]);
    }
    if ((rows.front()->part == Part::kService) == serviceKeys) text += Entry(rows);
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::ifstream page(argc == 2 ? argv[1] : "");
  if (!page) {
    std::cerr << "kavreld-conf-manual: give the template of kavreld.conf(5), which can be read\n";
    return 2;
  }
  for (std::string line; std::getline(page, line);) {
    if (line == "@SERVICE_KEYS@" || line == "@TELEMETRY_KEYS@") {
      std::cout << Entries(line == "@SERVICE_KEYS@");
    } else {
      std::cout << line << "\n";
    }
  }
  return 0;
}
