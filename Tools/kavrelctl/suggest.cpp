// SPDX-License-Identifier: MIT
#include "suggest.h"

#include <algorithm>
#include <cctype>

namespace kavrelctl {

namespace {

// Finds the known names nearest to a mistyped word and words them as a hint. Closest scores the
// names with Distance, ignoring case, and DidYouMean joins the best into a phrase, or gives an
// empty string that callers can append as it is.
constexpr size_t kMaxSuggestions = 3;

std::string Lower(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Edits (insert, delete, replace, swap of neighbours) that turn a into b.
size_t Distance(const std::string& a, const std::string& b) {
  // d[i][j] is the number of edits from the first i letters of a to the first j of b.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // Neighbours swapped cost one edit, not two: "mod" to "mdo" is 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

bool SameWord(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

std::vector<std::string> Closest(const std::string& word, const std::vector<std::string>& known) {
  const std::string typed = Lower(word);
  // One edit for each three letters typed, but at least one: 3 letters allow 1, 7 allow 2.
  const size_t allowed = std::max<size_t>(1, typed.size() / 3);
  std::vector<std::pair<size_t, std::string>> near;
  for (const std::string& name : known) {
    // "mdo" is close to "battery.mdo": a family's items are compared by their
    // own name too.
    const std::string full = Lower(name);
    // Without a dot, find gives npos, and npos + 1 is 0, so both candidates are the full name.
    for (const std::string& candidate : {full, full.substr(full.find('.') + 1)}) {
      const bool begins = typed.size() >= 2 && candidate.compare(0, typed.size(), typed) == 0;
      const size_t distance = begins ? 0 : Distance(typed, candidate);
      if (distance <= allowed) near.emplace_back(distance, name);
    }
  }
  // Stable, so equally close names keep the order of known.
  std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> names;
  for (const auto& [distance, name] : near) {
    if (names.size() < kMaxSuggestions && std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(name);
    }
  }
  return names;
}

std::string DidYouMean(const std::string& word, const std::vector<std::string>& known) {
  const std::vector<std::string> names = Closest(word, known);
  if (names.empty()) return "";
  std::string text = " (did you mean ";
  for (size_t i = 0; i < names.size(); ++i) {
    // Three names read "a, b or c".
    text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  }
  return text + "?)";
}

}  // namespace kavrelctl
