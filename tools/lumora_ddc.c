/*
 * lumora-ddc: a small client of the SDK's C interface. Lists the maker's monitors and reads, writes
 * or shows the capabilities of one of them by display number.
 */
#define _POSIX_C_SOURCE 200809L

#include <ctype.h>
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
        "usage: lumora-ddc [OPTION...] COMMAND [ARGUMENT...]\n"
        "  detect                        every external display: its display number, connector, I2C bus\n"
        "                                and monitor, and whether it can be driven over DDC/CI or why\n"
        "                                not; exits 1 when none can\n"
        "  list                          the maker's monitors: display number, name, serial number;\n"
        "                                exits 1 when there is none\n"
        "  get DISPLAY CODE              the current value and maximum of a VCP code; of a code whose\n"
        "                                values are choices (input source, colour preset, ...), the\n"
        "                                value and what it means; exits 1 for a code the monitor does\n"
        "                                not report, saying so of a write-only code it lists\n"
        "  set DISPLAY CODE VALUE        writes a VCP code and reads it back; exits 1 with the monitor's\n"
        "                                value when the monitor did not take it\n"
        "  caps DISPLAY                  the monitor's capability string; exits 1 when the monitor sent\n"
        "                                it cut short\n"
        "DISPLAY is the display number detect and list show. CODE and VALUE are decimal or 0x-prefixed\n"
        "hexadecimal. Options may stand anywhere; -- ends them.\n"
        "  --simulate [FILE]             simulated screens defined by FILE (a screen set, a monitor\n"
        "                                definition or a folder of them; the shipped definitions without\n"
        "                                FILE; a FILE named like a number is written ./FILE)\n"
        "  --force                       set writes a value above the maximum, outside the listed values\n"
        "                                or to a code the capability string does not list\n"
        "  --verbose                     shows what the monitor search prints\n"
        "  -h, --help                    this text\n"
        "  --version                     the version\n");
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

/* A display number: decimal digits (a leading "+" allowed, as the C interface reads it) below 2^32. */
static int parseDisplay(const char* text) {
    unsigned long ignored = 0;
    const char* digits = text[0] == '+' ? text + 1 : text;
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        return 0;
    }
    return parseNumber(digits, 0xFFFFFFFFul, &ignored);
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

/* True for text that parseNumber would read as a number (a display number, code or value). */
static int looksLikeNumber(const char* text) {
    unsigned long ignored = 0;
    return parseNumber(text, (unsigned long)-1, &ignored);
}

static int isCommand(const char* text) {
    return strcmp(text, "detect") == 0 || strcmp(text, "list") == 0 || strcmp(text, "get") == 0 ||
           strcmp(text, "set") == 0 || strcmp(text, "caps") == 0;
}

/* What the capability string says of one VCP code. */
typedef struct CodeListing {
    int known;           /* 0 when the string has no vcp(...) list to judge by */
    int listed;          /* the code is in the list */
    int valueCount;      /* how many values the list gives for the code (0: none, a continuous code) */
    unsigned values[64]; /* those values */
} CodeListing;

/* Reads the top-level "vcp(" list of a capability string: "vcp(10 12 60(0F 11) ...)". */
static CodeListing listingOf(const char* caps, unsigned long code) {
    CodeListing listing;
    memset(&listing, 0, sizeof listing);
    const char* at = caps;
    int depth = 0;
    /* The list is the one opened by "vcp(" at the string's first level of parentheses; "vcpname(" and
     * a "vcp(" inside another entry are not it. */
    for (; *at; ++at) {
        if (*at == '(') {
            ++depth;
        } else if (*at == ')') {
            --depth;
        } else if (depth == 1 && strncmp(at, "vcp(", 4) == 0 &&
                   (at == caps || !isalnum((unsigned char)at[-1]))) {
            break;
        }
    }
    if (!*at) {
        return listing;
    }
    listing.known = 1;
    at += 4;
    depth = 1;
    int inCode = 0; /* inside the value list of the code asked about */
    while (*at && depth > 0) {
        if (*at == '(') {
            ++depth;
            ++at;
        } else if (*at == ')') {
            --depth;
            inCode = 0;
            ++at;
        } else if (isxdigit((unsigned char)*at)) {
            char* end = NULL;
            const unsigned long number = strtoul(at, &end, 16);
            if (depth == 1) {
                inCode = number == code;
                listing.listed = listing.listed || inCode;
            } else if (depth == 2 && inCode && listing.valueCount < 64) {
                listing.values[listing.valueCount++] = (unsigned)number;
            }
            at = end;
        } else {
            ++at;
        }
    }
    return listing;
}

