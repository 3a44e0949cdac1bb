# SPDX-License-Identifier: MIT
# mypy: disable-error-code="empty-body"
"""Every export of libKavrel under its own name, with the C signature as the
library's header gives it. Out-values are returned (several as a named
tuple), inputs are plain ints (keywords named after the catalogue's fields),
and any result but RESULT_OK raises a KavrelError.

    >>> kavrel.c.SetDelayTimeOption(power_off_timer=2, delay_off=1, power_on_timer=0, delay_on=0)
    >>> kavrel.c.GetDelayTimeOption()
    DelayTimeOption(power_off_timer=2, power_on_timer=0, delay_off=1, delay_on=0)

Exports are called one at a time by the library (each holds its lock for its
whole exchange); ctypes releases the interpreter's lock meanwhile, so other
Python threads run.

The bodies below are declarations only: `export` replaces each function by
the call of the export of its name.
"""
import ctypes
from collections.abc import Callable
from typing import NamedTuple

from ._binding import EXPORTS as EXPORTS
from ._binding import NOTHING, TRUTH, BufferIn, BufferOut, Callback, In, LengthOf, Out, OutBytes, Size, Text, export

KeyCallBackFunction = ctypes.CFUNCTYPE(None)
SystemAlarmCallBackFunction = ctypes.CFUNCTYPE(None, ctypes.c_int)
BatteryCallBackFunction = ctypes.CFUNCTYPE(None, ctypes.c_int)

# Room for the BIOS version and its terminating NUL.
BIOS_VERSION_SIZE = 256


class DLLVersion(NamedTuple):
    major_version: int
    minor_version: int


class DelayTimeOption(NamedTuple):
    power_off_timer: int
    power_on_timer: int
    delay_off: int
    delay_on: int


class AlarmTimer(NamedTuple):
    hour: int
    min: int
    sec: int


class WWANStatus(NamedTuple):
    wwan1: int
    wakeup1: int
    wwan2: int
    wwan3: int
    wwan4: int


class WiFiStatus(NamedTuple):
    wifi: int
    power: int


class USBStatus(NamedTuple):
    usb1: int
    usb2: int
    usb3: int
    usb4: int


class ProgramLEDStatus(NamedTuple):
    led1: int
    led2: int
    led3: int
    led4: int


class PCIESATAMode(NamedTuple):
    pcie5: int
    pcie4: int


class MDOStatus(NamedTuple):
    gpo1: int
    gpo2: int
    gpo3: int
    gpo4: int


class MDIStatus(NamedTuple):
    gpi1: int
    gpi2: int
    gpi3: int
    gpi4: int


class WatchdogConfig(NamedTuple):
    watchdog: int
    timeout: int


class AllPortLinkStatus(NamedTuple):
    port1_link: int
    port2_link: int
    port3_link: int
    port4_link: int


class ExBatMDOStatus(NamedTuple):
    mdo1: int
    mdo2: int


class ThresholdSetting(NamedTuple):
    threshold1: int
    threshold2: int


# ---- Link ----------------------------------------------------------------------


@export()
def Connect() -> None:
    """Opens the link (the port of KAVREL_SERIAL_PORT, else kavreld's socket,
    else the device) and starts the receiver thread."""


@export(returns=NOTHING)
def Disconnect() -> None:
    """Closes the link; harmless when it is closed."""


# ---- Notifications (None removes the registration) -------------------------------


@export(Callback(KeyCallBackFunction), returns=NOTHING)
def RegisterKeyCallBackFunction(callback: Callable[[], None] | None) -> None:
    """Called on a library thread when the sleep key is pressed."""


@export(Callback(SystemAlarmCallBackFunction), returns=NOTHING)
def RegisterSystemAlarmCallBackFunction(callback: Callable[[int], None] | None) -> None:
    """Called on a library thread with the system alarm bits."""


@export(Callback(BatteryCallBackFunction), returns=NOTHING)
def ExBat_RegisterBatteryCallBackFunction(callback: Callable[[int], None] | None) -> None:
    """Called on a library thread with the battery module's event bits."""


# ---- Identity ------------------------------------------------------------------


@export(Text(ctypes.c_char, BIOS_VERSION_SIZE), Size(ctypes.c_int, BIOS_VERSION_SIZE), returns=TRUTH)
def Get_BIOS_Version() -> bytes:
    """The firmware's BIOS version string, its bytes as stored."""


@export(Text(ctypes.c_uint16, BIOS_VERSION_SIZE), Size(ctypes.c_uint, BIOS_VERSION_SIZE), returns=TRUTH)
def Get_BIOS_Version_W() -> str:
    """The BIOS version, each byte the character of the same value."""


@export(Out(), Out(), returns=NOTHING)
def Get_DLL_Version() -> DLLVersion:
    """The library's version."""


# ---- Main board: versions and power input ------------------------------------------


@export(Out())
def GetMCUVersion() -> int:
    """The controller's firmware version."""


@export(Out())
def GetHWVersion() -> int:
    """The board's revision: 0 is A."""


