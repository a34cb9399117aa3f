#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace lumora::platform {

// The service a program installed for its session at its edge, or else a fallback (the simulation).
// One per service, as a function-local static; thread-safe.
template <typename Service>
class InstalledService {
public:
    std::shared_ptr<Service> get(const std::shared_ptr<Service>& fallback) const {
        std::lock_guard lock(mutex_);
        return installed_ ? installed_ : fallback;
    }
    void set(std::shared_ptr<Service> service) {
        std::lock_guard lock(mutex_);
        installed_ = std::move(service);
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<Service> installed_;
};

}  // namespace lumora::platform
