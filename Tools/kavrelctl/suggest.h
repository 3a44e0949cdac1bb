// SPDX-License-Identifier: MIT
// Names typed in any case, and the closest known names for a misspelt one.
#pragma once

#include <string>
#include <vector>

namespace kavrelctl {

// The same word in any letter case.
bool SameWord(const std::string& a, const std::string& b);

// The known names closest to a misspelt word (a typo or two, or the start of
// the name), best first; empty when none is close.
std::vector<std::string> Closest(const std::string& word, const std::vector<std::string>& known);

// " (did you mean voltage or battery.voltage?)", or empty.
std::string DidYouMean(const std::string& word, const std::vector<std::string>& known);

}  // namespace kavrelctl