/* Says on standard error why a display cannot be driven, in the words detect uses for it; `failure`
 * when detect has no reason to give (the display answers there). */
static void explainDisplay(const char* display, const char* failure, int verbose) {
    static char report[65536];
    uint32_t length = 0;
    const int saved = silenceStdout(verbose);
    /* That display alone: the others are not asked, and a monitor the request found silent is not
     * asked again. */
    DetectDisplayText(display, report, sizeof report, &length);
    restoreStdout(saved);
    /* The report's blocks are separated by empty lines; each has "Display number: N" and a
     * "Reason:" line when the display cannot be driven. */
    for (char* block = report; block && *block;) {
        char* next = strstr(block, "\n\n");
        if (next) {
            *next = '\0';
            next += 2;
        }
        const char* number = strstr(block, "Display number:");
        if (number) {
            number += strlen("Display number:");
            number += strspn(number, " ");
            const size_t digits = strcspn(number, "\n");
            if (digits == strlen(display) && strncmp(number, display, digits) == 0) {
                const char* reason = strstr(block, "Reason:");
                if (!reason) {
                    break;
                }
                reason += strlen("Reason:");
                reason += strspn(reason, " ");
                fprintf(stderr, "lumora-ddc: display %s: %.*s\n", display, (int)strcspn(reason, "\n"),
                        reason);
                return;
            }
        }
        block = next;
    }
    if (failure) {
        fprintf(stderr, "lumora-ddc: %s\n", failure);
    } else {
        fprintf(stderr,
                "lumora-ddc: no monitor of the maker with display number \"%s\" (see: lumora-ddc detect)\n",
                display);
    }
}

/* Codes whose values are choices, not amounts (MCCS non-continuous), with the names of their values:
 * a get prints the value and its meaning, as the maximum such a code reports means nothing. */
typedef struct ValueName {
    unsigned value;
    const char* name;
} ValueName;

static const ValueName kColorPresets[] = {
    {0x01, "sRGB"},   {0x02, "display native"}, {0x03, "4000 K"},  {0x04, "5000 K"}, {0x05, "6500 K"},
    {0x06, "7500 K"}, {0x07, "8200 K"},         {0x08, "9300 K"},  {0x09, "10000 K"}, {0x0A, "11500 K"},
    {0x0B, "user 1"}, {0x0C, "user 2"},         {0x0D, "user 3"}, {0, NULL}};
static const ValueName kInputSources[] = {{1, "Analog video (R/G/B) 1"},
                                          {2, "Analog video (R/G/B) 2"},
                                          {3, "Digital video (TMDS) 1 DVI 1"},
                                          {4, "Digital video (TMDS) 2 DVI 2"},
                                          {5, "Composite video 1"},
                                          {6, "Composite video 2"},
                                          {7, "S-video 1"},
                                          {8, "S-video 2"},
                                          {9, "Tuner 1"},
                                          {10, "Tuner 2"},
                                          {11, "Tuner 3"},
                                          {12, "Component video 1"},
                                          {13, "Component video 2"},
                                          {14, "Component video 3"},
                                          {15, "DisplayPort 1"},
                                          {16, "DisplayPort 2"},
                                          {17, "HDMI 1"},
                                          {18, "HDMI 2"},
                                          {19, "HDMI 3"},
                                          {20, "HDMI 4"},
                                          {21, "Thunderbolt 1"},
                                          {22, "Thunderbolt 2"},
                                          {23, "Thunderbolt 3"},
                                          {24, "Thunderbolt 4"},
                                          {26, "USB Type-C 1"},
                                          {27, "USB Type-C 2"},
                                          {28, "USB Type-C 3"},
                                          {29, "USB Type-C 4"},
                                          {0, NULL}};