@export(Out())
def GetDTPVersion() -> int:
    """The controller's DTP version."""


@export(Out())
def GetBLVersion() -> int:
    """The controller's boot-loader version."""


@export(Out())
def GetIgnitionStatus() -> int:
    """The ignition line: 0 off, 1 on."""


@export(Out())
def GetSupplyVoltage() -> int:
    """The supply voltage in millivolts."""


@export(Out())
def GetPowerType() -> int:
    """The power-input type, 0 to 3."""


@export(Out())
def GetInputFrequency() -> int:
    """The input frequency in hertz."""


# ---- Main board: power management ----------------------------------------------


@export(Out(), Out(), Out(), Out())
def GetDelayTimeOption() -> DelayTimeOption:
    """Both timer codes first, then both enables."""


@export(In(), In(), In(), In())
def SetDelayTimeOption(power_off_timer: int, delay_off: int, power_on_timer: int, delay_on: int) -> None:
    """Each enable (0..1) after its timer code (0..7): not the query's order."""


@export(Out())
def GetStartupShutdownOption() -> int:
    """The low-voltage protection code."""


@export(In())
def SetStartupShutdownOption(low_voltage: int) -> None:
    """The low-voltage protection code, 0..3."""


@export(Out(), Out(), Out())
def GetAlarmTimer() -> AlarmTimer:
    """The RTC wake-up time."""


@export(In(), In(), In())
def SetAlarmTimer(hour: int, min: int, sec: int) -> None:
    """The RTC wake-up time: 0..23, 0..59, 0..59."""


@export(In(), In(), In())
def SetRTCTimer(hour: int, min: int, sec: int) -> None:
    """The controller's clock: 0..23, 0..59, 0..59."""


@export(Out())
def GetRTCStatus() -> int:
    """The RTC wake-up function: 0 off, 1 on."""


@export(In())
def SetRTCControl(function: int) -> None:
    """The RTC wake-up function, 0..1."""


@export()
def SetLoadDefault() -> None:
    """Returns the controller's settings to their defaults."""


@export()
def SetFlashUpdate() -> None:
    """Stores the controller's settings in its flash."""


# ---- Main board: peripheral switches (flags 0 or 1) --------------------------------


@export(Out(), Out(), Out(), Out(), Out())
def GetWWANStatus() -> WWANStatus:
    """The WWAN modules and the wake-up of module 1."""


@export(In(), In(), In(), In(), In())
def SetWWANControl(wwan1: int, wakeup1: int, wwan2: int, wwan3: int, wwan4: int) -> None:
    """The WWAN modules and the wake-up of module 1."""


@export(Out(), Out())
def GetWiFiStatus() -> WiFiStatus:
    """The WiFi module and its power."""


@export(In(), In())
def SetWiFiControl(wifi: int, power: int) -> None:
    """The WiFi module and its power."""


@export(Out())
def GetBTStatus() -> int:
    """The Bluetooth module."""


@export(In())
def SetBTControl(bt: int) -> None:
    """The Bluetooth module."""


@export(Out())
def GetGPSStatus() -> int:
    """The GPS module."""


@export(In())
def SetGPSControl(gps: int) -> None:
    """The GPS module."""


@export(Out(), Out(), Out(), Out())
def GetUSBStatus() -> USBStatus:
    """The four USB switches."""


@export(In(), In(), In(), In())
def SetUSBControl(usb1: int, usb2: int, usb3: int, usb4: int) -> None:
    """The four USB switches."""


@export(In(), Out())
def GetSIMCardStatus(module: int) -> int:
    """The SIM card (0 card 1, 1 card 2) of WWAN module `module` + 1 (0..3)."""


@export(In(), In())
def SetSIMCardSelect(module: int, sim: int) -> None:
    """The SIM card (0 card 1, 1 card 2) of WWAN module `module` + 1 (0..3)."""


@export(Out(), Out(), Out(), Out())
def GetProgramLEDStatus() -> ProgramLEDStatus:
    """The four programmable LEDs."""


@export(In(), In(), In(), In())
def SetProgramLEDControl(led1: int, led2: int, led3: int, led4: int) -> None:
    """The four programmable LEDs."""


@export(Out())
def GetWakeOnLanStatus() -> int:
    """Wake on LAN."""


@export(In())
def SetWakeOnLanControl(wol: int) -> None:
    """Wake on LAN."""


@export(Out())
def GetExternal12VStatus() -> int:
    """The external 12 V output."""


@export(In())
def SetExternal12VControl(ext12v: int) -> None:
    """The external 12 V output."""


@export(Out(), Out())
def GetPCIE_SATA_Mode() -> PCIESATAMode:
    """The Mini PCIe slots' modes: 0 SATA, 1 PCIe."""


@export(In(), In())
def SetPCIE_SATA_Mode(pcie5: int, pcie4: int) -> None:
    """The Mini PCIe slots' modes: 0 SATA, 1 PCIe."""


