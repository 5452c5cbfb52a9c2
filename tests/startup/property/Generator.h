#pragma once

#include "tests/startup/property/Sequence.h"
#include "tests/startup/property/Step.h"

#include <cstdint>
#include <optional>
#include <random>
#include <string>

namespace velmo::startup::property {

// Random sequences of what users and machines do, from a seed: first the folders as a machine
// may hold them (entries paused or removed by an earlier run, older copies, programs gone, units
// running or not), then steps chosen against the state the sequence has reached, so most of them
// act (a Disable where a row reads enabled, a member's move of a file that is there). The same
// seed gives the same sequence.
class Generator {
public:
    explicit Generator(std::uint64_t seed, LeaveOut leaveOut = {});

    Steps setup();
    // The next step, none once the sequence has its length.
    std::optional<Step> next(const Sequence& sequence);

private:
    int below(int n);
    bool chance(double p);
    template <class T> const T& pick(const std::vector<T>& from) {
        return from[static_cast<std::size_t>(below(static_cast<int>(from.size())))];
    }
    void setupDesktop(Steps& steps, const std::string& id);
    void setupUnit(Steps& steps, const std::string& id);
    Step userStep(const Sequence& sequence);
    Step faultStep();
    Step fileStep(const Sequence& sequence);
    Step memberStep(const Sequence& sequence);
    Step adminStep();

    std::mt19937_64 rng_;
    LeaveOut leaveOut_;
    int left_ = 0;
};

// One random sequence run to its end or its first broken rule.
struct Finding {
    std::uint64_t seed = 0;
    LeaveOut leaveOut;
    Steps steps;
    Violation violation;
    std::string story;
};
std::optional<Finding> explore(std::uint64_t seed, const LeaveOut& leaveOut = {});

// The rule and what it says, without the numbers of contents and steps: two findings of one
// shape are taken for one fault.
std::string shapeOf(const Violation& v);

// The shortest sequence found, taking steps out while a violation of the same shape still shows.
Steps shrink(Steps steps, const Violation& found, const LeaveOut& leaveOut = {});

} // namespace velmo::startup::property