static const ValueName kOrientations[] = {{0x01, "0 degrees"}, {0x02, "90 degrees"}, {0x03, "180 degrees"},
                                          {0x04, "270 degrees"}, {0xFF, "not applicable"}, {0, NULL}};
static const ValueName kPowerModes[] = {{0x01, "on"},       {0x02, "standby"},         {0x03, "suspend"},
                                        {0x04, "off (DPM)"}, {0x05, "off (power button)"}, {0, NULL}};
static const ValueName kKvmModes[] = {{1, "Nimble KVM (the monitor switches by itself)"},
                                      {2, "KVM source A"},
                                      {3, "KVM source B"},
                                      {0, NULL}};
static const ValueName kNoNames[] = {{0, NULL}};

typedef struct ChoiceCode {
    unsigned code;
    const ValueName* names;
} ChoiceCode;

static const ChoiceCode kChoiceCodes[] = {
    {0x14, kColorPresets}, {0x60, kInputSources}, {0xAA, kOrientations}, {0xD6, kPowerModes},
    {0xDC, kNoNames} /* picture mode */, {0xE3, kNoNames} /* picture mode of the professional line */,
    {0xF3, kKvmModes}, {0xF4, kNoNames} /* PIP/PBP layout */, {0xF5, kNoNames} /* PIP/PBP source */};

/* The names of a code's values when its values are choices; NULL for an amount. */
static const ValueName* choicesOf(unsigned long code) {
    for (size_t i = 0; i < sizeof kChoiceCodes / sizeof kChoiceCodes[0]; ++i) {
        if (kChoiceCodes[i].code == code) {
            return kChoiceCodes[i].names;
        }
    }
    return NULL;
}

static void printReading(unsigned long code, uint32_t current, uint32_t max) {
    const ValueName* names = choicesOf(code);
    if (!names) {
        printf("VCP 0x%02lX: current %u, maximum %u\n", code, current, max);
        return;
    }
    const char* meaning = NULL;
    for (const ValueName* name = names; name->name; ++name) {
        if (name->value == current) {
            meaning = name->name;
        }
    }
    if (meaning) {
        printf("VCP 0x%02lX: %u (0x%02X): %s\n", code, current, current, meaning);
    } else {
        printf("VCP 0x%02lX: %u (0x%02X)\n", code, current, current);
    }
}

static void printValues(FILE* out, const CodeListing* listing) {
    for (int v = 0; v < listing->valueCount; ++v) {
        fprintf(out, "%s0x%02X", v ? " " : "", listing->values[v]);
    }
}

/* What the capability string of the display says of a code (nothing known when it has none). */
static CodeListing listingOnDisplay(const char* display, unsigned long code) {
    static char caps[16384];
    uint32_t capsLength = 0;
    CodeListing listing;
    memset(&listing, 0, sizeof listing);
    if (GetCapabilitiesText(display, caps, sizeof caps, &capsLength) && capsLength > 0) {
        listing = listingOf(caps, code);
    }
    return listing;
}

/* Refuses, unless forced, what the monitor says it cannot take; 1 when the value may be written. The
 * code's own read judges an amount by its maximum; the capability string is asked only where that read
 * cannot judge: a code the monitor does not report (listed write-only, or not listed) and a code whose
 * values are choices, which the string lists. */
