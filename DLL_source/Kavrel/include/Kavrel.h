// SPDX-License-Identifier: MIT
/*
 * Kavrel: the management-controller library of the in-vehicle computer.
 *
 * One serial link to the main-board controller carries every command; the PoE
 * controller (DEVICE_PSE) and the external battery module (through the
 * pass-through channel) are reached over the same link.
 *
 * Contract shared by every command export (every function returning int below,
 * except Connect):
 *  - Commands run one at a time across all threads; each holds the library lock
 *    for its whole transaction, the wait for the reply included (1000 ms for the
 *    main board and the PoE controller, 2000 ms for the battery module).
 *  - Checks run in a fixed order: the link first (RESULT_NOT_CONNECTED), then each
 *    argument in parameter order (RESULT_NULL_ARGUMENT, RESULT_OUT_OF_RANGE).
 *    A failed check sends nothing.
 *  - Out-parameters are written only when the result is RESULT_OK. On any other
 *    result they keep what the caller put there.
 *  - A setting returns the controller's acknowledgement byte as it came: 1 is
 *    success, 0 a refusal; other values 2..255 are passed on. Treat only 1 as
 *    success.
 *  - Nothing throws, nothing allocates for the caller, nothing aborts on bad input.
 *
 * Callbacks run on a library thread, never on the receiver thread and never
 * under the library lock: a callback may call any export.
 *
 * Trace: from Connect to Disconnect the library writes a trace of every frame
 * sent and received. Connect reads KAVREL_TRACE: unset, the trace goes to the
 * process's standard output (file descriptor 1); "0", there is no trace; any
 * other value names a file the trace is appended to.
 *
 * Lost device: when the port hangs up or fails to read (the device went away,
 * or the service closed its socket), the library traces one line and every
 * command fails at once with RESULT_NOT_CONNECTED until Disconnect; Connect
 * then opens the port afresh.
 *
 * Connect and Disconnect may be called from any thread at any time, callbacks
 * included; they run one at a time. Once loaded the library stays mapped
 * (dlclose leaves it), so a callback still running when the host unloads it
 * returns safely.
 *
 * Environment: KAVREL_SERIAL_PORT names the port. Unset on Linux, Connect
 * tries the service's control socket /run/kavrel/kavreld.sock; when that
 * refuses the user, the service's read-only socket
 * /run/kavrel/kavreld-ro.sock (settings there end in RESULT_FAILED); when
 * nothing answers, the device /dev/ttyS5. On Windows the default is COM6.
 * KAVREL_SMBIOS_TABLE names a file holding a raw SMBIOS structure table to
 * read instead of the firmware's.
 *
 * Each section below names the source file (under src/) that holds its code.
 */
#ifndef KAVREL_H
#define KAVREL_H

