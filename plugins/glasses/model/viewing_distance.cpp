/*
 * Holds the viewing distance between the settings store, the card's controls and the host
 * application. A change from a control or another writer ends in storedDistanceChanged, which
 * posts it and signals the listeners. In the other direction cardAppeared asks the host
 * application, and its answer is parsed, moved to the main queue and stored.
 */
#include "model/viewing_distance.h"

#include <charconv>
#include <cmath>
#include <iostream>

#include "model/wire_format.h"

namespace lumora::veyra {

std::optional<double> parseDistanceReply(const std::string& reply) {
    double value = 0;
    const char* end = reply.data() + reply.size();
    const auto [ptr, ec] = std::from_chars(reply.data(), end, value);
    // Empty text fails in ec, "2.5m" stops before end, and "inf" or "nan", which from_chars
    // accepts, fails the finiteness test.
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    // The reply comes from another process: a number too large to count in steps is no distance,
    // and anything else is brought onto the slider's grid.
    if (!std::isfinite(value / ViewingDistanceController::kRange.step)) {
        return std::nullopt;
    }
    return snapToRange(value, ViewingDistanceController::kRange);
}

ViewingDistanceController::ViewingDistanceController(GlassesSettings& settings, VeyraIPC& channel,
                                                     std::shared_ptr<platform::DispatchQueue> mainQueue)
    : settings_(settings),
      channel_(channel),
      mainQueue_(platform::queueOrMain(std::move(mainQueue))),
      shown_(settings.doubleWithin(GlassesKey::viewingDistance, kRange)) {
    storeConnection_ = settings_.observe(GlassesKey::viewingDistance, [this] { storedDistanceChanged(); });
}

void ViewingDistanceController::setDistance(double value) {
    if (value == shown_) {
        return;
    }
    settings_.setDouble(GlassesKey::viewingDistance, value);
    // If the observer already ran inside setDouble, stored equals shown_ and this call does
    // nothing, so one change is sent once.
    storedDistanceChanged();
}

void ViewingDistanceController::storedDistanceChanged() {
    const double stored = settings_.doubleWithin(GlassesKey::viewingDistance, kRange);
    if (stored == shown_) {
        return;
    }
    shown_ = stored;
    const std::string text = wireDecimal(stored);
    std::cout << "Viewing distance changed to: " << text << std::endl;
    channel_.post("SetDistance", text);
    changed_.emit();
}

void ViewingDistanceController::cardAppeared() {
    // The completion holds the settings, not the controller: a late reply is still stored.
    channel_.postWaitResponse("GetDistance", "",
                              [settings = &settings_, queue = mainQueue_, alive = std::weak_ptr<int>(alive_),
                               self = this](std::optional<std::string> reply) {
                                  const auto distance = reply ? parseDistanceReply(*reply) : std::nullopt;
                                  if (!distance) {
                                      return;
                                  }
                                  // The reply is parsed where it arrives, but the store and the
                                  // controller are touched only in this queued block. The block
                                  // holds a plain pointer to the settings, which must therefore
                                  // outlive a pending reply.
                                  queue->post([settings, alive, self, value = *distance] {
                                      // self is used only while alive_ still exists. Through
                                      // setDistance a reply that differs from shown_ is also
                                      // posted back as "SetDistance", and an equal one changes
                                      // nothing.
                                      if (alive.lock()) {
                                          self->setDistance(value);
                                      } else {
                                          settings->setDouble(GlassesKey::viewingDistance, value);
                                      }
                                  });
                              });
}

}  // namespace lumora::veyra
