#include "lumora/monitor/capability_cache.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>
#include <vector>

#include "lumora/contract/logger.h"
#include "lumora/platform/clock.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/shared_file.h"
#include "lumora/platform/stored_json.h"

namespace lumora::sdk {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kCachePrefix = "[VCPAPI] ";

void logLine(ILogger* logger, LoggerLevel level, const std::string& message) {
    if (logger) {
        logger->log(level, kCachePrefix + message);
    }
}

constexpr const platform::StoredJsonBounds& kCacheBounds = CapabilityCache::kFileBounds;

// The lines the cache logs, in the user's language: Traditional Chinese where the locale asks for it,
// English, the language of every other line of the suite, everywhere else.
enum class CacheText {
    folderFailed,
    folderMade,
    fileMissing,
    unreadable,
    notJson,
    notRecords,
    found,
    notFound,
    created,
    createFailed,
    appended,
    appendFailed,
};

bool userReadsTraditionalChinese() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            const std::string_view locale(value);
            return locale.starts_with("zh_TW") || locale.starts_with("zh_HK") ||
                   locale.starts_with("zh_MO") || locale.starts_with("zh-Hant") ||
                   locale.starts_with("zh_Hant");
        }
    }
    return false;
}

const char* cacheText(CacheText text) {
    struct Texts {
        const char* english;
        const char* chinese;
    };
    static constexpr Texts kTexts[] = {
        {"Cannot create the UserConfig folder: ", "創建 UserConfig 資料夾失敗: "},
        {"Created the UserConfig folder", "成功創建 UserConfig 資料夾"},
        {"CapabilityData.json does not exist; creating a new file", "CapabilityData.json 不存在，創建新檔案"},
        {"Cannot read CapabilityData.json", "無法讀取 CapabilityData.json"},
        {"Error while processing the JSON data: ", "處理 JSON 資料時發生錯誤: "},
        {"CapabilityData.json is not an array of records", "JSON 格式錯誤"},
        {"Found a matching capability record: ", "找到匹配的 Capability 記錄: "},
        {"No matching record; adding the monitor: ", "未找到匹配記錄，新增設備: "},
        {"Created CapabilityData.json with the monitor: ", "成功創建 CapabilityData.json，新增設備: "},
        {"Cannot create CapabilityData.json: ", "創建 CapabilityData.json 失敗: "},
        {"Added a record to CapabilityData.json: ", "成功新增記錄到 CapabilityData.json: "},
        {"Cannot add the record: ", "新增記錄失敗: "},
    };
    const bool chinese = userReadsTraditionalChinese();
    const Texts& texts = kTexts[static_cast<int>(text)];
    return chinese ? texts.chinese : texts.english;
}

// Cc: U+0000-001F, U+007F-009F. Cf: the format characters of the Unicode database.
bool isControlOrFormat(char32_t c) {
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) {
        return true;
    }
    static constexpr std::pair<char32_t, char32_t> kFormat[] = {
        {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
        {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},
        {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
        {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
        {0xE0020, 0xE007F}};
    for (const auto& [first, last] : kFormat) {
        if (c >= first && c <= last) {
            return true;
        }
    }
    return false;
}

// The code point starting at `at` and its length in bytes; a malformed byte counts as itself.
std::pair<char32_t, std::size_t> decodeAt(const std::string& text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 0;
    if (length == 0 || at + length > text.size()) {
        return {lead, 1};
    }
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return {lead, 1};
        }
        c = (c << 6) | (next & 0x3F);
    }
    return {c, length};
}

// Where the code point that ends at `end` (exclusive) starts.
std::size_t startBefore(const std::string& text, std::size_t end) {
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        --start;
    }
    return decodeAt(text, start).second == end - start ? start : end - 1;
}

// The records of the file, the text of each as it stands: looked up one by one, and written back
// unchanged so that nothing of a record this version does not understand is encoded again.
struct StoredRecords {
    std::vector<std::string> texts;
};

