// "veyra-host glasses --simulate" as the host runs it: the orientation it prints must follow the
// simulated glasses, which turn about the vertical at 0.5 rad/s
// (resources/VeyraHost/simulated-glasses.json), not merely let the program exit 0.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <numbers>
#include <sstream>
#include <vector>

#include "lumora/platform/process_runner.h"

namespace {

struct Sample {
    double t = 0;
    double yaw = 0;
};

TEST(VeyraHostGlasses, TheOrientationTurnsWithTheSimulatedGlasses) {
    const char* host = std::getenv("VEYRA_HOST");
    ASSERT_NE(host, nullptr) << "VEYRA_HOST names the program";
    lumora::platform::ProcessRequest request;
    request.arguments = {host, "glasses", "--simulate", "--seconds", "2"};
    request.timeout = std::chrono::seconds(60);
    const auto result = lumora::platform::systemProcessRunner().run(request);
    ASSERT_TRUE(result.succeeded()) << result.startError << result.output;

    std::vector<Sample> samples;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        const auto json = nlohmann::json::parse(line, nullptr, false);
        if (!json.is_object() || json.value("event", "") != "sample") continue;
        const auto& euler = json.at("euler");
        ASSERT_TRUE(euler.is_object()) << line;
        EXPECT_NEAR(euler.at("roll").get<double>(), 0.0, 1.0) << "level: " << line;
        EXPECT_NEAR(euler.at("pitch").get<double>(), 0.0, 1.0) << "level: " << line;
        samples.push_back({json.at("t").get<double>(), euler.at("yaw").get<double>()});
    }
    ASSERT_GE(samples.size(), 10u) << result.output;

    // From the first poll to the last the heading moves by the turn of that time (28.6°/s, a quarter
    // either way for a loaded machine), and it never turns back between two polls; a frozen fusion
    // or a heading reset would show as a flat stretch or a jump.
    constexpr double kDegreesPerSecond = 0.5 * 180.0 / std::numbers::pi;
    const Sample& first = samples.front();
    const Sample& last = samples.back();
    const double expected = kDegreesPerSecond * (last.t - first.t);
    EXPECT_NEAR(std::remainder(last.yaw - first.yaw, 360.0), expected, 0.25 * expected) << result.output;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const double step = std::remainder(samples[i].yaw - samples[i - 1].yaw, 360.0);
        EXPECT_GT(step, -0.5) << "sample " << i;
        EXPECT_LT(step, kDegreesPerSecond * (samples[i].t - samples[i - 1].t) + 5.0) << "sample " << i;
    }
}

}  // namespace
