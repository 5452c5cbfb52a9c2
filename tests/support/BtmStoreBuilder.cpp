/*
 * Turns container plans into a keyed archive shaped like a background-task store. `write` builds
 * each container object in plan order and gathers them as an array or set, as chosen at
 * construction. It wraps them in a BackgroundItems object and returns the root dictionary. `bytes`
 * makes a fresh writer, sets that root and serialises it. Absent optional plan fields produce no
 * key at all, so tests can build stores that lack them.
 */
#include "tests/support/BtmStoreBuilder.h"

#include "tests/support/BookmarkWriter.h"

namespace velmo::test {

using runtime::PlistNode;

// Returns the builder so calls chain; containers are written in the order they were added.
BtmStoreBuilder& BtmStoreBuilder::add(BtmContainerPlan container) {
    containers_.push_back(std::move(container));
    return *this;
}

KeyedArchiveWriter::Ref BtmStoreBuilder::bookmarkObject(KeyedArchiveWriter& w,
                                                        const std::string& bytes) {
    // The bookmark bytes become a data object, referenced by uid under "data".
    return w.object("Bookmark", {{"data", KeyedArchiveWriter::uid(w.data(bytesOf(bytes)))}});
}

KeyedArchiveWriter::Ref BtmStoreBuilder::containerObject(KeyedArchiveWriter& w,
                                                         const BtmContainerPlan& plan) {
    KeyedArchiveWriter::Fields fields;
    // Each optional field is emitted only when set, in the order identifier, bookmark,
    // internalItems, userElection.
    if (plan.identifier) {
        fields.emplace_back("identifier", KeyedArchiveWriter::uid(w.uuid(*plan.identifier)));
    }
    if (plan.bookmark) {
        fields.emplace_back("bookmark", KeyedArchiveWriter::uid(bookmarkObject(w, *plan.bookmark)));
    }
    if (plan.items) {
        std::vector<KeyedArchiveWriter::Ref> items;
        for (const auto& item : *plan.items) {
            // "type" is always written, 4 unless the plan says otherwise, while the item's
            // bookmark is optional.
            KeyedArchiveWriter::Fields itemFields{{"type", PlistNode::makeInteger(item.type)}};
            if (item.bookmark) {
                itemFields.emplace_back("bookmark",
                                        KeyedArchiveWriter::uid(bookmarkObject(w, *item.bookmark)));
            }
            items.push_back(w.object("BackgroundItem", std::move(itemFields)));
        }
        // An engaged but empty items vector still writes an empty set, whereas an absent one
        // writes no key.
        fields.emplace_back("internalItems", KeyedArchiveWriter::uid(w.set(items)));
    }
    if (plan.userElection) {
        // Stored inline as an integer rather than as a uid reference like the object fields.
        fields.emplace_back("userElection", PlistNode::makeInteger(*plan.userElection));
    }
    return w.object("BackgroundItemContainer", std::move(fields));
}

KeyedArchiveWriter::Ref BtmStoreBuilder::write(KeyedArchiveWriter& w) const {
    std::vector<KeyedArchiveWriter::Ref> containers;
    for (const auto& c : containers_) {
        containers.push_back(containerObject(w, c));
    }
    const auto all =
        collection_ == ContainerCollection::set ? w.set(containers) : w.array(containers);
    const auto items =
        w.object("BackgroundItems", {{"allContainers", KeyedArchiveWriter::uid(all)}});
    // The root dictionary's key is itself a string object in the archive.
    return w.dictionary({{w.string("backgroundItems"), items}});
}

std::string BtmStoreBuilder::bytes(PlistFormat format) const {
    KeyedArchiveWriter w;
    // The root ref comes from objects `write` has just added to this same writer.
    w.setRoot(write(w));
    return format == PlistFormat::xml ? w.xml() : w.binary();
}

// substr clamps the count, so a `keep` beyond the length returns the whole string.
std::string truncated(const std::string& bytes, std::size_t keep) {
    return bytes.substr(0, keep);
}

} // namespace velmo::test
