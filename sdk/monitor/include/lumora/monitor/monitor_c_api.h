/*
 * The SDK's C interface: control the maker's monitors by display number, without the plug-in
 * contract. A display number is passed as decimal text. Setters and getters return 1 on success and
 * 0 on failure; status functions return true or false. Every per-monitor function looks the number
 * up in the list that EnumMonitorsCount, EnumMonitorsData or EnumMonitorWithID built last, so one of
 * these must run first. Every function blocks the calling thread for the monitor traffic; any thread
 * may call them.
 */
#ifndef LUMORA_MONITOR_MONITOR_C_API_H
#define LUMORA_MONITOR_MONITOR_C_API_H

#include <stdbool.h>
#include <stdint.h>

#if defined(__GNUC__)
#define LUMORA_C_EXPORT __attribute__((visibility("default")))
#else
#define LUMORA_C_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One listed monitor: three NUL-terminated UTF-8 strings. */
typedef struct CMonitorData {
    char* DisplayID; /* the display number in decimal */
    char* Name;
    char* SerialNumber;
} CMonitorData;

/* Rebuilds the monitor list and returns its length. */
LUMORA_C_EXPORT uint32_t EnumMonitorsCount(void);
/* Rebuilds the monitor list. With no monitor: *out = NULL and the result is 1. Otherwise *out is a
 * new array of CMonitorData, one per monitor, and the result is 0; free it with FreeMonitorData. */
LUMORA_C_EXPORT uint32_t EnumMonitorsData(void** out);
/* Rebuilds the monitor list with only the monitor of that display number, reading no other display,
 * so that a request to one monitor need not wait for every monitor's EDID. Returns 1 when that
 * monitor is one of the maker's with a channel (and so listed), 0 otherwise (the list is then empty).
 * Text that is not a display number returns 0 and leaves the list as it was. */
LUMORA_C_EXPORT uint32_t EnumMonitorWithID(const char* displayID);
/* Frees an array from EnumMonitorsData: the strings of its first `count` elements (never more than
 * the array holds; all of them for a negative count), then the array. NULL and pointers it did not
 * hand out are ignored. */
LUMORA_C_EXPORT void FreeMonitorData(void* data, int32_t count);

/* Any VCP code (below 256) and value (below 65536). A get fails when the monitor does not support
 * the code. */
LUMORA_C_EXPORT uint32_t SetVCP(const char* displayID, uint32_t dwVCPCode, uint32_t dwNewValue);
LUMORA_C_EXPORT uint32_t GetVCP(const char* displayID, uint32_t dwVCPCode, uint32_t* currentValue,
                                uint32_t* maxValue);

/* What GetVCPResult found. */
typedef enum CVCPResult {
    CVCPRead = 0,        /* the monitor answered: *currentValue and *maxValue hold its values */
    CVCPNoAnswer = 1,    /* the monitor is not listed or did not answer */
    CVCPUnsupported = 2, /* the monitor answered that it does not support the code */
} CVCPResult;
/* As GetVCP, telling a code the monitor does not support from a monitor that did not answer. */
LUMORA_C_EXPORT uint32_t GetVCPResult(const char* displayID, uint32_t dwVCPCode, uint32_t* currentValue,
                                      uint32_t* maxValue);

