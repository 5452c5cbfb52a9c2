/*
 * Supplies the fixed outcome sentences, each built once in a function-local static so every caller
 * gets the same stable reference, and works out the share of used memory a polish freed by
 * comparing the used bytes of two samples in integer arithmetic.
 */
#include "popover/PolishOutcome.h"

#include "core/PlatformWords.h"

namespace velmo::popover {

const std::string& PolishOutcome::needsApproval() {
    static const std::string text =
        core::platformText("A gentle tidy. Approve Velmo in Login Items for a full polish.");
    return text;
}

const std::string& PolishOutcome::unreachable() {
    static const std::string text = "A gentle tidy. Couldn't reach the helper for a full polish.";
    return text;
}

const std::string& PolishOutcome::heldForAudio() {
    static const std::string text =
        "A gentle tidy. Held off the deep polish so your audio stays smooth.";
    return text;
}

const std::string& PolishOutcome::roomToBreathe() {
    static const std::string text = core::platformText("Now, your Mac has room to breathe.");
    return text;
}

std::uint64_t PolishOutcome::usedBytes(const monitor::MemorySnapshot& s) {
    return s.totalBytes > s.freeBytes ? s.totalBytes - s.freeBytes : 0;
}

std::optional<int>
PolishOutcome::percentageFreed(const std::optional<monitor::MemorySnapshot>& before,
                               const monitor::MemorySnapshot& after) {
    if (!before) {
        return std::nullopt;
    }
    const std::uint64_t usedBefore = usedBytes(*before);
    const std::uint64_t usedAfter = usedBytes(after);
    // Use that stayed the same or rose gives nothing rather than a zero or negative percentage.
    if (usedAfter >= usedBefore) {
        return std::nullopt;
    }
    if (usedAfter == 0) {
        return 100;
    }
    // Whole numbers all the way: in floating point a 29 % drop can come out as 28.999... and
    // truncate to 28. The product is widened so no amount of memory overflows it.
    __extension__ using Wide = unsigned __int128;
    // Example: 1000 bytes used before and 710 after give 290 × 100 / 1000 = 29; 985 after gives 1,
    // which falls under the floor of 2 and returns nothing.
    const auto percent =
        static_cast<int>(static_cast<Wide>(usedBefore - usedAfter) * 100 / usedBefore);
    if (percent < kSmallestPercentage) {
        return std::nullopt;
    }
    return percent;
}

} // namespace velmo::popover
