/* A host of the glasses' three bundles as an outside program is one: plain C, the bundles' public
 * headers and dlopen only; it opens no desktop service of its own. It loads the bundles from the
 * folder given and runs the steps on its command line in order, one line of answers per step:
 *   veyra                   "veyra: <HelloWorld> <Devices>"
 *   relay                   installs a message callback that answers nothing, as a host does first
 *   main                    "main: <getMainDisplayResolution>"
 *   k7                      "k7: <getK7DisplayId>"
 *   list                    "list: <listDisplay>"
 *   place TEXT              places the displays (no line)
 *   mouse X Y               moveMouse, then reads the place back until it is there (at most 10 s):
 *                           "mouse: <getMouseX>,<getMouseY> display <getDisplayIDFromMouse>"
 *   pointer                 the pointer as first read, nothing moved:
 *                           "pointer: <getMouseX>,<getMouseY> display <getDisplayIDFromMouse>"
 *   centers                 moveMouseToDisplay with each id of kavoDesktopCapture_displays (after init),
 *                           each read back until the pointer has moved (at most 10 s):
 *                           "center <id>: <getMouseX>,<getMouseY> display <getDisplayIDFromMouse>"
 *   to ID                   moveMouseToDisplay with that id, read back until the pointer has moved (at
 *                           most 2 s): "to: <getMouseX>,<getMouseY> display <getDisplayIDFromMouse>"
 *   watch ID FILE           starts that display: "size: <w>x<h>" of its first frame, "holding FILE" and
 *                           waits for FILE, then for a frame of another size (at most 10 s):
 *                           "size: <w>x<h> after <ms> ms" (or "size: unchanged")
 *   capture FOLDER          init, displays, then the first frame of each display written to
 *                           FOLDER/display-<id>.ppm: "capture: <init>", "displays: <json>",
 *                           "frame <id>: <w>x<h>" (or "frame <id>: none")
 *   update                  "displays: <json>" after kavoDesktopCapture_update
 *   frame ID FOLDER         the first frame of that display (started now), as capture writes it
 *   virtual ID W H          "virtual: <createVirtualDisplay>"
 *   virtuals                "virtuals: <listVirtalDisplay>"
 *   remove ID               removes the virtual display of that id (no line)
 *   placelast X Y           places the last virtual display made with its top left corner at X, Y
 *   framelast FOLDER RGB    "displays: <json>" after an update, then the last virtual display's frame,
 *                           the first whose middle is the colour RRGGBB (as frame, "-": the first)
 *   hold FILE               "holding FILE", then waits until FILE exists (at most 60 s)
 * Exit 2 on a usage or load error, else 0. */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "kavoDesktopCapture.h"
#include "kavoMacService.h"
#include "kavoVeyra.h"

static void* capture;
static long long last_virtual = -1;
static void* services;
static void* glasses;

typedef void (*Function)(void);

/* dlsym's object pointer as the function it is, through a union as C allows. */
static Function symbol(void* bundle, const char* name) {
    union {
        void* object;
        Function function;
    } found;
    found.object = dlsym(bundle, name);
    if (found.object == NULL) {
        fprintf(stderr, "independent-host: %s is missing\n", name);
        exit(2);
    }
    return found.function;
}

#define CALL(bundle, type, name) ((type)symbol(bundle, #name))

static void* load(const char* folder, const char* file) {
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", folder, file);
    void* bundle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (bundle == NULL) {
        fprintf(stderr, "independent-host: %s\n", dlerror());
        exit(2);
    }
    return bundle;
}

static void pause_ms(long ms) {
    struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&wait, NULL);
}

static void say_text(const char* label, char* text) {
    printf("%s: %s\n", label, text);
    free(text);
}

/* The host's message callback: it takes every message and answers none. */
static void ignore_message(const char* method, const char* param, char* reply) {
    (void)method;
    (void)param;
    (void)reply;
}

/* A copy of one frame's pixels, rows of `stride` bytes. */
typedef struct {
    unsigned char* pixels;
    int64_t width, height, stride;
} Copy;