/* Setters: the feature's VCP code := dwNewValue. */
LUMORA_C_EXPORT uint32_t SetBrightness(const char* displayID, uint32_t dwNewValue);       /* 0x10 */
LUMORA_C_EXPORT uint32_t SetContrast(const char* displayID, uint32_t dwNewValue);         /* 0x12 */
LUMORA_C_EXPORT uint32_t SetColorPreset(const char* displayID, uint32_t dwNewValue);      /* 0x14 */
LUMORA_C_EXPORT uint32_t SetRed(const char* displayID, uint32_t dwNewValue);              /* 0x16 */
LUMORA_C_EXPORT uint32_t SetGreen(const char* displayID, uint32_t dwNewValue);            /* 0x18 */
LUMORA_C_EXPORT uint32_t SetBlue(const char* displayID, uint32_t dwNewValue);             /* 0x1A */
LUMORA_C_EXPORT uint32_t SetRedOffset(const char* displayID, uint32_t dwNewValue);        /* 0x6C */
LUMORA_C_EXPORT uint32_t SetGreenOffset(const char* displayID, uint32_t dwNewValue);      /* 0x6E */
LUMORA_C_EXPORT uint32_t SetBlueOffset(const char* displayID, uint32_t dwNewValue);       /* 0x70 */
LUMORA_C_EXPORT uint32_t SetGamma(const char* displayID, uint32_t dwNewValue);            /* 0x72 */
LUMORA_C_EXPORT uint32_t SetSaturation(const char* displayID, uint32_t dwNewValue);       /* 0x8A */
LUMORA_C_EXPORT uint32_t SetHue(const char* displayID, uint32_t dwNewValue);              /* 0x90 */
LUMORA_C_EXPORT uint32_t SetOD(const char* displayID, uint32_t dwNewValue);               /* 0xE0 */
LUMORA_C_EXPORT uint32_t SetPowerSaving(const char* displayID, uint32_t dwNewValue);      /* 0xE1 */
LUMORA_C_EXPORT uint32_t SetScreenSaver0xE2(const char* displayID, uint32_t dwNewValue);  /* 0xE2 */
LUMORA_C_EXPORT uint32_t SetCrosshair(const char* displayID, uint32_t dwNewValue);        /* 0xE3 */
LUMORA_C_EXPORT uint32_t SetInputRange(const char* displayID, uint32_t dwNewValue);       /* 0xE4 */
LUMORA_C_EXPORT uint32_t SetHexelTimer(const char* displayID, uint32_t dwNewValue);       /* 0xE4 */
LUMORA_C_EXPORT uint32_t SetUmbrex(const char* displayID, uint32_t dwNewValue);           /* 0xE5 */
LUMORA_C_EXPORT uint32_t SetDynamicDimming(const char* displayID, uint32_t dwNewValue);   /* 0xE5 */
LUMORA_C_EXPORT uint32_t SetBlueLightFilter(const char* displayID, uint32_t dwNewValue);  /* 0xE6 */
LUMORA_C_EXPORT uint32_t SetDisplayAlignment(const char* displayID, uint32_t dwNewValue); /* 0xE7 */
LUMORA_C_EXPORT uint32_t SetHexelPosition(const char* displayID, uint32_t dwNewValue);    /* 0xE8 */
LUMORA_C_EXPORT uint32_t SetFPSCounter(const char* displayID, uint32_t dwNewValue);       /* 0xEA */
LUMORA_C_EXPORT uint32_t SetProximitySensor(const char* displayID, uint32_t dwNewValue);  /* 0xED */
LUMORA_C_EXPORT uint32_t SetScreenSaver0xF9(const char* displayID, uint32_t dwNewValue);  /* 0xF9 */
/* bit 1 of 0xFD, the register's other bits kept; nothing is written when its read fails */
LUMORA_C_EXPORT uint32_t SetDNLR(const char* displayID, uint32_t dwNewValue);
/* 0xFD written as given, only after a successful read of 0xFD */
LUMORA_C_EXPORT uint32_t SetUniformity(const char* displayID, uint32_t dwNewValue);
/* as SetUniformity */
LUMORA_C_EXPORT uint32_t SetAmbientEffectBrightness(const char* displayID, uint32_t dwNewValue);
/* as SetUniformity */
LUMORA_C_EXPORT uint32_t SetAmbientEffectColorTemp(const char* displayID, uint32_t dwNewValue);
/* the product line becomes Gaming, then 0xDC */
LUMORA_C_EXPORT uint32_t SetDisplayMode(const char* displayID, uint32_t dwNewValue);
/* the product line becomes Velmor, then 0xE3 with the mode in the high byte (0 when it does not fit) */
LUMORA_C_EXPORT uint32_t SetVelmorPreset(const char* displayID, uint32_t dwNewValue);
/* Writes 1 to 0xEC. */
LUMORA_C_EXPORT uint32_t ResetModeDefault(const char* displayID);

