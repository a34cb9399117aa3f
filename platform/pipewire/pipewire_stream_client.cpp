/*
 * Forwards requests for PipeWire remotes and capture streams to a shared module that is opened at
 * run time. A request looks up the module's two entry points by path, opening them on first use,
 * then calls the matching one through its function pointer. The outcome for each path is kept in a
 * process-wide list under a mutex. Whatever the outcome, the caller has given its descriptor away.
 */
#include <unistd.h>

#include <list>
#include <mutex>
#include <utility>

#include "../linux/platform_module.h"
#include "lumora/platform/pipewire/pipewire_stream.h"
#include "pipewire_module.h"

namespace lumora::platform {
namespace {

// Both pointers are set or both are null; when null, error holds the reason.
struct PipeWireModule {
    PipeWireModuleCreateStream createStream = nullptr;
    PipeWireModuleOpenRemote openRemote = nullptr;
    std::string error;
};

// Opened once per path; a module stays loaded for the life of the process.
const PipeWireModule& pipeWireModule(const std::filesystem::path& path) {
    static std::mutex mutex;
    // A list: the references handed out stay valid as it grows.
    static std::list<std::pair<std::filesystem::path, PipeWireModule>> opened;
    // Held while opening too, so a second thread asking for the same path waits and then finds the
    // entry.
    std::lock_guard lock(mutex);
    for (const auto& [openedPath, module] : opened) {
        if (openedPath == path) return module;
    }
    PipeWireModule module;
    module.createStream = reinterpret_cast<PipeWireModuleCreateStream>(
        openPlatformModuleEntry(path, kPipeWireModuleCreateStream, module.error));
    if (module.createStream) {
        module.openRemote = reinterpret_cast<PipeWireModuleOpenRemote>(
            openPlatformModuleEntry(path, kPipeWireModuleOpenRemote, module.error));
        // Half a module counts as none, so testing either pointer is enough.
        if (!module.openRemote) module.createStream = nullptr;
    }
    // Failures are stored as well: later calls for this path get the same error without another
    // try.
    opened.emplace_back(path, std::move(module));
    return opened.back().second;
}

const std::filesystem::path& modulePathBesidePlatform() {
    static const std::filesystem::path path = besidePlatformLibrary(kPipeWireModuleFileName);
    return path;
}

}  // namespace

std::shared_ptr<PipeWireRemote> openPipeWireRemote(int remoteFd, std::string* error) {
    const PipeWireModule& module = pipeWireModule(modulePathBesidePlatform());
    if (!module.openRemote) {
        // A remoteFd of -1 stands for the session's daemon and leaves nothing to close.
        if (remoteFd >= 0) ::close(remoteFd);
        if (error) *error = module.error;
        return nullptr;
    }
    std::string reason;
    std::shared_ptr<PipeWireRemote> remote(module.openRemote(remoteFd, &reason));
    if (!remote && error) *error = reason;
    return remote;
}

std::unique_ptr<CaptureStream> makePipeWireStream(PipeWireSource source, CaptureHandlers handlers,
                                                  std::string* error) {
    return makePipeWireStream(std::move(source), std::move(handlers), error, modulePathBesidePlatform());
}

std::unique_ptr<CaptureStream> makePipeWireStream(PipeWireSource source, CaptureHandlers handlers,
                                                  std::string* error, const std::filesystem::path& modulePath) {
    const PipeWireModule& module = pipeWireModule(modulePath);
    if (!module.createStream) {
        // The descriptor was handed over, so it is closed here as the stream would have.
        if (source.remoteFd >= 0) ::close(source.remoteFd);
        if (error) *error = module.error;
        return nullptr;
    }
    std::string reason;
    // The module moves out of these two parameters during the call, so neither is used afterwards.
    std::unique_ptr<CaptureStream> stream(module.createStream(&source, &handlers, &reason));
    if (!stream && error) *error = reason;
    return stream;
}

}  // namespace lumora::platform
