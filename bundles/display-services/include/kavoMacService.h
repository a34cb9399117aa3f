/* The C interface of libkavoMacService.so, loaded by the glasses' host application. Texts returned
 * (char*) are the caller's: release them with free(); they are never NULL. */
#ifndef KAVO_MAC_SERVICE_H
#define KAVO_MAC_SERVICE_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Runs on the relay's own thread, once per message; may write a reply of at most 2047 bytes and a
 * terminating zero into the 2048-byte reply buffer. */
typedef void (*KavoMessageCallback)(const char* method, const char* param, char* reply);
typedef void (*KavoDebugCallback)(const char* text);
typedef void (*KavoTerminateCallback)(void);

/* The display-arrangement tool "displayplacer" beside this bundle: its "list" as
 * {"count":N,"infos":[...]}, and a placement whose double-quoted parts become its arguments. */
char* kavoMacService_listDisplay(void);
void kavoMacService_placeDisplay(const char* input);

int64_t kavoMacService_getK7DisplayId(void);
/* "W,H" of the screen at (0, 0), e.g. "1920.0,1080.0"; "-1, -1" when there is none. */
char* kavoMacService_getMainDisplayResolution(void);

/* Virtual displays under the host's own ids, at most five; -1 when refused. */
int64_t kavoMacService_createVirtualDisplay(int64_t id, int32_t width, int32_t height, uint32_t vid,
                                            uint32_t pid, uint32_t sn);
void kavoMacService_removeVirtualDisplay(int64_t id);
char* kavoMacService_listVirtalDisplay(void);

/* The message relay to the glasses plug-in; the first of these calls starts it. */
void kavoMacService_setIPCCallback(KavoMessageCallback callback);
void kavoMacService_sendMessageToLCX(const char* method, const char* param);
void kavoMacService_setDebugCallback(KavoDebugCallback callback);
/* Stops the relay for good. */
void kavoMacService_stop(void);

void kavoMacService_moveMouse(int32_t x, int32_t y);
void kavoMacService_TerminateEvent(KavoTerminateCallback callback);
int64_t kavoMacService_getDisplayIDFromMouse(void);
double kavoMacService_getMouseX(void);
double kavoMacService_getMouseY(void);
/* displayId's 32 bits are the display's unsigned id, as listDisplay and capture give it: pass the
 * number as it came, converted to int32_t. */
void kavoMacService_moveMouseToDisplay(int32_t displayId);
int32_t kavoMacService_checkUnityDisplayScreen(void);
void kavoMacService_moveWindowToDisplay(int32_t screenIndex);
void kavoMacService_setWindowFullscreen(bool on);

/* Builds one virtual display. The display name is a NUL-terminated UTF-8 text here (the platform's
 * string object does not exist on this system). The returned handle belongs to the bundle: the display
 * counts against the five, is listed under its display id and goes with
 * kavoMacService_removeVirtualDisplay(that display id). NULL when five exist already, when the display
 * id is taken by a host id, or when the system refuses it. */
void* createVirtualDisplay(int32_t width, int32_t height, int32_t pixelsPerInch, uint32_t hiDPI,
                           uint32_t vendorId, uint32_t productId, uint32_t serialNumber, const char* name,
                           uint32_t* displayId);

#ifdef __cplusplus
}
#endif

#endif
