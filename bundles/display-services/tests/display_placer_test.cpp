/*
 * Checks the display arrangement at three depths: parsing and splitting as plain functions on
 * text, a DisplayPlacerHelper that runs shell scripts written by the tests, and the tool binary
 * itself started through the shell. The runner tests collect what the helper logs in console_ and
 * compare the lines in order. The tool tests point the tool's data folder and screens at a
 * temporary folder, plant or remove the placement file, run the tool and read the file back. Every
 * test has its own fixture object and so its own folder.
 */
#include "display_placer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "lumora/platform/paths.h"
#include "lumora/testing/planted_stored_files.h"
#include "mac_service.h"

namespace lumora::macservice {
namespace {

using Infos = std::vector<DisplayPlacerInfo>;

// The first entry carries lines that end up in no field and text after its origin; the second has
// just the id, resolution and origin, with a negative x.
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
    // A resolution and an origin without a contextual screen id before them make no entry.
    EXPECT_TRUE(parseDisplayList("no displays here\nResolution: 1x1 Origin: (0,0)").infos.empty());
    const auto list = parseDisplayList(kTwoDisplays);
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.infos, (Infos{{1, 1920, 1080, 0, 0}, {7, 2560, 1440, -1920, 0}}));
    // Comparing the dumped text pins the key order too: originX comes after resV, which a JSON
    // object that sorts its keys would not give.
    EXPECT_EQ(toJson(list).dump(),
              R"({"count":2,"infos":[{"displayID":1,"resH":1920,"resV":1080,"originX":0,"originY":0},)"
              R"({"displayID":7,"resH":2560,"resV":1440,"originX":-1920,"originY":0}]})");
    EXPECT_EQ(toJson(DisplayPlacerInfoList{}).dump(), R"({"count":0,"infos":[]})");
}

TEST(DisplayListParserTest, AnEntryWithAnUnreadableFieldIsSkippedAndLogged) {
    // Of the four added entries, id 9 has a doubled minus, the next id is too large for 64 bits,
    // and id 3 has its minus after the digit, so these three are dropped. Id 4 survives because a
    // readable resolution follows the unreadable one. With the two displays of kTwoDisplays that
    // leaves three.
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
    // Text outside quotes is dropped, an empty pair still gives an empty argument, and a pair must
    // close on the line where it opens. In the fourth case the first quote finds no partner on its
    // line and the second has none after it, so nothing comes out.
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
        // The stream is a temporary, so the script is flushed and closed when this statement ends;
        // Linux refuses to execute a file still open for writing. The chmod then adds the execute
        // bit a new file lacks.
        std::ofstream(tool) << "#!/bin/sh\n" << body << "\n";
        ::chmod(tool.c_str(), 0755);
        return tool;
    }
    // The log callback writes to this fixture's console_, so the helper must not outlive the test.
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
    // With a pipe for each stream, "two" could not be placed reliably between "one" and "three".
    // The count of 2 shows that "a b" arrives as one argument, not split at its blank.
    EXPECT_EQ(helper.runCommand({"a b", "c"}), "one\ntwo\nthree\nargs:2:a b\n");
    helper.placeDisplay({"x"});
    // The whole output is logged as one entry under its heading, final newline included.
    EXPECT_EQ(console_, (std::vector<std::string>{"DisplayPlacer Result:\none\ntwo\nthree\nargs:1:x\n"}));
}

// What the tool says of itself on a listing (a damaged placement file it kept aside) reaches the log.
TEST_F(DisplayPlacerRunnerTest, TheToolsOwnWordsOnAListingReachTheLog) {
    auto helper = helperFor(writeTool(
        folder_.path(), "echo 'displayplacer: DisplayPlacement.json kept aside as damaged' >&2;"
                        " echo 'Contextual screen id: 7 Resolution: 8x9 Origin: (0,0)'"));
    // The tool's message comes through the same pipe as the listing, ahead of the entry. It must
    // be logged without costing the display, and the entry itself is not logged.
    EXPECT_EQ(helper.getDisplayList().count, 1);
    EXPECT_EQ(console_, (std::vector<std::string>{"displayplacer: DisplayPlacement.json kept aside as damaged"}));
}

