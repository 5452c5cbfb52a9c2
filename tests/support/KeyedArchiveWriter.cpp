#include "tests/support/KeyedArchiveWriter.h"

namespace velmo::test {

using runtime::PlistNode;

KeyedArchiveWriter::KeyedArchiveWriter() {
    objects_.push_back(PlistNode::makeString("$null"));
}

KeyedArchiveWriter::Ref KeyedArchiveWriter::add(PlistNode object) {
    objects_.push_back(std::move(object));
    return objects_.size() - 1;
}

KeyedArchiveWriter::Ref KeyedArchiveWriter::reserve() {
    return add(PlistNode::makeString("reserved"));
}

void KeyedArchiveWriter::fill(Ref slot, PlistNode object) {
    objects_.at(slot) = std::move(object);
}

KeyedArchiveWriter::Ref KeyedArchiveWriter::string(const std::string& s) {
    return add(PlistNode::makeString(s));
}

KeyedArchiveWriter::Ref KeyedArchiveWriter::data(const std::vector<std::uint8_t>& bytes) {
    return add(PlistNode::makeData(bytes));
}

KeyedArchiveWriter::Ref KeyedArchiveWriter::uuid(const std::array<std::uint8_t, 16>& bytes) {
    return object("NSUUID", {{"NS.uuidbytes", PlistNode::makeData({bytes.begin(), bytes.end()})}});
}

KeyedArchiveWriter::Ref KeyedArchiveWriter::collection(const char* className,
                                                       const std::vector<Ref>& members) {
    std::vector<PlistNode> refs;
    for (const auto m : members) {
        refs.push_back(uid(m));
    }
    return object(className, {{"NS.objects", PlistNode::makeArray(std::move(refs))}});
}

KeyedArchiveWriter::Ref KeyedArchiveWriter::array(const std::vector<Ref>& members) {
    return collection("NSArray", members);
}

KeyedArchiveWriter::Ref KeyedArchiveWriter::set(const std::vector<Ref>& members) {
    return collection("NSSet", members);
}

KeyedArchiveWriter::Ref
KeyedArchiveWriter::dictionary(const std::vector<std::pair<Ref, Ref>>& entries) {
    std::vector<PlistNode> keys;
    std::vector<PlistNode> values;
    for (const auto& [k, v] : entries) {
        keys.push_back(uid(k));
        values.push_back(uid(v));
    }
    return object("NSDictionary", {{"NS.keys", PlistNode::makeArray(std::move(keys))},
                                   {"NS.objects", PlistNode::makeArray(std::move(values))}});
}

KeyedArchiveWriter::Ref KeyedArchiveWriter::classRef(const std::string& name,
                                                     const std::vector<std::string>& superclasses) {
    if (const auto it = classes_.find(name); it != classes_.end()) {
        return it->second;
    }
    std::vector<PlistNode> chain{PlistNode::makeString(name)};
    for (const auto& s : superclasses) {
        chain.push_back(PlistNode::makeString(s));
    }
    const auto ref = add(PlistNode::makeDictionary(
        {{"$classname", PlistNode::makeString(name)}, {"$classes", PlistNode::makeArray(chain)}}));
    classes_.emplace(name, ref);
    return ref;
}

PlistNode KeyedArchiveWriter::objectNode(const std::string& className, Fields fields,
                                         const std::vector<std::string>& superclasses) {
    fields.insert(fields.begin(), {"$class", uid(classRef(className, superclasses))});
    return PlistNode::makeDictionary(std::move(fields));
}

KeyedArchiveWriter::Ref KeyedArchiveWriter::object(const std::string& className, Fields fields,
                                                   const std::vector<std::string>& superclasses) {
    return add(objectNode(className, std::move(fields), superclasses));
}

PlistNode KeyedArchiveWriter::archive() const {
    return PlistNode::makeDictionary({
        {"$version", PlistNode::makeInteger(100000)},
        {"$archiver", PlistNode::makeString("NSKeyedArchiver")},
        {"$top", PlistNode::makeDictionary({{"root", uid(root_)}})},
        {"$objects", PlistNode::makeArray(objects_)},
    });
}

} // namespace velmo::test
