#pragma once

#include "MachineWaker.h"

#include <QString>

#include <optional>

class QProcess;

// Wakes the machine through the helper that holds the kernel's alarm timer
// (vellidor-wake, WakeCommand.h), started at the first WakeAt and kept while
// this object lives. It never waits for the helper: the answers come as they
// come, and what they say is Problem(). A helper that ends, or cannot start,
// is tried again only for another moment or after a Disarm, never in a loop.
class HelperMachineWaker final : public MachineWaker
{
    Q_OBJECT
public:
    // helperPath: the helper's executable; empty where none was found.
    explicit HelperMachineWaker(QString helperPath, QObject* parent = nullptr);
    ~HelperMachineWaker() override;

    void WakeAt(qint64 utcSeconds) override;
    void Disarm() override;
    QString Problem() const override { return problem_; }

    // The helper of the program at executablePath: the installed one in the
    // prefix's libexec, else the one the build puts beside the program; the
    // installed place where there is neither, or empty without a path.
    static QString HelperFor(const QString& executablePath);

private:
    bool Start();
    void Send(const QByteArray& line);
    void ReadAnswers();
    void Answered(const QString& line);
    void Ended();
    void SetProblem(const QString& problem);

    const QString helperPath_;
    QProcess* helper_ = nullptr;
    // What the running helper was last told: a moment, or nothing armed.
    std::optional<qint64> sent_;
    // The moment asked for when the helper last ended or could not start.
    std::optional<qint64> gaveUpAt_;
    // The moment last asked for, while one is.
    std::optional<qint64> wanted_;
    QString problem_;
    // Why the helper ended, as it said itself before it did.
    bool explained_ = false;
};