TEST_F(DisplayPlacerRunnerTest, AMebibyteOfOutputIsReadWhole) {
    // A mebibyte is more than a pipe holds by default, so the output has to be drained while the
    // tool runs; waiting for its exit first would block both sides.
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
    // rfind at position 0 tests the prefix alone, leaving the reason after it free to differ
    // between systems.
    EXPECT_EQ(console_[0].rfind("Error launching process: ", 0), 0u);
    EXPECT_EQ(console_[2], "runCommand return nil");
}

TEST_F(DisplayPlacerRunnerTest, NeverTheToolOfTheWorkingDirectory) {
    // The planted script creates this marker if it runs, which shows a wrong lookup even when its
    // output goes unused.
    const auto marker = folder_.path() / "ran";
    writeTool(folder_.path(), "touch '" + marker.string() +
                                  "'; echo 'Contextual screen id: 1 Resolution: 1x1 Origin: (0,0)'");
    // The working directory belongs to the whole process, so it is put back before the results are
    // checked.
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
    // Octal 377 is the byte 0xFF, which never occurs in UTF-8. The readable text before it is
    // given up as well.
    auto helper = helperFor(writeTool(folder_.path(), "printf 'Contextual screen id: 1 \\377'"));
    EXPECT_EQ(helper.runCommand({}), std::nullopt);
}

// The stand-in tool itself, over two simulated screens and a data folder of the test's own.
class DisplayPlacerToolTest : public ::testing::Test {
protected:
    // The tests write the placement file before the tool has run, and a file stream creates no
    // folders, so the folder is made here. Later expectations take the values a placement leaves
    // out from these two screens.
    DisplayPlacerToolTest() {
        std::ofstream(folder_.path() / "screens.json")
            << R"({"screens": [{"displayId": 1, "bounds": [0, 0, 64, 32]},)"
               R"( {"displayId": 5, "bounds": [64, 0, 48, 24]}]})";
        std::filesystem::create_directories(file().parent_path());
    }
    std::filesystem::path file() const {
        return folder_.path() / "data" / "Simulation" / "DisplayPlacement.json";
    }
    // A shell command line running the tool with `arguments` (already quoted); a run that waits on the
    // file is ended after a generous bound and fails.
    std::string run(const std::string& arguments) const {
        std::string line = "LUMORA_DATA_DIR='";
        line.append((folder_.path() / "data").string()).append("' LUMORA_SIM_SCREENS='");
        // DISPLAYPLACER_TOOL must be a string literal, since it is joined to its neighbours at
        // compile time. timeout exits with 124 when it ends the tool, which the caller sees as a
        // failure.
        line.append((folder_.path() / "screens.json").string())
            .append("' timeout 60 '" DISPLAYPLACER_TOOL "' ");
        return line.append(arguments).append(" >/dev/null 2>&1");
    }
    // Parsing without exceptions turns a missing or broken file into a discarded value, which
    // equals no expected object.
    nlohmann::json stored() const {
        std::ifstream in(file());
        return nlohmann::json::parse(in, nullptr, false);
    }
    std::vector<std::filesystem::path> keptAside() const {
        std::vector<std::filesystem::path> aside;
        for (const auto& entry : std::filesystem::directory_iterator(file().parent_path())) {
            if (entry.path().extension() == ".damaged") aside.push_back(entry.path());
        }
        return aside;
    }
    platform::TemporaryFolder folder_{"placement-file"};
};

