#pragma once

#include <functional>
#include <string>
#include <vector>

// What this test program's own calls to the disk do under the folders a test names: it defines
// write, fsync, renameat, renameat2 and unlinkat itself (DiskFaults.cpp), so the daemon's code
// linked into it meets a full folder or an I/O error at the call a test chooses, and a test can
// look at the moment just before each rename or unlink is made.
namespace velmo::helper::test::disk {

enum class Fault {
    none,
    // Room for `allowed` more writes to files in the folder: every later one fails with ENOSPC.
    full,
    // The write, sync or rename in the folder after `allowed` of them fails with EIO, once.
    ioError,
};

// Arms `fault` under `folder` until disarm(); the count of calls starts afresh.
void arm(Fault fault, const std::string& folder, int allowed);
void disarm();
// How many calls under the folder failed since arm().
int faultsMade();

// Calls `before` with "rename OLD NEW", "exchange ONE OTHER" or "unlink PATH" (full paths) just
// before each such change under one of `folders` is made, until unwatch(). The removal of a
// record's temporary file left by a save cut short is not told.
void watch(const std::vector<std::string>& folders, std::function<void(const std::string&)> before);
void unwatch();

} // namespace velmo::helper::test::disk
