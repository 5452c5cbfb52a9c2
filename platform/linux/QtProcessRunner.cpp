#include "platform/linux/QtProcessRunner.h"

#include <QCoro/QCoroSignal>
#include <QProcess>
#include <memory>

namespace velmo::platform {

runtime::Task<ProcessResult> QtProcessRunner::run(std::string program,
                                                  std::vector<std::string> arguments) {
    auto process = std::make_unique<QProcess>();
    QStringList args;
    for (const auto& a : arguments) {
        args << QString::fromStdString(a);
    }
    process->setProgram(QString::fromStdString(program));
    process->setArguments(args);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardInputFile(QProcess::nullDevice());

    auto output = std::make_shared<QByteArray>();
    QProcess* p = process.get();
    QObject::connect(p, &QProcess::readyRead, p, [p, output] {
        const QByteArray chunk = p->readAll();
        if (output->size() < kMaxOutput) {
            output->append(chunk.left(kMaxOutput - output->size()));
        }
    });

    ProcessResult result;
    p->start();
    if (!p->waitForStarted(-1)) {
        co_return result;
    }
    result.started = true;
    if (p->state() != QProcess::NotRunning) {
        co_await qCoro(p, &QProcess::finished);
    }
    output->append(p->readAll().left(kMaxOutput - output->size()));
    result.exitCode = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
    result.output = output->toStdString();
    co_return result;
}

} // namespace velmo::platform
