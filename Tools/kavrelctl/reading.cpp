#include "reading.h"

#include "Kavrel.h"
#include "output.h"
#include "vocabulary.h"

namespace kavrelctl {

namespace {
constexpr int kBiosVersionSize = 256;
}

std::optional<std::string> ReadBiosVersion() {
  char version[kBiosVersionSize] = {};
  if (Get_BIOS_Version(version, kBiosVersionSize) == 0) return std::nullopt;
  return std::string(version);
}

Reading ReadItem(const Item& item, int index) {
  Reading reading{RESULT_FAILED};
  reading.result = item.get(index, reading.values);
  return reading;
}

std::string ValueJson(const Format& format, int value) {
  return JsonObject().Number("value", value).Text("text", Render(format, value)).str();
}

std::string ErrorJson(const Reading& reading) {
  JsonObject error;
  error.Text("error", ResultName(reading.result)).Number("code", reading.result);
  if (reading.skipped) error.Raw("skipped", "true");
  return error.str();
}

std::string ErrorText(const Reading& reading) {
  std::string text = "?  (" + ResultName(reading.result);
  if (reading.result > RESULT_OK) text += " " + std::to_string(reading.result);
  return text + (reading.skipped ? ", not asked" : "") + ")";
}

}  // namespace kavrelctl
