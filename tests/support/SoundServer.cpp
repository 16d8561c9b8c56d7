/*
 * Runs a PulseAudio daemon in a temporary folder and measures what it plays. The constructor
 * points the client variables at a socket in that folder, and Start launches the daemon and waits
 * until it answers. The free functions hold no server object: they run pactl or parec as child
 * processes, which inherit those variables and so reach the same daemon. They need a SoundServer
 * that is alive and started.
 */
#include "SoundServer.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

// The socket path is built from dir_, so dir_ must stay declared before server_.
SoundServer::SoundServer()
    : server_("PULSE_SERVER",
              "unix:" + dir_.filePath(QStringLiteral("pulse/native")).toLocal8Bit()),
      config_("PULSE_CLIENTCONFIG", "/dev/null")
{}

SoundServer::~SoundServer()
{
    // Ends the daemon while its folder and the client variables still exist; the members are
    // destroyed after this body.
    Stop();
}

bool SoundServer::Start()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The daemon makes its socket under this folder, where PULSE_SERVER already points.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
    environment.insert(QStringLiteral("HOME"), dir_.path());
    daemon_.setProcessEnvironment(environment);
    daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon_.start(QStringLiteral("pulseaudio"),
                  {QStringLiteral("-n"), QStringLiteral("-F"),
                   QStringLiteral(VELLIDOR_TEST_PULSE_CONFIG), QStringLiteral("--daemonize=no"),
                   QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                   QStringLiteral("--log-target=stderr"), QStringLiteral("--log-level=error")});
    // A started process may not be listening yet, so pactl is run again and again until it exits
    // with 0.
    return daemon_.waitForStarted(kPatienceMs) &&
           QTest::qWaitFor(
               [] {
                   QProcess pactl;
                   pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
                   return pactl.waitForFinished(kPatienceMs) && pactl.exitCode() == 0;
               },
               kPatienceMs);
}

void SoundServer::Stop()
{
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        if (!daemon_.waitForFinished(kPatienceMs)) {
            daemon_.kill();
            daemon_.waitForFinished(kPatienceMs);
        }
    }
}

int Streams()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    // -1 equals no real count, so a failed query is not taken for silence; it also fails the
    // running test, even while WaitForStreams is polling.
    if (!pactl.waitForFinished(kPatienceMs) || pactl.exitCode() != 0) {
        ADD_FAILURE() << "pactl failed: " << pactl.readAllStandardError().toStdString();
        return -1;
    }
    int streams = 0;
    // The output ends in a line break, which leaves an empty last piece that must not count.
    for (const QByteArray& line : pactl.readAllStandardOutput().split('\n')) {
        streams += line.trimmed().isEmpty() ? 0 : 1;
    }
    return streams;
}

bool WaitForStreams(int count)
{
    return QTest::qWaitFor([count] { return Streams() == count; }, kPatienceMs);
}

bool Connected()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("clients")});
    pactl.waitForFinished(kPatienceMs);
    return pactl.readAllStandardOutput().contains("application.name = \"Vellidor\"");
}

QString StreamDetails()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    pactl.waitForFinished(kPatienceMs);
    return QString::fromUtf8(pactl.readAllStandardOutput());
}

double RecordedLevel()
{
    QProcess parec;
    parec.start(QStringLiteral("parec"),
                {QStringLiteral("--device=vellidor_null.monitor"), QStringLiteral("--raw"),
                 QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                 QStringLiteral("--rate=44100")});
    if (!parec.waitForStarted(kPatienceMs)) {
        return -1;
    }
    QByteArray pcm;
    // Keep the event loop running while a fifth of a second of sound comes in.
    const bool complete = QTest::qWaitFor(
        [&] {
            pcm += parec.readAllStandardOutput();
            // 44100 / 5 * 2 is 17640 bytes: 8820 mono samples of two bytes each. The wait also
            // ends if parec stops early, and whatever arrived is measured.
            return pcm.size() >= 44100 / 5 * 2 || parec.state() != QProcess::Running;
        },
        kPatienceMs);
    parec.kill();
    if (!complete) {
        return -1;
    }
    parec.waitForFinished(kPatienceMs);
    const auto* samples = reinterpret_cast<const qint16*>(pcm.constData());
    const qsizetype count = pcm.size() / 2;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i) {
        sum += double(samples[i]) * samples[i];
    }
    // Samples of 300 and -300 give 300, as squaring drops the sign; no samples at all give -1
    // rather than a level of 0.
    return count > 0 ? std::sqrt(sum / count) : -1;
}
