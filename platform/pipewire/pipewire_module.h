#pragma once

// The entry point of the PipeWire module (libLumoraPipeWire.so), which the platform library opens on the
// first stream.

#include <string>

#include "lumora/platform/pipewire/pipewire_stream.h"

#define LUMORA_PIPEWIRE_MODULE_EXPORT __attribute__((visibility("default")))

namespace lumora::platform {

inline constexpr const char* kPipeWireModuleFileName = "libLumoraPipeWire.so";
inline constexpr const char* kPipeWireModuleCreateStream = "lumoraPipeWireModuleCreateStream";
inline constexpr const char* kPipeWireModuleOpenRemote = "lumoraPipeWireModuleOpenRemote";

// A new stream that the caller owns; null with the reason in *error. Takes the handlers and the
// remote's descriptor over.
using PipeWireModuleCreateStream = CaptureStream* (*)(PipeWireSource* source, CaptureHandlers* handlers,
                                                      std::string* error);

// A new connection over `fd` (taken over; -1 for the session's daemon) that the caller owns; null with
// the reason in *error.
using PipeWireModuleOpenRemote = PipeWireRemote* (*)(int fd, std::string* error);

}  // namespace lumora::platform

extern "C" {
LUMORA_PIPEWIRE_MODULE_EXPORT lumora::platform::PipeWireRemote* lumoraPipeWireModuleOpenRemote(int fd,
                                                                                             std::string* error);
LUMORA_PIPEWIRE_MODULE_EXPORT lumora::platform::CaptureStream* lumoraPipeWireModuleCreateStream(
    lumora::platform::PipeWireSource* source, lumora::platform::CaptureHandlers* handlers, std::string* error);
}
