// SPDX-License-Identifier: MIT
// The poll plan against the library and the simulated controller: every
// request the poller sends is the library's own frame for that value, and every
// value it decodes is what the library's export returns, in base units.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "Kavrel.h"
#include "frame.h"
#include "poll_plan.h"
#include "sim_line.h"
#include "simulator.h"

using kavreld::telemetry::DecodeReply;
using kavreld::telemetry::PollGroups;
using kavreld::telemetry::RequestPacket;
using kavreld::telemetry::ValueRequest;
using kavreld::telemetry::Value;
using telemetry_test::RunUntil;
using telemetry_test::SimLine;

namespace {

using Bytes = std::vector<uint8_t>;

// What the library reads for a request, in the reading order of the plan.
using LibraryRead = std::function<std::vector<double>()>;

int One(int (*get)(int*)) {
  int value = 0;
  EXPECT_EQ(get(&value), RESULT_OK);
  return value;
}

std::vector<double> Each(int (*get)(int*), double divisor = 1) { return {One(get) / divisor}; }

std::vector<double> Four(int (*get)(int*, int*, int*, int*)) {
  int v[4] = {};
  EXPECT_EQ(get(&v[0], &v[1], &v[2], &v[3]), RESULT_OK);
  return {double(v[0]), double(v[1]), double(v[2]), double(v[3])};
}

int PortPower(int port) {
  int watts = 0;
  EXPECT_EQ(GetPortPowerConsumption(port, &watts), RESULT_OK);
  return watts;
}

// By the request's first reading: its metric name, and its label's value if
// it has a label.
std::string FirstReadingOf(const ValueRequest& request) {
  const auto& first = request.readings.front();
  return first.label == nullptr ? first.name : std::string(first.name) + " " + first.labelValue;
}

const std::map<std::string, LibraryRead>& LibraryReads() {
  static const std::map<std::string, LibraryRead> reads = {
      {"ignition_on", [] { return Each(GetIgnitionStatus); }},
      {"input_voltage_volts", [] { return Each(GetSupplyVoltage, 1000); }},
      {"input_frequency_hertz", [] { return Each(GetInputFrequency); }},
      {"low_voltage_startup_volts 12v",
       [] {
         // The page's voltage pairs by code: 12 V startup and shutdown, then 24 V.
         constexpr double kVolts[4][4] = {
             {11.5, 10.5, 23.0, 21.0}, {12.0, 11.0, 24.0, 22.0}, {12.5, 11.0, 25.0, 22.0}, {12.5, 11.5, 25.0, 23.0}};
         const int code = One(GetStartupShutdownOption);
         return std::vector<double>(kVolts[code], kVolts[code] + 4);
       }},
      {"battery_module_ignition_on", [] { return Each(ExBat_GetIgnitionStatus); }},
      {"battery_module_input_voltage_volts", [] { return Each(ExBat_GetSupplyVoltage, 1000); }},
      {"battery_module_shutdown_delay_seconds",
       [] {
         // Delay index 0..5: 5, 10, 15, 20, 30 and 45 minutes.
         constexpr double kMinutes[] = {5, 10, 15, 20, 30, 45};
         return std::vector<double>{kMinutes[One(ExBat_GetDelayTimeStatus)] * 60};
       }},
      {"battery_module_shutdown_countdown_seconds", [] { return Each(ExBat_GetDelayTimeNow); }},
      {"battery_status", [] { return Each(ExBat_GetBackupBatteryStatus); }},
      {"battery_voltage_volts", [] { return Each(ExBat_GetSmartBatteryVoltage, 1000); }},
      {"battery_temperature_celsius", [] { return Each(ExBat_GetSmartBatteryTemperature); }},
      {"battery_capacity_ratio", [] { return Each(ExBat_GetSmartBatteryCapacity, 100); }},
      {"battery_current_amperes", [] { return Each(ExBat_GetSmartBatteryCurrent, 1000); }},
      {"poe_port_powered 1",
       [] {
         unsigned char status = 0;
         EXPECT_EQ(GetPOEStatus(&status), RESULT_OK);
         return std::vector<double>{double(status & 1), double((status >> 1) & 1), double((status >> 2) & 1),
                                    double((status >> 3) & 1)};
       }},
      {"poe_port_power_watts 1", [] { return std::vector<double>{double(PortPower(1))}; }},
      {"poe_port_power_watts 2", [] { return std::vector<double>{double(PortPower(2))}; }},
      {"poe_port_power_watts 3", [] { return std::vector<double>{double(PortPower(3))}; }},
      {"poe_port_power_watts 4", [] { return std::vector<double>{double(PortPower(4))}; }},
      {"poe_power_watts", [] { return Each(GetTotalConsumption); }},
      {"poe_port_detection 1",
       [] {
         unsigned char link[4] = {};
         EXPECT_EQ(GetAllPortLinkStatus(link), RESULT_OK);
         std::vector<double> values;
         for (unsigned char byte : link) {
           values.push_back(byte & 7);
           values.push_back((byte >> 4) & 7);
         }
         return values;
       }},
      {"pse_temperature_celsius", [] { return Each(GetPSETemperature); }},
      {"gsensor_acceleration_g x",
       [] {
         // 256 counts are 1 g.
         unsigned char axes[6] = {};
         EXPECT_EQ(GetGsensorData(50, axes, 6), RESULT_OK);
         std::vector<double> values;
         for (int i = 0; i < 6; i += 2) values.push_back(int16_t(axes[i] | axes[i + 1] << 8) / 256.0);
         return values;
       }},
      {"digital_output 1", [] { return Four(GetMDOStatus); }},
      {"digital_input 1", [] { return Four(GetMDIStatus); }},
      {"watchdog_enabled",
       [] {
         int enabled = 0;
         int timeout = 0;
         EXPECT_EQ(GetWatchdogConfig(&enabled, &timeout), RESULT_OK);
         return std::vector<double>{double(enabled), double(timeout)};
       }},
      {"power_type", [] { return Each(GetPowerType); }},
  };
  return reads;
}

class PollPlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(sim_.Start(&error)) << error;
    ASSERT_EQ(sd_event_new(&loop_), 0);
  }
  void TearDown() override {
    line_.reset();
    sd_event_unref(loop_);
  }

  void Sim(const std::string& command) { ASSERT_EQ(sim_.Command(command), "ok") << command; }

  // The library's frame and values for every request, through the export.
  void ReadThroughLibrary(std::vector<Bytes>* frames, std::vector<std::vector<double>>* values) {
    ::setenv("KAVREL_SERIAL_PORT", sim_.SlavePath().c_str(), 1);
    ::setenv("KAVREL_TRACE", "0", 1);
    ASSERT_EQ(Connect(), RESULT_OK);
    for (const auto& group : PollGroups()) {
      for (size_t i = 0; i < group.requests.size(); ++i) {
        sim_.ClearRequests();
        const auto read = LibraryReads().find(FirstReadingOf(group.requests[i]));
        ASSERT_NE(read, LibraryReads().end()) << FirstReadingOf(group.requests[i]);
        values->push_back(read->second());
        const auto sent = sim_.Requests();
        frames->push_back(sent.empty() ? Bytes{} : sent.back());
      }
    }
    Disconnect();
  }

  // Sends the request as the poller does and decodes the reply.
  int Poll(const ValueRequest& request, std::vector<Value>* values) {
    if (!line_) line_ = std::make_unique<SimLine>(loop_, sim_.SlavePath(), [](const kavrel::Packet&) {});
    int result = 1000;
    line_->SubmitLowPriority(RequestPacket(request), kavreld::telemetry::ReplyTimeoutMs(request),
                             [&](int r, const kavrel::Packet* reply) {
                               result = r;
                               if (r == RESULT_OK) result = DecodeReply(request, *reply, values);
                             });
    EXPECT_TRUE(RunUntil(loop_, [&] { return result != 1000; }, std::chrono::seconds(30)));
    return result;
  }

  kavrel::sim::Simulator sim_;
  sd_event* loop_ = nullptr;
  std::unique_ptr<SimLine> line_;
};

