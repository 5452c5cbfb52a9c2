#include "tests/support/PrivateRun.h"

#include <QProcess>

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

} // namespace velmo::test
