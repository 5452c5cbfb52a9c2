#include "tests/support/RawBinaryPlist.h"

namespace velmo::test {
namespace {

void appendBigEndian(std::string& out, std::uint64_t v, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

} // namespace

std::string RawBinaryPlist::containerMarker(std::uint8_t kind, std::size_t count) {
    std::string out;
    if (count < 15) {
        out.push_back(static_cast<char>(kind | count));
    } else {
        out.push_back(static_cast<char>(kind | 0x0F));
        out.push_back(static_cast<char>(0x12)); // a 4-byte integer follows
        appendBigEndian(out, count, 4);
    }
    return out;
}

void RawBinaryPlist::appendRef(std::string& out, std::size_t ref) {
    appendBigEndian(out, ref, 4);
}

std::size_t RawBinaryPlist::addString(const std::string& ascii) {
    objects_.push_back(containerMarker(0x50, ascii.size()) + ascii);
    return objects_.size() - 1;
}

std::size_t RawBinaryPlist::addInteger(std::uint8_t value) {
    objects_.push_back(std::string{static_cast<char>(0x10), static_cast<char>(value)});
    return objects_.size() - 1;
}

std::size_t RawBinaryPlist::addArray(const std::vector<std::size_t>& refs) {
    objects_.emplace_back();
    setArray(objects_.size() - 1, refs);
    return objects_.size() - 1;
}

void RawBinaryPlist::setArray(std::size_t index, const std::vector<std::size_t>& refs) {
    auto out = containerMarker(0xA0, refs.size());
    for (const auto r : refs) {
        appendRef(out, r);
    }
    objects_[index] = std::move(out);
}

std::size_t RawBinaryPlist::addDictionary(const std::vector<std::size_t>& keys,
                                          const std::vector<std::size_t>& values) {
    auto out = containerMarker(0xD0, keys.size());
    for (const auto k : keys) {
        appendRef(out, k);
    }
    for (const auto v : values) {
        appendRef(out, v);
    }
    objects_.push_back(std::move(out));
    return objects_.size() - 1;
}

std::string RawBinaryPlist::bytes(std::size_t top) const {
    std::string out = "bplist00";
    std::vector<std::size_t> offsets;
    for (const auto& o : objects_) {
        offsets.push_back(out.size());
        out += o;
    }
    const auto table = out.size();
    for (const auto off : offsets) {
        appendBigEndian(out, off, 4);
    }
    out.append(6, '\0');
    out.push_back(4); // offset width
    out.push_back(4); // reference width
    appendBigEndian(out, objects_.size(), 8);
    appendBigEndian(out, top, 8);
    appendBigEndian(out, table, 8);
    return out;
}

} // namespace velmo::test