TEST_F(PollPlanTest, FramesAndValuesAreTheLibrarys) {
  for (const char* command : {"set supply-voltage 118", "set ignition 0", "set input-frequency 60",
                              "set bat-temperature -5", "set bat-current -1000", "set bat-voltage 12345",
                              "set bat-capacity 85", "set bat-backup-status 3", "set poe-temperature -10",
                              "poe plug 3 2 7", "set poe-power 5", "set mdo 5", "set mdi 10", "set watchdog 128",
                              "set watchdog-timeout 45", "set power-type 3", "set bat-ignition 0",
                              "set bat-supply-voltage 1234", "set bat-delay 2"}) {
    Sim(command);
  }
  std::vector<Bytes> frames;
  std::vector<std::vector<double>> expected;
  ReadThroughLibrary(&frames, &expected);

  size_t n = 0;
  for (const auto& group : PollGroups()) {
    for (const ValueRequest& request : group.requests) {
      SCOPED_TRACE(group.name + " request " + std::to_string(n));
      EXPECT_EQ(telemetry_test::FrameOf(RequestPacket(request)), frames[n]);
      std::vector<Value> values;
      ASSERT_EQ(Poll(request, &values), RESULT_OK);
      ASSERT_EQ(values.size(), expected[n].size());
      // The simulated accelerometer moves a little between two reads.
      const double tolerance = group.name == "gsensor" ? 0.0625 : 0;
      for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_NEAR(values[i].number, expected[n][i], tolerance) << values[i].reading->name;
      }
      ++n;
    }
  }
}

