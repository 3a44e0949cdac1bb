# SPDX-License-Identifier: MIT
"""kavrel.c against the simulator: what each export returns, what a setting
puts in the controller (read back on the simulator's side), and the
bindings against the library's public header."""
import ctypes
import re
import subprocess
import sys
from pathlib import Path
from typing import Any

import pytest

import kavrel
from kavrel import c
from conftest import SOURCE_DIR, Service, Simulator

HEADER = SOURCE_DIR / "DLL_source" / "Kavrel" / "include" / "Kavrel.h"

# The simulator's defaults (kavrel-sim --help), as each query returns them.
QUERIES = [
    ("GetMCUVersion", {}, 3),
    ("GetHWVersion", {}, 0),
    ("GetDTPVersion", {}, 3),
    ("GetBLVersion", {}, 2),
    ("GetIgnitionStatus", {}, 1),
    ("GetSupplyVoltage", {}, 12300),
    ("GetPowerType", {}, 0),
    ("GetInputFrequency", {}, 50),
    ("GetDelayTimeOption", {}, (0, 0, 0, 0)),
    ("GetStartupShutdownOption", {}, 0),
    ("GetAlarmTimer", {}, (0, 0, 0)),
    ("GetRTCStatus", {}, 0),
    ("GetWWANStatus", {}, (1, 1, 1, 1, 1)),
    ("GetWiFiStatus", {}, (1, 1)),
    ("GetBTStatus", {}, 1),
    ("GetGPSStatus", {}, 1),
    ("GetUSBStatus", {}, (1, 1, 1, 1)),
    ("GetSIMCardStatus", {"module": 3}, 0),
    ("GetProgramLEDStatus", {}, (0, 0, 0, 0)),
    ("GetWakeOnLanStatus", {}, 0),
    ("GetExternal12VStatus", {}, 0),
    ("GetPCIE_SATA_Mode", {}, (1, 1)),
    ("GetMDOStatus", {}, (0, 0, 0, 0)),
    ("GetMDIStatus", {}, (0, 0, 0, 0)),
    ("GetWatchdogConfig", {}, (0, 60)),
    ("GetPSEFWVersion", {}, 5),
    ("GetPSETemperature", {}, 38),
    ("GetTotalConsumption", {}, 26),
    ("GetPOEStatus", {}, 15),
    ("GetPortPowerConsumption", {"port": 2}, 20),
    ("GetAllPortLinkStatus", {}, (36, 68, 6, 6)),
    ("ExBat_GetMCUVersion", {}, 3),
    ("ExBat_GetHWVersion", {}, 0),
    ("ExBat_GetDTPVersion", {}, 1),
    ("ExBat_GetBLVersion", {}, 1),
    ("ExBat_GetIgnitionStatus", {}, 1),
    ("ExBat_GetSupplyVoltage", {}, 12300),
    ("ExBat_GetPowerType", {}, 0),
    ("ExBat_GetPowerRange", {}, 0),
    ("ExBat_GetMDOStatus", {}, (0, 0)),
    ("ExBat_GetBackupBatteryStatus", {}, 1),
    ("ExBat_GetSmartBatteryVoltage", {}, 8300),
    ("ExBat_GetSmartBatteryTemperature", {}, 27),
    ("ExBat_GetSmartBatteryStatus", {}, 192),
    ("ExBat_GetSmartBatteryCapacity", {}, 100),
    ("ExBat_GetSmartBatteryCurrent", {}, 0),
    ("ExBat_GetThresholdSetting", {}, (12500, 11500)),
    ("ExBat_GetDelayTimeStatus", {}, 0),
]


@pytest.mark.parametrize("export, arguments, expected", QUERIES, ids=[q[0] for q in QUERIES])
def test_query_returns_the_simulators_value(any_link: Simulator, export: str, arguments: dict[str, int],
                                            expected: Any) -> None:
    assert getattr(c, export)(**arguments) == expected


