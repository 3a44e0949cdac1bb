// SPDX-License-Identifier: MIT
#include "text_exposition.h"

#include <charconv>
#include <cmath>

namespace kavreld::telemetry {

namespace {

// HELP texts escape backslashes and line feeds; label values double quotes too.
std::string Escaped(const std::string& text, bool quotes) {
  std::string escaped;
  // One pass over the input, so backslashes added here are not escaped again: a"b becomes a\"b in
  // a label and stays a"b in a HELP text.
  for (const char c : text) {
    if (c == '\\') {
      escaped += "\\\\";
    } else if (c == '\n') {
      escaped += "\\n";
    } else if (c == '"' && quotes) {
      escaped += "\\\"";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

const char* TypeName(prometheus::MetricType type) {
  // Whatever is not a counter is declared a gauge; TextExposition picks the value by the same
  // test, so the two have to change together.
  return type == prometheus::MetricType::Counter ? "counter" : "gauge";
}

void AppendSample(std::string& out, const std::string& name, const prometheus::ClientMetric& metric, double value) {
  out += name;
  // Without labels the braces are left out: "name 8.3", against "name{a="x",b="y"} 8.3" with two.
  if (!metric.label.empty()) {
    out += '{';
    for (size_t i = 0; i < metric.label.size(); ++i) {
      if (i != 0) out += ',';
      out += metric.label[i].name + "=\"" + Escaped(metric.label[i].value, true) + '"';
    }
    out += '}';
  }
  out += ' ' + SampleText(value) + '\n';
}

}  // namespace

std::string SampleText(double value) {
  // Handled before to_chars, whose "nan" and "inf" are not the spellings promised here.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308.
  // to_chars writes no terminating null, so the end comes from result.ptr.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string TextExposition(const std::vector<prometheus::MetricFamily>& families) {
  std::string out;
  for (const prometheus::MetricFamily& family : families) {
    out += "# HELP " + family.name + ' ' + Escaped(family.help, false) + '\n';
    out += "# TYPE " + family.name + ' ' + TypeName(family.type) + '\n';
    const bool counter = family.type == prometheus::MetricType::Counter;
    for (const prometheus::ClientMetric& metric : family.metric) {
      AppendSample(out, family.name, metric, counter ? metric.counter.value : metric.gauge.value);
    }
  }
  return out;
}

}  // namespace kavreld::telemetry
