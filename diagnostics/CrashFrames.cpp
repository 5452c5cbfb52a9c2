/*
 * Turns raw backtrace addresses into module-relative frames using maps text in the "start-end
 * perms offset dev inode path" form. select trims a backtrace to the frames worth reporting. For a
 * signal it starts at the interrupted pc; otherwise it starts at the first frame in a runtime
 * library. It can then drop leading runtime-library frames. render writes one line per frame as a
 * module name plus its offset from the load base, looked up first in the crash-time maps and then
 * in the fallback text. All parsing works on string_views over the caller's buffers.
 */
#include "diagnostics/CrashFrames.h"

#include "diagnostics/SafeText.h"

namespace velmo::diagnostics::crashframes {
namespace {

// Reads hexadecimal digits from the front of `s`; false when there are none.
bool takeHex(std::string_view& s, std::uintptr_t& value) {
    value = 0;
    std::size_t i = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        int d = -1;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        } else {
            break;
        }
        value = value * 16 + static_cast<std::uintptr_t>(d);
    }
    s.remove_prefix(i);
    // With no digits, value is 0, s is left untouched and false is returned.
    return i > 0;
}

void skipSpaces(std::string_view& s) {
    while (!s.empty() && s.front() == ' ') {
        s.remove_prefix(1);
    }
}

void skipField(std::string_view& s) {
    skipSpaces(s);
    // Skips the leading spaces, then one run of non-space characters.
    while (!s.empty() && s.front() != ' ') {
        s.remove_prefix(1);
    }
}

struct MapLine {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::uintptr_t fileOffset = 0;
    std::string_view path;
};

// "start-end perms offset dev inode   path"
bool parseLine(std::string_view line, MapLine& out) {
    // Example: "7f00a000-7f00b000 r-xp 00001000 08:01 1234   /usr/lib/libc.so.6" gives start
    // 0x7f00a000, end 0x7f00b000, fileOffset 0x1000 and that path. An anonymous mapping leaves
    // path empty.
    if (!takeHex(line, out.start) || line.empty() || line.front() != '-') {
        return false;
    }
    line.remove_prefix(1);
    if (!takeHex(line, out.end)) {
        return false;
    }
    skipField(line); // perms
    skipSpaces(line);
    if (!takeHex(line, out.fileOffset)) {
        return false;
    }
    skipField(line); // dev
    skipField(line); // inode
    skipSpaces(line);
    out.path = line;
    return true;
}

std::string_view basename(std::string_view path) {
    // A binary replaced under a running process shows as "... (deleted)"; the module is the same.
    constexpr std::string_view deleted = " (deleted)";
    // The strict ">" means a path that is only " (deleted)" is left as it is.
    if (path.size() > deleted.size() && path.substr(path.size() - deleted.size()) == deleted) {
        path.remove_suffix(deleted.size());
    }
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool lookup(std::string_view maps, std::uintptr_t address, FrameModule& out) {
    std::string_view basePath;
    std::uintptr_t base = 0;
    while (!maps.empty()) {
        const std::size_t nl = maps.find('\n');
        const std::string_view line = maps.substr(0, nl);
        maps.remove_prefix(nl == std::string_view::npos ? maps.size() : nl + 1);
        MapLine m;
        if (!parseLine(line, m)) {
            continue;
        }
        // A module's first mapping sets its load base; later mappings of the same file share it.
        if (m.path.empty() || m.path != basePath) {
            basePath = m.path;
            base = m.start - m.fileOffset;
        }
        if (address >= m.start && address < m.end) {
            if (m.path.empty()) {
                // An address inside an anonymous mapping ends the search with no module, so
                // moduleOf tries the fallback next.
                return false;
            }
            out.name = basename(m.path);
            out.offset = address - base;
            return true;
        }
    }
    return false;
}

FrameModule moduleOf(std::uintptr_t address, std::string_view maps, std::string_view fallback) {
    FrameModule m;
    if (!lookup(maps, address, m)) {
        lookup(fallback, address, m);
    }
    return m;
}

bool isMachineryFrame(std::uintptr_t address, const Input& in) {
    return isMachinery(moduleOf(address, in.maps, in.fallback).name);
}

} // namespace