// The texts are kavrelctl's: the page's, with the unit where the page has it
// in a heading ("Output (Watt)").
TEST_F(PollPlanTest, ValuesCarryKavrelctlsTexts) {
  for (const char* command : {"set supply-voltage 118", "set bat-temperature -5", "set bat-backup-status 6",
                              "set poe-temperature -10", "set power-type 3", "set bat-delay 2"}) {
    Sim(command);
  }
  const struct {
    const char* series;  // metric name, and the label's value after a blank
    double number;
    const char* text;
  } cases[] = {
      {"ignition_on", 1, "ON"},
      {"input_voltage_volts", 11.8, "11.8 V"},
      {"input_frequency_hertz", 50, "50 Hz"},
      {"battery_status", 6, "Undefined"},
      {"battery_temperature_celsius", -5, "-5\u00b0C"},
      {"battery_capacity_ratio", 1, "100 %"},
      {"battery_module_shutdown_delay_seconds", 900, "15 Mins"},
      {"poe_port_power_watts 2", 20, "20 W"},
      {"poe_power_watts", 26, "26 W"},
      {"pse_temperature_celsius", -10, "-10 \u00b0C"},
      {"power_type", 3, "12V"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.series);
    const auto named = [&](const kavreld::telemetry::Reading& reading) {
      const std::string series =
          reading.label == nullptr ? reading.name : std::string(reading.name) + " " + reading.labelValue;
      return series == c.series;
    };
    const ValueRequest* request = nullptr;
    for (const auto& group : PollGroups()) {
      for (const ValueRequest& candidate : group.requests) {
        if (std::any_of(candidate.readings.begin(), candidate.readings.end(), named)) request = &candidate;
      }
    }
    ASSERT_NE(request, nullptr);
    std::vector<Value> values;
    ASSERT_EQ(Poll(*request, &values), RESULT_OK);
    const auto value = std::find_if(values.begin(), values.end(), [&](const Value& v) { return named(*v.reading); });
    ASSERT_NE(value, values.end());
    EXPECT_DOUBLE_EQ(value->number, c.number);
    EXPECT_EQ(value->text, c.text);
  }
}

TEST_F(PollPlanTest, BadRepliesAndAbsentModuleAreNotValues) {
  const auto& power = PollGroups()[0].requests[1];
  const auto& battery = PollGroups()[1].requests[0];
  std::vector<Value> values;
  Sim("fault length +1");
  EXPECT_EQ(Poll(power, &values), RESULT_FAILED);
  Sim("fault inner-checksum");
  EXPECT_EQ(Poll(battery, &values), RESULT_BAD_CHECKSUM);
  Sim("fault inner-header address");
  EXPECT_EQ(Poll(battery, &values), RESULT_BAD_REPLY);
  Sim("battery detach empty");
  EXPECT_EQ(Poll(battery, &values), RESULT_FAILED);
  Sim("battery detach silent");
  EXPECT_EQ(Poll(battery, &values), RESULT_TIMEOUT);
  EXPECT_TRUE(values.empty());
}

}  // namespace
