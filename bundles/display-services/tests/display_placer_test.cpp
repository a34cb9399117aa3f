#include "display_placer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "lumora/platform/paths.h"
#include "mac_service.h"

namespace lumora::macservice {
namespace {

using Infos = std::vector<DisplayPlacerInfo>;

const char* kTwoDisplays = R"(Persistent screen id: 37D8832A-2D66-02CA-B9F7-8F30A301B230
Contextual screen id: 1
Type: 24 inch external screen
Resolution: 1920x1080
Hertz: 60
Origin: (0,0) - main display
Rotation: 0

Persistent screen id: 5A2B
Contextual screen id: 7
Resolution: 2560x1440
Origin: (-1920,0)
)";

TEST(DisplayListParserTest, DisplaysInOutputOrder) {
    EXPECT_TRUE(parseDisplayList("no displays here\nResolution: 1x1 Origin: (0,0)").infos.empty());
    const auto list = parseDisplayList(kTwoDisplays);
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.infos, (Infos{{1, 1920, 1080, 0, 0}, {7, 2560, 1440, -1920, 0}}));
    EXPECT_EQ(toJson(list).dump(),
              R"({"count":2,"infos":[{"displayID":1,"resH":1920,"resV":1080,"originX":0,"originY":0},)"
              R"({"displayID":7,"resH":2560,"resV":1440,"originX":-1920,"originY":0}]})");
    EXPECT_EQ(toJson(DisplayPlacerInfoList{}).dump(), R"({"count":0,"infos":[]})");
}

TEST(DisplayListParserTest, AnEntryWithAnUnreadableFieldIsSkippedAndLogged) {
    const std::string output =
        std::string(kTwoDisplays) +
        "Contextual screen id: 9\nResolution: 800x600\nOrigin: (--5,0)\n"
        "Contextual screen id: 99999999999999999999\nResolution: 1x1\nOrigin: (0,0)\n"
        "Contextual screen id: 3\nResolution: 640x480\nOrigin: (5-,7)\n"
        "Contextual screen id: 4\nResolution: +320x200\nResolution: 320x200\nOrigin: (5,-7)\n";
    std::vector<std::string> skipped;
    const auto list =
        parseDisplayList(output, [&skipped](const std::string& line) { skipped.push_back(line); });
    EXPECT_EQ(list.count, 3);
    ASSERT_EQ(list.infos.size(), 3u);
    EXPECT_EQ(list.infos[2], (DisplayPlacerInfo{4, 320, 200, 5, -7}));
    EXPECT_EQ(skipped.size(), 3u);
}

TEST(PlacementSplitTest, QuotedPartsOnOneLineBecomeArguments) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {R"("a b" "c")", {"a b", "c"}},
        {"id:1 res:1920x1080", {}},
        {R"(x "" y)", {""}},
        {"\"across\nlines\" tail", {}},
        {"\"a\nb\" \"c\"", {" "}},  // the lone quote is dropped; the next pair is the blank between
        {"\"left open", {}},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(splitPlacementArguments(input), expected) << input;
    }
}

// A tool written by the test into a folder of its own.
class DisplayPlacerRunnerTest : public ::testing::Test {
protected:
    std::filesystem::path writeTool(const std::filesystem::path& folder, const std::string& body) {
        const auto tool = folder / "displayplacer";
        std::ofstream(tool) << "#!/bin/sh\n" << body << "\n";
        ::chmod(tool.c_str(), 0755);
        return tool;
    }
    DisplayPlacerHelper helperFor(const std::filesystem::path& tool) {
        return DisplayPlacerHelper(platform::systemProcessRunner(), tool,
                                   [this](const std::string& line) { console_.push_back(line); });
    }
    platform::TemporaryFolder folder_{"displayplacer"};
    std::vector<std::string> console_;
};

TEST_F(DisplayPlacerRunnerTest, ErrorsAndOutputShareOnePipe) {
    auto helper =
        helperFor(writeTool(folder_.path(), "echo one; echo two >&2; echo three; echo \"args:$#:$1\""));
    EXPECT_EQ(helper.runCommand({"a b", "c"}), "one\ntwo\nthree\nargs:2:a b\n");
    helper.placeDisplay({"x"});
    EXPECT_EQ(console_, (std::vector<std::string>{"DisplayPlacer Result:\none\ntwo\nthree\nargs:1:x\n"}));
}

TEST_F(DisplayPlacerRunnerTest, AMebibyteOfOutputIsReadWhole) {
    auto helper = helperFor(writeTool(folder_.path(), "head -c 1048576 /dev/zero | tr '\\0' 'a'"));
    const auto output = helper.runCommand({});
    ASSERT_TRUE(output);
    EXPECT_EQ(output->size(), 1048576u);
}

TEST_F(DisplayPlacerRunnerTest, WithoutTheToolNothingRuns) {
    auto helper = helperFor(folder_.path() / "missing" / "displayplacer");
    EXPECT_EQ(helper.getDisplayList().count, 0);
    helper.placeDisplay({});
    ASSERT_EQ(console_.size(), 3u);
    EXPECT_EQ(console_[0].rfind("Error launching process: ", 0), 0u);
    EXPECT_EQ(console_[2], "runCommand return nil");
}

TEST_F(DisplayPlacerRunnerTest, NeverTheToolOfTheWorkingDirectory) {
    const auto marker = folder_.path() / "ran";
    writeTool(folder_.path(), "touch '" + marker.string() +
                                  "'; echo 'Contextual screen id: 1 Resolution: 1x1 Origin: (0,0)'");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path());
    const auto besideBundle = displayPlacerBesideBundle();
    const auto list = processDisplayPlacer().getDisplayList();
    std::filesystem::current_path(previous);
    EXPECT_EQ(besideBundle.filename(), "displayplacer");
    EXPECT_NE(besideBundle.parent_path(), folder_.path());
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_EQ(list.count, 0);
}

TEST_F(DisplayPlacerRunnerTest, OutputThatIsNoUtf8CountsAsNone) {
    auto helper = helperFor(writeTool(folder_.path(), "printf 'Contextual screen id: 1 \\377'"));
    EXPECT_EQ(helper.runCommand({}), std::nullopt);
}

}  // namespace
}  // namespace lumora::macservice
