#include "platform/linux/ProcText.h"

#include "runtime/Text.h"

#include <charconv>
#include <cstdlib>

namespace velmo::platform::proctext {
namespace {

// Calls fn(line) for every complete (newline-terminated) line.
template <class Fn> void forEachLine(std::string_view text, Fn&& fn) {
    std::size_t start = 0;
    while (start < text.size()) {
        const auto nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            return;
        }
        fn(text.substr(start, nl - start));
        start = nl + 1;
    }
}

bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

// The text up to its first newline.
std::string_view firstLine(std::string_view s) {
    return s.substr(0, s.find('\n'));
}

// Splits off the next space-separated token.
std::string_view nextToken(std::string_view& s) {
    while (!s.empty() && isSpace(s.front())) {
        s.remove_prefix(1);
    }
    std::size_t n = 0;
    while (n < s.size() && !isSpace(s[n])) {
        ++n;
    }
    const auto token = s.substr(0, n);
    s.remove_prefix(n);
    return token;
}

template <class T> std::optional<T> toNumber(std::string_view s) {
    T value{};
    const auto* end = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(s.data(), end, value);
    if (ec != std::errc{} || ptr != end || s.empty()) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> toDouble(std::string_view s) {
    // Not strtod: it follows the process locale, and under a comma-decimal one "12.50" would read
    // as 12 or fail. The kernel always writes a dot.
    return toNumber<double>(s);
}

// "MemTotal:  24682172 kB" -> bytes.
std::optional<std::uint64_t> meminfoBytes(std::string_view rest) {
    auto number = nextToken(rest);
    const auto unit = nextToken(rest);
    auto v = toNumber<std::uint64_t>(number);
    if (!v) {
        return std::nullopt;
    }
    if (unit == "kB") {
        return *v * 1024;
    }
    return unit.empty() ? v : std::nullopt;
}

} // namespace

std::optional<MemInfo> parseMeminfo(std::string_view text) {
    MemInfo m;
    forEachLine(text, [&](std::string_view line) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            return;
        }
        const auto key = line.substr(0, colon);
        const auto value = meminfoBytes(line.substr(colon + 1));
        if (!value) {
            return;
        }
        struct Field {
            std::string_view key;
            std::optional<std::uint64_t> MemInfo::*field;
        };
        static constexpr Field fields[] = {
            {"MemTotal", &MemInfo::total},
            {"MemFree", &MemInfo::free},
            {"MemAvailable", &MemInfo::available},
            {"Active", &MemInfo::active},
            {"Inactive", &MemInfo::inactive},
            {"Unevictable", &MemInfo::unevictable},
            {"KernelStack", &MemInfo::kernelStack},
            {"PageTables", &MemInfo::pageTables},
            {"SUnreclaim", &MemInfo::slabUnreclaimable},
            {"Zswap", &MemInfo::zswap},
            {"SwapTotal", &MemInfo::swapTotal},
            {"SwapFree", &MemInfo::swapFree},
        };
        for (const auto& f : fields) {
            if (f.key == key) {
                m.*f.field = value;
                return;
            }
        }
    });
    if (!m.total || *m.total == 0) {
        return std::nullopt;
    }
    return m;
}

std::optional<VmStat> parseVmstat(std::string_view text) {
    VmStat v;
    bool any = false;
    forEachLine(text, [&](std::string_view line) {
        auto rest = line;
        const auto key = nextToken(rest);
        const auto value = toNumber<std::uint64_t>(nextToken(rest));
        if (!value) {
            return;
        }
        any = true;
        if (key == "pgmajfault") {
            v.majorFaults = *value;
        } else if (key == "nr_vmscan_write") {
            v.reclaimWrites = *value;
        } else if (key == "pswpin") {
            v.swapIns = *value;
        } else if (key == "pswpout") {
            v.swapOuts = *value;
        } else if (key == "zswpin") {
            v.zswapIns = *value;
        } else if (key == "zswpout") {
            v.zswapOuts = *value;
        }
    });
    if (!any) {
        return std::nullopt;
    }
    return v;
}

std::optional<PressureStall> parsePressure(std::string_view text) {
    std::optional<double> some;
    std::optional<double> full;
    forEachLine(text, [&](std::string_view line) {
        auto rest = line;
        const auto kind = nextToken(rest);
        for (auto token = nextToken(rest); !token.empty(); token = nextToken(rest)) {
            if (token.starts_with("avg10=")) {
                const auto v = toDouble(token.substr(6));
                if (v && *v >= 0 && kind == "some") {
                    some = v;
                } else if (v && *v >= 0 && kind == "full") {
                    full = v;
                }
            }
        }
    });
    if (!some) {
        return std::nullopt;
    }
    return PressureStall{*some, full.value_or(0)};
}

