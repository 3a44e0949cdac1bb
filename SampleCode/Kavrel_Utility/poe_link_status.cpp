// SPDX-License-Identifier: MIT
#include "poe_link_status.h"

#include "value_text.h"

namespace kavrel::ui {

// From builds the formatter for the shared format; it is applied at once.
std::string PoeLinkStatusText(int status) { return From(vocabulary::formats::kPoeLink)(status); }

}  // namespace kavrel::ui
