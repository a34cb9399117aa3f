/* kavoVeyra: the glasses device bundle's C interface for the glasses' host application.
 *
 * Every returned text is a new NUL-terminated UTF-8 string made with strdup, never NULL; free it with
 * free(). The attach, removal and touch callbacks run on the bundle's HID thread, one at a time, and may
 * call back into these functions (kavoVeyra_Release and kavoVeyra_Init too). The debug callback hears,
 * on the same thread, that the tilt restarted (the heading kept) after two seconds without a motion
 * sample. Output reports (brightness, display mode, the reports sent at connection) are written by a
 * writer thread of the bundle, so the host needs no run loop for them.
 * Typical order: set the callbacks, kavoVeyra_Init, wait for an attach, kavoVeyra_Connect, poll
 * kavoVeyra_getEuler and kavoVeyra_getPSensor, kavoVeyra_Disconnect, kavoVeyra_Release.
 */
#ifndef KAVO_VEYRA_H
#define KAVO_VEYRA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*DebugLogCallback)(const char* text);
typedef void (*DeviceEventCallback)(int32_t id);
typedef void (*TouchEventCallback)(int32_t event);
typedef void (*SystemEventCallback)(void);

/* "Hello World". */
char* kavoVeyra_HelloWorld(void);
/* Starts watching for glasses (once), after a run that is still ending has ended; always 0. */
int64_t kavoVeyra_Init(void);
/* {"count":N,"id":[...]} of the listed glasses, in attach order. */
char* kavoVeyra_Devices(void);
/* Connects to the first listed glasses: 0 when connected (or already), -1 when none is listed. */
int64_t kavoVeyra_Connect(void);
void kavoVeyra_Disconnect(void);
/* Stops watching; kavoVeyra_Init may start again. */
void kavoVeyra_Release(void);
/* {"roll":..,"pitch":..,"yaw":..} in degrees, or "unknown error". */
char* kavoVeyra_getEuler(void);
/* While connected: modes 0 to 5; also sets the sample interval (1/60 s for 0 and 1, else 1/72 s). */
void kavoVeyra_setDisplayMode(uint8_t mode);
/* While connected: level 1 for 0, 1 to 9 as given, 10 for 10 and above. */
void kavoVeyra_setBrightness(uint8_t value);
void kavoVeyra_setDebugCallback(DebugLogCallback callback);
void kavoVeyra_setDeviceConnectCallback(DeviceEventCallback callback);
void kavoVeyra_setDeviceDisconnectCallback(DeviceEventCallback callback);
void kavoVeyra_setTouchEventCallback(TouchEventCallback callback);
float kavoVeyra_getPSensor(void);
/* fps > 0: interval 1/fps s; 0: every sample; negative: ignored. */
void kavoVeyra_setUpdateFrequency(int64_t fps);
void kavoVeyra_setMovingAverageFactor(double factor);
void kavoVeyra_resetIMU(void);
void kavoVeyra_setSystemSleepCallback(SystemEventCallback callback);
void kavoVeyra_setSystemWakeCallback(SystemEventCallback callback);

#ifdef __cplusplus
}
#endif

#endif
