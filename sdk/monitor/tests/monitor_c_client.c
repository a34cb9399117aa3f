/* A C client of the monitor interface: lists the simulated monitors, frees the list (also with too
 * large a count) and reads back a value it wrote. Exit code 0 when everything held. */
#include <stdio.h>
#include <string.h>

#include "lumora/monitor/monitor_c_api.h"

static int failures = 0;

static void check(int condition, const char* what) {
    if (!condition) {
        fprintf(stderr, "monitor_c_client: %s\n", what);
        ++failures;
    }
}

int main(int argc, char** argv) {
    check(argc == 2, "usage: monitor_c_client SIMULATED-MONITORS");
    if (argc != 2) {
        return 2;
    }
    check(UseSimulatedDisplays(argv[1]) == 1, "the simulated screens load");

    const uint32_t count = EnumMonitorsCount();
    check(count >= 1, "at least one monitor is listed");
    void* data = NULL;
    check(EnumMonitorsData(&data) == 0 && data != NULL, "EnumMonitorsData hands out an array");
    const CMonitorData* monitors = (const CMonitorData*)data;
    size_t characters = 0;
    for (uint32_t i = 0; i < count && data; ++i) {
        characters +=
            strlen(monitors[i].DisplayID) + strlen(monitors[i].Name) + strlen(monitors[i].SerialNumber);
    }
    check(characters > 0, "the strings are readable");
    char display[32] = "";
    if (data) {
        snprintf(display, sizeof display, "%s", monitors[0].DisplayID);
    }
    FreeMonitorData(data, (int32_t)count + 5); /* too large a count */
    FreeMonitorData(NULL, 3);

    data = NULL;
    check(EnumMonitorsData(&data) == 0, "a second listing");
    FreeMonitorData(data, (int32_t)count);
    data = NULL;
    check(EnumMonitorsData(&data) == 0, "a third listing");
    FreeMonitorData(data, -1); /* a negative count: the whole array goes */

    check(SetBrightness(display, 42) == 1, "the brightness is written");
    uint32_t current = 0;
    uint32_t maximum = 0;
    check(GetBrightness(display, &current, &maximum) == 1 && current == 42, "the brightness reads back");
    check(GetBrightness("abc", &current, &maximum) == 0, "a malformed display number fails");

    printf("%d passed, %d failed\n", failures == 0 ? 1 : 0, failures == 0 ? 0 : 1);
    return failures == 0 ? 0 : 1;
}
