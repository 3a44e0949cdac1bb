// SPDX-License-Identifier: MIT
#include "reading.h"

#include <unistd.h>

#include <cstdlib>

#include "Kavrel.h"
#include "vocabulary.h"

namespace kavrelctl {

namespace {
// Reads single values from the controller and the host, and turns each result into JSON or text.
// ReadItem fills a Reading, which goes to ValueJson field by field on success, or whole to
// ErrorJson or ErrorText on failure.
constexpr int kBiosVersionSize = 256;
constexpr const char* kFirmwareTable = "/sys/firmware/dmi/tables/DMI";

// Why the table gives no version: the file the library reads is missing (most
// virtual machines and containers have none), only root may read it, or it
// holds no BIOS Information.
std::string UnreadableTableReason() {
  const char* override = std::getenv("KAVREL_SMBIOS_TABLE");
  // An empty variable counts as unset.
  const std::string table = override != nullptr && *override != '\0' ? override : kFirmwareTable;
  // Existence is tested first, since the read test fails for a missing file too.
  if (::access(table.c_str(), F_OK) != 0) return "no firmware table on this machine: " + table + " does not exist";
  if (::access(table.c_str(), R_OK) != 0) return "the firmware's table " + table + " is readable by root only";
  return "the firmware's table " + table + " holds no BIOS version";
}
}  // namespace

BiosVersion ReadBiosVersion() {
  char version[kBiosVersionSize] = {};
  if (Get_BIOS_Version(version, kBiosVersionSize) == 0) return {std::nullopt, UnreadableTableReason()};
  return {std::string(version), ""};
}

// The item must have a getter; the values mean something only when result is RESULT_OK.
Reading ReadItem(const Item& item, int index) {
  Reading reading{RESULT_FAILED};
  reading.result = item.get(index, reading.values);
  return reading;
}

Json ValueJson(const Field& field, int raw) {
  Json json;
  const Unit* unit = UnitOf(field);
  // With a divisor of 1 the raw integer is already in the unit.
  if (unit != nullptr && unit->divisor != 1) {
    json["value"] = InUnit(*unit, raw);
  } else {
    json["value"] = raw;
  }
  if (unit != nullptr) json["unit"] = unit->symbol;
  json["raw"] = raw;
  json["text"] = kavrel::catalogue::Text(field, raw);
  return json;
}

Json ErrorJson(const Reading& reading) {
  Json error = {{"error", ResultName(reading.result)}, {"code", reading.result}};
  if (reading.skipped) error["skipped"] = true;
  return error;
}

std::string ErrorText(const Reading& reading) {
  std::string text = "?  (" + ResultName(reading.result);
  // Only positive codes are shown as numbers; a negative one prints its name alone.
  if (reading.result > RESULT_OK) text += " " + std::to_string(reading.result);
  return text + (reading.skipped ? ", not asked" : "") + ")";
}

}  // namespace kavrelctl
