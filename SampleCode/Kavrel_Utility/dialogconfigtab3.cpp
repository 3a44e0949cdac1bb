// SPDX-License-Identifier: MIT
#include "dialogconfigtab3.h"

#include "Kavrel.h"
#include "catalogue_read.h"
#include "choice_texts.h"

using namespace kavrel::ui;

namespace {

// Reads, in the order of the refresh sequence.
enum ReadIndex : int { kReadStartupShutdown, kReadPowerType, kReadDelayTimes, kReadAlarmTimer, kReadRtcStatus };

using C = CDialogConfigTab3;
namespace formats = kavrel::vocabulary::formats;
namespace choices = kavrel::vocabulary::choices;

// Above the field and the selector: startup and shutdown voltage of a 12 V
// system, then of a 24 V system. Their blanks count characters of the voltage
// texts, so all of them are in fixed pitch, starting where the texts start.
const char* const kVoltageHeading = "      12V       /     24V";
const char* const kStartupShutdownHeading = "Startup/Shutdown Startup/Shutdown";

// The wake-up time as the controller's alarm and the local time both count it.
constexpr int kLastHour = 23;
// Minutes and seconds share this bound. The selected index is sent as the value itself, so these
// lists have to start at 0 and run without gaps: index 59 is minute or second 59.
constexpr int kLastMinute = 59;

// Only places the controls; what a button does is bound to its id in the constructor's tables. A
// Set button that spans several rows sends all of those rows in one request, as with the four
// delay rows or hour, minute and second.
Layout PageLayout() {
  return {
      {"Low Battery Voltage Protection",
       0,
       {{Empty(), Label(kVoltageHeading).Over(C::kVoltageLevel)},
        {Empty(), Label(kStartupShutdownHeading).Over(C::kVoltageLevel)},
        {Label("Voltage Level :"), Field(C::kVoltageLevel).FixedPitch()},
        {Empty(), Label(kVoltageHeading).Over(C::kVoltageLevelSelector)},
        {Empty(), Label(kStartupShutdownHeading).Over(C::kVoltageLevelSelector)},
        {Empty(), Selector(C::kVoltageLevelSelector).FixedPitch(), Button(C::kVoltageLevelSet, "Set")}}},
      {"Power Type", 0, {{Label("Power Type :"), Field(C::kPowerType), Empty(), Button(C::kPowerTypeGet, "Get")}}},
      {"Delay On/Off Timer",
       1,
       {{Label("Delay Off :"), Field(C::kDelayOff), Selector(C::kDelayOffSelector),
         Button(C::kDelaySet, "Set").Rows(4)},
        {Label("Delay On :"), Field(C::kDelayOn), Selector(C::kDelayOnSelector)},
        {Label("Power Off Timer :"), Field(C::kPowerOffTimer), Selector(C::kPowerOffTimerSelector)},
        {Label("Power On Timer :"), Field(C::kPowerOnTimer), Selector(C::kPowerOnTimerSelector)}}},
      {"RTC Wake Up Timer",
       1,
       {{Label("Function :").Columns(2), Field(C::kRtcFunction), Selector(C::kRtcFunctionSelector),
         Button(C::kRtcFunctionSet, "Set")},
        {Label("Timer Setting :"), Label("Hour :"), Field(C::kWakeUpHour), Selector(C::kWakeUpHourSelector),
         Button(C::kWakeUpSet, "Set").Rows(3).Named("Set Timer Setting")},
        {Empty(), Label("Min :"), Field(C::kWakeUpMinute), Selector(C::kWakeUpMinuteSelector)},
        {Empty(), Label("Sec :"), Field(C::kWakeUpSecond), Selector(C::kWakeUpSecondSelector)}}},
  };
}

}  // namespace

