#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QWidget>
#include <cstdlib>
#include <string>

#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/sim/simulated_monitor.h"
#include "lumora/platform/user_defaults.h"
#include "lumora/uikit/theme_environment.h"
#include "model/monitor_work_queue.h"
#include "model/pellora_context.h"
#include "presets_test_support.h"

namespace lumora::presets::testing {

// A theme environment over a store of its own, manual queues and the plug-in's shared state.
class PageTest : public ::testing::Test {
protected:
    PageTest() : theme(defaults) {}

    void selectLook(const sdk::ThemeKey& key) { theme.selectTheme(key); }
    void drain() {
        while (monitorQueue->runUntilIdle() + mainQueue.runUntilIdle() > 0) {
        }
    }

    platform::MemoryUserDefaults defaults;
    sdk::ThemeEnvironment theme;
    platform::ManualClock clock;
    std::shared_ptr<platform::ManualQueue> monitorQueue = std::make_shared<platform::ManualQueue>();
    platform::ManualQueue mainQueue;
    MonitorWorkQueue work{monitorQueue, mainQueue};
    std::shared_ptr<PelloraContext> context = std::make_shared<PelloraContext>();
};

inline const sdk::ThemeKey* const kLooks[] = {&sdk::ThemeKey::velmorTheme, &sdk::ThemeKey::qorTheme,
                                              &sdk::ThemeKey::standardTheme};

// The widget and its children as painted, without any window background behind them.
inline QImage render(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Saves a picture for a person to look at, under the test's artifacts folder.
inline void saveArtifact(const QImage& image, const std::string& name) {
    const char* folder = std::getenv("LUMORA_TEST_ARTIFACTS");
    const QString dir = QString::fromUtf8(folder && *folder ? folder : PELLORA_ARTIFACTS_FALLBACK);
    QDir().mkpath(dir);
    image.save(dir + "/" + QString::fromStdString(name) + ".png");
}

inline std::string lookName(const sdk::ThemeKey& key) { return key.key(); }

// A simulated monitor of a model with the codes the tests touch, and its device record.
struct SimulatedDisplay {
    std::shared_ptr<platform::SimulatedMonitor> monitor;
    sdk::LumoraDevicePtr device;

    SimulatedDisplay(const std::string& model, const std::string& serial,
                     std::map<std::uint8_t, platform::SimulatedVcpValue> vcp, bool withHandle = true,
                     bool velmorReadBack = false) {
        platform::SimulatedMonitorDefinition definition;
        definition.name = model;
        definition.vcp = std::move(vcp);
        definition.velmorPictureModeReadBack = velmorReadBack;
        monitor = std::make_shared<platform::SimulatedMonitor>(definition);
        device = std::make_shared<sdk::LumoraDevice>(
            model, serial, model, withHandle ? std::make_shared<sdk::ChannelCell>(monitor) : nullptr);
    }
    std::vector<std::uint16_t> writesOf(std::uint8_t code) const { return vcpWritesOf(*monitor, code); }
};

}  // namespace lumora::presets::testing
