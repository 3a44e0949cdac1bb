// SPDX-License-Identifier: MIT
#include "choice_texts.h"

namespace kavrel::vocabulary::choices {

// Spacing matters only for display: Parse drops blanks and letter case, so typing "1 min" against
// kDelayOn still gives code 2.
const Format kDelayOff{Format::kTable,
                       {"20 Sec", "1 Min", "5 Mins", "10 Mins", "30 Mins", "1 Hour", "6 Hours", "18 Hours"}};
const Format kDelayOn{Format::kTable,
                      {"10 Sec", "30 Sec", "1Min", "5 Mins", "10 Mins", "15 Mins", "30 Mins", "1 Hour"}};

}  // namespace kavrel::vocabulary::choices