// Fills the tables that drive the page and hands them over at the end. Only the wake-up time needs
// code of its own; the other buttons are described by table rows.
CDialogConfigTab3::CDialogConfigTab3(const PageContext& context) : CConfigPage(context) {
  const TextList enables = Items(formats::kEnable);
  PageTables tables;
  tables.layout = PageLayout();
  // Each selector starts at item 0. The settings below send the selected index as the code, so the
  // order of a list's items is part of what the controller receives, not just of what the user
  // sees.
  tables.selectors = {
      {kVoltageLevelSelector, Items(formats::kVoltagePair), 0},
      {kDelayOffSelector, enables, 0},
      {kPowerOffTimerSelector, Items(choices::kDelayOff), 0},
      {kDelayOnSelector, enables, 0},
      {kPowerOnTimerSelector, Items(choices::kDelayOn), 0},
      {kWakeUpHourSelector, NumberItems(0, kLastHour), 0},
      {kWakeUpMinuteSelector, NumberItems(0, kLastMinute), 0},
      {kWakeUpSecondSelector, NumberItems(0, kLastMinute), 0},
      {kRtcFunctionSelector, enables, 0},
  };
  // The position in this list is the read's number, so it has to follow ReadIndex: "alarm" is the
  // fourth entry and kReadAlarmTimer is 3. Inserting a read in one place only would make the
  // buttons refresh the wrong fields.
  tables.reads = {
      ReadItem("low-voltage", {ShowField(kVoltageLevel, "low-voltage").Into(kVoltageLevelSelector)}),
      ReadItem("power-type", {ShowField(kPowerType, "power-type")}),
      ReadItem("delay", {ShowField(kPowerOffTimer, "power-off-timer").Into(kPowerOffTimerSelector),
                         ShowField(kPowerOnTimer, "power-on-timer").Into(kPowerOnTimerSelector),
                         ShowField(kDelayOff, "delay-off").Into(kDelayOffSelector),
                         ShowField(kDelayOn, "delay-on").Into(kDelayOnSelector)}),
      ReadItem("alarm", {ShowField(kWakeUpHour, "hour").Into(kWakeUpHourSelector),
                         ShowField(kWakeUpMinute, "min").Into(kWakeUpMinuteSelector),
                         ShowField(kWakeUpSecond, "sec").Into(kWakeUpSecondSelector)}),
      ReadItem("rtc-wakeup", {ShowField(kRtcFunction, "function").Into(kRtcFunctionSelector)}),
  };
  // A row holds the button, the request built from its selectors, the two status texts and the
  // read that belongs to the setting.
  tables.settings = {
      {kVoltageLevelSet, Send(SetStartupShutdownOption, Sel(kVoltageLevelSelector)),
       "Set Startup Shutdown Option Success.", "Set Startup Shutdown Option Failed!!!", kReadStartupShutdown},
      // Each delay code goes with its enable, unlike the order of the read.
      {kDelaySet,
       Send(SetDelayTimeOption, Sel(kPowerOffTimerSelector), Sel(kDelayOffSelector), Sel(kPowerOnTimerSelector),
            Sel(kDelayOnSelector)),
       "Set Delay Time Option Success.", "Set Delay Time Option Failed!!!", kReadDelayTimes},
      {kRtcFunctionSet, Send(SetRTCControl, Sel(kRtcFunctionSelector)), "Set RTC Control Success.",
       "Set RTC Control Failed!!!", kReadRtcStatus},
  };
  tables.readButtons = {{kPowerTypeGet, kReadPowerType}};
  // This button is an action and not a settings row because it makes two controller calls, each
  // with its own failure text.
  tables.actions = {{kWakeUpSet, [this](Finished done) { SetWakeUpTime(std::move(done)); }}};
  tables.timing = {100};
  Declare(std::move(tables));
}

// The wake-up time counts on the controller's clock, so that clock is set
// first; when it cannot be set, the wake-up time is not sent.
void CDialogConfigTab3::SetWakeUpTime(Finished done) {
  // The time and the three selections are taken here and copied into the job, because the job runs
  // on the controller thread and must not touch the page's controls.
  const LocalTime sysTime = services().clock.Now();
  const int hour = SelectedIndex(kWakeUpHourSelector);
  const int minute = SelectedIndex(kWakeUpMinuteSelector);
  const int second = SelectedIndex(kWakeUpSecondSelector);
  // Shared by the job and its completion, so it outlives this function. It starts as failed, so a
  // completion that finds it unwritten does not take the clock as set.
  auto rtcResult = std::make_shared<int>(RESULT_FAILED);
  Post(
      [sysTime, hour, minute, second, rtcResult] {
        *rtcResult = SetRTCTimer(sysTime.hour, sysTime.minute, sysTime.second);
        // One number comes back for two calls: the alarm's result if the clock was set, otherwise
        // the clock's. It cannot tell which call failed, which is why the clock's result is also
        // kept apart.
        return *rtcResult == RESULT_OK ? SetAlarmTimer(hour, minute, second) : *rtcResult;
      },
      [this, rtcResult, done = std::move(done)](int result) {
        // The clock is checked first, since its failure means that the alarm call was never made.
        if (*rtcResult != RESULT_OK) {
          ReportFailure("Set RTC Timer Failed!!!", result);
        } else if (result != RESULT_OK) {
          ReportFailure("Set Alarm Timer Failed!!!", result);
        } else {
          SetStatusText("Set Alarm Timer Success.");
          // The read takes over done, so the button's work ends only after the fields are
          // refreshed. The return keeps done from being called a second time below.
          RunRead(kReadAlarmTimer, done);
          return;
        }
        // A late request may still set the alarm: its read shows what happened.
        if (result == RESULT_TIMEOUT) {
          // The read's own result is dropped: even if it succeeds, the caller is still told that
          // the request timed out.
          RunRead(kReadAlarmTimer, [done](int) { done(RESULT_TIMEOUT); });
          return;
        }
        // Reached by failures other than a time-out, which end without reading the alarm back.
        done(result);
      });
}
