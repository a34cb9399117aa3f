#pragma once

#include <functional>
#include <optional>
#include <string>

#include "lumora/contract/uuid.h"
#include "lumora/uikit/button_styles.h"

namespace lumora::platform {
class DispatchQueue;
}

namespace lumora::sdk {

// One button of a dialog. Records are equal when their ids are: a copy equals its original, two
// records made from the same arguments do not.
struct DialogButtonModel {
    DialogButtonModel(std::string text, std::function<void()> onTap, DialogButtonType type)
        : id(Uuid::random()), title(std::move(text)), action(std::move(onTap)), buttonType(type) {}

    Uuid id;
    std::string title;  // shown as given, not translated
    std::function<void()> action;
    DialogButtonType buttonType;

    friend bool operator==(const DialogButtonModel& a, const DialogButtonModel& b) { return a.id == b.id; }
};

// The time-out of the timer dialog: each appearance with a time-out schedules one run of the action
// on the queue; disappearing first makes a pending run do nothing. Methods run on the queue's thread.
class DialogTimeout {
public:
    DialogTimeout(platform::DispatchQueue& queue, std::optional<double> timeoutSeconds,
                  std::function<void()> action);
    ~DialogTimeout();
    DialogTimeout(const DialogTimeout&) = delete;
    DialogTimeout& operator=(const DialogTimeout&) = delete;

    void appear();
    void disappear();
    bool isScheduled() const;

private:
    platform::DispatchQueue& queue_;
    std::optional<double> timeoutSeconds_;
    std::function<void()> action_;
    std::shared_ptr<bool> pending_;  // the running timer: false once invalidated
};

// The progress shown by the download dialog: the bar length changes only when the progress changes
// between two builds, while the text always follows the progress given.
class DownloadProgressModel {
public:
    static constexpr double kProgressFullLength = 400;

    explicit DownloadProgressModel(double progress) : progress_(progress) {}

    void setProgress(double progress);
    double progress() const { return progress_; }
    double progressLength() const { return progressLength_; }
    // progress x 100 as "%.2f %%": 0.5 gives "50.00 %"; empty while the size is unknown.
    std::string percentText() const;
    // A progress below 0: neither the server nor the list gave the size, so there is no fraction.
    bool isIndeterminate() const { return progress_ < 0; }
    // The file is downloaded and being checked: the dialog says "Verifying".
    void setVerifying(bool verifying) { verifying_ = verifying; }
    bool isVerifying() const { return verifying_; }
    // "Verifying" or "Downloading".
    std::string statusText() const { return verifying_ ? "Verifying" : "Downloading"; }

private:
    double progress_;
    double progressLength_ = 0;
    bool verifying_ = false;
};

}  // namespace lumora::sdk

template <>
struct std::hash<lumora::sdk::DialogButtonModel> {
    std::size_t operator()(const lumora::sdk::DialogButtonModel& model) const noexcept {
        return std::hash<lumora::sdk::Uuid>{}(model.id);
    }
};
