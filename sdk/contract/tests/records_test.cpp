/*
 * Pins down the contract's records: what makes two features, monitors or HID devices the same one,
 * how monitor information merges, who keeps a channel cell alive, and how raw numbers, events,
 * UUIDs and settings convert. Where equality is tested, hashes are often compared too, since equal
 * keys must hash alike in hashed containers. A minimal plug-in and its builder run the interface's
 * default notifications with null services. The tests share no state beyond the process, only
 * small file-local helpers.
 */
#include <gtest/gtest.h>

#include <span>
#include <unordered_set>

#include "lumora/contract/event_data.h"
#include "lumora/contract/feature_info.h"
#include "lumora/contract/hid_device.h"
#include "lumora/contract/logger.h"
#include "lumora/contract/lumora_device.h"
#include "lumora/contract/plugin_builder.h"
#include "lumora/contract/product_settings.h"
#include "lumora/platform/i2c_channel.h"

using namespace lumora::sdk;

namespace {

// Callers state the name, plug-in and id, the three values that identity rests on; the defaults
// fill in the rest, so a test spells out another argument only when it wants it to differ.
FeatureInfo feature(std::string name, std::string plugin, std::int64_t id,
                    FeatureType type = FeatureType::view, std::optional<std::string> link = std::nullopt,
                    BundlePtr bundle = nullptr) {
    return FeatureInfo(std::move(name), std::move(plugin), type, std::move(link), {}, id, std::move(bundle));
}

}  // namespace

TEST(FeatureInfo, IdentityIgnoresIconsBundleTypeAndLink) {
    auto bundle = std::make_shared<const Bundle>("/somewhere");
    FeatureInfo a = feature("Presets", "Pellora", 1);
    FeatureInfo b =
        feature("Presets", "Pellora", 1, FeatureType::hyperlink, "https://example.invalid", bundle);
    // With this icon set `b` differs from `a` in type, link, bundle and icons at once, and must
    // still compare equal and hash the same.
    b.themedFeatureIconSet.push_back(ThemedIconSet{
        ThemeKey::qorTheme,
        std::make_shared<SidebarButtonIconSet>(ImageRef{"a", nullptr}, ImageRef{"b", nullptr})});
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<FeatureInfo>{}(a), std::hash<FeatureInfo>{}(b));

    struct Case {
        FeatureInfo other;
    };
    // Each candidate changes exactly one of name, plug-in and id, so a comparison that forgot one
    // of them fails on that candidate alone.
    for (const auto& other : {feature("Other", "Pellora", 1), feature("Presets", "Tessaly", 1),
                              feature("Presets", "Pellora", 2)}) {
        EXPECT_FALSE(a == other) << other.id() << " " << other.identifier;
    }
}

TEST(FeatureInfo, IdIsPluginHyphenFeature) {
    EXPECT_EQ(feature("Picture", "Pellora", 0).id(), "Pellora-Picture");
    // An empty name still leaves the hyphen, so the id keeps its plug-in prefix.
    EXPECT_EQ(feature("", "Pellora", 0).id(), "Pellora-");
}

TEST(LumoraDevice, EqualByNameAndSerialOnly) {
    auto handle = std::make_shared<ChannelCell>(nullptr);
    LumoraDevice a("KVO 27Q", "SN1", "Left", handle);
    LumoraDevice b("KVO 27Q", "SN1", "Right", nullptr);
    // Now the records differ in their third argument, their handle and their information table,
    // none of which may affect equality or hash.
    b.deviceInformation()["DisplayId"] = "2";
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hashValue(), b.hashValue());
    EXPECT_FALSE(a == LumoraDevice("KVO 27Q", "SN2", "Left", handle));
    EXPECT_FALSE(a == LumoraDevice("KVO 32U", "SN1", "Left", handle));
    // Two monitors of one model without serial numbers are one record.
    EXPECT_EQ(LumoraDevice("KVO 27Q", "", "", nullptr), LumoraDevice("KVO 27Q", "", "x", nullptr));

    // The set holds pointers but hashes and compares the records behind them. The second insert
    // finds an equal name and serial and is dropped, so the set keeps the record made with "one"
    // although the two are separate objects.
    std::unordered_set<LumoraDevicePtr, LumoraDeviceHash, LumoraDeviceEqual> set;
    set.insert(std::make_shared<LumoraDevice>(a.deviceName(), a.serialNumber(), "one", nullptr));
    set.insert(std::make_shared<LumoraDevice>(b.deviceName(), b.serialNumber(), "two", handle));
    EXPECT_EQ(set.size(), 1u);
}