// The records of the file's bytes; nothing for a file that is not an array of objects (or breaks
// kCacheBounds), with the lookup's line about it when `logger` is given. The whole file is checked, but
// a record is parsed only when a lookup may find it there: a cache of a few hundred monitors parsed
// whole cost each start more than all else it reads.
std::optional<StoredRecords> parseRecords(const std::string& bytes, ILogger* logger) {
    std::string problem;
    if (!platform::jsonWithinBounds(bytes, kCacheBounds, &problem) ||
        !platform::jsonWellFormed(bytes, &problem)) {
        logLine(logger, LoggerLevel::Error, cacheText(CacheText::notJson) + problem);
        return std::nullopt;
    }
    const auto elements = platform::jsonArrayElementTexts(bytes);
    const std::size_t open = bytes.find_first_not_of(" \t\n\r");
    bool arrayOfObjects = open != std::string::npos && bytes[open] == '[';
    for (const auto element : elements) {
        arrayOfObjects = arrayOfObjects && element.front() == '{';
    }
    if (!arrayOfObjects) {
        logLine(logger, LoggerLevel::Warning, cacheText(CacheText::notRecords));
        return std::nullopt;
    }
    StoredRecords records;
    records.texts.assign(elements.begin(), elements.end());
    return records;
}

// The file's text: the stored records as they were, then `added`, pretty-printed as the file is.
std::string recordsText(const std::vector<std::string>& stored, const json& added) {
    std::string text = "[\n";
    for (const auto& record : stored) {
        text += "  " + record + ",\n";
    }
    // "[\n  {...}\n]" without its brackets: the record indented as an element of the array.
    const std::string element = json::array({added}).dump(2);
    text += element.substr(2, element.size() - 4);
    return text + "\n]\n";
}

// The records each file last held in this process, by the stamp of the file read: every page that
// shows asks for its monitor's string, and the file is read again only once a writer has replaced it.
class ReadRecords {
public:
    // Never destroyed: a monitor queue's exchange in progress at exit asks for a string while the
    // process's static objects go.
    static ReadRecords& shared() {
        static auto* read = new ReadRecords;
        return *read;
    }
    std::shared_ptr<const StoredRecords> find(const fs::path& file, const platform::FileStamp& stamp) {
        std::lock_guard lock(mutex_);
        const auto found = files_.find(file);
        return found != files_.end() && found->second.first == stamp ? found->second.second : nullptr;
    }
    void keep(const fs::path& file, const platform::FileStamp& stamp,
              std::shared_ptr<const StoredRecords> read) {
        std::lock_guard lock(mutex_);
        files_[file] = {stamp, std::move(read)};
    }

private:
    std::mutex mutex_;
    std::map<fs::path, std::pair<platform::FileStamp, std::shared_ptr<const StoredRecords>>> files_;
};

// Whether the record `text` may hold the model name `quoted` (the name as a JSON text, with its quotes):
// a record without escapes holds its texts as they are, so without the quoted name it cannot match.
// Names that would need escapes leave every record to the parse.
bool mayHold(std::string_view text, const std::string& quoted, bool plainName) {
    return !plainName || text.find('\\') != std::string_view::npos ||
           text.find(quoted) != std::string_view::npos;
}

std::optional<std::string> findRecord(const std::vector<std::string>& records, const std::string& modelName,
                                      const std::string& fw) {
    const bool plainName = std::none_of(modelName.begin(), modelName.end(), [](char c) {
        return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
    });
    const std::string quoted = "\"" + modelName + "\"";
    for (const auto& text : records) {
        if (!mayHold(text, quoted, plainName)) {
            continue;
        }
        // Checked whole with the file, so it parses.
        const json record = json::parse(text, nullptr, false);
        if (!record.is_object()) {
            continue;
        }
        const auto model = record.find("ModelName");
        const auto version = record.find("FWVersion");
        const auto capability = record.find("CapabilityString");
        if (model == record.end() || version == record.end() || capability == record.end() ||
            !model->is_string() || !version->is_string() || !capability->is_string()) {
            continue;
        }
        if (*model == modelName && *version == fw) {
            return capability->get<std::string>();
        }
    }
    return std::nullopt;
}

// One call's reading of the file: the records last read and whether they were on disk. The lookup's
// findings are logged once, however often the call reads the file.
struct CacheFileReading {
    ILogger* logger = nullptr;
    StoredRecords records;
    bool onDisk = false;
    bool logFindings = true;

