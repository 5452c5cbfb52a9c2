// Writes the seed files of the startup fuzzers from the test generators:
//   startup_fuzz_seeds <fuzz/corpus>
#include "tests/support/BookmarkWriter.h"
#include "tests/support/BtmStoreBuilder.h"

#include <fstream>
#include <iostream>
#include <string>

using namespace velmo::test;

namespace {

// Creates or truncates the file; the folder must already exist, as ofstream creates none.
void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace

int main(int argc, char** argv) {
    // Exactly one argument, the corpus folder, is required; anything else exits with status 2.
    if (argc != 2) {
        std::cerr << "usage: startup_fuzz_seeds <corpus folder>\n";
        return 2;
    }
    const std::string root = argv[1];
    const std::array<std::uint8_t, 16> id{1, 2, 3};
    // A set-based store with one item that carries an id and a child bookmark, and one item with
    // neither.
    BtmStoreBuilder store(ContainerCollection::set);
    store.add(
        {id, makeBookmark({"usr"}), std::vector<BtmItemPlan>{{makeBookmark({"usr", "bin"})}}, 0});
    store.add({std::nullopt, makeBookmark({"opt", "x"}), std::nullopt, -1});
    write(root + "/btm_store/set.btm", store.bytes());
    // The same store is written in both binary and XML plist form, and the binary form also seeds
    // the plist fuzzer.
    write(root + "/btm_store/set.xml", store.bytes(PlistFormat::xml));
    BtmStoreBuilder array(ContainerCollection::array);
    array.add({std::nullopt, makeBookmark({"usr"}), std::nullopt, 2});
    write(root + "/btm_store/array.btm", array.bytes());
    write(root + "/plist/archive.bplist", store.bytes());

    write(root + "/bookmark/usr-bin", makeBookmark({"usr", "bin"}));
    // A chained-TOC bookmark and an empty one cover the parser's other layouts.
    write(root + "/bookmark/chained", makeBookmark({"opt", "app", "run"}, true));
    write(root + "/bookmark/root", makeBookmark({}));
    return 0;
}
