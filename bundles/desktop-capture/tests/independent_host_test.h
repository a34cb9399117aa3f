/*
 * Turns what the host run leaves behind, a text log and picture files, into values a test can
 * compare. Log text goes through fileText, then answers or firstAnswer picks the lines of one
 * label, and displayIds or listedIds reads the numbers out of such a line. The two picture readers
 * both end in a Picture, so pixel checks need not know the file format. Bad or absent input comes
 * back as an empty string, an empty list or nullopt, for the test to assert on.
 */
#pragma once

// What the independent host of the three bundles (independent_host.c) answers, and the pictures it and
// the desktop's own tools write: shared by its tests on X11 and on GNOME.
#include <sys/wait.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace lumora::capture::testing {

// A picture as 0xRRGGBB pixels.
struct Picture {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<std::uint32_t> pixels;
    // Pixels lie row by row from the top: in a picture 1280 wide, (5,2) is index 2 * 1280 + 5 =
    // 2565. The caller keeps x and y inside the picture.
    std::uint32_t at(std::int64_t x, std::int64_t y) const { return pixels[std::size_t(y * width + x)]; }
};

// A file that cannot be opened reads as an empty string, so a test can poll a log before it
// exists.
inline std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A binary PPM (P6, 255) as the host writes it.
inline std::optional<Picture> readPpm(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    Picture picture;
    int maximum = 0;
    if (!(in >> magic >> picture.width >> picture.height >> maximum) || magic != "P6" || maximum != 255) {
        return std::nullopt;
    }
    // One whitespace byte ends the header and >> leaves it unread; without this every colour would
    // be off by a byte.
    in.get();
    std::vector<unsigned char> bytes(std::size_t(picture.width * picture.height * 3));
    // Fewer bytes than the header promises is a failure; bytes after the last pixel are ignored.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) return std::nullopt;
    picture.pixels.resize(std::size_t(picture.width * picture.height));
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        picture.pixels[i] = std::uint32_t{bytes[3 * i]} << 16 | std::uint32_t{bytes[3 * i + 1]} << 8 | bytes[3 * i + 2];
    }
    return picture;
}

// An X window dump (xwd's format: a big-endian header, the window's name, the colour map, then the
// Z-pixmap rows) of 32 bits a pixel, as its masks lay the colours out.
inline std::optional<Picture> readXwd(const std::filesystem::path& path) {
    const std::string data = fileText(path);
    // Reads the header's 32-bit word at this index. Past the end it gives 0, so an empty file
    // fails the bitsPerPixel check below.
    const auto field = [&data](std::size_t index) {
        const std::size_t at = index * 4;
        if (at + 4 > data.size()) return std::uint32_t{0};
        return std::uint32_t(static_cast<unsigned char>(data[at])) << 24 |
               std::uint32_t(static_cast<unsigned char>(data[at + 1])) << 16 |
               std::uint32_t(static_cast<unsigned char>(data[at + 2])) << 8 |
               std::uint32_t(static_cast<unsigned char>(data[at + 3]));
    };
    const std::uint32_t headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7),
                        bitsPerPixel = field(11), bytesPerLine = field(12), redMask = field(14),
                        greenMask = field(15), blueMask = field(16), colours = field(19);
    if (bitsPerPixel != 32 || width == 0 || height == 0) return std::nullopt;
    // The header size already covers the window's name; each colour map entry after it takes 12
    // bytes.
    const std::size_t start = std::size_t(headerSize) + std::size_t(colours) * 12;
    if (start + std::size_t(bytesPerLine) * height > data.size()) return std::nullopt;
    // Counts the zero bits below a mask: 0x00FF00 gives 8. A zero mask gives 0 instead of looping
    // for ever.
    const auto shiftOf = [](std::uint32_t mask) {
        int shift = 0;
        while (mask != 0 && (mask & 1u) == 0) {
            mask >>= 1;
            ++shift;
        }
        return shift;
    };
    Picture picture{width, height, std::vector<std::uint32_t>(std::size_t(width) * height)};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(data.data() + start + y * bytesPerLine + x * 4);
            // The pixels have a byte order of their own, apart from the big-endian header: 0 means
            // the lowest byte comes first.
            const std::uint32_t value = byteOrder == 0 ? (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                                          std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24)
                                                       : (std::uint32_t{p[3]} | std::uint32_t{p[2]} << 8 |
                                                          std::uint32_t{p[1]} << 16 | std::uint32_t{p[0]} << 24);
            const std::uint32_t r = (value & redMask) >> shiftOf(redMask);
            const std::uint32_t g = (value & greenMask) >> shiftOf(greenMask);
            const std::uint32_t b = (value & blueMask) >> shiftOf(blueMask);
            // Packing to 0xRRGGBB relies on masks of eight bits a colour.
            picture.pixels[std::size_t(y) * width + x] = r << 16 | g << 8 | b;
        }
    }
    return picture;
}

// The host's answers: the text after "<label>: " of each line that starts with the label.
inline std::vector<std::string> answers(const std::string& output, const std::string& label) {
    std::vector<std::string> found;
    std::istringstream lines(output);
    std::string line;
    const std::string prefix = label + ": ";
    while (std::getline(lines, line)) {
        // Matches only at the line's start, and the colon is part of the prefix, so "virtual" does
        // not pick up "virtuals: " lines.
        if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
    }
    return found;
}

// A label that never appears and one with an empty answer both give an empty string.
inline std::string firstAnswer(const std::string& output, const std::string& label) {
    const auto all = answers(output, label);
    return all.empty() ? std::string() : all.front();
}

// The display ids of a {"count":N,"displays":[...]} text.
inline std::vector<std::uint32_t> displayIds(const std::string& json) {
    std::vector<std::uint32_t> ids;
    const auto open = json.find('[');
    if (open == std::string::npos) return ids;
    std::istringstream list(json.substr(open + 1));
    std::uint32_t id = 0;
    char separator = 0;
    // For "[3,7]" this takes 3, the comma, 7, then stops at the bracket; "[]" fails on the first
    // read and gives no ids.
    while (list >> id) {
        ids.push_back(id);
        if (!(list >> separator) || separator != ',') break;
    }
    return ids;
}

// The display ids of the display services' listing, {"count":N,"infos":[{"displayID":ID,...},...]}.
inline std::vector<std::uint32_t> listedIds(const std::string& json) {
    std::vector<std::uint32_t> ids;
    const std::string key = "\"displayID\":";
    for (auto at = json.find(key); at != std::string::npos; at = json.find(key, at + key.size())) {
        // Parsed as unsigned because display numbers can be 2^31 or more; strtoul stops at the
        // first character after the digits.
        ids.push_back(static_cast<std::uint32_t>(std::strtoul(json.c_str() + at + key.size(), nullptr, 10)));
    }
    return ids;
}

}  // namespace lumora::capture::testing
