#pragma once

#include "platform/ProcessRunner.h"

namespace velmo::platform {

// QProcess on the main loop: no shell, standard input closed, output merged and capped.
class QtProcessRunner final : public ProcessRunner {
public:
    static constexpr qsizetype kMaxOutput = 64 * 1024;
    runtime::Task<ProcessResult> run(std::string program,
                                     std::vector<std::string> arguments) override;
};

} // namespace velmo::platform