    bool accept(const std::string& bytes) {
        auto parsed = parseRecords(bytes, logFindings ? logger : nullptr);
        logFindings = false;
        onDisk = parsed.has_value();
        records = parsed ? std::move(*parsed) : StoredRecords{};
        return onDisk;
    }
};

// What the file says of a monitor before the monitor is asked.
struct CacheLookup {
    std::optional<std::string> stored;  // the record's string, where the file holds one
    bool readable = true;               // false: not ours to replace, so nothing is stored either
};

CacheLookup lookUpCapability(const fs::path& path, const std::string& modelName, const std::string& fw,
                             CacheFileReading& reading, ILogger* logger) {
    const auto lookUp = [&](const std::vector<std::string>& parsed) -> std::optional<std::string> {
        if (auto stored = findRecord(parsed, modelName, fw)) {
            logLine(logger, LoggerLevel::Information, cacheText(CacheText::found) + modelName + " - " + fw);
            return stored;
        }
        logLine(logger, LoggerLevel::Information, cacheText(CacheText::notFound) + modelName + " - " + fw);
        return std::nullopt;
    };
    // Writers replace the file in one piece, so the lookup reads without the lock; a damaged file is
    // kept aside under the lock, by the write that follows. A file read before in this process, and not
    // replaced since, is not read again.
    std::error_code error;
    const auto stamp = platform::fileStampOf(path);
    const auto kept = stamp ? ReadRecords::shared().find(path, *stamp) : nullptr;
    const auto onDiskBytes =
        kept ? std::optional<std::string>() : platform::readOwnFile(path, error, kCacheBounds.bytes);
    if (kept) {
        return {lookUp(kept->texts)};
    }
    if (!onDiskBytes && error == std::errc::no_such_file_or_directory) {
        logLine(logger, LoggerLevel::Information, cacheText(CacheText::fileMissing));
    } else if (!onDiskBytes && error == std::errc::file_too_large) {
        // Damaged: not read at all.
        logLine(logger, LoggerLevel::Warning, cacheText(CacheText::unreadable));
    } else if (!onDiskBytes) {
        // Not ours to replace (a link, a pipe, a file we may not read): the monitor answers, uncached.
        logLine(logger, LoggerLevel::Warning, cacheText(CacheText::unreadable));
        logLine(logger, LoggerLevel::Warning, "cannot read " + path.string() + ": " + error.message());
        return {std::nullopt, false};
    } else if (reading.accept(*onDiskBytes)) {
        if (stamp) {
            ReadRecords::shared().keep(path, *stamp, std::make_shared<const StoredRecords>(reading.records));
        }
        return {lookUp(reading.records.texts)};
    }
    return {};
}

// Adds the monitor's record to the file under its lock, unless another caller stored one meanwhile, and
// logs what came of it.
void storeCapability(const fs::path& path, const std::string& modelName, const std::string& fw,
                     const std::string& serialNumber, const std::string& capability,
                     CacheFileReading& reading, ILogger* logger, platform::Clock& clock) {
    std::string helperLine;
    const platform::SharedFileLog keepLine = [&](const std::string& line) {
        logLine(logger, LoggerLevel::Warning, line);
        helperLine = line;
    };
    const platform::SharedFileAccept accept = [&reading](const std::string& bytes) {
        return reading.accept(bytes);
    };
    // Read again under the lock: another caller may have written the file meanwhile.
    bool storedMeanwhile = false;
    std::string failure;
    reading.records = {};
    reading.onDisk = false;
    const bool written = platform::mergeIntoSharedFile(
        path, clock, accept,
        [&]() -> std::string {
            if (findRecord(reading.records.texts, modelName, fw)) {
                storedMeanwhile = true;
                return {};
            }
            const json added = {{"Index", reading.records.texts.size()},
                                {"ModelName", modelName},
                                {"FWVersion", fw},
                                {"SeriesNumber", serialNumber},
                                {"CapabilityString", capability}};
            try {
                return recordsText(reading.records.texts, added);
            } catch (const json::exception& exception) {
                failure = exception.what();
                return {};
            }
        },
        keepLine,
        [&](const fs::path& file, const std::string& bytes) {
            return storedMeanwhile || (failure.empty() && platform::writeFileAtomically(file, bytes));
        },
        kCacheBounds.bytes);
    if (storedMeanwhile) {
        return;
    }
    if (failure.empty() && !written) {
        failure = helperLine.empty() ? std::string("cannot write ") + path.string() : helperLine;
    }
    const bool appending = reading.onDisk;
    if (appending) {
        logLine(logger, failure.empty() ? LoggerLevel::Information : LoggerLevel::Error,
                failure.empty() ? cacheText(CacheText::appended) + modelName + " - " + fw
                                : cacheText(CacheText::appendFailed) + failure);
    } else {
        logLine(logger, failure.empty() ? LoggerLevel::Information : LoggerLevel::Error,
                failure.empty() ? cacheText(CacheText::created) + modelName
                                : cacheText(CacheText::createFailed) + failure);
    }
}

}  // namespace

