#include "protocol/OlderCopies.h"

#include "protocol/Constants.h"

#include <cerrno>

namespace velmo::protocol {

std::string oldCopyNameOf(std::string_view entryName, int number) {
    std::string name(entryName);
    name.append(kOldCopySuffix);
    if (number > 1) {
        name.append(".").append(std::to_string(number));
    }
    return name;
}

std::optional<std::string_view> entryOfOldCopy(std::string_view name) {
    const auto end = name.rfind(kOldCopySuffix);
    if (end == std::string_view::npos || end == 0) {
        return std::nullopt;
    }
    const std::string_view rest = name.substr(end + kOldCopySuffix.size());
    if (!rest.empty()) {
        if (rest.size() < 2 || rest.front() != '.' ||
            rest.find_first_not_of("0123456789", 1) != std::string_view::npos) {
            return std::nullopt;
        }
    }
    return name.substr(0, end);
}

bool isOldCopyName(std::string_view name) {
    return entryOfOldCopy(name).has_value();
}

OlderCopies findOlderCopies(std::string_view entryName,
                            const std::function<KeptName(const std::string& name)>& look) {
    OlderCopies out;
    for (int number = 1; number <= kMaxOlderCopies; ++number) {
        const std::string name = oldCopyNameOf(entryName, number);
        switch (look(name)) {
        case KeptName::free:
            if (!out.firstFree) {
                out.firstFree = number;
            }
            break;
        case KeptName::sameContent:
            out.holdsCopyInTheWay = true;
            return out;
        case KeptName::otherContent:
            break;
        case KeptName::unreadable:
            return {false, std::nullopt, name};
        }
    }
    return out;
}

CopyInTheWay planForCopyInTheWay(std::optional<bool> destinationSame, const OlderCopies& kept) {
    if (!destinationSame) {
        return CopyInTheWay::none;
    }
    if (*destinationSame || kept.holdsCopyInTheWay) {
        return CopyInTheWay::replaceSame;
    }
    return kept.firstFree ? CopyInTheWay::setOlderAside : CopyInTheWay::refuse;
}

KeptAs keepAsOlderCopy(std::string_view entryName,
                       const std::function<int(const std::string& name)>& keepAs) {
    KeptAs out{{}, EEXIST};
    for (int number = 1; number <= kMaxOlderCopies; ++number) {
        std::string name = oldCopyNameOf(entryName, number);
        out.error = keepAs(name);
        if (out.error == 0) {
            out.name = std::move(name);
            return out;
        }
        if (out.error != EEXIST) {
            return out;
        }
    }
    return out;
}

std::string olderCopiesFull(std::string_view entryName, std::string_view folder) {
    return std::string(folder) + " already keeps " + std::to_string(kMaxOlderCopies) +
           " older copies of " + std::string(entryName) + " (" + oldCopyNameOf(entryName) + " to " +
           oldCopyNameOf(entryName, kMaxOlderCopies) +
           "): delete those no longer needed, then try again";
}

} // namespace velmo::protocol