/* The frame in `buffer` now, when it was not being written meanwhile: 1, else 0. */
static int copy_frame(const KavoFrameBuffer* buffer, Copy* copy) {
    uint64_t before = __atomic_load_n(&buffer->sequence, __ATOMIC_ACQUIRE);
    if (before % 2 != 0) return 0;
    size_t size = (size_t)(buffer->stride * buffer->height);
    unsigned char* pixels = malloc(size);
    if (pixels == NULL) return 0;
    memcpy(pixels, buffer->pixels, size);
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
    if (__atomic_load_n(&buffer->sequence, __ATOMIC_ACQUIRE) != before) {
        free(pixels);
        return 0;
    }
    free(copy->pixels);
    copy->pixels = pixels;
    copy->width = buffer->width;
    copy->height = buffer->height;
    copy->stride = buffer->stride;
    return 1;
}

/* The 0xRRGGBB colour in the middle of a copy. */
static long middle_colour(const Copy* copy) {
    const unsigned char* p = copy->pixels + copy->height / 2 * copy->stride + copy->width / 2 * 4;
    return (long)p[2] << 16 | (long)p[1] << 8 | (long)p[0];
}

/* The display's first frame (started here), or with `want` >= 0 its first frame whose middle holds
 * that 0xRRGGBB colour, written as a PPM picture; in 10 s at most, then the last frame seen (0 when
 * none came). A display the compositor has just made shows what a client drew on it only once the
 * compositor has drawn its next picture there. */
static int write_frame(uint32_t id, const char* folder, long want) {
    CALL(capture, void (*)(uint32_t), kavoDesktopCapture_startWithDisplayID)(id);
    FrameEntity (*texture)(uint32_t) = CALL(capture, FrameEntity(*)(uint32_t), kavoDesktopCapture_getTexture);
    Copy copy = {NULL, 0, 0, 0};
    for (int tries = 0; tries < 1000; ++tries) {
        FrameEntity entity = texture(id);
        const KavoFrameBuffer* buffer = (const KavoFrameBuffer*)entity.texturePtr;
        if (buffer != NULL && copy_frame(buffer, &copy) && (want < 0 || middle_colour(&copy) == want)) break;
        pause_ms(10);
    }
    if (copy.pixels == NULL) {
        printf("frame %u: none\n", id);
        return 0;
    }
    char path[4096];
    snprintf(path, sizeof path, "%s/display-%u.ppm", folder, id);
    FILE* out = fopen(path, "wb");
    if (out != NULL) {
        fprintf(out, "P6\n%lld %lld\n255\n", (long long)copy.width, (long long)copy.height);
        for (int64_t y = 0; y < copy.height; ++y) {
            for (int64_t x = 0; x < copy.width; ++x) {
                const unsigned char* p = copy.pixels + y * copy.stride + x * 4;
                const unsigned char rgb[3] = {p[2], p[1], p[0]};
                fwrite(rgb, 1, 3, out);
            }
        }
        fclose(out);
    }
    printf("frame %u: %lldx%lld\n", id, (long long)copy.width, (long long)copy.height);
    free(copy.pixels);
    return 1;
}

