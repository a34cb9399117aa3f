#pragma once

// Marks the public interface of libCorvane.so; everything else in the library stays hidden.
#define CORVANE_EXPORT __attribute__((visibility("default")))
