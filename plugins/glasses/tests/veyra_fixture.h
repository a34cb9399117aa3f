/*
 * Replaces the session bus in memory, so that tests can see what the channel posts and play the
 * host's part. Each post is stamped with its sender, recorded and then handed to the observers of
 * that name, so a test can inspect the record or let the code under test react. Who owns which
 * name is held in plain maps that a test may change directly, and senders are judged by them. Name
 * lookups and waits answer at once from those maps.
 */
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lumora/platform/message_bus.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/user_defaults.h"
#include "model/veyra_ipc.h"

namespace lumora::veyra::testing {

using Message = std::pair<std::string, std::string>;  // method, param

// A bus that keeps every post and delivers either through the observer's queue or, like a host
// that answers at once, inside post() on the posting thread. The host's relay owns its name.
class RecordingBus final : public platform::MessageBus {
public:
    // The identity that owns the host's name from the start. Passing it to postAs() makes a
    // message count as the host's.
    static inline const platform::BusSender kHost{":1.host", platform::currentUserId(), {}};

    RecordingBus() { owners[kHostBusName] = kHost; }

    bool post(const std::string& name, const platform::BusUserInfo& userInfo) override {
        return postAs({":1.self", platform::currentUserId(), {}}, name, userInfo);
    }
    // Posts as the given sender. The names it owns are filled in only for watched names, so a
    // receiver that judges senders by owned names must call watchName() before the post. With the
    // host's name watched, kHost gets it added and :1.self does not.
    bool postAs(platform::BusSender sender, const std::string& name, const platform::BusUserInfo& userInfo) {
        for (const auto& watchedName : watched) {
            const auto owner = owners.find(watchedName);
            if (owner != owners.end() && owner->second.uniqueName == sender.uniqueName) {
                sender.ownedNames.push_back(watchedName);
            }
        }
        posts.push_back({name, userInfo, sender});
        // Works on a copy, because an observer called inline may add or remove observers during
        // the loop.
        const auto targets = observers;
        for (const auto& entry : targets) {
            if (entry.name != name) {
                continue;
            }
            const platform::BusNotification notification{name, userInfo, sender};
            if (deliverInline) {
                entry.observer(notification);
            } else {
                // The closure holds its own copies, as the loop's entry is gone when it runs. A
                // delivery already queued therefore still runs after removeObserver().
                entry.queue->post([observer = entry.observer, notification] { observer(notification); });
            }
        }
        return true;
    }
    ObserverId observe(const std::string& name, std::shared_ptr<platform::DispatchQueue> queue,
                       Observer observer) override {
        observers.push_back({nextId, name, std::move(queue), std::move(observer)});
        return nextId++;
    }
    void removeObserver(ObserverId id) override {
        std::erase_if(observers, [id](const Entry& e) { return e.id == id; });
    }
    bool claimName(const std::string& name) override {
        // Replaces any earlier owner without asking. Claiming the host's name this way takes it
        // from kHost.
        owners[name] = {uniqueName(), platform::currentUserId(), {}};
        return true;
    }
    void watchName(const std::string& name) override { watched.push_back(name); }
    std::optional<platform::BusSender> ownerOf(const std::string& name) override {
        const auto it = owners.find(name);
        return it == owners.end() ? std::nullopt : std::optional(it->second);
    }
    bool waitForOwner(const std::string& name, std::chrono::milliseconds) override {
        // Never waits: a test for a missing owner returns at once, whatever the time-out.
        return owners.count(name) > 0;
    }
    std::string uniqueName() const override { return ":1.self"; }
    std::optional<std::int64_t> processIdOf(const std::string& name) override {
        const auto it = processIds.find(name);
        return it == processIds.end() ? std::nullopt : std::optional(it->second);
    }

    // The {"method", "param"} text of every message to the host application, in order.
    std::vector<Message> messages() const {
        std::vector<Message> found;
        for (const auto& post : posts) {
            if (post.name != kLCXToVeyra) {
                continue;
            }
            // A key that is missing or holds something other than text reads as an empty string,
            // so the two look the same in the result.
            const auto text = [&](const char* key) {
                const auto it = post.userInfo.find(key);
                const std::string* value =
                    it == post.userInfo.end() ? nullptr : std::get_if<std::string>(&it->second);
                return value ? *value : std::string();
            };
            found.emplace_back(text("method"), text("param"));
        }
        return found;
    }
    // Forgets only the posts; observers, owners and watched names stay.
    void clear() { posts.clear(); }

    struct Entry {
        ObserverId id;
        std::string name;
        std::shared_ptr<platform::DispatchQueue> queue;
        Observer observer;
    };
    std::vector<platform::BusNotification> posts;
    std::vector<Entry> observers;
    std::map<std::string, platform::BusSender> owners;
    std::map<std::string, std::int64_t> processIds;  // unique name to process id
    std::vector<std::string> watched;
    // Set to true to have observers run inside post(); otherwise a test must drain the queue they
    // registered with.
    bool deliverInline = false;
    ObserverId nextId = 1;
};

}  // namespace lumora::veyra::testing
