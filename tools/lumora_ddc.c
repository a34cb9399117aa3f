/*
 * lumora-ddc: a small client of the SDK's C interface. Lists the maker's monitors and reads, writes
 * or shows the capabilities of one of them by display number.
 */
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "lumora/monitor/monitor_c_api.h"

enum { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

static void usage(FILE* out) {
    fprintf(
        out,
        "usage: lumora-ddc [--simulate [FILE]] [--verbose] COMMAND\n"
        "  detect                        every external display: its connector, I2C bus and monitor, and\n"
        "                                whether it can be driven over DDC/CI or why not; exits 1 when\n"
        "                                none can\n"
        "  list                          the maker's monitors: display number, name, serial number\n"
        "  get DISPLAY CODE              the current value and maximum of a VCP code\n"
        "  set DISPLAY CODE VALUE        writes a VCP code\n"
        "  caps DISPLAY                  the monitor's capability string\n"
        "CODE and VALUE are decimal or 0x-prefixed hexadecimal. --simulate runs on simulated screens\n"
        "defined by FILE (a screen set, a monitor definition or a folder of them; the shipped\n"
        "definitions without FILE). --verbose shows what the monitor search prints.\n");
}

/* A number in decimal or with a 0x prefix, at most `max`; 0 when the text is anything else. */
static int parseNumber(const char* text, unsigned long max, unsigned long* value) {
    int base = 10;
    const char* digits = text;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        digits = text + 2;
    }
    if (*digits == '\0') {
        return 0;
    }
    for (const char* c = digits; *c; ++c) {
        const int ok = base == 16 ? (strchr("0123456789abcdefABCDEF", *c) != NULL) : (*c >= '0' && *c <= '9');
        if (!ok) {
            return 0;
        }
    }
    errno = 0;
    char* end = NULL;
    const unsigned long parsed = strtoul(digits, &end, base);
    if (errno != 0 || *end != '\0' || parsed > max) {
        return 0;
    }
    *value = parsed;
    return 1;
}

/* Sends standard output to /dev/null unless verbose, so that the monitor search's own lines do not
 * mix with the answer; returns what restoreStdout() takes to undo it. */
static int silenceStdout(int verbose) {
    if (verbose) {
        return -1;
    }
    fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int devnull = open("/dev/null", O_WRONLY);
    if (saved >= 0 && devnull >= 0) {
        dup2(devnull, STDOUT_FILENO);
    }
    if (devnull >= 0) {
        close(devnull);
    }
    return saved;
}

static void restoreStdout(int saved) {
    if (saved >= 0) {
        fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }
}

/* Builds the list of every monitor and returns its length with the array in *data. */
static int listMonitors(void** data, int verbose) {
    const int saved = silenceStdout(verbose);
    /* The caller learns the length from EnumMonitorsCount; both rebuild the list, from the same screens. */
    int count = (int)EnumMonitorsCount();
    if (EnumMonitorsData(data) != 0 || *data == NULL) {
        count = 0;
    }
    restoreStdout(saved);
    return count;
}

/* Builds the list of the one monitor a request names: no other monitor is read. */
static int listMonitor(const char* displayID, int verbose) {
    const int saved = silenceStdout(verbose);
    const int found = EnumMonitorWithID(displayID) == 1;
    restoreStdout(saved);
    return found;
}