/* Getters: the current value and the maximum, written only on success unless noted. */
LUMORA_C_EXPORT uint32_t GetBrightness(const char* displayID, uint32_t* currentValue,
                                       uint32_t* maxValue); /* 0x10 */
LUMORA_C_EXPORT uint32_t GetContrast(const char* displayID, uint32_t* currentValue,
                                     uint32_t* maxValue); /* 0x12 */
LUMORA_C_EXPORT uint32_t GetColorPreset(const char* displayID, uint32_t* currentValue,
                                        uint32_t* maxValue);                                        /* 0x14 */
LUMORA_C_EXPORT uint32_t GetRed(const char* displayID, uint32_t* currentValue, uint32_t* maxValue); /* 0x16 */
LUMORA_C_EXPORT uint32_t GetGreen(const char* displayID, uint32_t* currentValue,
                                  uint32_t* maxValue); /* 0x18 */
LUMORA_C_EXPORT uint32_t GetBlue(const char* displayID, uint32_t* currentValue,
                                 uint32_t* maxValue); /* 0x1A */
LUMORA_C_EXPORT uint32_t GetRedOffset(const char* displayID, uint32_t* currentValue,
                                      uint32_t* maxValue); /* 0x6C */
LUMORA_C_EXPORT uint32_t GetGreenOffset(const char* displayID, uint32_t* currentValue,
                                        uint32_t* maxValue); /* 0x6E */
LUMORA_C_EXPORT uint32_t GetBlueOffset(const char* displayID, uint32_t* currentValue,
                                       uint32_t* maxValue); /* 0x70 */
LUMORA_C_EXPORT uint32_t GetGamma(const char* displayID, uint32_t* currentValue,
                                  uint32_t* maxValue); /* 0x72 */
LUMORA_C_EXPORT uint32_t GetSaturation(const char* displayID, uint32_t* currentValue,
                                       uint32_t* maxValue); /* 0x8A */
LUMORA_C_EXPORT uint32_t GetOrientation(const char* displayID, uint32_t* currentValue,
                                        uint32_t* maxValue);                                       /* 0xAA */
LUMORA_C_EXPORT uint32_t GetOD(const char* displayID, uint32_t* currentValue, uint32_t* maxValue); /* 0xE0 */
LUMORA_C_EXPORT uint32_t GetPowerSaving(const char* displayID, uint32_t* currentValue,
                                        uint32_t* maxValue); /* 0xE1 */
LUMORA_C_EXPORT uint32_t GetScreenSaver0xE2(const char* displayID, uint32_t* currentValue,
                                            uint32_t* maxValue); /* 0xE2 */
LUMORA_C_EXPORT uint32_t GetInputRange(const char* displayID, uint32_t* currentValue,
                                       uint32_t* maxValue); /* 0xE4 */
LUMORA_C_EXPORT uint32_t GetUmbrex(const char* displayID, uint32_t* currentValue,
                                   uint32_t* maxValue); /* 0xE5 */
LUMORA_C_EXPORT uint32_t GetDynamicDimmingStatus(const char* displayID, uint32_t* currentValue,
                                                 uint32_t* maxValue); /* 0xE5 */
LUMORA_C_EXPORT uint32_t GetBlueLightFilter(const char* displayID, uint32_t* currentValue,
                                            uint32_t* maxValue); /* 0xE6 */
LUMORA_C_EXPORT uint32_t GetProximitySensor(const char* displayID, uint32_t* currentValue,
                                            uint32_t* maxValue); /* 0xED */
LUMORA_C_EXPORT uint32_t GetScreenSaver0xF9(const char* displayID, uint32_t* currentValue,
                                            uint32_t* maxValue); /* 0xF9 */
/* 0x90; a maximum of 0 becomes 100, also after a failed read */
LUMORA_C_EXPORT uint32_t GetHue(const char* displayID, uint32_t* currentValue, uint32_t* maxValue);
/* bit 1 of 0xFD in both (current: on, maximum: supported); 0 and 0 after any failure */
LUMORA_C_EXPORT uint32_t GetDNLR(const char* displayID, uint32_t* currentValue, uint32_t* maxValue);
/* the product line becomes Gaming, then 0xDC */
LUMORA_C_EXPORT uint32_t GetDisplayMode(const char* displayID, uint32_t* currentValue, uint32_t* maxValue);
/* the product line becomes Velmor, then 0xE3 as read */
LUMORA_C_EXPORT uint32_t GetVelmorPreset(const char* displayID, uint32_t* currentValue, uint32_t* maxValue);
/* 0xFF: the firmware version (the reply's maximum) and the panel id (low byte of its current value);
 * 0 and 0 after any failure. */