# A setting by keywords in an order of their own, and what the simulator
# then holds (kavrel-sim's get).
SETTINGS = [
    ("SetDelayTimeOption", {"delay_on": 1, "power_on_timer": 5, "delay_off": 0, "power_off_timer": 3},
     "delay-time", str(3 | 5 << 3 | 1 << 7)),
    ("SetStartupShutdownOption", {"low_voltage": 2}, "startup-shutdown", "2"),
    ("SetAlarmTimer", {"sec": 7, "min": 30, "hour": 6}, "alarm", "06:30:07"),
    ("SetRTCControl", {"function": 1}, "rtc-wakeup", "1"),
    ("SetWWANControl", {"wwan4": 0, "wwan3": 1, "wwan2": 0, "wakeup1": 0, "wwan1": 1}, "wwan", str(1 << 1 | 1 << 5)),
    ("SetWiFiControl", {"power": 0, "wifi": 1}, "wifi", "1"),
    ("SetBTControl", {"bt": 0}, "bt", "0"),
    ("SetGPSControl", {"gps": 0}, "gps", "0"),
    ("SetUSBControl", {"usb4": 0, "usb3": 1, "usb2": 0, "usb1": 1}, "usb", "5"),
    ("SetSIMCardSelect", {"sim": 1, "module": 2}, "sim2", "0"),
    ("SetProgramLEDControl", {"led4": 1, "led3": 0, "led2": 0, "led1": 1}, "led", "9"),
    ("SetWakeOnLanControl", {"wol": 1}, "wake-on-lan", "1"),
    ("SetExternal12VControl", {"ext12v": 1}, "ext12v", "1"),
    ("SetPCIE_SATA_Mode", {"pcie4": 0, "pcie5": 1}, "pcie-mode", "1"),
    ("SetMDOControl", {"gpo4": 1, "gpo3": 1, "gpo2": 0, "gpo1": 0}, "mdo", "12"),
    ("SetWatchdogTimer", {"timeout": 200}, "watchdog-timeout", "200"),
    ("SetWatchdogControl", {"watchdog": 1}, "watchdog", "128"),
    ("SetPortPowerControl", {"power": 0, "port": 3}, "poe-power", "11"),
    ("ExBat_SetMDOControl", {"mdo2": 1, "mdo1": 0}, "bat-mdo", "2"),
    ("ExBat_SetDelayTimeControl", {"delay": 4}, "bat-delay", "4"),
]


@pytest.mark.parametrize("export, arguments, item, held", SETTINGS, ids=[s[0] for s in SETTINGS])
def test_setting_by_keywords_reaches_the_controller(any_link: Simulator, export: str, arguments: dict[str, int],
                                                    item: str, held: str) -> None:
    assert getattr(c, export)(**arguments) is None
    assert any_link(f"get {item}") == held


def test_gsensor_registers_round_trip(link: Simulator) -> None:
    c.SetGsensorData(register=32, data=bytes([0x11, 0x22]))
    assert link("get gsensor 32") == str(0x11)
    assert c.GetGsensorData(register=32, length=2) == bytes([0x11, 0x22])


def test_actions_reach_the_controller(link: Simulator) -> None:
    c.SetStartupShutdownOption(low_voltage=3)
    c.SetFlashUpdate()
    c.SetStartupShutdownOption(low_voltage=1)
    link("power-cycle")
    assert c.GetStartupShutdownOption() == 3
    c.SetLoadDefault()
    assert c.GetStartupShutdownOption() == 0


