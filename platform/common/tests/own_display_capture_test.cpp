/*
 * Tests withOwnDisplays, which joins two capture services into one: the monitors and the program's
 * own displays. Two fakes supply the lists, and the combined service is checked for what it lists,
 * which error it passes on and which of the two it asks for a stream.
 */
#include <gtest/gtest.h>

#include "lumora/platform/screen_capture.h"

namespace lumora::platform {
namespace {

// A capture service that lists what the test sets and names itself in the streams it makes.
class ListedCapture final : public ScreenCaptureService {
public:
    explicit ListedCapture(std::string name) : name_(std::move(name)) {}
    Content content;
    std::vector<std::uint32_t> streamed;

    Content fetchContent() override { return content; }
    // No stream is ever made. The service's name comes back through the error text instead, which
    // shows the caller who answered, and the requested id is kept in streamed.
    std::unique_ptr<CaptureStream> makeStream(const CaptureDisplay& display, const CaptureConfiguration&,
                                              CaptureHandlers, std::string* error) override {
        streamed.push_back(display.displayId);
        if (error) *error = name_;
        return nullptr;
    }

private:
    std::string name_;
};

std::vector<std::uint32_t> idsOf(const ScreenCaptureService::Content& content) {
    std::vector<std::uint32_t> ids;
    for (const auto& display : content.displays) ids.push_back(display.displayId);
    return ids;
}

TEST(OwnDisplayCapture, OwnDisplaysFollowTheMonitorsAndStreamFromTheirOwnService) {
    struct Case {
        const char* what;
        std::vector<CaptureDisplay> monitors;
        std::optional<std::string> monitorsError;
        std::vector<CaptureDisplay> own;
        std::vector<std::uint32_t> listed;
        std::optional<std::string> error;
    };
    // Monitors come first and own displays after them, with an id found in both listed once: 1, 7
    // and own 7 give {1, 7}. The monitors' error is reported only when no display is left to
    // offer; with own display 7 present it is dropped.
    const std::vector<Case> cases{
        {"no own display", {{1, 1920, 1080}, {2, 1920, 1080}}, {}, {}, {1, 2}, {}},
        {"one beside both", {{1, 1920, 1080}, {2, 1920, 1080}}, {}, {{7, 1280, 720}}, {1, 2, 7}, {}},
        {"also granted as a monitor", {{1, 1920, 1080}, {7, 1280, 720}}, {}, {{7, 1280, 720}}, {1, 7}, {}},
        {"the grant dismissed", {}, "the user did not share", {{7, 1280, 720}}, {7}, {}},
        {"nothing at all", {}, "the user did not share", {}, {}, "the user did not share"},
    };
    for (const auto& c : cases) {
        auto monitors = std::make_shared<ListedCapture>("monitors");
        auto own = std::make_shared<ListedCapture>("own");
        monitors->content = {c.monitors, c.monitorsError};
        own->content = {c.own, {}};
        const auto capture = withOwnDisplays(monitors, own);
        const auto content = capture->fetchContent();
        EXPECT_EQ(idsOf(content), c.listed) << c.what;
        EXPECT_EQ(content.error, c.error) << c.what;
    }

    auto monitors = std::make_shared<ListedCapture>("monitors");
    auto own = std::make_shared<ListedCapture>("own");
    monitors->content = {{{1, 1920, 1080}, {7, 1280, 720}}, {}};
    own->content = {{{7, 1280, 720}}, {}};
    const auto capture = withOwnDisplays(monitors, own);
    // Display 7 is in both lists and must go to its own service. The size is passed as 0 by 0, so
    // the id alone has to decide, and fetchContent is not called on the combined service
    // beforehand.
    for (const auto& [id, from] : {std::pair{1u, "monitors"}, std::pair{7u, "own"}}) {
        std::string error;
        EXPECT_FALSE(capture->makeStream({id, 0, 0}, {}, {}, &error));
        EXPECT_EQ(error, from) << id;
    }
    // Each service saw only its own request, so the other one was not tried first.
    EXPECT_EQ(monitors->streamed, (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(own->streamed, (std::vector<std::uint32_t>{7}));
}

}  // namespace
}  // namespace lumora::platform
