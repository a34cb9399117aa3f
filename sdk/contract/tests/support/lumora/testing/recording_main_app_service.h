/*
 * Stands in for the host with a memory: plug-in calls are appended to request lists, and queries
 * are answered from per-display tables. A test fills the tables through the setters, runs the
 * plug-in and reads the lists back as copies. Requests also feed the tables, so a plug-in that
 * sets a rotation and then asks for it sees its own change. One mutex guards all of this state.
 */
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lumora/testing/null_main_app_service.h"

namespace lumora::testing {

// A host service that records the requirements plug-ins call most (busy overlay, HDR and rotation) and
// answers them from tables the test sets. Thread-safe: plug-ins call some of them off the main thread.
class RecordingMainAppService : public NullMainAppService {
public:
    std::string dataFolder() const override {
        std::lock_guard lock(mutex_);
        return dataFolder_;
    }
    void setDataFolder(std::string folder) {
        std::lock_guard lock(mutex_);
        dataFolder_ = std::move(folder);
    }

    void showBusyView(bool visible) override {
        std::lock_guard lock(mutex_);
        busyViews_.push_back(visible);
    }
    std::vector<bool> busyViews() const {
        std::lock_guard lock(mutex_);
        return busyViews_;
    }

    sdk::HDRStatus getHDRStatus(std::uint32_t displayID) override {
        std::lock_guard lock(mutex_);
        const auto found = hdr_.find(displayID);
        // A display the test never described gets a default status; the lookup does not add it to
        // the table.
        return found == hdr_.end() ? sdk::HDRStatus{} : found->second;
    }
    void setHDRMode(std::uint32_t displayID, bool enabled) override {
        std::lock_guard lock(mutex_);
        // Recorded before the table is consulted, so a request for an unknown display, or one
        // without HDR support, still shows in the list though it changes no status.
        hdrRequests_.emplace_back(displayID, enabled);
        if (auto found = hdr_.find(displayID); found != hdr_.end() && found->second.supported) {
            found->second.preferred = enabled;
        }
    }
    void setHDRStatus(std::uint32_t displayID, sdk::HDRStatus status) {
        std::lock_guard lock(mutex_);
        hdr_[displayID] = status;
    }
    std::vector<std::pair<std::uint32_t, bool>> hdrRequests() const {
        std::lock_guard lock(mutex_);
        return hdrRequests_;
    }

    int getDisplayRotation(std::uint32_t displayID) override {
        std::lock_guard lock(mutex_);
        const auto found = rotation_.find(displayID);
        return found == rotation_.end() ? 0 : found->second;
    }
    // Records the request and turns the display, as the host does for a display it knows.
    void setDisplayRotation(std::uint32_t displayID, int degrees) override {
        std::lock_guard lock(mutex_);
        rotationRequests_.emplace_back(displayID, degrees);
        // C++ keeps the sign of a remainder, so the second step brings negative angles into 0 to
        // 359: -90 gives (-90 + 360) % 360 = 270, and 450 gives 90.
        rotation_[displayID] = ((degrees % 360) + 360) % 360;
    }
    // Prepares a state without recording a request, and stores the angle as given, without the
    // wrapping that setDisplayRotation applies.
    void setRotation(std::uint32_t displayID, int degrees) {
        std::lock_guard lock(mutex_);
        rotation_[displayID] = degrees;
    }
    std::vector<std::pair<std::uint32_t, int>> rotationRequests() const {
        std::lock_guard lock(mutex_);
        return rotationRequests_;
    }
    // Recorded with the others as well; these are the ones the user picked.
    void setChosenDisplayRotation(std::uint32_t displayID, int degrees) override {
        {
            // The inner scope must release the lock before setDisplayRotation takes it again,
            // since the mutex is not recursive. Between the two, another thread can see the chosen
            // request before the general one.
            std::lock_guard lock(mutex_);
            chosenRotationRequests_.emplace_back(displayID, degrees);
        }
        setDisplayRotation(displayID, degrees);
    }
    std::vector<std::pair<std::uint32_t, int>> chosenRotationRequests() const {
        std::lock_guard lock(mutex_);
        return chosenRotationRequests_;
    }
    std::optional<std::string> whyNoDisplayRotation(std::uint32_t displayID) override {
        std::lock_guard lock(mutex_);
        const auto found = whyNoRotation_.find(displayID);
        return found == whyNoRotation_.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    // The reason is only an answer to give: it does not make setDisplayRotation refuse the
    // display.
    void setWhyNoDisplayRotation(std::uint32_t displayID, std::string reason) {
        std::lock_guard lock(mutex_);
        whyNoRotation_[displayID] = std::move(reason);
    }

private:
    mutable std::mutex mutex_;
    std::string dataFolder_;
    std::vector<bool> busyViews_;
    std::map<std::uint32_t, sdk::HDRStatus> hdr_;
    std::vector<std::pair<std::uint32_t, bool>> hdrRequests_;
    std::map<std::uint32_t, int> rotation_;
    std::vector<std::pair<std::uint32_t, int>> rotationRequests_;
    std::vector<std::pair<std::uint32_t, int>> chosenRotationRequests_;
    std::map<std::uint32_t, std::string> whyNoRotation_;
};

}  // namespace lumora::testing
