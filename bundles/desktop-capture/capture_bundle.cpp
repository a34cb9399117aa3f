#include "capture_bundle.h"

#include <cstring>

#include "lumora/platform/desktop/desktop_services.h"

namespace lumora::capture {

namespace {

constexpr const char* kNoBackend = "kavoDesktopCapture: no capture backend available";

const char* copied(const std::string& text) { return ::strdup(text.c_str()); }

}  // namespace

CaptureBundle::CaptureBundle(Backend backend) : backend_(std::move(backend)) {}

const char* CaptureBundle::init() {
    std::lock_guard initializing(initializing_);
    if (manager()) {
        return copied("completed");
    }
    auto service = backend_ ? backend_() : nullptr;
    if (!service) {
        return copied(kNoBackend);
    }
    // The first fetch runs before the manager is published, so no caller ever sees one without content.
    auto fresh = std::make_shared<ScreenCaptureManager>(std::move(service));
    if (auto error = fresh->updateContent()) {
        return copied(*error);
    }
    std::lock_guard lock(mutex_);
    manager_ = std::move(fresh);
    return copied("completed");
}

void CaptureBundle::update() {
    if (auto current = manager()) {
        current->updateContent();
    }
}

const char* CaptureBundle::displays() {
    const auto current = manager();
    const auto list = current ? current->displays() : DisplayList{};
    try {
        return copied(toJson(list).dump());
    } catch (const std::exception&) {
        return copied("unknown error");
    }
}

void CaptureBundle::startWithDisplayID(std::uint32_t displayId) {
    if (auto current = manager()) {
        current->startCaptureWithDisplayId(displayId);
    }
}

void CaptureBundle::stop(std::uint32_t displayId) {
    if (auto current = manager()) {
        current->stop(displayId);
    }
}

void CaptureBundle::destroy(std::uint32_t displayId) {
    if (auto current = manager()) {
        current->destory(displayId);
    }
}

FrameEntity CaptureBundle::getTexture(std::uint32_t displayId) {
    auto current = manager();
    return current ? current->getFrameEntity(displayId) : kNoFrame;
}

void CaptureBundle::setDebugCallback(DebugLogCallback callback) {
    if (auto current = manager()) {
        current->SetDebugCallback(callback);
    }
}

std::shared_ptr<ScreenCaptureManager> CaptureBundle::manager() const {
    std::lock_guard lock(mutex_);
    return manager_;
}

void holdProcessDesktop() {
    // Let go at the bundle's unload or the process's exit.
    static platform::ProcessDesktopHold hold;
}

CaptureBundle& processCaptureBundle() {
    // Never destroyed: host threads may still call in while the process exits. The session's capture,
    // opened by the bundle itself when its host opened no desktop services.
    static auto* bundle = new CaptureBundle([] {
        holdProcessDesktop();
        return platform::processScreenCapture();
    });
    return *bundle;
}

}  // namespace lumora::capture
