/*
 * Exercises the hotkey service from its value types up to whole key presses, with a simulated key
 * source in place of the real keyboard. Free tests check key names, display strings and modifier
 * arithmetic. The fixture tests inject key events into the source, drain a manual queue so the
 * events reach the manager's collector, and read which plug-in and id the API callback reported.
 * Changes to the store go through the API and restart the tap, so many tests count starts, stops
 * or answers of the source. Nothing is delivered until the queue is run, which lets a test look at
 * the state before and after delivery.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "lumora/contract/hotkey_manager.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/sim/simulated_key_event_source.h"

using namespace lumora::sdk;
using lumora::platform::KeyEvent;
using lumora::platform::KeyEventType;
using lumora::platform::ManualQueue;
using lumora::platform::SimulatedKeyEventSource;
namespace key_flags = lumora::platform::key_flags;
using ::testing::ElementsAre;

namespace {

// Virtual key codes used below.
constexpr std::int64_t kJ = 38, kK = 40, kCommand = 55, kUp = 126, kLeft = 123;

// Gives each hotkey a fresh random id, so two calls with the same combination yield values that
// differ only in id. Tests that need an id later keep the one addNewHotkey returns.
Hotkey hotkey(std::set<std::string> keys, ModifierKey modifiers) {
    return Hotkey(Uuid::random(), std::move(keys), modifiers);
}

// Turns a throwing call into a comparable code: success means the action returned normally. Only
// HotkeyError is caught, so an exception of another type still escapes and fails the test.
HotkeyError::Code errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const HotkeyError& error) {
        return error.code();
    }
    return HotkeyError::success;
}

TEST(KeyTable, NamesEveryCodeItKnowsAndBuildsTheOthers) {
    // Pins the number of entries, so a key added to or dropped from the table shows up even if the
    // samples below do not touch it.
    EXPECT_EQ(keyNameTable().size(), 73u);
    // The samples include gaps inside the table (10 and 52), the last named arrow key and the code
    // just past it (126 and 127), and a pair whose codes run against the digits: 22 is 6 while 23
    // is 5.
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "A"},   {10, "Unknown(10)"}, {22, "6"},           {23, "5"},
        {42, "\\"}, {50, "`"},           {52, "Unknown(52)"}, {57, "Caps Lock"},
        {96, "F5"}, {103, "F11"},        {126, "Up"},         {127, "Unknown(127)"},
    };
    for (const auto& [code, name] : cases) {
        EXPECT_EQ(keyName(code), name) << code;
    }
}

TEST(HotkeyValue, DisplayStringAndEquality) {
    const ModifierKey all =
        ModifierKey::command | ModifierKey::option | ModifierKey::control | ModifierKey::shift;
    // Modifiers come out in a fixed order, command, option, control, shift, whatever order they
    // were combined in. Keys follow in upper case, so the set of b and A reads A + B. With no
    // modifier or no key, no stray separator may appear: F5 alone, or the control sign alone.
    const std::vector<std::pair<Hotkey, std::string>> cases = {
        {hotkey({"k"}, ModifierKey::command | ModifierKey::shift), "\u2318 + \u21E7 + K"},
        {hotkey({"Left"}, ModifierKey::command | ModifierKey::option), "\u2318 + \u2325 + LEFT"},
        {hotkey({"b", "A"}, all), "\u2318 + \u2325 + \u2303 + \u21E7 + A + B"},
        {hotkey({"F5"}, ModifierKey::none), "F5"},
        {hotkey({}, ModifierKey::control), "\u2303"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(value.displayString(), text);
    }
    EXPECT_EQ(hotkey({"K"}, ModifierKey::command), hotkey({"K"}, ModifierKey::command))
        << "the id takes no part";
    // The counterpart of the check above: the same key with another modifier has to stay a
    // different hotkey.
    EXPECT_FALSE(hotkey({"K"}, ModifierKey::command) == hotkey({"K"}, ModifierKey::option));
}

TEST(HotkeyValue, ModifierSetOperations) {
    const ModifierKey commandShift = ModifierKey::command | ModifierKey::shift;
    // The raw values are pinned as numbers, not just compared with each other: command with shift
    // is 9, that is 1 + 8, and option is 2.
    EXPECT_EQ(commandShift.rawValue, 9);
    EXPECT_TRUE(commandShift.contains(ModifierKey::shift));
    EXPECT_FALSE(commandShift.contains(ModifierKey::option));
    EXPECT_TRUE(ModifierKey::command.isSubset(commandShift));
    EXPECT_TRUE(commandShift.isSuperset(ModifierKey::command));
    EXPECT_EQ(commandShift.intersection(ModifierKey::shift | ModifierKey::option), ModifierKey::shift);
    // Shift is in both sets and cancels out, which leaves command and option: 9 xor 10 is 3.
    EXPECT_EQ(commandShift.symmetricDifference(ModifierKey::shift | ModifierKey::option).rawValue, 1 | 2);
    EXPECT_EQ(commandShift.subtracting(ModifierKey::command), ModifierKey::shift);
    EXPECT_TRUE(ModifierKey::none.isEmpty());
    // A default-constructed set starts empty, and taking out the only inserted modifier has to
    // bring it back to that state.
    ModifierKey built;
    built.insert(ModifierKey::control);
    built.remove(ModifierKey::control);
    EXPECT_TRUE(built.isEmpty());
}

// Wires queue, source, manager and API together and records each reported hotkey in triggered.
// Members are built in declaration order, and each one takes the one before it, so queue, source,
// manager and api must keep their order.
class HotkeyServiceTest : public ::testing::Test {
protected:
    // Runs after all members are built, so api is ready to take the callback. The callback
    // captures this and writes to triggered, which is declared first and therefore destroyed last,
    // after the api that holds the callback.
    HotkeyServiceTest() {
        api.hotkeyTriggeredCallback(
            [this](const std::string& plugin, const Uuid& id) { triggered.emplace_back(plugin, id); });
    }

    // Injecting only hands the event to the source; running the queue delivers it. Once send
    // returns, triggered and the collector's state can be checked directly.
    void send(KeyEventType type, std::int64_t code, std::uint64_t flags = 0) {
        source->inject(KeyEvent{type, code, flags});
        queue->runUntilIdle();
    }
    void down(std::int64_t code, std::uint64_t flags = 0) { send(KeyEventType::keyDown, code, flags); }
    void up(std::int64_t code, std::uint64_t flags = 0) { send(KeyEventType::keyUp, code, flags); }
    // The tap listens to key events only, so a modifier change alone never reaches it.
    void modifiers(std::uint64_t flags) { send(KeyEventType::flagsChanged, kCommand, flags); }

    std::vector<std::pair<std::string, Uuid>> triggered;
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>();
    std::shared_ptr<SimulatedKeyEventSource> source = std::make_shared<SimulatedKeyEventSource>(queue);
    HotkeyManager manager{source};
    HotkeyAPI api{manager};
};

TEST_F(HotkeyServiceTest, TheTapIsInstalledFromCreationOnAndRestartedOnEveryChange) {
    EXPECT_TRUE(source->isRunning());
    EXPECT_TRUE(manager.keyboardEventCollector()->isTapInstalled());
    const auto id = api.addNewHotkey("Tessaly", hotkey({"K"}, ModifierKey::command));
    // The first start came with the manager's construction, the second with the added hotkey; the
    // removal below makes it three.
    EXPECT_EQ(source->startCount(), 2);
    // The collector matches against its own table, so that table has to equal the manager's
    // storage after a change.
    EXPECT_EQ(manager.keyboardEventCollector()->hotkeyTable(), manager.storage());
    api.removeHokey(id);
    EXPECT_EQ(source->startCount(), 3);
    // Removing the last hotkey by id keeps the plug-in's entry with nothing in it; at() would
    // throw if the entry itself were gone.
    EXPECT_TRUE(manager.keyboardEventCollector()->hotkeyTable().at("Tessaly").empty());
}

// The desktop's key source installed after the service started (the portal answered late): the tap
// moves to it, the stored combinations with it, and the first source hears no more.
TEST_F(HotkeyServiceTest, TheTapMovesToAKeySourceInstalledLater) {
    const auto id = api.addNewHotkey("Tessaly", hotkey({"K"}, ModifierKey::command));
    auto later = std::make_shared<SimulatedKeyEventSource>(queue);
    // Taken after the hotkey was added, so only stops caused by the useSource calls below count.
    const int stops = source->stopCount();
    manager.keyboardEventCollector()->useSource(source);  // the same source: the tap stays
    EXPECT_EQ(source->stopCount(), stops);
    manager.keyboardEventCollector()->useSource(later);
    EXPECT_FALSE(source->isRunning());
    EXPECT_TRUE(later->isRunning());
    EXPECT_EQ(later->startCount(), 1);
    // The same press goes into both sources before the queue runs. Exactly one trigger shows that
    // the old source is no longer heard and the new one is.
    source->inject(KeyEvent{KeyEventType::keyDown, kK, key_flags::command});
    later->inject(KeyEvent{KeyEventType::keyDown, kK, key_flags::command});
    queue->runUntilIdle();
    // Stops the test here on a wrong count, since the next line indexes the first element.
    ASSERT_EQ(triggered.size(), 1u);
    EXPECT_EQ(triggered[0].second, id);
}

// A key source that binds (KDE's global shortcuts) refuses a combination another shortcut holds: the
// service names the stored shortcuts refused, one answer per change of the store, and forgets the
// answer when the tap moves to another source.
TEST_F(HotkeyServiceTest, TheSourcesRefusalsNameTheStoredShortcutsTheyConcern) {
    const lumora::platform::KeyCombination commandK{kK, key_flags::command};
    // Set before the combination is added, so the refusal is already in place when the source is
    // asked to bind it.
    source->refuseBinding(commandK, "another KDE shortcut holds Meta+K");
    int answers = 0;
    const auto watched = manager.refusals.observe([&](const std::vector<HotkeyRefusal>&) { ++answers; });
    const auto refused = api.addNewHotkey("Tessaly", hotkey({"K"}, ModifierKey::command));
    const auto bound = api.addNewHotkey("Other", hotkey({"J"}, ModifierKey::command));
    EXPECT_TRUE(manager.refusals.get().empty()) << "nothing is said before the source answers";
    queue->runUntilIdle();
    // Only the refused shortcut is listed, under its plug-in and stored id; the J combination,
    // added in the same batch, is bound and stays out.
    EXPECT_THAT(manager.refusals.get(),
                ElementsAre(HotkeyRefusal{"Tessaly", refused, "another KDE shortcut holds Meta+K"}));
    EXPECT_EQ(answers, 1) << "the same refusal answered twice changes nothing";
    // One listen from construction and one for each of the two added hotkeys.
    EXPECT_EQ(source->listenCount(), 3);

    source->refuseBinding(commandK, "");  // the other shortcut let it go: applied again, it binds
    // The edit keeps the combination as it is; it serves to hand the stored set to the source
    // again, which produces a new answer.
    api.editHotkey(refused, hotkey({"K"}, ModifierKey::command));
    queue->runUntilIdle();
    EXPECT_TRUE(manager.refusals.get().empty());

    source->refuseBinding({kJ, key_flags::command}, "another KDE shortcut holds Meta+J");
    api.editHotkey(bound, hotkey({"J"}, ModifierKey::command));
    queue->runUntilIdle();
    EXPECT_THAT(manager.refusals.get(),
                ElementsAre(HotkeyRefusal{"Other", bound, "another KDE shortcut holds Meta+J"}));
    manager.keyboardEventCollector()->useSource(std::make_shared<SimulatedKeyEventSource>(queue));
    queue->runUntilIdle();
    EXPECT_TRUE(manager.refusals.get().empty()) << "a tap refuses nothing";
    // The list changed four times: K refused, K cleared, J refused, and J forgotten when the
    // source was replaced.
    EXPECT_EQ(answers, 4);
}

TEST_F(HotkeyServiceTest, ConflictsEditsAndRemovals) {
    const auto kvm = api.addNewHotkey("Tessaly", hotkey({"K"}, ModifierKey::command));
    const auto other = api.addNewHotkey("Pellora", hotkey({"P"}, ModifierKey::command | ModifierKey::shift));
    // A snapshot of the store; each refused call below must leave the store equal to it.
    const HotkeyStorage before = api.getAllHotkey();

    struct Case {
        const char* name;
        std::function<void()> action;
        HotkeyError::Code expected;
    };
    // Each action must throw the code listed with it. Conflicts count across plug-ins as well as
    // within one, and both adding and editing are checked. The explicit std::string picks the
    // getHotkey overload that looks up a plug-in instead of an id.
    const std::vector<Case> refused = {
        {"another plug-in's combination",
         [&] { api.addNewHotkey("Pellora", hotkey({"K"}, ModifierKey::command)); },
         HotkeyError::hotkeyConflict},
        {"the same combination twice",
         [&] { api.addNewHotkey("Tessaly", hotkey({"K"}, ModifierKey::command)); },
         HotkeyError::hotkeyConflict},
        {"edit onto another shortcut",
         [&] { api.editHotkey(kvm, hotkey({"P"}, ModifierKey::command | ModifierKey::shift)); },
         HotkeyError::hotkeyConflict},
        {"edit of an unknown id", [&] { api.editHotkey(Uuid::random(), hotkey({"X"}, ModifierKey::none)); },
         HotkeyError::idNotFound},
        {"remove of an unknown id", [&] { api.removeHokey(Uuid::random()); }, HotkeyError::idNotFound},
        {"get of an unknown id", [&] { api.getHotkey(Uuid::random()); }, HotkeyError::idNotFound},
        {"remove of an unknown plug-in", [&] { api.removeHotkey("Nobody"); }, HotkeyError::pluginNotFound},
        {"get of an unknown plug-in", [&] { api.getHotkey(std::string("Nobody")); },
         HotkeyError::pluginNotFound},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(errorOf(c.action), c.expected) << c.name;
        EXPECT_EQ(api.getAllHotkey(), before) << c.name << " changed the store";
    }

    // Editing to its own combination is no conflict; the edit keeps the edited id.
    EXPECT_EQ(errorOf([&] { api.editHotkey(kvm, hotkey({"K"}, ModifierKey::command)); }),
              HotkeyError::success);
    const Hotkey replacement = hotkey({"Left"}, ModifierKey::control);
    api.editHotkey(kvm, replacement);
    // Equality ignores ids, so the id is checked by itself: the stored hotkey takes the new
    // combination but not the replacement's id, which stays unknown to the store.
    EXPECT_EQ(api.getHotkey(kvm)->id, kvm);
    EXPECT_EQ(*api.getHotkey(kvm), replacement);
    EXPECT_EQ(errorOf([&] { api.getHotkey(replacement.id); }), HotkeyError::idNotFound);
    api.editHotkey(kvm, hotkey({"Right"}, ModifierKey::control));  // found again by the same id

    // Removing the last shortcut leaves an empty entry; removing the plug-in removes the entry.
    api.removeHokey(kvm);
    EXPECT_TRUE(api.getHotkey(std::string("Tessaly")).empty());
    api.removeHotkey("Pellora");
    EXPECT_EQ(errorOf([&] { api.getHotkey(std::string("Pellora")); }), HotkeyError::pluginNotFound);
    // Removing a plug-in also takes its hotkeys out of the lookup by id.
    EXPECT_EQ(errorOf([&] { api.getHotkey(other); }), HotkeyError::idNotFound);
}

TEST_F(HotkeyServiceTest, ACombinationFiresForItsPluginOnEveryKeyDown) {
    const auto kvm = api.addNewHotkey("Tessaly", hotkey({"K"}, ModifierKey::command));
    const auto arrowUp = api.addNewHotkey("Pellora", hotkey({"Up"}, ModifierKey::option));
    // A key without a table entry can still be bound through its built name, here code 10 pressed
    // without modifiers.
    const auto unknown = api.addNewHotkey("Pellora", hotkey({"Unknown(10)"}, ModifierKey::none));

    modifiers(key_flags::command);
    down(kK, key_flags::command);
    down(kK, key_flags::command);  // auto-repeat
    up(kK, key_flags::command);
    modifiers(0);
    down(kUp, key_flags::option);
    up(kUp, key_flags::option);
    down(10);
    up(10);
    down(127, key_flags::option);  // above the table's range: never part of a shortcut
    // The repeated K press fires a second time, while releases and bare modifier changes add
    // nothing, so there are four entries in press order.
    EXPECT_THAT(
        triggered,
        ElementsAre(std::pair{std::string("Tessaly"), kvm}, std::pair{std::string("Tessaly"), kvm},
                    std::pair{std::string("Pellora"), arrowUp}, std::pair{std::string("Pellora"), unknown}));
    // Code 127 was pressed and never released, so an empty set also shows that it was not recorded
    // as held.
    EXPECT_TRUE(manager.keyboardEventCollector()->currentKeys().keys.empty());
}

TEST_F(HotkeyServiceTest, AModifierReleasedBeforeTheKeyDoesNotStayHeld) {
    const auto commandK = api.addNewHotkey("Tessaly", hotkey({"K"}, ModifierKey::command));
    // This command J is the trap: if command were still thought held when the plain J arrives,
    // this hotkey would fire in place of Pellora's.
    api.addNewHotkey("Tessaly", hotkey({"J"}, ModifierKey::command));
    const auto plainJ = api.addNewHotkey("Pellora", hotkey({"J"}, ModifierKey::none));

    modifiers(key_flags::command);  // ⌘ down
    down(kK, key_flags::command);   // K down: ⌘K
    modifiers(0);                   // ⌘ up, before K
    up(kK, 0);                      // K up, without the command flag
    down(kJ, 0);                    // a plain J

    EXPECT_THAT(triggered, ElementsAre(std::pair{std::string("Tessaly"), commandK},
                                       std::pair{std::string("Pellora"), plainJ}));
    // Modifiers have to follow the flags carried by the latest key event, since the release of
    // command itself is not seen by the tap.
    EXPECT_EQ(manager.keyboardEventCollector()->currentKeys().modifiers, ModifierKey::none);
}

TEST_F(HotkeyServiceTest, ARefusedTapIsTriedAgainAtTheNextChange) {
    auto refusing = std::make_shared<SimulatedKeyEventSource>(queue);
    // Set before the manager exists, because the manager tries to install the tap while it is
    // being constructed.
    refusing->setRefused(true);
    HotkeyManager own(refusing);
    EXPECT_FALSE(own.keyboardEventCollector()->isTapInstalled());
    refusing->setRefused(false);
    // Any change to the store restarts the tap, and that restart is what retries the installation.
    own.addHotkey("Tessaly", hotkey({"Left"}, ModifierKey::command));
    EXPECT_TRUE(own.keyboardEventCollector()->isTapInstalled());
}

TEST_F(HotkeyServiceTest, ATapDisabledByTimeoutIsRecreatedAndKeepsWorking) {
    const auto id = api.addNewHotkey("Tessaly", hotkey({"Left"}, ModifierKey::command));
    // Read after the hotkey was added, as adding restarts the tap too; the difference of one below
    // belongs to the timeout alone.
    const int starts = source->startCount();
    send(KeyEventType::tapDisabledByTimeout, 0);
    EXPECT_EQ(source->startCount(), starts + 1);
    EXPECT_TRUE(source->isRunning());
    down(kLeft, key_flags::command);
    EXPECT_THAT(triggered, ElementsAre(std::pair{std::string("Tessaly"), id}));
}

TEST_F(HotkeyServiceTest, TheCallbackMayChangeTheStoreWhileItIsCalled) {
    const auto id = api.addNewHotkey("Tessaly", hotkey({"K"}, ModifierKey::command));
    // Shares K with the first hotkey but also needs J, so pressing K alone must not fire it, even
    // after Tessaly's entry is gone.
    api.addNewHotkey("Pellora", hotkey({"K", "J"}, ModifierKey::command));
    // Replaces the fixture's callback with one that removes the plug-in while its hotkey is being
    // reported, so the store changes in the middle of delivery. The second press then finds no
    // match.
    api.hotkeyTriggeredCallback([&](const std::string& plugin, const Uuid& hit) {
        triggered.emplace_back(plugin, hit);
        api.removeHotkey(plugin);
    });
    down(kK, key_flags::command);
    down(kK, key_flags::command);
    EXPECT_THAT(triggered, ElementsAre(std::pair{std::string("Tessaly"), id}));
}

TEST_F(HotkeyServiceTest, AForwarderOfADestroyedAPIForwardsNothing) {
    api.addNewHotkey("Tessaly", hotkey({"K"}, ModifierKey::command));
    int calls = 0;
    {
        // A second API on the same manager takes over the forwarding from the fixture's api. When
        // it is destroyed at the end of the block, forwarding ends and does not go back to the
        // earlier one.
        HotkeyAPI plugin(manager);
        plugin.hotkeyTriggeredCallback([&](const std::string&, const Uuid&) { ++calls; });
        down(kK, key_flags::command);
    }
    // K was not released in between, but a repeated key down fires as well, so a forwarder still
    // in place would raise calls to 2.
    down(kK, key_flags::command);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(triggered.empty()) << "the later API replaced the host's forwarder";
}

}  // namespace
