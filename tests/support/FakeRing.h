#pragma once

#include "AppError.h"
#include "Ring.h"

#include <QHash>
#include <QStringList>

#include <functional>

// Counts what was asked of the ring; can be told to fail, or to report that
// it cannot be heard.
class FakeRing final : public Ring
{
public:
    void PrepareRing() override { ++prepares; }
    void PlayRing() override
    {
        if (failPlay)
            throw AppError(failure);
        ++plays;
        ringing = true;
    }
    void StopRing() override
    {
        ++stops;
        ringing = false;
    }
    void SetSound(const QString& value) override { sound = value; }
    void Preview(const QString& value) override { previews.append(value); }
    QString Check(const QString& value) override { return unplayable.value(value); }
    void SetFailureHandler(std::function<void(const QString& reason)> handler) override
    {
        failureHandler = std::move(handler);
    }
    void SetLoudness(const RingLoudness& value) override { loudness = value; }
    void SetPreviewEndHandler(std::function<void()> handler) override
    {
        previewEndHandler = std::move(handler);
    }
    // What the real ring does when a preview has played to its end.
    void EndPreview()
    {
        if (previewEndHandler)
            previewEndHandler();
    }
    void SetOutputNoteHandler(std::function<void(const QString& note)> handler) override
    {
        outputNoteHandler = std::move(handler);
    }
    void RestoreOutput() override { ++outputRestores; }
    // What the real ring does when its output is muted or quiet.
    void ReportOutputNote(const QString& note)
    {
        if (outputNoteHandler)
            outputNoteHandler(note);
    }
    // What the real ring does when it cannot be heard, or is heard again.
    void ReportFailure(const QString& reason)
    {
        if (failureHandler)
            failureHandler(reason);
    }

    int prepares = 0;
    int plays = 0;
    int stops = 0;
    bool ringing = false;
    bool failPlay = false;
    QString failure = QStringLiteral("The sound device is busy");
    QString sound;
    QStringList previews;
    QHash<QString, QString> unplayable; // sound -> why
    std::function<void(const QString& reason)> failureHandler;
    RingLoudness loudness;
    std::function<void()> previewEndHandler;
    int outputRestores = 0;
    std::function<void(const QString& note)> outputNoteHandler;
};
