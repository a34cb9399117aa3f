/* The floor of a command-line tool's start: a C program that prints one usage line and exits. */
#include <stdio.h>

int main(void) {
    fputs("usage: bare\n", stdout);
    return 0;
}