static int mayWrite(const char* display, unsigned long code, unsigned long value, uint32_t before,
                    uint32_t max) {
    CodeListing listing;
    memset(&listing, 0, sizeof listing);
    if (before != CVCPRead || choicesOf(code)) {
        listing = listingOnDisplay(display, code);
    }
    if (listing.known && !listing.listed) {
        fprintf(stderr,
                "lumora-ddc: display %s does not list VCP 0x%02lX in its capability string (--force writes "
                "it anyway)\n",
                display, code);
        return 0;
    }
    /* A code listed without values is write-only (restore factory defaults, 0x04) or continuous: its
     * range is the maximum where the monitor reports one, else any 16-bit value. */
    const int listedWithoutValues = listing.known && listing.listed && listing.valueCount == 0;
    if (before == CVCPUnsupported) {
        if (!listedWithoutValues) {
            fprintf(stderr,
                    "lumora-ddc: VCP 0x%02lX is not supported by this monitor (--force writes it anyway)\n",
                    code);
        }
        return listedWithoutValues;
    }
    for (int v = 0; v < listing.valueCount; ++v) {
        if (listing.values[v] == value) {
            return 1;
        }
    }
    if (listing.valueCount > 0) {
        fprintf(stderr,
                "lumora-ddc: %lu (0x%02lX) is not one of the values display %s lists for VCP 0x%02lX (",
                value, value, display, code);
        printValues(stderr, &listing);
        fprintf(stderr, "; --force writes it anyway)\n");
        return 0;
    }
    if (value > max) {
        fprintf(stderr,
                "lumora-ddc: %lu is above the maximum %u of VCP 0x%02lX on display %s (--force writes it "
                "anyway)\n",
                value, max, code, display);
        return 0;
    }
    return 1;
}

/* set: refuses what the monitor says it cannot take unless forced, writes, and reads the value back.
 * Forced, it costs the write and the read-back; else one read before them, which gives the maximum and
 * tells a monitor that does not answer before anything is written. */
static int setCode(const char* display, unsigned long code, unsigned long value, int force, int verbose) {
    char failure[160];
    uint32_t current = 0;
    uint32_t max = 0;
    uint32_t before = CVCPRead;
    if (!force) {
        before = GetVCPResult(display, (uint32_t)code, &current, &max);
        if (before == CVCPNoAnswer) {
            snprintf(failure, sizeof failure, "display %s did not answer VCP 0x%02lX", display, code);
            explainDisplay(display, failure, verbose);
            return kExitFailed;
        }
        if (!mayWrite(display, code, value, before, max)) {
            return kExitFailed;
        }
    }
    if (!SetVCP(display, (uint32_t)code, (uint32_t)value)) {
        snprintf(failure, sizeof failure, "display %s did not take VCP 0x%02lX := %lu", display, code, value);
        explainDisplay(display, failure, verbose);
        return kExitFailed;
    }
    /* A code the monitor does not report can only be sent: saying it was taken would be a guess. */
    const uint32_t after =
        before == CVCPRead ? GetVCPResult(display, (uint32_t)code, &current, &max) : CVCPUnsupported;
    if (after == CVCPUnsupported) {
        printf("VCP 0x%02lX := %lu sent; the monitor does not report VCP 0x%02lX, so it was not read back\n",
               code, value, code);
        return kExitOk;
    }
    if (after != CVCPRead) {
        fprintf(stderr, "lumora-ddc: display %s did not answer the read-back of VCP 0x%02lX := %lu\n",
                display, code, value);
        return kExitFailed;
    }
    if (current != value) {
        fprintf(stderr, "lumora-ddc: display %s did not take VCP 0x%02lX := %lu: it holds %u\n", display,
                code, value, current);
        return kExitFailed;
    }
    printf("VCP 0x%02lX := %lu\n", code, value);
    return kExitOk;
}

/* What the command line asks for: the options, and the command with its operands. */
typedef struct Request {
    int verbose;
    int simulate;
    int force;
    const char* simulateFile;
    const char* words[8];
    int count;
} Request;

/* readArguments() and readOperands() return it when the command is to run; anything else is the
 * program's exit status. */
enum { kGoOn = -1 };

/* Reads the options wherever they stand and collects the other words; --help and --version are
 * answered here. */