# ---- Main board: digital I/O ----------------------------------------------------


@export(Out(), Out(), Out(), Out())
def GetMDOStatus() -> MDOStatus:
    """The four general-purpose outputs."""


@export(In(), In(), In(), In())
def SetMDOControl(gpo1: int, gpo2: int, gpo3: int, gpo4: int) -> None:
    """The four general-purpose outputs."""


@export(Out(), Out(), Out(), Out())
def GetMDIStatus() -> MDIStatus:
    """The four general-purpose inputs."""


# ---- Main board: watchdog --------------------------------------------------------


@export(Out(), Out())
def GetWatchdogConfig() -> WatchdogConfig:
    """The watchdog's enable and its time-out in seconds."""


@export(In())
def SetWatchdogControl(watchdog: int) -> None:
    """The watchdog's enable, 0..1."""


@export(In())
def SetWatchdogTimer(timeout: int) -> None:
    """The watchdog's time-out, 3..255 seconds."""


# ---- Main board: G-sensor ----------------------------------------------------------


@export(In(), BufferOut("length"), In())
def GetGsensorData(register: int, length: int) -> bytes:
    """`length` (1..127) register bytes from `register` (0..57); a shorter
    reply fills only as many as came, the rest stay 0."""


@export(In(), BufferIn(), LengthOf("data"))
def SetGsensorData(register: int, data: bytes) -> None:
    """Writes 1..64 bytes to the registers from `register` (1..57)."""


# ---- PoE power-sourcing controller (ports 1..4) ---------------------------------------


@export(Out())
def GetPSEFWVersion() -> int:
    """The PSE's firmware version."""


@export(Out())
def GetPSETemperature() -> int:
    """The PSE's temperature, signed."""


@export(Out())
def GetTotalConsumption() -> int:
    """The ports' total output power in watts."""


@export(OutBytes(1))
def GetPOEStatus() -> int:
    """The ports' power byte: bit 0 port 1 ... bit 3 port 4 powered."""


@export(In(), Out())
def GetPortPowerConsumption(port: int) -> int:
    """The output power of a port in watts."""


@export(OutBytes(4))
def GetAllPortLinkStatus() -> AllPortLinkStatus:
    """Each port's link byte: bits 0-2 detection, 4-6 class."""


@export(In(), In())
def SetPortPowerControl(port: int, power: int) -> None:
    """Switches a port's power: 1 on, 0 off."""


# ---- External battery module ----------------------------------------------------------


@export(Out())
def ExBat_GetMCUVersion() -> int:
    """The module's firmware version."""


@export(Out())
def ExBat_GetHWVersion() -> int:
    """The module's hardware version: 0 is A."""


@export(Out())
def ExBat_GetDTPVersion() -> int:
    """The module's DTP version."""


@export(Out())
def ExBat_GetBLVersion() -> int:
    """The module's boot-loader version."""


@export(Out())
def ExBat_GetIgnitionStatus() -> int:
    """The ignition as the module sees it."""


@export(Out())
def ExBat_GetSupplyVoltage() -> int:
    """The module's input voltage in millivolts."""


@export(Out())
def ExBat_GetPowerType() -> int:
    """The battery power mode: 0 12 V, 1 24 V."""


@export(Out())
def ExBat_GetPowerRange() -> int:
    """The threshold setting."""


@export(Out(), Out())
def ExBat_GetMDOStatus() -> ExBatMDOStatus:
    """The module's two digital outputs."""


@export()
def ExBat_SetFlashUpdate() -> None:
    """Stores the module's settings in its flash."""


@export(In(), In())
def ExBat_SetMDOControl(mdo1: int, mdo2: int) -> None:
    """The module's two digital outputs, 0..1 each."""


@export(Out())
def ExBat_GetBackupBatteryStatus() -> int:
    """The backup battery's status, 0..5."""


@export(Out())
def ExBat_GetSmartBatteryVoltage() -> int:
    """The smart battery's voltage in millivolts."""


@export(Out())
def ExBat_GetSmartBatteryTemperature() -> int:
    """The smart battery's temperature in degrees Celsius, signed."""


@export(Out())
def ExBat_GetSmartBatteryStatus() -> int:
    """The smart battery's status word."""


@export(Out())
def ExBat_GetSmartBatteryCapacity() -> int:
    """The smart battery's capacity in percent."""


@export(Out())
def ExBat_GetSmartBatteryCurrent() -> int:
    """The smart battery's current in milliamperes, signed."""


@export(Out(), Out())
def ExBat_GetThresholdSetting() -> ThresholdSetting:
    """The smart battery's thresholds in millivolts."""


@export(Out())
def ExBat_GetDelayTimeStatus() -> int:
    """The shutdown delay's index, 0..5."""


@export(Out())
def ExBat_GetDelayTimeNow() -> int:
    """The shutdown delay's count-down in seconds, signed."""


@export(In())
def ExBat_SetDelayTimeControl(delay: int) -> None:
    """The shutdown delay's index, 0..5."""
