#pragma once

#include "tests/support/KeyedArchiveWriter.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmo::test {

struct BtmItemPlan {
    std::optional<std::string> bookmark; // bookmark bytes
    std::int64_t type = 4;
};

struct BtmContainerPlan {
    std::optional<std::array<std::uint8_t, 16>> identifier;
    std::optional<std::string> bookmark;
    std::optional<std::vector<BtmItemPlan>> items; // written as a set
    std::optional<std::int64_t> userElection;      // left out when absent
};

enum class ContainerCollection { array, set };
enum class PlistFormat { binary, xml };

// Background-task stores as the system lays them out: a root dictionary whose
// "backgroundItems" is a BackgroundItems object holding "allContainers".
class BtmStoreBuilder {
public:
    explicit BtmStoreBuilder(ContainerCollection collection = ContainerCollection::array)
        : collection_(collection) {}

    BtmStoreBuilder& add(BtmContainerPlan container);
    // Writes the store into `w` and returns its root dictionary.
    KeyedArchiveWriter::Ref write(KeyedArchiveWriter& w) const;
    std::string bytes(PlistFormat format = PlistFormat::binary) const;

    static KeyedArchiveWriter::Ref bookmarkObject(KeyedArchiveWriter& w, const std::string& bytes);
    static KeyedArchiveWriter::Ref containerObject(KeyedArchiveWriter& w,
                                                   const BtmContainerPlan& plan);

private:
    ContainerCollection collection_;
    std::vector<BtmContainerPlan> containers_;
};

// The first `keep` bytes.
std::string truncated(const std::string& bytes, std::size_t keep);

} // namespace velmo::test
