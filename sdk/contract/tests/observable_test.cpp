/*
 * Exercises the observer primitives: a Signal calls its observers in the order they connected
 * until each one's Connection ends, and a Published value tells its observers about changes. The
 * cases also cover disconnecting during an emit and disconnecting after the signal is gone.
 */
#include "lumora/contract/observable.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using lumora::sdk::Connection;
using lumora::sdk::Published;
using lumora::sdk::Signal;

TEST(Signal, CallsObserversInOrderUntilTheirConnectionEnds) {
    Signal<int> signal;
    std::vector<std::string> calls;
    Connection first =
        signal.connect([&](int v) { calls.push_back(std::string("a").append(std::to_string(v))); });
    std::optional<Connection> second =
        signal.connect([&](int v) { calls.push_back(std::string("b").append(std::to_string(v))); });
    signal.emit(1);
    second.reset();
    signal.emit(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "a2"}));
    EXPECT_EQ(signal.observerCount(), 1u);
}

TEST(Signal, ObserverMayDisconnectAnotherDuringEmitAndConnectionMayOutliveSignal) {
    Connection late;
    int lateCalls = 0;
    {
        Signal<> signal;
        // Connected first, so it runs first and ends `late` before the same emit reaches it;
        // lateCalls therefore stays 0.
        Connection first = signal.connect([&] { late.disconnect(); });
        late = signal.connect([&] { ++lateCalls; });
        signal.emit();
    }
    EXPECT_EQ(lateCalls, 0);
    late.disconnect();  // the signal is gone: nothing happens
}

TEST(Published, NotifiesOnlyOnChangeUnlessTouched) {
    Published<int> value(1);
    int notified = 0;
    auto c = value.observe([&](const int&) { ++notified; });
    // Equal to the held 1, so silent; set(2) and touch() make the two notifications.
    value.set(1);
    value.set(2);
    value.touch();
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(value.get(), 2);
}
