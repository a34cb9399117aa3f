/*
 * Simulates per-display settings and reports the outcome of each orientation request through a
 * queue. It works in one of two modes: with a display list set by the caller, or following the
 * display registry, where only the rotations are remembered here. In the second mode a non-empty
 * reason makes every orientation request fail with that reason. Outcome delivery has its own
 * mutex, separate from the one guarding the displays.
 */
#include "lumora/platform/display_registry.h"
#include "lumora/platform/display_settings.h"

namespace lumora::platform {

void DisplaySettings::setOrientationOutcomes(std::shared_ptr<DispatchQueue> queue, OutcomeCallback told) {
    std::lock_guard lock(outcomesMutex_);
    outcomesQueue_ = std::move(queue);
    outcomes_ = std::move(told);
}

void DisplaySettings::tellOutcome(OrientationOutcome outcome) const {
    std::lock_guard lock(outcomesMutex_);
    // Without both a queue and a callback the outcome is dropped, not kept for a later listener.
    if (!outcomesQueue_ || !outcomes_) return;
    // The callback is copied into the task, so replacing it later does not affect outcomes already
    // posted.
    outcomesQueue_->post([told = outcomes_, outcome = std::move(outcome)] { told(outcome); });
}

std::shared_ptr<SimulatedDisplaySettings> SimulatedDisplaySettings::followingRegistry(std::string whyFixed) {
    auto settings = std::make_shared<SimulatedDisplaySettings>();
    // Set before the object is handed out and not changed afterwards in this code, which is why it
    // is read without the lock.
    settings->followsRegistry_ = true;
    settings->whyFixed_ = std::move(whyFixed);
    return settings;
}

void SimulatedDisplaySettings::setDisplays(std::vector<PanelDisplay> displays) {
    std::lock_guard lock(mutex_);
    displays_ = std::move(displays);
}

std::vector<PanelDisplay> SimulatedDisplaySettings::displays() const {
    if (followsRegistry_) {
        // Asked outside the lock: the registry may take its time.
        const auto online = displayRegistry()->onlineDisplays();
        std::lock_guard lock(mutex_);
        std::vector<PanelDisplay> listed;
        for (const auto& display : online) {
            const std::uint32_t id = display.displayId;
            // A display that was never turned has no entry and is listed with orientation 0.
            const auto turned = registryRotations_.find(id);
            listed.push_back({id, false, false, whyFixed_.empty(),
                              turned == registryRotations_.end() ? 0 : turned->second, whyFixed_});
        }
        return listed;
    }
    std::lock_guard lock(mutex_);
    return displays_;
}

void SimulatedDisplaySettings::setPreferHDRModes(std::uint32_t displayID, bool enabled) {
    std::lock_guard lock(mutex_);
    for (auto& display : displays_) {
        if (display.displayID == displayID) {
            display.preferHDRModes = enabled;
        }
    }
}

void SimulatedDisplaySettings::setOrientation(std::uint32_t displayID, int degrees, OrientationRequest request) {
    if (followsRegistry_ && !whyFixed_.empty()) {
        // Reports the rotation still in force beside the one asked for: a request for 90 on an
        // unturned display tells 90 as wanted and 0 as actual. The request is not added to
        // requests_. rotation() takes mutex_ itself, so it is called before the lock below.
        tellOutcome({displayID, degrees, OrientationOutcome::Kind::refused, whyFixed_,
                     static_cast<int>(rotation(displayID))});
        return;
    }
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        if (followsRegistry_) {
            registryRotations_[displayID] = degrees;
        }
        for (auto& display : displays_) {
            if (display.displayID == displayID) {
                display.orientation = degrees;
            }
        }
    }
    // Told after the block has released mutex_, so the new orientation is already readable when
    // the outcome is posted.
    tellOutcome({displayID, degrees, OrientationOutcome::Kind::applied, {}, degrees});
}

double SimulatedDisplaySettings::rotation(std::uint32_t displayID) const {
    std::lock_guard lock(mutex_);
    if (followsRegistry_) {
        const auto turned = registryRotations_.find(displayID);
        return turned == registryRotations_.end() ? 0 : turned->second;
    }
    for (const auto& display : displays_) {
        if (display.displayID == displayID) {
            return display.orientation;
        }
    }
    return 0;
}

std::vector<OrientationRequest> SimulatedDisplaySettings::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

}  // namespace lumora::platform
