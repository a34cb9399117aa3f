#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "scripted_channel.h"

namespace lumora::sdk::testing {

// A fuzz input as a channel's script: each reply is a length byte and its bytes (a length of 0 is a
// read that fails, 0xFF makes the next write unacknowledged instead); the last reply may be cut short.
inline void scriptReplies(ScriptedChannel& channel, std::span<const std::uint8_t> input) {
    while (!input.empty()) {
        const std::size_t length = input[0];
        input = input.subspan(1);
        if (length == 0xFF) {
            channel.writeResults.push_back(false);
            continue;
        }
        const auto reply = input.first(std::min(length, input.size()));
        channel.replies.emplace_back(reply.begin(), reply.end());
        input = input.subspan(reply.size());
    }
}

}  // namespace lumora::sdk::testing
