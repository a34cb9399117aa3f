/*
 * Checks how a PluginManager turns its loaded function plug-ins into a table of feature rows, and
 * how device changes, refreshes and mouse events act on those plug-ins. The tests load fakes
 * through the fixture, change what the fakes answer, and then run a manual queue by hand. That
 * split lets them check the state before the hop to the main queue apart from the state after it.
 * Queue, manager and plug-in list belong to one shared fake set, which the fixture only refers to.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lumora/app/plugin_manager.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/user_defaults.h"
#include "test_support.h"

namespace fs = std::filesystem;
using lumora::app::FeatureRow;
using lumora::app::FixedButtonSelection;
using lumora::app::PluginManager;
using lumora::app::PluginManagerEnvironment;
using namespace lumora::app::testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Flattens a row to "B: B1 B2 B3", so one matcher covers names, order and features. The space
// precedes each feature name, so a row without features ends at the colon, as in "Empty:".
std::vector<std::string> rowNames(const std::vector<FeatureRow>& rows) {
    std::vector<std::string> names;
    for (const auto& row : rows) {
        std::string text = row.plugin.pluginName + ":";
        for (const auto& feature : row.features) text += " " + feature.featureName;
        names.push_back(text);
    }
    return names;
}

class FeatureTable : public ::testing::Test {
protected:
    FakePluginSet fakes;
    // These are references, so resetting `manager` in a test empties the set's own pointer; a
    // copied shared_ptr would stay behind as a further owner. They bind to members of `fakes`,
    // which therefore has to be declared first.
    std::shared_ptr<lumora::platform::ManualQueue>& queue = fakes.queue;
    std::shared_ptr<PluginManager>& manager = fakes.manager;
    std::vector<std::shared_ptr<FakeFunctionPlugin>>& plugins = fakes.plugins;
    lumora::sdk::LumoraDevicePtr device =
        std::make_shared<lumora::sdk::LumoraDevice>("M27", "SN1", "Left", nullptr);

    void load(const std::vector<std::pair<std::string, std::int64_t>>& namesAndPrecedence) {
        fakes.prepare(namesAndPrecedence);
        ASSERT_TRUE(manager->loadPlugins(std::make_shared<StubHost>()));
    }
};

TEST_F(FeatureTable, RowsFollowAscendingPrecedenceAndKeepLoadOrderForEqualOnes) {
    load({{"A", 100}, {"B", 100}, {"Empty", 500}, {"C", 10}});
    // Set after loading and still expected in the rows: the features are asked for when the table
    // is built.
    plugins[1]->featureNames = {"B1", "B2", "B3"};
    plugins[2]->featureNames = {};
    const auto rows = manager->buildFeatureTable(device);
    EXPECT_THAT(rowNames(rows), ElementsAre("C: C1", "A: A1", "B: B1 B2 B3", "Empty:"));
    EXPECT_EQ(plugins[0]->lastDevice, device);
    // The stored list keeps its load order.
    EXPECT_EQ(manager->functionPlugins()[3]->pluginMetadata().pluginName, "C");
}

TEST_F(FeatureTable, SettingTheDeviceRebuildsOnTheMainQueueThenCompletes) {
    load({{"A", 1}});
    std::vector<std::string> seen;
    manager->setCurrentDevice(
        device, [&] { seen.push_back("done with " + std::to_string(manager->featureTable.get().size())); });
    manager->setCurrentDevice(nullptr, [&] { seen.push_back("second"); });
    EXPECT_THAT(manager->featureTable.get(), IsEmpty());  // nothing before the hop
    EXPECT_EQ(queue->runUntilIdle(), 2u);
    EXPECT_THAT(seen, ElementsAre("done with 1", "second"));
    // The call with a null device asks the plug-in again too, so two queued jobs make two
    // requests.
    EXPECT_EQ(plugins[0]->featureRequests, 2);
    // The window's own fields stay as they were.
    EXPECT_FALSE(manager->currentDevice.get());
    EXPECT_FALSE(manager->currentFeature.get());
}

TEST_F(FeatureTable, RefreshAsksOnePluginAnewAndMovesTheSelectionToTheFirstFeature) {
    load({{"A", 1}, {"B", 2}, {"Late", 3}});
    // Without a current device nothing happens.
    manager->refreshFeatures("B");
    queue->runUntilIdle();
    EXPECT_THAT(manager->featureTable.get(), IsEmpty());

    manager->currentDevice.set(device);
    auto table = manager->buildFeatureTable(device);
    table.pop_back();  // "Late" was never asked
    manager->featureTable.set(table);
    plugins[0]->featureNames = {"A-new"};
    plugins[1]->featureNames = {"B-new"};
    plugins[2]->featureNames = {"Late-new"};
    // Starts on B's feature with the help button chosen, so that both resets by the refresh can be
    // seen.
    manager->currentFeature.set(table[1].features[0]);
    manager->currentFixedbutton.set(FixedButtonSelection::help);
    const int askedA = plugins[0]->featureRequests;

    manager->refreshFeatures("B");
    EXPECT_EQ(manager->currentFixedbutton.get(), FixedButtonSelection::help);  // not before the hop
    queue->runUntilIdle();
    // Only B is asked. A keeps its stored "A1" although it would now answer "A-new", and Late,
    // absent from the stored table, gets an empty row.
    EXPECT_THAT(rowNames(manager->featureTable.get()), ElementsAre("A: A1", "B: B-new", "Late:"));
    EXPECT_EQ(plugins[0]->featureRequests, askedA);
    EXPECT_EQ(manager->currentFeature.get()->featureName, "A1");
    EXPECT_EQ(manager->currentFixedbutton.get(), FixedButtonSelection::none);

    // A name no plug-in has keeps the rows and still moves the selection.
    manager->currentFeature.set(manager->featureTable.get()[1].features[0]);
    manager->refreshFeatures("Nobody");
    queue->runUntilIdle();
    EXPECT_THAT(rowNames(manager->featureTable.get()), ElementsAre("A: A1", "B: B-new", "Late:"));
    EXPECT_EQ(manager->currentFeature.get()->featureName, "A1");

    // A table without any feature selects nothing.
    plugins[1]->featureNames = {};
    // With no stored rows to reuse and B answering nothing, there is no first feature to select.
    manager->featureTable.set({});
    manager->refreshFeatures("B");
    queue->runUntilIdle();
    EXPECT_FALSE(manager->currentFeature.get());
}

TEST_F(FeatureTable, QueuedWorkOfAManagerThatIsGoneDoesNothing) {
    load({{"A", 1}});
    bool completed = false;
    manager->setCurrentDevice(device, [&] { completed = true; });
    // The job is still queued here. It must not own the manager, or the completion would run after
    // all.
    manager.reset();
    queue->runUntilIdle();
    EXPECT_FALSE(completed);
}


TEST_F(FeatureTable, MouseEventsReachOnlyTheRegisteredClients) {
    load({{"A", 1}, {"B", 2}, {"A", 3}});
    const lumora::sdk::MouseEvent event{lumora::sdk::MouseEventType::leftMouseDragged, 10, 20, {}};
    manager->notifyMouseEventTriggered({}, event.type, event);
    manager->notifyMouseEventTriggered({"A", "Nobody"}, event.type, event);
    // One entry each: the call with an empty client list reached nobody, and the name "A" reaches
    // both plug-ins that bear it.
    EXPECT_THAT(plugins[0]->events, ElementsAre("mouse 2"));
    EXPECT_THAT(plugins[1]->events, IsEmpty());
    EXPECT_THAT(plugins[2]->events, ElementsAre("mouse 2"));
}

}  // namespace