def test_identity_without_a_link(tmp_path: Path, monkeypatch: pytest.MonkeyPatch) -> None:
    table = tmp_path / "smbios"
    table.write_bytes(b"\x00\x12\x00\x00\x01\x02\x00\xf0\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                      b"Kavrel\x00KV-1.07\x0001/02/2026\x00\x00\x7f\x04\x01\x00\x00\x00")
    monkeypatch.setenv("KAVREL_SMBIOS_TABLE", str(table))
    assert c.Get_BIOS_Version() == b"KV-1.07"
    assert c.Get_BIOS_Version_W() == "KV-1.07"
    assert c.Get_DLL_Version() == (1, 0)
    monkeypatch.setenv("KAVREL_SMBIOS_TABLE", str(tmp_path / "none"))
    with pytest.raises(kavrel.FailedError):
        c.Get_BIOS_Version()


# ---- the bindings against the header ---------------------------------------------------

# Each C type of the header and the ctypes type its binding must declare.
C_TYPES = {
    "void": None,
    "int": ctypes.c_int,
    "unsigned char": ctypes.c_ubyte,
    "unsigned int": ctypes.c_uint,
    "int *": ctypes.POINTER(ctypes.c_int),
    "unsigned char *": ctypes.POINTER(ctypes.c_ubyte),
    "char *": ctypes.POINTER(ctypes.c_char),
    "unsigned short *": ctypes.POINTER(ctypes.c_uint16),
    "KeyCallBackFunction": c.KeyCallBackFunction,
    "SystemAlarmCallBackFunction": c.SystemAlarmCallBackFunction,
    "BatteryCallBackFunction": c.BatteryCallBackFunction,
}


def header_exports() -> dict[str, tuple[str, list[str]]]:
    """Each export of the header: its result type and its parameters' types."""
    text = re.sub(r"/\*.*?\*/", "", HEADER.read_text(), flags=re.S)
    exports = {}
    for result, name, parameters in re.findall(r"KAVREL_API\s+([\w ]+?)\s*\b(\w+)\s*\(([^)]*)\)\s*;", text):
        types = []
        for parameter in parameters.split(","):
            words = parameter.replace("*", " * ").split()
            if words and words != ["void"]:
                types.append(" ".join(words[:-1]).replace(" *", " *"))
        exports[name] = (result, types)
    return exports


def test_every_export_of_the_header_has_its_binding_with_its_arguments() -> None:
    exports = header_exports()
    assert len(exports) == 83
    assert set(c.EXPORTS) == set(exports)
    for name, (result, parameters) in exports.items():
        function = c.EXPORTS[name].function
        assert len(function.argtypes) == len(parameters), name
        assert function.argtypes == [C_TYPES[p] for p in parameters], name
        assert function.restype == C_TYPES[result], name


def test_result_codes_are_the_headers() -> None:
    defined = dict(re.findall(r"#define (RESULT_\w+) \(?(-?\d+)\)?", HEADER.read_text()))
    assert {name: int(value) for name, value in defined.items()} == {r.name: r.value for r in kavrel.Result}


# ---- results and exceptions ---------------------------------------------------------------

@pytest.mark.parametrize("result", [r for r in kavrel.Result if r != kavrel.Result.RESULT_OK])
def test_every_result_code_has_its_own_exception(result: kavrel.Result) -> None:
    error = kavrel.errors.error_for("GetMCUVersion", result)
    assert isinstance(error, kavrel.KavrelError)
    assert type(error) is not kavrel.KavrelError
    assert error.result == result
    assert str(error) == f"GetMCUVersion: {result.name} ({int(result)})"
    others = {type(kavrel.errors.error_for("x", r)) for r in kavrel.Result if r not in (result, kavrel.Result.RESULT_OK)}
    assert type(error) not in others


# What the simulator is told to do, the call, and what it raises.
FAILURES = [
    (None, "SetWatchdogTimer", {"timeout": 2}, kavrel.OutOfRangeError, kavrel.Result.RESULT_OUT_OF_RANGE),
    ("fault length +1", "GetMCUVersion", {}, kavrel.FailedError, kavrel.Result.RESULT_FAILED),
    ("fault status 0", "SetBTControl", {"bt": 1}, kavrel.FailedError, kavrel.Result.RESULT_FAILED),
    ("fault status 5", "SetBTControl", {"bt": 1}, kavrel.StatusError, 5),
    ("fault silent", "GetMCUVersion", {}, kavrel.ReplyTimeoutError, kavrel.Result.RESULT_TIMEOUT),
    ("fault inner-header", "ExBat_GetMCUVersion", {}, kavrel.BadReplyError, kavrel.Result.RESULT_BAD_REPLY),
    ("fault inner-checksum", "ExBat_GetMCUVersion", {}, kavrel.BadChecksumError, kavrel.Result.RESULT_BAD_CHECKSUM),
]


@pytest.mark.parametrize("fault, export, arguments, error, result", FAILURES,
                         ids=[f"{f[1]}-{f[4]}" for f in FAILURES])
def test_a_failure_raises_its_exception(link: Simulator, fault: str | None, export: str, arguments: dict[str, int],
                                        error: type[kavrel.KavrelError], result: int) -> None:
    if fault is not None:
        link(fault)
    with pytest.raises(error) as raised:
        getattr(c, export)(**arguments)
    assert raised.value.result == result
    assert raised.value.export == export
    assert export in str(raised.value)


def test_without_a_link_a_command_is_not_connected() -> None:
    with pytest.raises(kavrel.NotConnectedError, match="^GetMCUVersion: RESULT_NOT_CONNECTED"):
        c.GetMCUVersion()


def test_a_link_to_nothing_raises_from_connect(tmp_path: Path, monkeypatch: pytest.MonkeyPatch) -> None:
    monkeypatch.setenv("KAVREL_SERIAL_PORT", str(tmp_path / "no-such-port"))
    with pytest.raises(kavrel.NotConnectedError, match="^Connect:"):
        with kavrel.Link():
            pass


def test_a_setting_through_the_read_only_socket_is_refused(service: Service, monkeypatch: pytest.MonkeyPatch) -> None:
    monkeypatch.setenv("KAVREL_SERIAL_PORT", str(service.read_only))
    with kavrel.Link():
        assert c.GetMCUVersion() == 3
        with pytest.raises(kavrel.FailedError):
            c.SetBTControl(bt=0)


# ---- the trace ---------------------------------------------------------------------------

READ_ONCE = "import kavrel\nwith kavrel.Link():\n    print(kavrel.c.GetMCUVersion())\n"


@pytest.mark.parametrize("asked", [False, True])
def test_the_trace_stays_off_unless_asked_for(sim: Simulator, tmp_path: Path, monkeypatch: pytest.MonkeyPatch,
                                              asked: bool) -> None:
    trace = tmp_path / "trace"
    monkeypatch.setenv("KAVREL_SERIAL_PORT", str(sim.port))
    monkeypatch.delenv("KAVREL_TRACE", raising=False)
    if asked:
        monkeypatch.setenv("KAVREL_TRACE", str(trace))
    run = subprocess.run([sys.executable, "-c", READ_ONCE], capture_output=True, text=True, check=True)
    assert run.stdout == "3\n"
    assert trace.exists() == asked
    if asked:
        assert "Write => " in trace.read_text()
