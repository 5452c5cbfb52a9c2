#include "tests/support/PrivateRun.h"

#include <QProcess>
#include <cstdlib>
#include <string_view>

namespace velmo::test {

QString privateRunner() {
    return QStringLiteral(VELMO_PRIVATE_RUN);
}

const std::optional<std::string>& privateRunUnavailable() {
    static const std::optional<std::string> reason = []() -> std::optional<std::string> {
        QProcess probe;
        probe.start(privateRunner(), {});
        if (!probe.waitForFinished(10000)) {
            return "the private /run runner did not run: " + probe.errorString().toStdString();
        }
        if (probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0) {
            return std::nullopt;
        }
        return "no /run of the app's own can be made here, and the app would reach the "
               "machine's helper: " +
               QString::fromLocal8Bit(probe.readAllStandardError()).trimmed().toStdString();
    }();
    return reason;
}

PrivateRunVerdict privateRunVerdict(const std::optional<std::string>& unavailable,
                                    const char* ciVariable) {
    if (!unavailable) {
        return {};
    }
    const std::string_view ci = ciVariable == nullptr ? "" : ciVariable;
    const bool underCi =
        ci == "1" || QString::fromUtf8(ci.data(), static_cast<qsizetype>(ci.size()))
                             .compare("true", Qt::CaseInsensitive) == 0;
    if (underCi) {
        return {PrivateRunVerdict::Act::fail,
                *unavailable + " (under CI a test that starts the app fails rather than skip)"};
    }
    return {PrivateRunVerdict::Act::skip, *unavailable};
}

PrivateRunVerdict privateRunVerdict() {
    return privateRunVerdict(privateRunUnavailable(), std::getenv("CI"));
}

} // namespace velmo::test