LUMORA_C_EXPORT uint32_t GetFWVersion(const char* displayID, uint32_t* fwVersion, uint32_t* panelID);

/* Status functions: false when the monitor is not listed or the read fails. */
LUMORA_C_EXPORT bool GetUniformityStatus(const char* displayID); /* bit 8 of the current value of 0xFD */
LUMORA_C_EXPORT bool GetUniformitySupportStatus(const char* displayID); /* bit 8 of the maximum of 0xFD */
LUMORA_C_EXPORT bool GetAmbientEffectBrightnessStatus(
    const char* displayID); /* bit 11 of the current value of 0xFD */
LUMORA_C_EXPORT bool GetAmbientEffectColorTempStatus(
    const char* displayID); /* bit 12 of the current value of 0xFD */
LUMORA_C_EXPORT bool GetDynamicDimmingSupportStatus(
    const char* displayID); /* 0xE5 was read and neither value is 254 */
LUMORA_C_EXPORT bool GetKAVOMonitorSupport(
    const char* displayID); /* 0xEF holds one of the maker's monitor-series codes */

/* The monitor's capability string (control characters trimmed from both ends) as UTF-8 into buffer:
 * the one stored in the data folder's "UserConfig/CapabilityData.json" for the monitor's model name
 * and firmware version, else read from the monitor and stored. Into buffer NUL-terminated and cut to
 * bufferSize - 1 bytes; *length (when not NULL) receives the whole string's length. 1 on success, 0 when the
 * monitor is not listed or does not answer the firmware read (VCP 0xFF) that keys the stored strings;
 * a monitor that answers it costs only that read when its string is stored. */
LUMORA_C_EXPORT uint32_t GetCapabilitiesText(const char* displayID, char* buffer, uint32_t bufferSize,
                                             uint32_t* length);
/* As GetCapabilitiesText; *whole (when not NULL) receives 1 when the string is whole (the stored one,
 * or read with the monitor's terminating chunk and every parenthesis closed) and 0 when it is empty or
 * was cut short (a cut string is not stored, so the next call asks the monitor again). */
LUMORA_C_EXPORT uint32_t GetCapabilitiesTextWhole(const char* displayID, char* buffer, uint32_t bufferSize,
                                                  uint32_t* length, uint32_t* whole);

/* Makes the process work on simulated screens instead of this machine's displays: the screen set of a
 * JSON file, one simulated monitor definition, or a folder of definitions; NULL for the definitions
 * shipped with the application. 1 on success; 0 (nothing changed) when nothing could be loaded. */
LUMORA_C_EXPORT uint32_t UseSimulatedDisplays(const char* definitionPath);

/* What the search finds on every external display of the process's screens: for each, its display
 * number, connector, I2C bus and monitor, and whether it can be driven over DDC/CI or why not (the
 * bus cannot be opened, it does not exist, no DDC/CI answer, another maker's monitor). A monitor this
 * process has already asked is not asked again. The report's text goes into buffer as
 * GetCapabilitiesText does; returns how many displays can be driven. */
LUMORA_C_EXPORT uint32_t DetectDisplaysText(char* buffer, uint32_t bufferSize, uint32_t* length);

/* The same report for one display number alone: no other display is asked anything, and a monitor
 * this process has already asked is not asked again. Returns 1 when the display can be driven, else 0
 * (with the report of no display for a number that names no external display). */
LUMORA_C_EXPORT uint32_t DetectDisplayText(const char* displayID, char* buffer, uint32_t bufferSize,
                                           uint32_t* length);

#ifdef __cplusplus
}
#endif

#endif /* LUMORA_MONITOR_MONITOR_C_API_H */