TEST(LumoraDevice, MergeInformationTable) {
    struct Case {
        const char* label;
        std::string srcSerial;
        bool overrideCurrent;
        std::map<std::string, std::string> expected;
    };
    // The target starts with DisplayId 1 and isSelected true, the source with DisplayId 9 and
    // DisplayFinder. A key the target lacks is added whatever the flag says; the flag decides only
    // the shared DisplayId, which stays 1 or becomes 9; a key only the target has survives. In the
    // last case the flag is true, yet the differing serial stops the whole merge.
    const std::vector<Case> cases = {
        {"keep current values",
         "SN1",
         false,
         {{"DisplayId", "1"}, {"isSelected", "true"}, {"DisplayFinder", "{}"}}},
        {"override with source",
         "SN1",
         true,
         {{"DisplayId", "9"}, {"isSelected", "true"}, {"DisplayFinder", "{}"}}},
        {"other serial changes nothing", "SN2", true, {{"DisplayId", "1"}, {"isSelected", "true"}}},
    };
    for (const auto& c : cases) {
        LumoraDevice target("KVO 27Q", "SN1", "", nullptr);
        target.deviceInformation() = {{"DisplayId", "1"}, {"isSelected", "true"}};
        LumoraDevice src("KVO 27Q", c.srcSerial, "", nullptr);
        src.deviceInformation() = {{"DisplayId", "9"}, {"DisplayFinder", "{}"}};
        target.mergeInformation(src, c.overrideCurrent);
        EXPECT_EQ(target.deviceInformation(), c.expected) << c.label;
    }
}

TEST(LumoraDevice, DestroyingRecordsLeavesTheCellToItsOtherHolders) {
    // The records are the cell's only holders: the test keeps no reference of its own to it.
    struct NoBus final : lumora::platform::I2CChannel {
        bool write(std::uint8_t, std::uint8_t, std::span<const std::uint8_t>) override { return false; }
        bool read(std::uint8_t, std::uint8_t, std::span<std::uint8_t>) override { return false; }
        std::string path() const override { return "none"; }
    };
    auto channel = std::make_shared<NoBus>();
    std::weak_ptr<lumora::platform::I2CChannel> channelWatch = channel;
    // The channel is moved into the cell, leaving the local pointer empty; a copy would keep the
    // channel alive and the last expectation could not hold.
    auto kept =
        std::make_unique<LumoraDevice>("KVO 27Q", "", "", std::make_shared<ChannelCell>(std::move(channel)));
    // A weak pointer sees the cell without owning it, so watching does not change when it is
    // destroyed.
    std::weak_ptr<ChannelCell> cellWatch = kept->handle();
    { LumoraDevice dropped("KVO 27Q", "", "", kept->handle()); }
    ASSERT_FALSE(cellWatch.expired());
    EXPECT_TRUE(kept->handle()->channel()) << "the other record still reaches the monitor";

    // With the temporary record gone this is the cell's last holder, so the reset must release the
    // cell and, through it, the channel.
    kept.reset();
    EXPECT_TRUE(cellWatch.expired()) << "the last record takes the cell with it";
    EXPECT_TRUE(channelWatch.expired()) << "and the cell its channel";
}

TEST(LumoraHIDDevice, IdentityIsVendorAndProduct) {
    LumoraHIDDevice a(0x2ECF, 0x1001, true);
    // Same vendor and product, opposite third argument: the flag takes no part in identity.
    LumoraHIDDevice b(0x2ECF, 0x1001, false);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hashValue(), b.hashValue());
    EXPECT_FALSE(a == LumoraHIDDevice(0x2ECF, 0x1002, true));
    // A record built from its ids alone has an empty description and no device behind it.
    EXPECT_TRUE(a.description().empty());
    EXPECT_EQ(a.hidDevice(), nullptr);
}

TEST(RawValues, OutsideTheRangeGiveNothing) {
    EXPECT_EQ(dateTypeFromRaw(2), DateType::Week);
    // Values on both sides of the range give an empty optional rather than being clamped to the
    // nearest enumerator.
    EXPECT_FALSE(dateTypeFromRaw(4));
    EXPECT_FALSE(dateTypeFromRaw(-1));
    // 4 is the last accepted level and 5 the first refused, so this pair fixes the upper bound.
    EXPECT_EQ(loggerLevelFromRaw(4), LoggerLevel::Trace);
    EXPECT_FALSE(loggerLevelFromRaw(5));
    EXPECT_EQ(themeKeyFromString("qorTheme"), ThemeKey::qorTheme);
    EXPECT_FALSE(themeKeyFromString("nightTheme"));
}

TEST(EventData, EncodesKeysInFieldOrderAndSkipsAbsentOptionals) {
    // The four empty braces are the three labels and the date. An absent one loses its whole key
    // instead of being written as null, while count is written in both cases, even when negative.
    EventData bare{"LumoraCenter", "1.0.0", "click", "preset", {}, {}, {}, {}, 3};
    EXPECT_EQ(
        bare.toJson(),
        R"({"app_name":"LumoraCenter","app_version":"1.0.0","type":"click","name":"preset","count":3})");
    // Only the middle label is absent: label_3 keeps its own name and does not move up to label_2.
    EventData full{"A", "1", "t", "n", "l1", std::nullopt, "l3", "2024-01-31", -1};
    EXPECT_EQ(
        full.toJson(),
        R"({"app_name":"A","app_version":"1","type":"t","name":"n","label_1":"l1","label_3":"l3","dateTime":"2024-01-31","count":-1})");
}

