#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/user_defaults.h"
#include "model/glasses_settings.h"
#include "model/veyra_ipc.h"
#include "veyra_fixture.h"

namespace lumora::veyra::testing {

// What the settings pages run over: an in-memory store, a manual main queue and a bus that records
// every message to the host application and lets a test answer requests as the host would.
struct PagesFixture {
    std::vector<Message> messages() const { return bus->messages(); }
    std::vector<Message> messagesOf(const std::string& method) const {
        std::vector<Message> found;
        for (const auto& message : bus->messages()) {
            if (message.first == method) found.push_back(message);
        }
        return found;
    }
    // Answers the latest request as the host application's relay does; none leaves "reply" out.
    void reply(const std::optional<std::string>& text) {
        std::string requestId;
        for (const auto& post : bus->posts) {
            if (const auto it = post.userInfo.find("requestId"); it != post.userInfo.end()) {
                requestId = std::get<std::string>(it->second);
            }
        }
        platform::BusUserInfo info{{"requestId", requestId}};
        if (text) info["reply"] = *text;
        bus->postAs(RecordingBus::kHost, kVeyraToLCX, info);
        queue->runUntilIdle();
    }

    std::shared_ptr<platform::ManualQueue> queue = std::make_shared<platform::ManualQueue>();
    std::shared_ptr<RecordingBus> bus = std::make_shared<RecordingBus>();
    platform::MemoryUserDefaults store;
    GlassesSettings settings{store, queue};
    VeyraIPC channel{bus, queue};
};

}  // namespace lumora::veyra::testing
