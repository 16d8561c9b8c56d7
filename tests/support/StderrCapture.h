/*
 * Points the process's standard error descriptor at a temporary file and puts the saved one back
 * on destruction. Complaints rereads the whole file at each call and keeps the lines holding
 * "cannot ring", so the list covers everything since construction; WaitForComplaints polls it.
 */
#pragma once

#include <QFile>
#include <QStringList>
#include <QTemporaryFile>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

// The ring's own lines on standard error while this lives; the ring writes
// them from its loop threads, so this catches the descriptor itself.
class StderrCapture
{
public:
    StderrCapture()
    {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        EXPECT_TRUE(file_.open());
        dup2(file_.handle(), STDERR_FILENO);
    }
    ~StderrCapture()
    {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    QStringList Complaints() const
    {
        std::fflush(stderr);
        // Opened afresh by name: reading through file_ would move the offset that the redirected
        // descriptor shares for its writes.
        QFile written(file_.fileName());
        if (!written.open(QIODevice::ReadOnly)) {
            return {};
        }
        QStringList lines;
        for (const QByteArray& line : written.readAll().split('\n')) {
            if (line.contains("cannot ring")) {
                lines << QString::fromUtf8(line);
            }
        }
        return lines;
    }

    bool WaitForComplaints(qsizetype count, int timeoutMs = 5000) const
    {
        // Met by more lines than asked for, too, so an exact count needs its own check.
        return QTest::qWaitFor([&] { return Complaints().size() >= count; }, timeoutMs);
    }

private:
    QTemporaryFile file_;
    int saved_ = -1;
};