static int readArguments(int argc, char** argv, Request* request) {
    int optionsEnded = 0;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        /* "-5" is a (malformed) value, not an option. */
        const int option =
            !optionsEnded && arg[0] == '-' && arg[1] != '\0' && !(arg[1] >= '0' && arg[1] <= '9');
        if (!option) {
            if (request->count == (int)(sizeof request->words / sizeof request->words[0])) {
                fprintf(stderr, "lumora-ddc: too many arguments\n");
                usage(stderr);
                return kExitUsage;
            }
            request->words[request->count++] = arg;
        } else if (strcmp(arg, "--") == 0) {
            optionsEnded = 1;
        } else if (strcmp(arg, "--verbose") == 0) {
            request->verbose = 1;
        } else if (strcmp(arg, "--force") == 0) {
            request->force = 1;
        } else if (strcmp(arg, "--simulate") == 0) {
            request->simulate = 1;
            /* The next word is the file unless it is an option, a command or a number. */
            const char* next = i + 1 < argc ? argv[i + 1] : NULL;
            if (next && next[0] != '-' && !isCommand(next) && !looksLikeNumber(next)) {
                request->simulateFile = next;
                ++i;
            }
        } else if (strncmp(arg, "--simulate=", 11) == 0) {
            request->simulate = 1;
            request->simulateFile = arg + 11;
        } else if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
            usage(stdout);
            return kExitOk;
        } else if (strcmp(arg, "--version") == 0) {
            printf("lumora-ddc %s\n", LUMORA_DDC_VERSION);
            return kExitOk;
        } else {
            fprintf(stderr, "lumora-ddc: unknown option %s\n", arg);
            usage(stderr);
            return kExitUsage;
        }
    }
    if (request->count == 0) {
        usage(stderr);
        return kExitUsage;
    }
    return kGoOn;
}

/* How many operands a command takes; -1 for no command. */
static int operandsOf(const char* command) {
    return strcmp(command, "list") == 0 || strcmp(command, "detect") == 0 ? 0
           : strcmp(command, "caps") == 0                                 ? 1
           : strcmp(command, "get") == 0                                  ? 2
           : strcmp(command, "set") == 0                                  ? 3
                                                                          : -1;
}

/* Checks the command and its operands before any monitor is asked: the display number, then the code
 * and the value where the command takes them. */
static int readOperands(const Request* request, unsigned long* code, unsigned long* value) {
    const char* command = request->words[0];
    const int wanted = operandsOf(command);
    if (wanted < 0) {
        fprintf(stderr, "lumora-ddc: unknown command %s\n", command);
        usage(stderr);
        return kExitUsage;
    }
    if (request->count - 1 != wanted) {
        fprintf(stderr, "lumora-ddc: %s takes %d argument(s)\n", command, wanted);
        usage(stderr);
        return kExitUsage;
    }
    if (wanted >= 1 && !parseDisplay(request->words[1])) {
        fprintf(stderr, "lumora-ddc: malformed display number \"%s\" (decimal, as detect and list show it)\n",
                request->words[1]);
        return kExitUsage;
    }
    if (wanted >= 2 && !parseNumber(request->words[2], 255, code)) {
        fprintf(stderr, "lumora-ddc: malformed VCP code \"%s\" (0-255, decimal or 0x-hexadecimal)\n",
                request->words[2]);
        return kExitUsage;
    }
    if (wanted == 3 && !parseNumber(request->words[3], 65535, value)) {
        fprintf(stderr, "lumora-ddc: malformed value \"%s\" (0-65535, decimal or 0x-hexadecimal)\n",
                request->words[3]);
        return kExitUsage;
    }
    return kGoOn;
}

/* detect: every external display and whether it can be driven. */
static int detectDisplays(int verbose) {
    static char report[65536];
    uint32_t length = 0;
    const int saved = silenceStdout(verbose);
    const uint32_t reachable = DetectDisplaysText(report, sizeof report, &length);
    restoreStdout(saved);
    fputs(report, stdout);
    if (reachable == 0) {
        fprintf(stderr, "lumora-ddc: no display can be driven over DDC/CI\n");
        return kExitFailed;
    }
    return kExitOk;
}

/* list: the maker's monitors. */
static int printMonitors(int verbose) {
    int status = kExitOk;
    void* data = NULL;
    const int listed = listMonitors(&data, verbose);
    const CMonitorData* monitors = (const CMonitorData*)data;
    if (listed == 0) {
        /* As detect: no monitor to drive is a failure a script can test for. */
        fprintf(stderr, "lumora-ddc: no monitor of the maker found (lumora-ddc detect says why)\n");
        status = kExitFailed;
    } else {
        printf("%-12s %-24s %s\n", "DISPLAY", "NAME", "SERIAL");
        for (int m = 0; m < listed; ++m) {
            printf("%-12s %-24s %s\n", monitors[m].DisplayID, monitors[m].Name, monitors[m].SerialNumber);
        }
    }
    FreeMonitorData(data, listed);
    return status;
}