std::string trimControlCharacters(const std::string& utf8) {
    std::size_t begin = 0;
    std::size_t end = utf8.size();
    while (begin < end) {
        const auto [c, length] = decodeAt(utf8, begin);
        if (!isControlOrFormat(c)) {
            break;
        }
        begin += length;
    }
    while (end > begin) {
        const std::size_t start = startBefore(utf8, end);
        if (!isControlOrFormat(decodeAt(utf8, start).first)) {
            break;
        }
        end = start;
    }
    return utf8.substr(begin, end - begin);
}

bool parenthesesBalanced(const std::string& capabilities) {
    long depth = 0;
    for (const char c : capabilities) {
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        if (depth < 0) {
            return false;
        }
    }
    return depth == 0;
}

fs::path CapabilityCache::keptAsidePath(const fs::path& file, platform::Clock& clock) {
    return platform::damagedFilePath(file, clock);
}

std::string CapabilityCache::capabilities(const fs::path& dataFolder, const std::string& modelName,
                                          const std::string& serialNumber, const ReadText& readFirmware,
                                          const ReadText& readCapabilities, ILogger* logger,
                                          platform::Clock& clock) {
    return capabilities(
        dataFolder, modelName, serialNumber, readFirmware,
        [&readCapabilities] {
            return CapabilityText{readCapabilities(), true};
        },
        logger, clock);
}

std::string CapabilityCache::capabilities(const fs::path& dataFolder, const std::string& modelName,
                                          const std::string& serialNumber, const ReadText& readFirmware,
                                          const ReadCapabilityText& readCapabilities, ILogger* logger,
                                          platform::Clock& clock) {
    const fs::path folder = dataFolder / kFolderName;
    const fs::path path = folder / kFileName;
    std::error_code error;
    if (!fs::exists(folder, error)) {
        if (!fs::create_directories(folder, error) && !fs::is_directory(folder)) {
            logLine(logger, LoggerLevel::Error, cacheText(CacheText::folderFailed) + error.message());
            return readCapabilities().text;
        }
        logLine(logger, LoggerLevel::Information, cacheText(CacheText::folderMade));
    }
    const std::string fw = readFirmware();

    // Other processes (the C interface's clients, a second program) share the file: it is read and
    // written through the platform's stored-file helpers, never through a link or a pipe planted at its
    // name, and changed only under its file lock.
    CacheFileReading reading;
    reading.logger = logger;
    const CacheLookup lookup = lookUpCapability(path, modelName, fw, reading, logger);
    if (lookup.stored) {
        return *lookup.stored;
    }
    if (!lookup.readable) {
        return readCapabilities().text;
    }

    // The monitor is read without the lock: a capability string takes seconds to arrive.
    const auto read = readCapabilities();
    const std::string& capability = read.text;
    if (capability.empty()) {
        // A failed read must not be stored: it would be answered from the file for good.
        logLine(logger, LoggerLevel::Warning,
                "Capability string of " + modelName + " - " + fw + " is empty; not stored");
        return capability;
    }
    if (!read.whole) {
        // Nor a cut one: the monitor's presets would stay missing at every later start.
        logLine(logger, LoggerLevel::Warning,
                "Capability string of " + modelName + " - " + fw +
                    " was cut short; used for now, not stored, asked again next time");
        return capability;
    }
    storeCapability(path, modelName, fw, serialNumber, capability, reading, logger, clock);
    return capability;
}

}  // namespace lumora::sdk
