#pragma once

#include "runtime/Plist.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace velmo::test {

// Writes keyed archives through libplist: objects go into "$objects" ("$null" first) and refer
// to each other by UID.
class KeyedArchiveWriter {
public:
    using Ref = std::uint64_t;
    using Fields = std::vector<std::pair<std::string, runtime::PlistNode>>;

    KeyedArchiveWriter();

    // A raw entry of "$objects".
    Ref add(runtime::PlistNode object);
    // A slot to fill later, for objects that refer to themselves.
    Ref reserve();
    void fill(Ref slot, runtime::PlistNode object);

    Ref string(const std::string& s);
    Ref data(const std::vector<std::uint8_t>& bytes);
    Ref uuid(const std::array<std::uint8_t, 16>& bytes);
    Ref array(const std::vector<Ref>& members);
    Ref set(const std::vector<Ref>& members);
    Ref dictionary(const std::vector<std::pair<Ref, Ref>>& entries);
    // An object of `className` ("$classes" is the name, then `superclasses`).
    Ref object(const std::string& className, Fields fields,
               const std::vector<std::string>& superclasses = {"NSObject"});
    runtime::PlistNode objectNode(const std::string& className, Fields fields,
                                  const std::vector<std::string>& superclasses = {"NSObject"});

    static runtime::PlistNode uid(Ref r) { return runtime::PlistNode::makeUid(r); }

    void setRoot(Ref root) { root_ = root; }
    runtime::PlistNode archive() const;
    std::string binary() const { return runtime::binaryPlist(archive()); }
    std::string xml() const { return runtime::xmlPlist(archive()); }

private:
    Ref classRef(const std::string& name, const std::vector<std::string>& superclasses);
    Ref collection(const char* className, const std::vector<Ref>& members);

    std::vector<runtime::PlistNode> objects_;
    std::map<std::string, Ref> classes_;
    Ref root_ = 0;
};

} // namespace velmo::test