#ifdef __cplusplus
extern "C" {
#endif

/* KAVREL_BUILDING: the library itself is being built; KAVREL_STATIC: a program
 * links the library's objects statically. */
#if defined(KAVREL_STATIC)
#define KAVREL_API
#elif defined(_WIN32) && defined(KAVREL_BUILDING)
#define KAVREL_API __declspec(dllexport)
#elif defined(_WIN32)
#define KAVREL_API __declspec(dllimport)
#elif defined(KAVREL_BUILDING)
#define KAVREL_API __attribute__((visibility("default")))
#else
#define KAVREL_API
#endif

/* Result codes. */
#define RESULT_OK 1
#define RESULT_FAILED 0
#define RESULT_NOT_CONNECTED (-1)
#define RESULT_WRITE_FAILED (-2)
#define RESULT_TIMEOUT (-4)
#define RESULT_THREAD_FAILED (-5)
#define RESULT_OUT_OF_RANGE (-6)
#define RESULT_BAD_REPLY (-7)
#define RESULT_BAD_CHECKSUM (-8)
#define RESULT_NULL_ARGUMENT (-13)

/* Packet devices and commands. */
#define DEVICE_MAINBOARD 0
#define DEVICE_BATTERY 10
#define DEVICE_PSE 11
#define DEVICE_PASSTHROUGH 128

#define COMMAND_READ 2
#define COMMAND_WRITE 3
#define COMMAND_NOTIFY 4
#define COMMAND_PASSTHROUGH 6

typedef void (*KeyCallBackFunction)(void);
typedef void (*SystemAlarmCallBackFunction)(int nAlarm);
typedef void (*BatteryCallBackFunction)(int nEvent);

/* ---- Link: link.cpp -------------------------------------------------------- */

/* Opens the serial port, starts the receiver thread and the trace.
 * 1: link open; -1 (RESULT_NOT_CONNECTED): the port could not be opened or set
 * up, or another process holds it; -5 (RESULT_THREAD_FAILED): no receiver thread.
 * A second Connect closes the link first; a command waiting meanwhile returns
 * RESULT_NOT_CONNECTED. */
KAVREL_API int Connect(void);
/* Stops the receiver thread, closes the port and ends the trace. Harmless when
 * the link is closed. Never closes the process's standard streams and never
 * waits for a running callback. A command waiting meanwhile returns
 * RESULT_NOT_CONNECTED. */
KAVREL_API void Disconnect(void);

/* ---- Notifications: notify.cpp (a null pointer removes the registration) --- */

/* Called when the controller reports the sleep key (key byte 0x81). */
KAVREL_API void RegisterKeyCallBackFunction(KeyCallBackFunction pfnCallBack);
/* Called with the system alarm bits: 0x01 over voltage, 0x02 lower voltage,
 * 0x04 over temperature, 0x08 lower temperature, 0x10 fan error. */
KAVREL_API void RegisterSystemAlarmCallBackFunction(SystemAlarmCallBackFunction pfnCallBack);
/* Called with the battery module's event bits: 0x01 low backup battery,
 * 0x02 over temperature, 0x04 under temperature, 0x08 Vin lost. */
KAVREL_API void ExBat_RegisterBatteryCallBackFunction(BatteryCallBackFunction pfnCallBack);

/* ---- Identity: bios_and_dll_version.cpp (no link needed, never take the
 * library lock) ---------------------------------------------------------- */

/* The version string of the firmware's BIOS Information structure, its bytes
 * as stored, read afresh from the SMBIOS table on every call (the calls run one
 * at a time). Where the raw table is closed to the user, the version the
 * kernel decoded from it is used instead.
 * Copies the string and its NUL into szBIOS_Ver when both fit in nSize bytes:
 * 1 (an empty string when the structure names no version string). When they
 * do not fit: 0 and szBIOS_Ver holds an empty string. No table, no BIOS
 * Information structure or a malformed table: 0, szBIOS_Ver untouched. A null
 * szBIOS_Ver or nSize <= 0: 0, nothing written. */
KAVREL_API unsigned char Get_BIOS_Version(char *szBIOS_Ver, int nSize);
/* The same as UTF-16, each byte of the firmware string the character of the
 * same value (Latin-1); nSize in characters. When the string and its NUL do
 * not fit (nSize equal to the length included): 0, szBIOS_Ver untouched. */
KAVREL_API unsigned char Get_BIOS_Version_W(unsigned short *szBIOS_Ver, unsigned int nSize);
/* Stores 1 and 0 (version 1.0); stores nothing when either pointer is null. */
KAVREL_API void Get_DLL_Version(int *nMajorVersion, int *nMinorVersion);

/* ---- Main board: mainboard_versions_and_power_input.cpp -------------------- */

KAVREL_API int GetMCUVersion(int *nMCUVersion);
KAVREL_API int GetHWVersion(int *nHWVersion);              /* 0 = revision A */
KAVREL_API int GetDTPVersion(int *nDTPVersion);
KAVREL_API int GetBLVersion(int *nBLVersion);
KAVREL_API int GetIgnitionStatus(int *nIgnitionStatus);    /* 0 off, 1 on */
KAVREL_API int GetSupplyVoltage(int *nSupplyVoltage);      /* millivolts */
KAVREL_API int GetPowerType(int *nPowerType);
KAVREL_API int GetInputFrequency(int *nInputFrequency);    /* hertz */

/* ---- Main board: power_management.cpp -------------------------------------- */

KAVREL_API int GetDelayTimeOption(int *nPowerOff, int *nPowerOn, int *nDelayOffEnable, int *nDelayOnEnable);
/* Note the order: power-off code 0..7, delay-off enable 0..1, power-on code
 * 0..7, delay-on enable 0..1 (the query returns both codes first). */
KAVREL_API int SetDelayTimeOption(int nPowerOff, int nDelayOffEnable, int nPowerOn, int nDelayOnEnable);
KAVREL_API int GetStartupShutdownOption(int *nStartupShutdownOption);
KAVREL_API int SetStartupShutdownOption(int nStartupShutdownOption); /* 0..3 */
KAVREL_API int GetAlarmTimer(int *nHour, int *nMin, int *nSec);
KAVREL_API int SetAlarmTimer(int nHour, int nMin, int nSec); /* 0..23, 0..59, 0..59 */
KAVREL_API int SetRTCTimer(int nHour, int nMin, int nSec);   /* 0..23, 0..59, 0..59 */
KAVREL_API int GetRTCStatus(int *nRTCStatus);
KAVREL_API int SetRTCControl(int nRTCStatus);                /* 0..1 */
KAVREL_API int SetLoadDefault(void);
KAVREL_API int SetFlashUpdate(void);

/* ---- Main board: peripheral_switches.cpp (flags are 0 or 1) ---------------- */

KAVREL_API int GetWWANStatus(int *nWWAN_Enable1, int *nWWAN_Wakeup_Enable1, int *nWWAN_Enable2,
                             int *nWWAN_Enable3, int *nWWAN_Enable4);
KAVREL_API int SetWWANControl(int nWWAN_Enable1, int nWWAN_Wakeup_Enable1, int nWWAN_Enable2,
                              int nWWAN_Enable3, int nWWAN_Enable4);
KAVREL_API int GetWiFiStatus(int *nWiFi_En1, int *nWiFi_Pw1);
KAVREL_API int SetWiFiControl(int nWiFi_En1, int nWiFi_Pw1);
KAVREL_API int GetBTStatus(int *nBTStatus);
KAVREL_API int SetBTControl(int nBTStatus);
KAVREL_API int GetGPSStatus(int *nGPSStatus);
KAVREL_API int SetGPSControl(int nGPSStatus);
KAVREL_API int GetUSBStatus(int *nUSB1, int *nUSB2, int *nUSB3, int *nUSB4);
KAVREL_API int SetUSBControl(int nUSB1, int nUSB2, int nUSB3, int nUSB4);
/* nModule 0..3 is WWAN module 1..4; nSIM 0 is SIM card 1, 1 is SIM card 2. */
KAVREL_API int GetSIMCardStatus(int nModule, int *nSIM);
KAVREL_API int SetSIMCardSelect(int nModule, int nSIM);
KAVREL_API int GetProgramLEDStatus(int *pnLED1, int *pnLED2, int *pnLED3, int *pnLED4);
KAVREL_API int SetProgramLEDControl(int nLED1, int nLED2, int nLED3, int nLED4);
KAVREL_API int GetWakeOnLanStatus(int *nWakeOnLanStatus);
KAVREL_API int SetWakeOnLanControl(int nWakeOnLanStatus);
KAVREL_API int GetExternal12VStatus(int *nExternal12VStatus);
KAVREL_API int SetExternal12VControl(int nExternal12VStatus);
/* 0 SATA, 1 PCIE. */
KAVREL_API int GetPCIE_SATA_Mode(int *nPCIE5_CN3, int *nPCIE4_CN4);
KAVREL_API int SetPCIE_SATA_Mode(int nPCIE5_CN3, int nPCIE4_CN4);

/* ---- Main board: digital_io.cpp -------------------------------------------- */

KAVREL_API int GetMDOStatus(int *nMDO1, int *nMDO2, int *nMDO3, int *nMDO4);
KAVREL_API int SetMDOControl(int nMDO1, int nMDO2, int nMDO3, int nMDO4);
KAVREL_API int GetMDIStatus(int *nMDI1, int *nMDI2, int *nMDI3, int *nMDI4);

/* ---- Main board: watchdog.cpp ---------------------------------------------- */

KAVREL_API int GetWatchdogConfig(int *nWDT_Enable, int *nTimeout);
KAVREL_API int SetWatchdogControl(int nWDT_Enable);          /* 0..1 */
KAVREL_API int SetWatchdogTimer(int nTimeout);               /* 3..255 seconds */

/* ---- Main board: gsensor.cpp ----------------------------------------------- */

/* Reads nLength (1..127) register bytes from nRegister (0..57). A reply with
 * fewer bytes still succeeds and fills only as many as came. */
KAVREL_API int GetGsensorData(int nRegister, unsigned char *byGsensorData, int nLength);
/* Writes nLength (1..64) bytes to the registers from nRegister (1..57). */
KAVREL_API int SetGsensorData(int nRegister, unsigned char *byGsensorData, int nLength);

/* ---- PoE power-sourcing controller: poe.cpp (ports 1..4) ------------------- */

KAVREL_API int GetPSEFWVersion(int *nPSEFWVersion);
KAVREL_API int GetPSETemperature(int *nPSETemperature);      /* signed */
KAVREL_API int GetTotalConsumption(int *nTotalConsumption);  /* watts */
/* Writes exactly one byte: bit 0 port 1 ... bit 3 port 4 powered. */
KAVREL_API int GetPOEStatus(unsigned char *byStatus);
KAVREL_API int GetPortPowerConsumption(int nPort, int *nConsumption); /* watts */
/* Writes exactly four bytes, port 1 first: bits 0-2 detection, 4-6 class. */
KAVREL_API int GetAllPortLinkStatus(unsigned char *Status);
KAVREL_API int SetPortPowerControl(int nPort, int nPower);   /* 1..4, 0..1 */

/* ---- External battery module: battery_module.cpp -------------------------- *
 * Also RESULT_BAD_REPLY (-7) for an inner reply that is not framed, too short
 * or answers another request, and RESULT_BAD_CHECKSUM (-8) for a wrong inner
 * checksum. */

KAVREL_API int ExBat_GetMCUVersion(int *nMCUVersion);
KAVREL_API int ExBat_GetHWVersion(int *nHWVersion);
KAVREL_API int ExBat_GetDTPVersion(int *nDTPVersion);
KAVREL_API int ExBat_GetBLVersion(int *nBLVersion);
KAVREL_API int ExBat_GetIgnitionStatus(int *nIgnitionStatus);
KAVREL_API int ExBat_GetSupplyVoltage(int *nSupplyVoltage);  /* millivolts */
KAVREL_API int ExBat_GetPowerType(int *nPowerType);          /* 0 12 V, 1 24 V */
KAVREL_API int ExBat_GetPowerRange(int *nPowerRange);
KAVREL_API int ExBat_GetMDOStatus(int *nMDO1, int *nMDO2);
KAVREL_API int ExBat_SetFlashUpdate(void);
KAVREL_API int ExBat_SetMDOControl(int nMDO1, int nMDO2);    /* 0..1 each */
KAVREL_API int ExBat_GetBackupBatteryStatus(int *nBatteryStatus);
KAVREL_API int ExBat_GetSmartBatteryVoltage(int *nBatteryVoltage);         /* millivolts */
KAVREL_API int ExBat_GetSmartBatteryTemperature(int *nBatteryTemperature); /* degrees C */
KAVREL_API int ExBat_GetSmartBatteryStatus(int *nSmartBatteryStatus);
KAVREL_API int ExBat_GetSmartBatteryCapacity(int *nBatteryCapacity);       /* percent */
KAVREL_API int ExBat_GetSmartBatteryCurrent(int *nBatteryCurrent);         /* mA, signed */
KAVREL_API int ExBat_GetThresholdSetting(int *nThreshold1, int *nThreshold2); /* millivolts */
KAVREL_API int ExBat_GetDelayTimeStatus(int *nDelayIndex);
KAVREL_API int ExBat_GetDelayTimeNow(int *nDelayTime);       /* seconds, signed */
KAVREL_API int ExBat_SetDelayTimeControl(int nDelayIndex);   /* 0..5 */

#ifdef __cplusplus
}
#endif

#endif /* KAVREL_H */
