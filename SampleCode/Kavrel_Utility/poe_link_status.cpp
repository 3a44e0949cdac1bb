#include "poe_link_status.h"

namespace kavrel::ui {

namespace {

constexpr const char* kDetections[8] = {"Unknow",        "Short",        "Cpd too high", "RSIG too low",
                                        "Good",          "RSIG too high", "Open Circuit", ""};
constexpr const char* kClassifications[8] = {"Unknow",  "Class 1", "Class 2", "Class 3",
                                             "Class 4", "",        "Class 0", "Over-Current"};

}  // namespace

QString PoeLinkStatusText(int status) {
  return QString::fromLatin1(kDetections[status & 0x07]) + QStringLiteral(", ") +
         QString::fromLatin1(kClassifications[(status >> 4) & 0x07]);
}

}  // namespace kavrel::ui
