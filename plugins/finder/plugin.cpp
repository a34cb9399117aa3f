// The Orlinde plug-in library: its entry point hands out the builder.
#include "orlinde.h"

LUMORA_EXPORT_PLUGIN(lumora::finder::OrlindeBuilder)