TEST_F(DisplayPlacerToolTest, TwoPlacementsAtOnceAreBothKept) {
    for (int trial = 0; trial < 20; ++trial) {
        // Without a file from the round before, both runs start from nothing and compete to create
        // it.
        std::filesystem::remove(file());
        std::string both = run("'id:1 origin:(" + std::to_string(trial) + ",0)'");
        both.append(" & ").append(run("'id:5 res:40x20'")).append(" & wait");
        // A plain wait returns 0 whatever its jobs returned, so the stored file is what proves
        // that both runs succeeded.
        ASSERT_EQ(std::system(both.c_str()), 0);
        const auto placements = stored();
        ASSERT_TRUE(placements.is_object()) << "trial " << trial;
        // Id 1 was given just an origin and keeps its screen's size 64x32; id 5 was given just a
        // size and keeps its origin 64,0.
        EXPECT_EQ(placements.value("1", nlohmann::json()), nlohmann::json({trial, 0, 64, 32})) << trial;
        EXPECT_EQ(placements.value("5", nlohmann::json()), nlohmann::json({64, 0, 40, 20})) << trial;
    }
}

TEST_F(DisplayPlacerToolTest, ADamagedFileIsKeptAsideAndAPipeIsNeitherWaitedOnNorReplaced) {
    // In order: an empty file, JSON cut off midway, a byte that is no UTF-8 inside a string, and
    // nested arrays that are valid JSON but no object.
    const std::string damaged[] = {"", R"({"1": [1, 2, 3)", "{\"1\": \"\xff\"}",
                                   std::string(100, '[') + std::string(100, ']')};
    for (const auto& text : damaged) {
        // Files set aside in the previous round are removed, so the count of one below belongs to
        // this text.
        for (const auto& aside : keptAside()) std::filesystem::remove(aside);
        std::ofstream(file(), std::ios::binary | std::ios::trunc) << text;
        ASSERT_EQ(std::system(run("'id:5 res:40x20'").c_str()), 0) << text;
        const auto aside = keptAside();
        ASSERT_EQ(aside.size(), 1u) << text;
        std::ifstream kept(aside[0], std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), text);
        // Nothing is salvaged from the damaged text: the new file holds the new placement alone.
        EXPECT_EQ(stored(), nlohmann::json({{"5", {64, 0, 40, 20}}})) << text;
    }
    std::filesystem::remove(file());
    // Opening a pipe for reading normally blocks until a writer comes, and none does here. A tool
    // that waited would be ended by timeout and fail the listing.
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    EXPECT_EQ(std::system(run("list").c_str()), 0) << "listed from the screens";
    EXPECT_NE(std::system(run("'id:5 res:40x20'").c_str()), 0) << "nothing placed";
    EXPECT_EQ(std::filesystem::symlink_status(file()).type(), std::filesystem::file_type::fifo);
}

// A valid file just under the tool's size bound (64 KiB), filled with what no placement holds, is
// refused at the bound it breaks: kept aside, and the placement starts a new file.
TEST_F(DisplayPlacerToolTest, APlantedFilePastWhatThePlacementsMayHoldIsKeptAside) {
    platform::StoredJsonBounds bounds;
    // Just the byte bound is set to the tool's value; the other bounds keep their defaults.
    bounds.bytes = 64 * 1024;
    for (const auto& planted : lumora::testing::plantedStoredFiles(bounds)) {
        for (const auto& aside : keptAside()) std::filesystem::remove(aside);
        std::ofstream(file(), std::ios::binary | std::ios::trunc) << planted.text;
        ASSERT_EQ(std::system(run("'id:5 res:40x20'").c_str()), 0) << planted.what;
        const auto aside = keptAside();
        ASSERT_EQ(aside.size(), 1u) << planted.what;
        // The matching size shows that the file was set aside whole, not cut at a bound.
        EXPECT_EQ(std::filesystem::file_size(aside[0]), planted.text.size()) << planted.what;
        EXPECT_EQ(stored(), nlohmann::json({{"5", {64, 0, 40, 20}}})) << planted.what;
    }
}

}  // namespace
}  // namespace lumora::macservice