int main(int argc, char** argv) {
    int verbose = 0;
    int simulate = 0;
    const char* simulateFile = NULL;
    int i = 1;
    for (; i < argc && strncmp(argv[i], "--", 2) == 0; ++i) {
        if (strcmp(argv[i], "--verbose") == 0) {
            verbose = 1;
        } else if (strcmp(argv[i], "--simulate") == 0) {
            simulate = 1;
            const char* next = i + 1 < argc ? argv[i + 1] : NULL;
            if (next && strncmp(next, "--", 2) != 0 && strcmp(next, "list") != 0 &&
                strcmp(next, "get") != 0 && strcmp(next, "set") != 0 && strcmp(next, "caps") != 0 &&
                strcmp(next, "detect") != 0) {
                simulateFile = next;
                ++i;
            }
        } else if (strncmp(argv[i], "--simulate=", 11) == 0) {
            simulate = 1;
            simulateFile = argv[i] + 11;
        } else if (strcmp(argv[i], "--help") == 0) {
            usage(stdout);
            return kExitOk;
        } else {
            fprintf(stderr, "lumora-ddc: unknown option %s\n", argv[i]);
            usage(stderr);
            return kExitUsage;
        }
    }
    if (i >= argc) {
        usage(stderr);
        return kExitUsage;
    }
    const char* command = argv[i++];
    const int operands = argc - i;
    const int wanted = strcmp(command, "list") == 0 || strcmp(command, "detect") == 0 ? 0
                       : strcmp(command, "caps") == 0                                 ? 1
                       : strcmp(command, "get") == 0                                  ? 2
                       : strcmp(command, "set") == 0                                  ? 3
                                                                                      : -1;
    if (wanted < 0) {
        fprintf(stderr, "lumora-ddc: unknown command %s\n", command);
        usage(stderr);
        return kExitUsage;
    }
    if (operands != wanted) {
        fprintf(stderr, "lumora-ddc: %s takes %d argument(s)\n", command, wanted);
        usage(stderr);
        return kExitUsage;
    }
    unsigned long code = 0;
    unsigned long value = 0;
    if (wanted >= 2 && !parseNumber(argv[i + 1], 255, &code)) {
        fprintf(stderr, "lumora-ddc: malformed VCP code \"%s\" (0-255, decimal or 0x-hexadecimal)\n",
                argv[i + 1]);
        return kExitUsage;
    }
    if (wanted == 3 && !parseNumber(argv[i + 2], 65535, &value)) {
        fprintf(stderr, "lumora-ddc: malformed value \"%s\" (0-65535, decimal or 0x-hexadecimal)\n",
                argv[i + 2]);
        return kExitUsage;
    }

    if (simulate && !UseSimulatedDisplays(simulateFile)) {
        fprintf(stderr, "lumora-ddc: no simulated screen could be loaded from %s\n",
                simulateFile ? simulateFile : "the shipped definitions");
        return kExitFailed;
    }

    int status = kExitOk;
    if (strcmp(command, "detect") == 0) {
        static char report[65536];
        uint32_t length = 0;
        const int saved = silenceStdout(verbose);
        const uint32_t reachable = DetectDisplaysText(report, sizeof report, &length);
        restoreStdout(saved);
        fputs(report, stdout);
        if (reachable == 0) {
            fprintf(stderr, "lumora-ddc: no display can be driven over DDC/CI\n");
            status = kExitFailed;
        }
    } else if (wanted == 0) {
        void* data = NULL;
        const int listed = listMonitors(&data, verbose);
        const CMonitorData* monitors = (const CMonitorData*)data;
        if (listed == 0) {
            printf("No monitor of the maker found.\n");
        } else {
            printf("%-12s %-24s %s\n", "DISPLAY", "NAME", "SERIAL");
            for (int m = 0; m < listed; ++m) {
                printf("%-12s %-24s %s\n", monitors[m].DisplayID, monitors[m].Name, monitors[m].SerialNumber);
            }
        }
        FreeMonitorData(data, listed);
    } else {
        const char* display = argv[i];
        if (!listMonitor(display, verbose)) {
            fprintf(stderr,
                    "lumora-ddc: no monitor of the maker with display number \"%s\" (see: lumora-ddc list)\n",
                    display);
            status = kExitFailed;
        } else if (wanted == 1) {
            static char text[16384];
            uint32_t length = 0;
            if (GetCapabilitiesText(display, text, sizeof text, &length) && length > 0) {
                printf("%s\n", text);
            } else {
                fprintf(stderr, "lumora-ddc: display %s sent no capability string\n", display);
                status = kExitFailed;
            }
        } else if (wanted == 2) {
            uint32_t current = 0;
            uint32_t max = 0;
            const uint32_t result = GetVCPResult(display, (uint32_t)code, &current, &max);
            if (result == CVCPRead) {
                printf("VCP 0x%02lX: current %u, maximum %u\n", code, current, max);
            } else if (result == CVCPUnsupported) {
                fprintf(stderr, "lumora-ddc: VCP 0x%02lX is not supported by this monitor\n", code);
                status = kExitFailed;
            } else {
                fprintf(stderr, "lumora-ddc: display %s did not answer VCP 0x%02lX\n", display, code);
                status = kExitFailed;
            }
        } else {
            if (SetVCP(display, (uint32_t)code, (uint32_t)value)) {
                printf("VCP 0x%02lX := %lu\n", code, value);
            } else {
                fprintf(stderr, "lumora-ddc: display %s did not take VCP 0x%02lX\n", display, code);
                status = kExitFailed;
            }
        }
    }
    return status;
}
