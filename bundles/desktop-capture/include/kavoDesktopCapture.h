/* The C interface of libkavoDesktopCapture.so, loaded by the glasses' host application. */
#ifndef KAVO_DESKTOP_CAPTURE_H
#define KAVO_DESKTOP_CAPTURE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The latest frame of a display; {-1, -1, NULL} when there is none. texturePtr points to a
 * KavoFrameBuffer that the bundle owns: valid until the display is stopped or destroyed, never freed
 * by the host. When the display changes size, a new buffer is published; the one handed out before
 * stays valid until kavoDesktopCapture_getTexture has handed out the new one. */
typedef struct FrameEntity {
    long width;
    long height;
    void* texturePtr;
} FrameEntity;

/* Receives the bundle's messages; the text is valid only during the call. */
typedef void (*DebugLogCallback)(const char* message);

#define KAVO_FRAME_BUFFER_MAGIC 0x4B564642u /* 'KVFB' */
#define KAVO_PIXEL_FORMAT_BGRA 0x42475241u  /* 'BGRA' */

/* The frame buffer behind texturePtr: CPU pixels standing in for a GPU texture. Every frame is copied
 * into the same buffer under a sequence counter that is odd while the copy runs, each pixel written by
 * an atomic store. A reader loads the counter (acquire, e.g. __atomic_load_n(&buffer->sequence,
 * __ATOMIC_ACQUIRE)), copies the pixels with atomic loads (relaxed, 32 bits each), then an acquire
 * fence, loads the counter again and keeps the copy only when both values are equal and even. */
typedef struct KavoFrameBuffer {
    uint32_t magic;       /* KAVO_FRAME_BUFFER_MAGIC */
    uint32_t pixelFormat; /* KAVO_PIXEL_FORMAT_BGRA: bytes blue, green, red, alpha */
    int64_t width;        /* pixels */
    int64_t height;       /* pixels */
    int64_t stride;       /* bytes per row */
    uint64_t sequence;    /* odd while a frame is written; grows by 2 with every new frame (a copy
                           * that found the same pixels as before goes back to the even value) */
    uint8_t pixels[];     /* height rows of stride bytes */
} KavoFrameBuffer;

/* "completed" once capture is available; any other text says why not (the host may try again).
 * The returned text is the caller's: release it with free(). */
const char* kavoDesktopCapture_init(void);
/* Fetches the list of displays again; the list changes only through this call. */
void kavoDesktopCapture_update(void);
/* {"count":N,"displays":[ids...]}, the caller's text (free()). */
const char* kavoDesktopCapture_displays(void);
void kavoDesktopCapture_startWithDisplayID(uint32_t displayID);
void kavoDesktopCapture_stop(uint32_t displayID);
void kavoDesktopCapture_destroy(uint32_t displayId);
FrameEntity kavoDesktopCapture_getTexture(uint32_t displayId);
/* Set after a successful init and before starting captures: captures keep the callback they were
 * created with. */
void kavoDesktopCapture_setDebugCallback(DebugLogCallback callback);

#ifdef __cplusplus
}
#endif

#endif
