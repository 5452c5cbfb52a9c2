#pragma once

#include <string>

namespace velmo::helperclient {

// The daemon's registration state, from the service manager's raw value.
class InstallStatus {
public:
    enum class Kind { notRegistered, requiresApproval, enabled, notFound, unknown };

    static InstallStatus fromRaw(int raw);
    static InstallStatus notRegistered() { return InstallStatus(Kind::notRegistered, 0); }
    static InstallStatus requiresApproval() { return InstallStatus(Kind::requiresApproval, 2); }
    static InstallStatus enabled() { return InstallStatus(Kind::enabled, 1); }
    static InstallStatus notFound() { return InstallStatus(Kind::notFound, 3); }
    static InstallStatus unknown(int raw) { return InstallStatus(Kind::unknown, raw); }

    Kind kind() const { return kind_; }
    int rawValue() const { return raw_; }
    std::string description() const;

    // Equal when the same case and, for unknown, the same raw value.
    bool operator==(const InstallStatus& other) const {
        return kind_ == other.kind_ && (kind_ != Kind::unknown || raw_ == other.raw_);
    }

private:
    InstallStatus(Kind k, int raw) : kind_(k), raw_(raw) {}
    Kind kind_;
    int raw_;
};

enum class HelperReadiness { ready, needsApproval, notResponding };

} // namespace velmo::helperclient