std::vector<SwapDevice> parseSwaps(std::string_view text) {
    std::vector<SwapDevice> out;
    bool header = true;
    forEachLine(text, [&](std::string_view line) {
        if (header) {
            header = false;
            if (line.starts_with("Filename")) {
                return;
            }
        }
        auto rest = line;
        SwapDevice d;
        d.name = std::string(nextToken(rest));
        d.type = std::string(nextToken(rest));
        const auto size = toNumber<std::uint64_t>(nextToken(rest));
        const auto used = toNumber<std::uint64_t>(nextToken(rest));
        if (d.name.empty() || !size || !used) {
            return;
        }
        d.sizeBytes = *size * 1024;
        d.usedBytes = *used * 1024;
        out.push_back(std::move(d));
    });
    return out;
}

std::optional<std::uint64_t> parseZramMemUsed(std::string_view text) {
    if (text.empty() || text.back() != '\n') {
        return std::nullopt;
    }
    auto rest = text;
    nextToken(rest);
    nextToken(rest);
    return toNumber<std::uint64_t>(runtime::trim(nextToken(rest)));
}

std::optional<CpuTicks> parseCpuTicks(std::string_view text) {
    std::optional<CpuTicks> result;
    forEachLine(text, [&](std::string_view line) {
        auto rest = line;
        if (result || nextToken(rest) != "cpu") {
            return;
        }
        std::uint64_t f[8] = {};
        int n = 0;
        for (; n < 8; ++n) {
            const auto token = nextToken(rest);
            if (token.empty()) {
                break;
            }
            const auto v = toNumber<std::uint64_t>(token);
            if (!v) {
                return;
            }
            f[n] = *v;
        }
        if (n < 4) {
            return;
        }
        // user nice system idle iowait irq softirq steal
        result = CpuTicks{f[0], f[1], f[2] + f[5] + f[6] + f[7], f[3] + f[4]};
    });
    return result;
}

std::optional<std::uint32_t> parseRunningTasks(std::string_view text) {
    std::optional<std::uint32_t> result;
    forEachLine(text, [&](std::string_view line) {
        auto rest = line;
        if (!result && nextToken(rest) == "procs_running") {
            result = toNumber<std::uint32_t>(nextToken(rest));
        }
    });
    return result;
}

std::optional<int> parseCpuList(std::string_view text) {
    text = runtime::trim(firstLine(text));
    if (text.empty()) {
        return std::nullopt;
    }
    long count = 0;
    while (!text.empty()) {
        const auto comma = text.find(',');
        const auto range = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        const auto dash = range.find('-');
        const auto first = toNumber<unsigned>(range.substr(0, dash));
        const auto last =
            dash == std::string_view::npos ? first : toNumber<unsigned>(range.substr(dash + 1));
        if (!first || !last || *last < *first || *last - *first >= 65536) {
            return std::nullopt;
        }
        count += static_cast<long>(*last - *first) + 1;
        if (count > 65536) {
            return std::nullopt;
        }
    }
    return static_cast<int>(count);
}

std::optional<std::int64_t> parseBootTime(std::string_view text) {
    std::optional<std::int64_t> result;
    forEachLine(text, [&](std::string_view line) {
        auto rest = line;
        if (!result && nextToken(rest) == "btime") {
            result = toNumber<std::int64_t>(nextToken(rest));
        }
    });
    return result;
}

bool parseProcStat(std::string_view text, ProcStat& out) {
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        return false;
    }
    const auto pid = toNumber<int>(runtime::trim(text.substr(0, open)));
    if (!pid) {
        return false;
    }
    out.pid = *pid;
    out.name.assign(text.data() + open + 1, close - open - 1);

    auto rest = text.substr(close + 1);
    std::string_view f[22];
    for (auto& field : f) {
        field = nextToken(rest);
        // The last field we need is followed by more; a newline only ends the whole line.
        if (!field.empty() && field.back() == '\n') {
            field.remove_suffix(1);
        }
        if (field.empty()) {
            return false;
        }
    }
    const auto ppid = toNumber<int>(f[1]);
    const auto flags = toNumber<std::uint32_t>(f[6]);
    const auto utime = toNumber<std::uint64_t>(f[11]);
    const auto stime = toNumber<std::uint64_t>(f[12]);
    const auto start = toNumber<std::uint64_t>(f[19]);
    const auto rss = toNumber<std::int64_t>(f[21]);
    if (f[0].size() != 1 || !ppid || !flags || !utime || !stime || !start || !rss) {
        return false;
    }
    out.state = f[0][0];
    out.parentPid = *ppid;
    out.flags = *flags;
    out.userTicks = *utime;
    out.systemTicks = *stime;
    out.startTicks = *start;
    out.residentPages = *rss > 0 ? static_cast<std::uint64_t>(*rss) : 0;
    return true;
}

std::string_view stripDeleted(std::string_view exePath) {
    constexpr std::string_view mark = " (deleted)";
    if (exePath.size() > mark.size() && exePath.substr(exePath.size() - mark.size()) == mark) {
        exePath.remove_suffix(mark.size());
    }
    return exePath;
}

} // namespace velmo::platform::proctext
