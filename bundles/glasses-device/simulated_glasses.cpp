/*
 * Plays the part of a pair of glasses from a JSON definition. load() turns the file into a
 * definition, reportAt() computes the sensor report for a moment of a constant rotation, and the
 * backend attaches a simulated HID device and feeds it such reports from its own thread. open()
 * starts that thread and close() ends it; stopping_, guarded by mutex_, is the signal between
 * them. open() and the destructor both go through close(), so one feeder runs at a time.
 */
#include "lumora/glassesdevice/simulated_glasses.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numbers>

#include "lumora/glassesdevice/quaternion.h"
#include "lumora/platform/running_work.h"

namespace lumora::glassesdevice {
namespace {

using nlohmann::json;

// Base 0 lets the prefix decide: "0x2ECF" gives 11983, while a leading 0 means octal. Text without
// a number gives 0. A value that is neither text nor a number throws, which load() turns into
// nullopt.
std::int64_t number(const json& value) {
    if (value.is_string()) return std::strtoll(value.get<std::string>().c_str(), nullptr, 0);  // "0x2ECF"
    return value.get<std::int64_t>();
}

// A missing value or a wrong length gives the fallback, but a non-numeric element in an array of
// three throws and makes load() reject the file.
std::array<double, 3> triple(const json& value, std::array<double, 3> fallback) {
    if (!value.is_array() || value.size() != 3) return fallback;
    return {value[0].get<double>(), value[1].get<double>(), value[2].get<double>()};
}

}  // namespace

std::optional<SimulatedGlassesDefinition> SimulatedGlasses::load(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    // With exceptions off, malformed text yields a discarded value, which fails the object check
    // below.
    const json root = json::parse(in, nullptr, false);
    if (!root.is_object()) return std::nullopt;
    try {
        SimulatedGlassesDefinition definition;
        const json device = root.value("device", json::object());
        platform::HIDDeviceInfo& info = definition.device;
        // contains() has to come first: on a const json object, operator[] must not be used with
        // an absent key.
        info.vendorId = device.contains("vendorId") ? number(device["vendorId"]) : glassesVendorId();
        info.productId = device.contains("productId") ? number(device["productId"]) : kGlassesProductId;
        info.locationId =
            static_cast<std::uint32_t>(device.contains("locationId") ? number(device["locationId"]) : 1);
        info.maxInputReportSize =
            device.contains("maxInputReportSize") ? number(device["maxInputReportSize"]) : 64;
        info.product = device.value("product", std::string("Simulated glasses"));
        info.manufacturer = device.value("manufacturer", std::string("Kavo"));
        info.serialNumber = device.value("serialNumber", std::string("SIM0001"));
        if (device.contains("version")) info.version = number(device["version"]);
        info.path = "simulated-glasses";
        definition.gravity = root.value("gravity", 9.8);
        definition.rotationRate = triple(root.value("rotationRate", json()), definition.rotationRate);
        definition.magneticField = triple(root.value("magneticField", json()), definition.magneticField);
        definition.reportRate = root.value("reportRate", 1000.0);
        // Keeps the period in feed() finite and positive, with 0.1 ms as the shortest at 10000
        // reports per second.
        if (!(definition.reportRate > 0 && definition.reportRate <= 10000)) return std::nullopt;
        // The order of the file is kept. feed() looks only at the next touch, so an entry with a
        // later time holds back those listed after it.
        for (const json& touch : root.value("touches", json::array())) {
            definition.touches.push_back({touch.value("at", 0.0),
                                          static_cast<std::uint8_t>(touch.value("code", 0)),
                                          static_cast<std::uint8_t>(touch.value("slide", 0))});
        }
        return definition;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

// An unset or empty variable quietly means no simulation; only a file that was named but cannot be
// used prints a message.
std::optional<SimulatedGlassesDefinition> SimulatedGlasses::definitionFromEnvironment() {
    const char* file = std::getenv(kSimulatedGlassesVariable);
    if (!file || !*file) return std::nullopt;
    auto definition = load(file);
    if (!definition) {
        std::printf("[kavoVeyra] Cannot read the simulated glasses definition %s\n", file);
        std::fflush(stdout);
    }
    return definition;
}

std::vector<std::uint8_t> SimulatedGlasses::reportAt(const SimulatedGlassesDefinition& definition,
                                                     double seconds, std::uint8_t touchCode,
                                                     std::uint8_t slide) {
    // Orientation after turning at the constant rate from level: angle |ω|·t about ω.
    const Eigen::Vector3d rate(definition.rotationRate[0], definition.rotationRate[1],
                               definition.rotationRate[2]);
    const double speed = rate.norm();
    Quaternion q;
    // Without rotation there is no axis to divide out, so q keeps its default value.
    if (speed > 0) {
        const Eigen::Vector3d axis = rate / speed;
        // A quaternion holds half the angle: 0.5 rad/s for 2 s turns by 1 rad, so half is 0.5.
        const double half = 0.5 * speed * seconds;
        q = Quaternion(std::cos(half), axis(0) * std::sin(half), axis(1) * std::sin(half),
                       axis(2) * std::sin(half));
    }
    // Gravity and the magnetic field are fixed in the world, so they have to be turned into the
    // axes of the moving head. At level, gravity 9.8 stays on z and is sent as -9.8.
    const Eigen::Matrix3d toBody = q.getRotationMatrixToB();
    const Eigen::Vector3d accel = toBody * Eigen::Vector3d(0, 0, definition.gravity);
    const Eigen::Vector3d mag =
        toBody * Eigen::Vector3d(definition.magneticField[0], definition.magneticField[1],
                                 definition.magneticField[2]);
    // From the head's axes to the glasses' own (the inverse of the device service's remap).
    constexpr double kMilliDegreesPerRadian = 180.0 / std::numbers::pi * 1000.0;
    SensorReportFields fields;
    fields.acceleration = {static_cast<float>(-accel(0)), static_cast<float>(-accel(1)),
                           static_cast<float>(-accel(2))};
    // The rate needs no turning by toBody, because a rotation leaves its own axis unchanged. Only
    // axes and unit change: 0.5 rad/s about z is sent as about 28648 in the y field.
    fields.gyroscope = {static_cast<float>(rate(0) * kMilliDegreesPerRadian),
                        static_cast<float>(rate(2) * kMilliDegreesPerRadian),
                        static_cast<float>(-rate(1) * kMilliDegreesPerRadian)};
    fields.magneticField = {static_cast<float>(-mag(2)), static_cast<float>(mag(0)),
                            static_cast<float>(mag(1))};
    fields.touchCode = touchCode;
    fields.slide = slide;
    fields.brightness = 5;
    fields.volume = 5;
    return sensorReport(fields);
}

SimulatedGlassesBackend::SimulatedGlassesBackend(SimulatedGlassesDefinition definition,
                                                 const platform::Clock& clock)
    : definition_(std::move(definition)), clock_(clock) {}

// Destroying a std::thread that is still joinable would end the process, so the feeder is joined
// first.
SimulatedGlassesBackend::~SimulatedGlassesBackend() { close(); }

std::shared_ptr<platform::HIDService> SimulatedGlassesBackend::open(
    std::shared_ptr<platform::DispatchQueue> queue) {
    // The earlier feeder has to be gone before stopping_ is cleared, or it could miss its stop,
    // and before feeder_ is assigned, since assigning over a joinable thread terminates.
    close();
    auto service = std::make_shared<platform::SimulatedHIDService>(std::move(queue));
    auto device = service->attach(definition_.device);
    {
        std::lock_guard lock(mutex_);
        stopping_ = false;
    }
    // The feeder holds its own reference to the device, so the device lives at least until feed()
    // returns.
    feeder_ = std::thread([this, device] {
        const platform::RunningWork running("simulated glasses");
        feed(device);
    });
    return service;
}

// May be called repeatedly or before open(), since joinable() is then false. It must not run on
// the feeder thread, which cannot join itself.
void SimulatedGlassesBackend::close() {
    {
        // Setting the flag under the mutex keeps the wake-up from falling between the feeder's
        // check of stopping_ and its wait.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (feeder_.joinable()) feeder_.join();
}

void SimulatedGlassesBackend::feed(std::shared_ptr<platform::SimulatedHIDDevice> device) {
    const auto start = clock_.monotonicNow();
    const auto period = std::chrono::duration<double>(1.0 / definition_.reportRate);
    std::size_t nextTouch = 0;
    std::unique_lock lock(mutex_);
    for (std::uint64_t n = 0; !stopping_; ++n) {
        // Due times count from the start, not from the previous report, so delays do not add up:
        // at 1000 reports per second, n = 500 is due at 500 ms. After a delay the overdue reports
        // follow without waiting.
        const auto due =
            start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(period * double(n));
        // Waits on the real clock; the definition's times are the stream's own.
        wake_.wait_until(lock, due, [this] { return stopping_; });
        if (stopping_) break;
        const double seconds = std::chrono::duration<double>(clock_.monotonicNow() - start).count();
        std::uint8_t code = 0, slide = 0;
        // Each touch goes out in a single report, and the others carry code 0. Two touches due at
        // the same time take two successive reports.
        if (nextTouch < definition_.touches.size() && definition_.touches[nextTouch].at <= seconds) {
            code = definition_.touches[nextTouch].code;
            slide = definition_.touches[nextTouch].slide;
            ++nextTouch;
        }
        // Sending without the lock lets close() set stopping_ meanwhile and keeps whatever the
        // report sets off from running under the mutex.
        lock.unlock();
        device->sendInputReport(SimulatedGlasses::reportAt(definition_, seconds, code, slide));
        lock.lock();
    }
}

}  // namespace lumora::glassesdevice