/* caps: the capability string, a failure when it came cut short. */
static int printCapabilities(const char* display, int verbose) {
    static char text[16384];
    char failure[160];
    uint32_t length = 0;
    uint32_t whole = 0;
    /* The firmware read that keys the stored strings tells a monitor that does not answer. */
    if (!GetCapabilitiesTextWhole(display, text, sizeof text, &length, &whole)) {
        snprintf(failure, sizeof failure, "display %s does not answer", display);
        explainDisplay(display, failure, verbose);
        return kExitFailed;
    }
    if (length == 0) {
        snprintf(failure, sizeof failure, "display %s sent no capability string", display);
        explainDisplay(display, failure, verbose);
        return kExitFailed;
    }
    printf("%s\n", text);
    if (!whole) {
        /* A script must not take a part for the whole: the presets it lacks would be missed. */
        fprintf(stderr,
                "lumora-ddc: display %s sent its capability string cut short; it is not stored "
                "and is asked for again next time\n",
                display);
        return kExitFailed;
    }
    return kExitOk;
}

/* get: the code's value, or why the monitor gives none. */
static int getCode(const char* display, unsigned long code, int verbose) {
    uint32_t current = 0;
    uint32_t max = 0;
    const uint32_t result = GetVCPResult(display, (uint32_t)code, &current, &max);
    if (result == CVCPRead) {
        printReading(code, current, max);
        return kExitOk;
    }
    if (result == CVCPUnsupported) {
        const CodeListing listing = listingOnDisplay(display, code);
        if (listing.known && listing.listed && listing.valueCount == 0) {
            /* Restore factory defaults (0x04) and the like: listed, taken, never reported. */
            fprintf(stderr,
                    "lumora-ddc: VCP 0x%02lX is write-only on display %s: it is listed in its "
                    "capability string but the monitor does not report its value (set writes it)\n",
                    code, display);
        } else {
            fprintf(stderr, "lumora-ddc: VCP 0x%02lX is not supported by this monitor\n", code);
        }
        return kExitFailed;
    }
    char failure[160];
    snprintf(failure, sizeof failure, "display %s did not answer VCP 0x%02lX", display, code);
    explainDisplay(display, failure, verbose);
    return kExitFailed;
}

/* The commands on one display: only that monitor is searched for, and a failure says why. */
static int runOnDisplay(const Request* request, unsigned long code, unsigned long value) {
    const char* command = request->words[0];
    const char* display = request->words[1];
    if (!listMonitor(display, request->verbose)) {
        explainDisplay(display, NULL, request->verbose);
        return kExitFailed;
    }
    if (strcmp(command, "caps") == 0) {
        return printCapabilities(display, request->verbose);
    }
    if (strcmp(command, "get") == 0) {
        return getCode(display, code, request->verbose);
    }
    return setCode(display, code, value, request->force, request->verbose);
}

int main(int argc, char** argv) {
    Request request;
    memset(&request, 0, sizeof request);
    const int parsed = readArguments(argc, argv, &request);
    if (parsed != kGoOn) {
        return parsed;
    }
    unsigned long code = 0;
    unsigned long value = 0;
    const int checked = readOperands(&request, &code, &value);
    if (checked != kGoOn) {
        return checked;
    }
    if (request.simulate && !UseSimulatedDisplays(request.simulateFile)) {
        fprintf(stderr, "lumora-ddc: no simulated screen could be loaded from %s\n",
                request.simulateFile ? request.simulateFile : "the shipped definitions");
        return kExitFailed;
    }
    const char* command = request.words[0];
    if (strcmp(command, "detect") == 0) {
        return detectDisplays(request.verbose);
    }
    if (strcmp(command, "list") == 0) {
        return printMonitors(request.verbose);
    }
    return runOnDisplay(&request, code, value);
}
