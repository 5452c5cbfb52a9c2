#pragma once

#include "monitor/MemorySnapshot.h"

#include <optional>
#include <string>

namespace velmo::popover {

// What a Polish tells the user when it is done.
struct PolishOutcome {
    // The helper was not enabled at the tap: shown from the start of the run.
    static const std::string& needsApproval();
    // The helper was enabled but refused, failed or could not be reached.
    static const std::string& unreachable();
    // The helper flushed, and the purge waited because sound was playing.
    static const std::string& heldForAudio();
    // The full polish.
    static const std::string& roomToBreathe();

    // Percentages below this are not shown: too small to be told from noise.
    static constexpr int kSmallestPercentage = 2;

    // The share of used memory (total less free) the polish freed, in whole percent, truncated:
    // none without a sample before it, when use did not fall, or below the smallest shown.
    // An after-sample that reads no use at all gives 100.
    static std::optional<int> percentageFreed(const std::optional<monitor::MemorySnapshot>& before,
                                              const monitor::MemorySnapshot& after);
    // Total less free, never below zero.
    static std::uint64_t usedBytes(const monitor::MemorySnapshot& s);
};

} // namespace velmo::popover
