/*
 * The floor of the command-line tool's monitor requests: plain C on /dev/i2c-N, the DDC/CI frames
 * written by hand with the protocol's 50 ms after every transfer, no search, no cache, no retries.
 *   plain_ddc BUS get CODE              one VCP read (write the request, read the reply)
 *   plain_ddc BUS set CODE VALUE        a verified set: the write and its read-back
 *   plain_ddc BUS checked-set CODE VALUE  the read that gives the maximum, then a verified set
 * Exits 0 when the monitor answered (a get also when it answered that it does not support the code; a
 * set when it holds the value), 1 otherwise.
 */
#define _POSIX_C_SOURCE 200809L

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

enum { kChip = 0x37, kHostAddress = 0x51, kRequestSeed = 0x3F, kReplySeed = 0x50, kReplyLength = 11 };

static void pause50ms(void) {
    const struct timespec wait = {0, 50 * 1000 * 1000};
    nanosleep(&wait, NULL);
}

static int transfer(int fd, struct i2c_msg* message) {
    struct i2c_rdwr_ioctl_data data = {message, 1};
    const int ok = ioctl(fd, I2C_RDWR, &data) == 1;
    pause50ms();
    return ok;
}

/* Writes the host address and a VCP frame of `length` payload bytes with its checksum. */
static int writeFrame(int fd, const uint8_t* payload, uint8_t length) {
    uint8_t message[8] = {kHostAddress, (uint8_t)(0x80 | length)};
    memcpy(message + 2, payload, length);
    uint8_t sum = kRequestSeed ^ message[1];
    for (uint8_t i = 0; i < length; ++i) {
        sum ^= payload[i];
    }
    message[2 + length] = sum;
    struct i2c_msg write = {kChip, 0, (uint16_t)(length + 3), message};
    return transfer(fd, &write);
}

enum { kNoAnswer = 0, kRead = 1, kUnsupported = 2 };

static int get(int fd, uint8_t code, unsigned* current, unsigned* max) {
    const uint8_t request[] = {0x01, code};
    uint8_t reply[kReplyLength] = {0};
    struct i2c_msg read = {kChip, I2C_M_RD, kReplyLength, reply};
    if (!writeFrame(fd, request, sizeof request) || !transfer(fd, &read)) {
        return kNoAnswer;
    }
    uint8_t sum = kReplySeed;
    for (int i = 0; i < kReplyLength - 1; ++i) {
        sum ^= reply[i];
    }
    if (sum != reply[kReplyLength - 1]) {
        return kNoAnswer;
    }
    if (reply[3] != 0) {
        return kUnsupported;
    }
    *max = (unsigned)(reply[6] << 8 | reply[7]);
    *current = (unsigned)(reply[8] << 8 | reply[9]);
    return kRead;
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fputs("usage: plain_ddc BUS get|set|checked-set CODE [VALUE]\n", stderr);
        return 2;
    }
    char path[32];
    snprintf(path, sizeof path, "/dev/i2c-%s", argv[1]);
    const int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        perror(path);
        return 1;
    }
    const char* command = argv[2];
    const uint8_t code = (uint8_t)strtoul(argv[3], NULL, 0);
    unsigned current = 0;
    unsigned max = 0;
    if (strcmp(command, "get") == 0) {
        return get(fd, code, &current, &max) != kNoAnswer ? 0 : 1;
    }
    if (argc < 5) {
        return 2;
    }
    const unsigned value = (unsigned)strtoul(argv[4], NULL, 0);
    if (strcmp(command, "checked-set") == 0 && (get(fd, code, &current, &max) != kRead || value > max)) {
        return 1;
    }
    const uint8_t request[] = {0x03, code, (uint8_t)(value >> 8), (uint8_t)(value & 0xFF)};
    if (!writeFrame(fd, request, sizeof request) || get(fd, code, &current, &max) != kRead) {
        return 1;
    }
    return current == value ? 0 : 1;
}