/* Milliseconds of the monotonic clock. */
static long long now_ms(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

static void say_pointer(const char* label) {
    printf("%s: %.1f,%.1f display %lld\n", label, CALL(services, double (*)(void), kavoMacService_getMouseX)(),
           CALL(services, double (*)(void), kavoMacService_getMouseY)(),
           (long long)CALL(services, int64_t(*)(void), kavoMacService_getDisplayIDFromMouse)());
}

/* The size of the display's frame now: 1 when it has one. */
static int frame_size(uint32_t id, long long* width, long long* height) {
    FrameEntity entity = CALL(capture, FrameEntity(*)(uint32_t), kavoDesktopCapture_getTexture)(id);
    if (entity.texturePtr == NULL) return 0;
    *width = entity.width;
    *height = entity.height;
    return 1;
}

static void wait_for_file(const char* file) {
    for (int tries = 0; tries < 6000; ++tries) {
        FILE* there = fopen(file, "r");
        if (there != NULL) {
            fclose(there);
            return;
        }
        pause_ms(10);
    }
}

/* The ids of a {"count":N,"displays":[...]} text. */
static int display_ids(const char* json, uint32_t* ids, int most) {
    const char* at = strchr(json, '[');
    int count = 0;
    while (at != NULL && *at != ']' && count < most) {
        ++at;
        char* end = NULL;
        unsigned long id = strtoul(at, &end, 10);
        if (end == at) break;
        ids[count++] = (uint32_t)id;
        at = end;
    }
    return count;
}

/* mouse X Y: moves the pointer and says where it is, once the move is done. */
static void mouse_step(int x, int y) {
    double (*mouseX)(void) = CALL(services, double (*)(void), kavoMacService_getMouseX);
    double (*mouseY)(void) = CALL(services, double (*)(void), kavoMacService_getMouseY);
    CALL(services, void (*)(int32_t, int32_t), kavoMacService_moveMouse)(x, y);
    /* The move is queued: the place is read back until it is there. */
    for (int tries = 0; tries < 1000 && (mouseX() != x || mouseY() != y); ++tries) pause_ms(10);
    printf("mouse: %.1f,%.1f display %lld\n", mouseX(), mouseY(),
           (long long)CALL(services, int64_t(*)(void), kavoMacService_getDisplayIDFromMouse)());
}

/* Moves the pointer to display ID's centre and waits up to `tries` times 10 ms for it to move. */
static void move_to_display(uint32_t id, int tries) {
    double (*mouseX)(void) = CALL(services, double (*)(void), kavoMacService_getMouseX);
    double (*mouseY)(void) = CALL(services, double (*)(void), kavoMacService_getMouseY);
    const double x = mouseX(), y = mouseY();
    /* The id's 32 bits, as the C call takes them. */
    CALL(services, void (*)(int32_t), kavoMacService_moveMouseToDisplay)((int32_t)id);
    for (int tried = 0; tried < tries && mouseX() == x && mouseY() == y; ++tried) pause_ms(10);
}

/* centers: moves the pointer to each captured display in turn and says where it landed. */
static void centers_step(void) {
    char* list = (char*)CALL(capture, const char* (*)(void), kavoDesktopCapture_displays)();
    uint32_t ids[16];
    const int count = display_ids(list, ids, 16);
    free(list);
    for (int d = 0; d < count; ++d) {
        move_to_display(ids[d], 1000);
        char label[64];
        snprintf(label, sizeof label, "center %u", ids[d]);
        say_pointer(label);
    }
}

/* to ID: moves the pointer to that display's centre and says where it landed. */
static void to_step(uint32_t id) {
    move_to_display(id, 200);
    say_pointer("to");
}

/* watch ID FILE: captures the display, says its frame's size, and once FILE exists, the size it
 * changes to within 10 s. */
static void watch_step(uint32_t id, const char* file) {
    CALL(capture, void (*)(uint32_t), kavoDesktopCapture_startWithDisplayID)(id);
    long long width = 0, height = 0, w = 0, h = 0;
    for (int tries = 0; tries < 1000 && !frame_size(id, &width, &height); ++tries) pause_ms(10);
    printf("size: %lldx%lld\n", width, height);
    printf("holding %s\n", file);
    wait_for_file(file);
    const long long since = now_ms();
    int changed = 0;
    while (!changed && now_ms() - since < 10000) {
        changed = frame_size(id, &w, &h) && (w != width || h != height);
        if (!changed) pause_ms(5);
    }
    if (changed) {
        printf("size: %lldx%lld after %lld ms\n", w, h, now_ms() - since);
    } else {
        printf("size: unchanged\n");
    }
}

/* capture FOLDER: starts capture, lists the displays and writes a frame of each into FOLDER. */
static void capture_step(const char* folder) {
    say_text("capture", (char*)CALL(capture, const char* (*)(void), kavoDesktopCapture_init)());
    char* list = (char*)CALL(capture, const char* (*)(void), kavoDesktopCapture_displays)();
    printf("displays: %s\n", list);
    uint32_t ids[16];
    const int count = display_ids(list, ids, 16);
    free(list);
    for (int d = 0; d < count; ++d) write_frame(ids[d], folder, -1);
}

int main(int argc, char** argv) {
    if (argc < 2 || strcmp(argv[1], "--help") == 0) {
        printf("usage: independent-host PLUGINS_FOLDER STEP...\n");
        return argc < 2 ? 2 : 0;
    }
    setvbuf(stdout, NULL, _IOLBF, 0);
    capture = load(argv[1], "libkavoDesktopCapture.so");
    services = load(argv[1], "libkavoMacService.so");
    glasses = load(argv[1], "libkavoVeyra.so");
    for (int i = 2; i < argc; ++i) {
        const char* step = argv[i];
        const int left = argc - i - 1;
        if (strcmp(step, "veyra") == 0) {
            char* hello = CALL(glasses, char* (*)(void), kavoVeyra_HelloWorld)();
            char* devices = CALL(glasses, char* (*)(void), kavoVeyra_Devices)();
            printf("veyra: %s %s\n", hello, devices);
            free(hello);
            free(devices);
        } else if (strcmp(step, "relay") == 0) {
            CALL(services, void (*)(KavoMessageCallback), kavoMacService_setIPCCallback)(ignore_message);
        } else if (strcmp(step, "main") == 0) {
            say_text("main", CALL(services, char* (*)(void), kavoMacService_getMainDisplayResolution)());
        } else if (strcmp(step, "k7") == 0) {
            printf("k7: %lld\n", (long long)CALL(services, int64_t(*)(void), kavoMacService_getK7DisplayId)());
        } else if (strcmp(step, "list") == 0) {
            say_text("list", CALL(services, char* (*)(void), kavoMacService_listDisplay)());
        } else if (strcmp(step, "place") == 0 && left >= 1) {
            CALL(services, void (*)(const char*), kavoMacService_placeDisplay)(argv[++i]);
        } else if (strcmp(step, "mouse") == 0 && left >= 2) {
            const int x = atoi(argv[++i]);
            const int y = atoi(argv[++i]);
            mouse_step(x, y);
        } else if (strcmp(step, "pointer") == 0) {
            say_pointer("pointer");
        } else if (strcmp(step, "centers") == 0) {
            centers_step();
        } else if (strcmp(step, "to") == 0 && left >= 1) {
            to_step((uint32_t)strtoul(argv[++i], NULL, 10));
        } else if (strcmp(step, "watch") == 0 && left >= 2) {
            const uint32_t id = (uint32_t)strtoul(argv[++i], NULL, 10);
            const char* file = argv[++i];
            watch_step(id, file);
        } else if (strcmp(step, "capture") == 0 && left >= 1) {
            capture_step(argv[++i]);
        } else if (strcmp(step, "update") == 0) {
            CALL(capture, void (*)(void), kavoDesktopCapture_update)();
            say_text("displays", (char*)CALL(capture, const char* (*)(void), kavoDesktopCapture_displays)());
        } else if (strcmp(step, "frame") == 0 && left >= 2) {
            const uint32_t id = (uint32_t)strtoul(argv[++i], NULL, 10);
            write_frame(id, argv[++i], -1);
        } else if (strcmp(step, "virtual") == 0 && left >= 3) {
            const int64_t id = atoll(argv[++i]);
            const int32_t width = atoi(argv[++i]);
            const int32_t height = atoi(argv[++i]);
            last_virtual =
                (long long)CALL(services, int64_t(*)(int64_t, int32_t, int32_t, uint32_t, uint32_t, uint32_t),
                                kavoMacService_createVirtualDisplay)(id, width, height, 0x2ECF, 0x4B37, 1);
            printf("virtual: %lld\n", last_virtual);
        } else if (strcmp(step, "virtuals") == 0) {
            say_text("virtuals", CALL(services, char* (*)(void), kavoMacService_listVirtalDisplay)());
        } else if (strcmp(step, "remove") == 0 && left >= 1) {
            CALL(services, void (*)(int64_t), kavoMacService_removeVirtualDisplay)(atoll(argv[++i]));
        } else if (strcmp(step, "placelast") == 0 && left >= 2) {
            char text[256];
            snprintf(text, sizeof text, "\"id:%lld origin:(%d,%d)\"", last_virtual, atoi(argv[i + 1]), atoi(argv[i + 2]));
            i += 2;
            CALL(services, void (*)(const char*), kavoMacService_placeDisplay)(text);
        } else if (strcmp(step, "framelast") == 0 && left >= 2) {
            CALL(capture, void (*)(void), kavoDesktopCapture_update)();
            say_text("displays", (char*)CALL(capture, const char* (*)(void), kavoDesktopCapture_displays)());
            const char* folder = argv[++i];
            const char* colour = argv[++i];
            write_frame((uint32_t)last_virtual, folder,
                        strcmp(colour, "-") == 0 ? -1 : strtol(colour, NULL, 16));
        } else if (strcmp(step, "hold") == 0 && left >= 1) {
            const char* file = argv[++i];
            printf("holding %s\n", file);
            wait_for_file(file);
        } else {
            fprintf(stderr, "independent-host: unknown step %s\n", step);
            return 2;
        }
    }
    return 0;
}