FrameModule findModule(std::string_view maps, std::uintptr_t address) {
    FrameModule m;
    lookup(maps, address, m);
    return m;
}

bool isMachinery(std::string_view name) {
    // Prefix matches, so versioned names such as "libc.so.6" and "libstdc++.so.6" count.
    return name.starts_with("libc.so") || name.starts_with("libc-") ||
           name.starts_with("libstdc++.so") || name.starts_with("libgcc_s.so");
}

std::size_t select(const Input& in, std::uintptr_t* out, std::size_t capacity) {
    std::size_t n = 0;
    // Frames beyond capacity are silently dropped.
    auto push = [&](std::uintptr_t a) {
        if (n < capacity) {
            out[n++] = a;
        }
    };
    std::size_t from = 0;
    if (in.fromSignal) {
        // The unwinder passes through the signal trampoline to the interrupted instruction
        // itself; everything before that is the handler.
        std::size_t at = in.count;
        for (std::size_t i = 0; i < in.count; ++i) {
            // The first exact match of the interrupted pc marks where the handler's own frames
            // end.
            if (in.raw[i] == in.pc) {
                at = i;
                break;
            }
        }
        if (at == in.count) {
            // No unwind through the trampoline: the site, then whatever follows the trampoline.
            push(in.pc);
            // If no machinery frame turns up, from stays at count and only the pc is reported.
            from = in.count;
            for (std::size_t i = 0; i < in.count; ++i) {
                if (isMachineryFrame(in.raw[i], in)) {
                    // Example: raw [h1, h2, libc trampoline, f, g] without the pc gives [pc, f,
                    // g].
                    from = i + 1;
                    break;
                }
            }
        } else {
            from = at;
        }
    } else {
        // The capture code's own frames come first, then the runtime's terminate and throw.
        for (std::size_t i = 0; i < in.count; ++i) {
            if (isMachineryFrame(in.raw[i], in)) {
                // Here the first machinery frame itself is kept, so terminate and throw frames
                // stay unless dropMachinery strips them.
                from = i;
                break;
            }
        }
    }
    for (std::size_t i = from; i < in.count; ++i) {
        push(in.raw[i]);
    }
    if (!in.dropMachinery) {
        return n;
    }
    std::size_t skip = 0;
    // Only leading machinery is removed; runtime-library frames further down the stack stay.
    while (skip < n && isMachineryFrame(out[skip], in)) {
        ++skip;
    }
    if (skip == n) {
        return n; // nothing but machinery: keep it rather than report no frame at all
    }
    for (std::size_t i = skip; i < n; ++i) {
        out[i - skip] = out[i];
    }
    return n - skip;
}

void render(SafeText& out, const std::uintptr_t* frames, std::size_t count, std::string_view maps,
            std::string_view fallback) {
    for (std::size_t i = 0; i < count; ++i) {
        char num[24];
        SafeText index(num, sizeof num);
        index.appendDecimal(static_cast<std::int64_t>(i));
        // Pads the index to four columns: "0" gets three spaces, "12" gets two, and four or more
        // digits get one.
        out.append(index.view()).appendRepeated(' ', index.size() < 4 ? 4 - index.size() : 1);
        const FrameModule m = moduleOf(frames[i], maps, fallback);
        if (m.name.empty()) {
            // With no module found, the absolute address is printed instead of an offset.
            out.append("??? ").appendHex(frames[i]);
        } else {
            out.append(m.name).append(" + ").appendHex(m.offset);
        }
        out.append("\n");
    }
}

} // namespace velmo::diagnostics::crashframes
