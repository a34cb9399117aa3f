#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace lumora::sdk {

// Ends a subscription when destroyed (or when disconnect() is called). Movable, not copyable.
class Connection {
public:
    Connection() = default;
    explicit Connection(std::function<void()> disconnect) : disconnect_(std::move(disconnect)) {}
    Connection(Connection&& other) noexcept : disconnect_(std::exchange(other.disconnect_, nullptr)) {}
    Connection& operator=(Connection&& other) noexcept {
        if (this != &other) {
            disconnect();
            disconnect_ = std::exchange(other.disconnect_, nullptr);
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { disconnect(); }

    void disconnect() {
        if (auto d = std::exchange(disconnect_, nullptr)) {
            d();
        }
    }
    bool connected() const { return static_cast<bool>(disconnect_); }

private:
    std::function<void()> disconnect_;
};

// A list of observers called in subscription order on the thread that emits. Observers may
// disconnect themselves (or others) while being called; a connection may outlive the signal.
template <typename... Args>
class Signal {
public:
    using Slot = std::function<void(const Args&...)>;

    Signal() : state_(std::make_shared<State>()) {}
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    [[nodiscard]] Connection connect(Slot slot) {
        std::lock_guard lock(state_->mutex);
        const std::uint64_t id = state_->nextId++;
        state_->slots.push_back({id, std::make_shared<Slot>(std::move(slot))});
        std::weak_ptr<State> weak = state_;
        return Connection([weak, id] {
            if (auto state = weak.lock()) {
                std::lock_guard stateLock(state->mutex);
                std::erase_if(state->slots, [id](const Entry& e) { return e.id == id; });
            }
        });
    }

    void emit(const Args&... args) const {
        std::vector<Entry> current;
        {
            std::lock_guard lock(state_->mutex);
            current = state_->slots;
        }
        for (const Entry& entry : current) {
            if (stillConnected(entry.id)) {
                (*entry.slot)(args...);
            }
        }
    }

    std::size_t observerCount() const {
        std::lock_guard lock(state_->mutex);
        return state_->slots.size();
    }

private:
    struct Entry {
        std::uint64_t id;
        std::shared_ptr<Slot> slot;
    };
    struct State {
        std::mutex mutex;
        std::vector<Entry> slots;
        std::uint64_t nextId = 0;
    };

    bool stillConnected(std::uint64_t id) const {
        std::lock_guard lock(state_->mutex);
        return std::any_of(state_->slots.begin(), state_->slots.end(),
                           [id](const Entry& e) { return e.id == id; });
    }

    std::shared_ptr<State> state_;
};

// A published field of an observable model: set() notifies the observers when the value changes.
template <typename T>
class Published {
public:
    Published() = default;
    explicit Published(T value) : value_(std::move(value)) {}

    const T& get() const { return value_; }
    operator const T&() const { return value_; }

    void set(T value) {
        if constexpr (requires(const T& a, const T& b) { a == b; }) {
            if (value == value_) {
                return;
            }
        }
        value_ = std::move(value);
        changed_.emit(value_);
    }
    // Notifies even when the value compares equal (for in-place changes of a container).
    void touch() { changed_.emit(value_); }

    [[nodiscard]] Connection observe(typename Signal<T>::Slot slot) {
        return changed_.connect(std::move(slot));
    }

private:
    T value_{};
    Signal<T> changed_;
};

}  // namespace lumora::sdk