namespace {

// Overrides no notification method, so calls to those reach the defaults of IFunctionPlugin, which
// is what the contract test wants to run.
class SilentPlugin : public IFunctionPlugin {
public:
    const PluginMetadata& pluginMetadata() const override { return metadata_; }
    std::int64_t precedence() const override { return 10; }
    std::vector<FeatureInfo> getFeatures(const LumoraDevicePtr&) override { return {}; }
    QWidget* getFeatureContent(const LumoraDevicePtr&, std::int64_t, ThemeEnvironment&) override {
        return nullptr;
    }

private:
    PluginMetadata metadata_{"Silent", "1.0.0", 1, {}, 1, ""};
};

// Hands the new plug-in its logger, host and bundle through the setters and leaves the event
// collector unused. The null finder shows that a builder may offer a function plug-in alone.
class FunctionOnlyBuilder : public PluginBuilder {
public:
    FunctionPluginPtr buildFunctionPlugin(LoggerPtr logger, EventCollectorPtr, MainAppServicePtr host,
                                          BundlePtr bundle) override {
        auto plugin = std::make_shared<SilentPlugin>();
        plugin->setLogger(std::move(logger));
        plugin->setHost(host);
        plugin->setBundle(std::move(bundle));
        return plugin;
    }
    DeviceFinderPluginPtr buildDeviceFinderPlugin(LoggerPtr, EventCollectorPtr, MainAppServicePtr) override {
        return nullptr;
    }
};

}  // namespace

TEST(PluginContract, DefaultNotificationsAcceptEverythingAndFinderMayBeAbsent) {
    FunctionOnlyBuilder builder;
    EXPECT_EQ(builder.buildDeviceFinderPlugin(nullptr, nullptr, nullptr), nullptr);
    auto plugin = builder.buildFunctionPlugin(nullptr, nullptr, nullptr, nullptr);
    // Asserted, not expected, because every line below dereferences the plug-in.
    ASSERT_TRUE(plugin);
    auto device = std::make_shared<LumoraDevice>("KVO 27Q", "", "", nullptr);
    auto hid = std::make_shared<LumoraHIDDevice>(1, 2, true);
    // These notifications return nothing to check: the test passes when the defaults accept each
    // call without failing.
    plugin->notifiedDeviceChanged({device}, {});
    plugin->notifiedMouseEventTriggered(MouseEventType::leftMouseDown, MouseEvent{});
    plugin->notifiedHotkeyTriggered(Uuid::random());
    plugin->notifiedHIDDeviceChanged(HIDDeviceEvent::add, hid);
    plugin->notifiedHIDDeviceInputReceived(hid, {1, 2, 3});
    EXPECT_TRUE(plugin->getFeatures(device).empty());
    // The builder was given a null host and passes it on unchanged.
    EXPECT_EQ(plugin->host(), nullptr);
}

TEST(Uuid, RandomIsVersionFourAndRoundTripsThroughText) {
    const Uuid id = Uuid::random();
    EXPECT_FALSE(id.isNil());
    // The version is the high half of byte 6, hence the shift by four.
    EXPECT_EQ(id.bytes()[6] >> 4, 4);
    // Parsing yields an optional, so this equality also demands that the parse succeeded.
    EXPECT_EQ(Uuid::parse(id.toString()), id);
    // Two random ids differ in up to 122 free bits, the 128 less the six fixed by version and
    // variant, so an accidental match is not a practical concern.
    EXPECT_NE(Uuid::random(), id);
    EXPECT_FALSE(Uuid::parse("not-a-uuid"));
}

TEST(ProductSettings, ShippedFileParsesAndNamesTheMaker) {
    const ProductSettings& settings = productSettings();
    EXPECT_EQ(settings.displayVendorId, "2ecf");
    EXPECT_EQ(settings.pnpId, "KVO");
    EXPECT_EQ(settings.monitorSeriesCodes.size(), 45u);
    EXPECT_TRUE(settings.isMonitorSeriesCode(settings.monitorSeriesCodes.front()));
    EXPECT_FALSE(settings.isMonitorSeriesCode(0x1FF));
    EXPECT_EQ(
        settings.takeControlModels,
        (std::vector<std::string>{"PLACEHOLDER-MODEL-A", "PLACEHOLDER-MODEL-B", "PLACEHOLDER-MODEL-C"}));
    EXPECT_EQ(settings.calibratorPath, "/Applications/VelmorChromaset.app/Contents/MacOS/VelmorChromaset");
    // Valid JSON with a known key is still refused when the other settings are absent; the next
    // line covers text that is not JSON at all.
    EXPECT_FALSE(ProductSettings::fromJson("{\"pnpId\": \"KVO\"}"));
    EXPECT_FALSE(ProductSettings::fromJson("not json"));
}
