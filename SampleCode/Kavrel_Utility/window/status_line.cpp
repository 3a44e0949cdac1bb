// SPDX-License-Identifier: MIT
#include "status_line.h"

#include "result_texts.h"

namespace kavrel::ui {

// The general meaning of the result, for windows that don't override it.
std::string StatusLine::Explain(int result) const { return vocabulary::DescribeResult(result); }

}  // namespace kavrel::ui
