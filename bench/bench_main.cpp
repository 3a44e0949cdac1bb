// SPDX-License-Identifier: MIT
// kavrel-bench: every performance goal of the library measured side by side
// in one run. Writes a Markdown table to standard output and, with
// --results FILE, to that file.
//   kavrel-bench [--repeats N] [--results FILE] [--utility PATH] [--only NAME]
// --only runs one measurement (its name as in kMeasures), for study.
#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bench.h"
#include "report.h"

using namespace kavrel::bench;

namespace {

struct Arguments {
  Settings settings;
  std::string results;
  std::string only;
};

bool ParseArguments(int argc, char** argv, Arguments* args) {
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    if (name == "--repeats") {
      args->settings.repeats = std::atoi(value.c_str());
      if (args->settings.repeats <= 0) return false;
    } else if (name == "--results") {
      args->results = value;
    } else if (name == "--only") {
      args->only = value;
    } else if (name == "--utility") {
      args->settings.utility = value;
    } else {
      return false;
    }
  }
  return true;
}

struct Measure {
  const char* name;
  std::vector<Row> (*run)(const Settings&);
};

const Measure kMeasures[] = {
    {"round-trip", MeasureRoundTrip},
    {"line-speed", MeasureLineSpeed},
    {"idle", MeasureIdleCost},
    {"disconnect", MeasureDisconnect},
    {"trace", MeasureTraceCost},
    {"notification", MeasureNotificationLatency},
    {"utility", MeasureUtility},
#ifdef KAVRELD_BIN
    {"service", MeasureService},
    {"fairness", MeasureFairness},
#endif
};

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  if (!ParseArguments(argc, argv, &args)) {
    std::fprintf(stderr, "usage: kavrel-bench [--repeats N] [--results FILE] [--utility PATH] [--only NAME]\n");
    return 2;
  }

  const std::string loadAtStart = LoadAverage();
  std::vector<Row> rows;
  {
    // The library traces every frame on standard output: keep it off the table.
    StdoutTo quiet("/dev/null", O_WRONLY);
    for (const Measure& measure : kMeasures) {
      if (!args.only.empty() && args.only != measure.name) continue;
      for (Row& row : measure.run(args.settings)) {
        std::fprintf(stderr, "%s: %s\n", row.measure.c_str(), row.library.c_str());
        rows.push_back(std::move(row));
      }
    }
  }
  const std::string report = RenderReport(rows, args.settings, loadAtStart);
  std::fputs(report.c_str(), stdout);
  if (!args.results.empty()) {
    std::ofstream out(args.results);
    out << report;
    if (!out) {
      std::fprintf(stderr, "kavrel-bench: cannot write %s\n", args.results.c_str());
      return 1;
    }
  }
  return 0;
}
