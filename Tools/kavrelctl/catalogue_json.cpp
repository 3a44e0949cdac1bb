// SPDX-License-Identifier: MIT
// catalogue --json: the catalogue of controller items as one versioned JSON
// document, for programs outside C++ (docs/kavrel-catalogue.schema.json).
#include <map>
#include <optional>

#include "commands.h"
#include "items.h"
#include "vocabulary.h"

namespace kavrelctl {

namespace {

// Raised when the document changes in a way its readers must know of.
constexpr int kCatalogueVersion = 1;
constexpr const char* kMetricPrefix = "kavrel_";

// A braced list of pairs that each start with a string becomes a JSON object; the other builders
// here rely on this too.
Json UnitJson(const Unit& unit) { return {{"symbol", unit.symbol}, {"divisor", unit.divisor}}; }

// Each text with its number and the other words accepted for it: the
// format's own alias, and for a switch "on"/"off".
Json TableValues(const Format& format) {
  std::map<int, Json> aliases;
  // The position of an alias is the number it stands for. A new map entry starts as null, and
  // push_back turns it into an array.
  for (size_t i = 0; i < format.aliases.size(); ++i) aliases[static_cast<int>(i)].push_back(format.aliases[i]);
  for (const std::string& word : TypedChoices(format)) {
    if (Parse(format, word)) continue;  // a text or the format's alias
    if (const std::optional<int> number = ParseTyped(format, word)) aliases[*number].push_back(word);
  }
  Json values = Json::array();
  for (size_t i = 0; i < format.texts.size(); ++i) {
    Json value = {{"number", i}, {"text", format.texts[i]}};
    // The key is left out when a number has no other words. Testing with count keeps the lookup
    // from adding an empty entry.
    if (aliases.count(static_cast<int>(i)) != 0) value["aliases"] = aliases[static_cast<int>(i)];
    values.push_back(value);
  }
  return values;
}

// A part of a PoE link byte: the words of its codes, as the byte's text
// "DETECTION, CLASS" shows them (codes without a word are left out).
Json LinkPart(const char* name, int shift, bool firstWord) {
  constexpr int kBits = 3;
  const std::string separator = ", ";
  Json values = Json::array();
  // Three bits give the codes 0 to 7. Each is rendered with the other part of the byte at zero:
  // code 3 of a part with shift 4 is rendered as 48.
  for (int code = 0; code < (1 << kBits); ++code) {
    const std::string text = Render(formats::kPoeLink, code << shift);
    const size_t at = text.find(separator);
    // In a text "X, Y" the separator is at 1, so the first word is "X" and the second starts at 3,
    // which gives "Y".
    const std::string word = firstWord ? text.substr(0, at) : text.substr(at + separator.size());
    if (!word.empty()) values.push_back({{"number", code}, {"text", word}});
  }
  return {{"name", name}, {"shift", shift}, {"bits", kBits}, {"values", values}};
}

// The "kind" key tells a reader which other keys to expect. A new kind needs a case here, or its
// format comes out as null.
Json FormatJson(const Format& format) {
  switch (format.kind) {
    case Format::kTable: {
      Json json = {{"kind", "table"}, {"values", TableValues(format)}, {"otherwise", format.otherwise}};
      // Written only when true, so a reader takes its absence as false.
      if (IsSwitch(format)) json["switch"] = true;
      return json;
    }
    case Format::kNumber: {
      Json json = {{"kind", "number"}, {"pattern", format.pattern}};
      // Equal bounds mean that no range is known, and the key is left out.
      if (format.hi > format.lo) json["range"] = {{"lo", format.lo}, {"hi", format.hi}};
      return json;
    }
    case Format::kMillivolts:
      return {{"kind", "millivolts"}};
    case Format::kLetter:
      return {{"kind", "letter"}, {"otherwise", format.otherwise}};
    case Format::kPoeLink:
      // Detection is bits 0 to 2 and class bits 4 to 6, so the byte 0x31 reads as detection 1 and
      // class 3.
      return {{"kind", "poe-link"}, {"parts", {LinkPart("detection", 0, true), LinkPart("class", 4, false)}}};
  }
  return {};
}

// Name, type and help are always there. The other keys appear only when the metric uses them, so a
// reader must treat a missing key as "not used" rather than as an error.
Json MetricJson(const kavrel::catalogue::Metric& metric, const Field& field, const Item& item) {
  Json json = {{"name", kMetricPrefix + std::string(metric.name)},
               {"type", kavrel::catalogue::MetricTypeName(metric.type)},
               {"help", metric.help}};
  if (metric.label != nullptr) {
    json["label"] = {{"name", metric.label}};
    // For an indexed item the label's value depends on the index read, so only its name can be
    // given here.
    if (!item.index.Used()) json["label"]["value"] = metric.labelValue;
  }
  // A unit set on the metric wins over the field's own; with neither, the key is missing.
  if (const Unit* unit = metric.unit != nullptr ? metric.unit : UnitOf(field)) json["unit"] = UnitJson(*unit);
  if (metric.bits != 0) json["bits"] = {{"shift", metric.shift}, {"count", metric.bits}};
  if (!metric.byCode.empty()) json["byCode"] = metric.byCode;
  if (metric.deadBand != 0) json["dead-band"] = metric.deadBand;
  if (!metric.states.empty()) {
    json["states"] = Json::array();
    // A state without a name is written as null rather than skipped, so that the states after it
    // keep their positions.
    for (const char* state : metric.states) json["states"].push_back(state != nullptr ? Json(state) : Json());
  }
  return json;
}

Json FieldJson(const Field& field, const Item& item) {
  Json json = {{"key", field.key}, {"label", field.label}, {"format", FormatJson(*field.format)}};
  if (const Unit* unit = UnitOf(field)) json["unit"] = UnitJson(*unit);
  if (kavrel::catalogue::UnitAppended(field)) json["unit-appended"] = true;
  // Starts as an array so that a field without metrics shows [] and not null.
  Json metrics = Json::array();
  for (const auto& metric : field.metrics) metrics.push_back(MetricJson(metric, field, item));
  json["metrics"] = metrics;
  return json;
}

// A value cut from a register block, as a byte's bits or a 16-bit word, low byte first.
Json SliceJson(const kavrel::Slice& slice) {
  return {{"byte", slice.byte},
          {"shift", slice.shift},
          {"bits", slice.bits},
          {"signed", slice.kind == kavrel::Slice::kSigned}};
}

// The export behind an item's get or set, for programs that call the library.
Json ExportCallJson(const kavrel::catalogue::ExportCall& call, const Item& item, bool reads) {
  Json values = call.values;
  // An export that names no values of its own delivers the item's fields, in their order.
  if (call.values.empty()) {
    for (const Field& field : item.fields) values.push_back(field.key);
  }
  Json json = {{"export", call.name}, {"values", values}};
  if (call.indexOffset != 0) json["index-offset"] = call.indexOffset;
  // The route describes how the item is read, so this and the registers are given for get only.
  if (reads && item.route.indexPicksBit) json["index-picks-bit"] = true;
  // Only a route with two data bytes is a register block: the first register and the number of
  // registers. The size test also guards the two accesses below.
  if (reads && item.route.data.size() == 2) {
    Json slices = Json::array();
    for (const kavrel::Slice& slice : item.route.slices) slices.push_back(SliceJson(slice));
    json["registers"] = {{"first", item.route.data[0]}, {"count", item.route.data[1]}, {"slices", slices}};
  }
  if (call.clockFirst) json["clock-first"] = true;
  if (call.settleMs != 0) json["settle-ms"] = call.settleMs;
  return json;
}

Json GroupJson(const Group& group) { return {{"id", group.id}, {"title", group.title}}; }

Json GroupJson(const std::string& id) {
  for (const Group& group : Groups()) {
    if (id == group.id) return GroupJson(group);
  }
  // An id missing from the group table still gives an object, but without a title.
  return {{"id", id}};
}

// The plain yes/no properties are always written, whereas "index", "get", "set", "set-after" and
// "identifies" appear only when they apply. "readable" and "settable" always agree with the
// presence of "get" and "set".
Json ItemJson(const Item& item) {
  Json json = {{"key", item.key},
               {"group", GroupJson(item.group)},
               {"controller", kavrel::catalogue::ControllerKey(item.controller)},
               {"summary", item.summary}};
  if (item.index.Used()) {
    json["index"] = {{"name", item.index.name},
                     {"lo", item.index.lo},
                     {"hi", item.index.hi},
                     {"key", item.index.key},
                     {"label", item.index.label}};
  }
  json["readable"] = item.get != nullptr;
  json["settable"] = item.set != nullptr;
  if (item.get != nullptr) json["get"] = ExportCallJson(item.get.via, item, true);
  if (item.set != nullptr) json["set"] = ExportCallJson(item.set.via, item, false);
  json["profile"] = item.profile;
  json["disruptive"] = item.disruptive;
  if (item.setAfter != nullptr) json["set-after"] = item.setAfter;
  json["starts-watchdog"] = item.startsWatchdog;
  json["firmware-version"] = item.firmwareVersion;
  if (item.identifies) json["identifies"] = true;
  Json fields = Json::array();
  for (const Field& field : item.fields) fields.push_back(FieldJson(field, item));
  json["fields"] = fields;
  return json;
}

// Groups, items and actions keep the order of their tables. The version stands under the key that
// also names the document, so a reader can check both at once.
Json CatalogueJson() {
  Json groups = Json::array();
  for (const Group& group : Groups()) groups.push_back(GroupJson(group));
  Json items = Json::array();
  for (const Item& item : Items()) items.push_back(ItemJson(item));
  Json actions = Json::array();
  for (const Action& action : Actions()) {
    actions.push_back({{"key", action.key},
                       {"summary", action.summary},
                       {"controller", kavrel::catalogue::ControllerKey(action.controller)},
                       {"export", action.exportName},
                       {"writes-flash", action.writesFlash}});
  }
  return {{"kavrel-catalogue", kCatalogueVersion}, {"groups", groups}, {"items", items}, {"actions", actions}};
}

}  // namespace

int RunCatalogue(Context& ctx, const Args& args) {
  if (!args.empty()) return ctx.UsageError("catalogue takes no arguments");
  // Refused rather than switched to JSON silently; both checks come before the document is built.
  if (!ctx.json()) return ctx.UsageError("catalogue prints only JSON: add --json");
  PrintJson(CatalogueJson());
  return kExitOk;
}

}  // namespace kavrelctl
