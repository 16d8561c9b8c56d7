#pragma once

#include "PulseLibrary.h"
#include "Ring.h"

#include <QByteArray>
#include <QString>

#include <pulse/volume.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

// An output (a sink of the sound server) as a ring found it.
struct OutputLevel
{
    std::string sink; // its name: its index changes when the server restarts
    bool muted = false;
    pa_cvolume volume{};
};

bool operator==(const OutputLevel& a, const OutputLevel& b);

// Muted, or its loudest channel below a tenth of full volume: a ring there
// may go unheard.
bool IsQuiet(const OutputLevel& level);
// What the alarm's notification says of a quiet output.
QString OutputNote(const OutputLevel& found, bool raised);
// The quiet output as it is for the ring: unmuted, and at full volume when
// its volume is too low.
OutputLevel RaisedLevel(const OutputLevel& found);

// The volume of the ring's own stream, elapsedSeconds into the ring.
pa_volume_t RingStreamVolume(const RingLoudness& loudness, double elapsedSeconds,
                             double fadeSeconds = RingLoudness::kFadeInSeconds);

// The state file's text; none for a file that is not one of ours, or was cut
// short.
QByteArray WriteOutputLevel(const OutputLevel& level);
std::optional<OutputLevel> ReadOutputLevel(const QByteArray& text);

// An output raised for a ring, and how it was before. It is kept in a state
// file, on disk before the output is touched, until it is put back: a program
// killed meanwhile puts it back at its next start. The file stays locked
// while a running copy of the program owns it, so another copy started
// meanwhile leaves it alone.
class RaisedOutput
{
public:
    // Writes the file; none when it cannot be written or another running
    // copy holds it, and then the output must be left as it is.
    static std::optional<RaisedOutput> Save(const QString& path, const OutputLevel& was);
    // What a ring that was never stopped left; none when there is nothing,
    // or it is another running copy's.
    static std::optional<RaisedOutput> Load(const QString& path);

    RaisedOutput(RaisedOutput&& other) noexcept;
    RaisedOutput& operator=(RaisedOutput&& other) noexcept;
    ~RaisedOutput();

    const OutputLevel& Was() const { return was_; }
    // Puts the output back exactly as it was, over a connection of its own,
    // and removes the file. False when the server or the output cannot be
    // reached: the file stays, for the next start. Waits at most a few
    // seconds.
    bool Restore(const PulseLibrary& pa);

private:
    RaisedOutput(QString path, int fd, OutputLevel was);

    QString path_;
    int fd_ = -1;
    OutputLevel was_;
};

// What the ring's sessions share about the outputs they play on: where a
// raised output is kept, and who is told of a quiet one.
class OutputCare
{
public:
    // An empty path: quiet outputs are told of, never raised.
    explicit OutputCare(QString statePath) : statePath_(std::move(statePath)) {}
    const QString& StatePath() const { return statePath_; }
    // The handler must neither call back into the ring nor wait for another thread.
    void SetHandler(std::function<void(const QString& note)> handler);
    // A ring plays on a quiet output; the same note twice in a row is told once.
    void Noted(const QString& note);
    // The ring stopped: an empty note, when one was told.
    void Ended();

private:
    const QString statePath_;
    std::mutex mutex_;
    std::function<void(const QString& note)> handler_;
    QString told_;
};

// The output a ring's stream plays on, looked at once the stream is ready: a
// quiet one is told of and, when the user wants it, raised for the ring. Runs
// on the ring's loop thread, under its lock.
class PulseOutput
{
public:
    PulseOutput(const PulseLibrary& pa, OutputCare& care) : pa_(pa), care_(care) {}

    void Examine(pa_context* context, pa_stream* stream, bool raise);
    // An output an earlier connection of the same ring raised: it stays so,
    // and is not looked at again.
    void Keep(std::optional<RaisedOutput> raised) { raised_ = std::move(raised); }
    bool Raised() const { return raised_.has_value(); }
    // Once the loop thread has ended.
    std::optional<RaisedOutput> Take() { return std::exchange(raised_, std::nullopt); }

private:
    static void OnSink(pa_context* context, const pa_sink_info* info, int eol, void* userdata);

    const PulseLibrary& pa_;
    OutputCare& care_;
    bool raise_ = false;
    std::optional<RaisedOutput> raised_;
};
