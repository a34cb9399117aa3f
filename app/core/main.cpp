/*
 * Prints the program name with the SDK's version text, then exits.
 */
#include <cstdio>

#include "lumora/contract/sdk_version.h"

int main() {
    std::printf("Lumora Center %s\n", lumora::sdk::sdkVersionText());
    return 0;
}
