#include "PulseAudioRing.h"

#include "PulseLibrary.h"
#include "PulseRingSession.h"
#include "RingClipChoice.h"
#include "RingSound.h"

#include <algorithm>
#include <cstdio>

PulseAudioRing::PulseAudioRing(QString clipPath, std::string library, QString outputStatePath,
                               std::chrono::milliseconds silentLimit)
    : clipPath_(std::move(clipPath)), libraryName_(std::move(library)),
      output_(std::move(outputStatePath)), watchdog_(silentLimit)
{
    // What is found of the output shares the alarm's note with its sound.
    output_.SetHandler([this](const QString& note) { notes_.Output(note); });
}

PulseAudioRing::~PulseAudioRing()
{
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
        // Put back before the thread ends.
        EndSession();
    }
    wake_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void PulseAudioRing::Wake()
{
    if (!thread_.joinable()) {
        thread_ = std::thread(&PulseAudioRing::Run, this);
    }
    wake_.notify_one();
}

void PulseAudioRing::EndSession()
{
    if (!session_) {
        return;
    }
    if (std::optional<RaisedOutput> raised = session_->End()) {
        toRestore_ = std::move(raised);
        Wake();
    }
    session_.reset();
}

void PulseAudioRing::PrepareRing()
{
    const std::lock_guard lock(mutex_);
    // Once loaded, readying means a connection waiting for the ring; there is
    // none to make without the library.
    if (prepareWanted_ || (loaded_ && (!library_ || session_))) {
        return;
    }
    prepareWanted_ = true;
    Wake();
}

void PulseAudioRing::PlayRing()
{
    const std::lock_guard lock(mutex_);
    playWanted_ = true;
    ringing_ = true;
    Wake();
}

void PulseAudioRing::StopRing()
{
    const std::lock_guard lock(mutex_);
    // A ring asked for and not yet started is dropped with the one that plays.
    playWanted_ = false;
    ringing_ = false;
    previewWanted_.reset();
    ++stops_;
    EndSession();
    watchdog_.Stop();
    output_.Ended();
    notes_.Ended();
    // The next ring reads its sound afresh: the file may have changed.
    ringClip_.reset();
    ringClipSound_.clear();
    ringClipProblem_.clear();
}

void PulseAudioRing::SetSound(const QString& sound)
{
    const std::lock_guard lock(mutex_);
    sound_ = sound;
}

void PulseAudioRing::Preview(const QString& sound)
{
    const std::lock_guard lock(mutex_);
    previewWanted_ = sound;
    Wake();
}

QString PulseAudioRing::Check(const QString& sound)
{
    // On the caller's thread: a file that hangs is given up on in time.
    return ReadRingSoundWithin(sound, clipPath_, kCheckReadLimit).problem;
}

void PulseAudioRing::SetFailureHandler(std::function<void(const QString& reason)> handler)
{
    reports_.SetHandler(std::move(handler));
}

void PulseAudioRing::SetPreviewEndHandler(std::function<void()> handler)
{
    reports_.SetPreviewEndHandler(std::move(handler));
}

RingReconnection::Connection PulseAudioRing::RingConnection() const
{
    using enum RingReconnection::Connection;
    if (!ringing_ || !library_ || !ringClip_) {
        return None;
    }
    return session_ && session_->Alive() ? Alive : Lost;
}

void PulseAudioRing::Run()
{
    using Kind = PulseRingSession::Kind;
    using Connection = RingReconnection::Connection;
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto asked = [this] {
            return quit_ || playWanted_ || prepareWanted_ || previewWanted_.has_value() ||
                   toRestore_.has_value() || restoreLeftWanted_;
        };
        // A ring that is wanted is looked after while it lasts: tried again
        // when it has lost its server, told of while its server plays nothing.
        bool retry = false;
        std::optional<std::chrono::milliseconds> wait = reconnection_.Wait(RingConnection());
        if (RingConnection() == Connection::Alive) {
            if (const auto watch = watchdog_.Wait(RingWatchdog::Clock::now())) {
                wait = std::min(wait.value_or(*watch), *watch);
            }
        }
        if (wait) {
            if (!wake_.wait_for(lock, *wait, asked)) {
                const Connection connection = RingConnection();
                if (connection == Connection::Alive) {
                    Watch();
                }
                if (!reconnection_.Due(connection)) {
                    continue;
                }
                retry = true;
            }
        } else {
            wake_.wait(lock, asked);
        }
        // Before any ring that comes next, which looks at the output afresh.
        if (toRestore_ && library_) {
            RaisedOutput raised = std::move(*toRestore_);
            toRestore_.reset();
            lock.unlock();
            raised.Restore(*library_);
            lock.lock();
            continue;
        }
        if (quit_) {
            return;
        }
        if (restoreLeftWanted_) {
            restoreLeftWanted_ = false;
            // The library is loaded only when there is something to put back.
            lock.unlock();
            std::optional<RaisedOutput> left = RaisedOutput::Load(output_.StatePath());
            lock.lock();
            if (left && !toRestore_) {
                toRestore_ = std::move(left);
            }
            continue;
        }
        if (!loaded_) {
            // Without the lock: a stop must not wait for the disk.
            lock.unlock();
            std::string error;
            std::unique_ptr<PulseLibrary> library = PulseLibrary::Open(libraryName_, error);
            RingSound builtin = ReadRingSound(QString(), clipPath_);
            lock.lock();
            library_ = std::move(library);
            loadError_ = std::move(error);
            builtin_ = std::move(builtin.clip);
            loaded_ = true;
            if (!library_) {
                reports_.Failed(RingFailure::NoLibrary, loadError_.c_str());
            }
            continue;
        }
        if (toRestore_) {
            // Without the library nothing was raised here; what another copy
            // left stays for one that has it.
            toRestore_.reset();
        }

        const bool play = playWanted_ || retry;
        if (library_ && (play || prepareWanted_) && (!ringClip_ || ringClipSound_ != sound_)) {
            const QString sound = sound_;
            const std::uint64_t stops = stops_;
            // builtin_ is this thread's own once loaded.
            lock.unlock();
            RingClip chosen = ChooseRingClip(sound, builtin_);
            lock.lock();
            if (stops != stops_ || sound != sound_) {
                continue;
            }
            ringClip_ = std::move(chosen.clip);
            ringClipSound_ = sound;
            ringClipProblem_ = std::move(chosen.problem);
        }

        const bool prepare = prepareWanted_;
        if (playWanted_) {
            reports_.Asked();
        }
        playWanted_ = false;
        prepareWanted_ = false;
        if (!library_) {
            // Not on this machine; no later ring will find it either.
            if (play) {
                reports_.Failed(RingFailure::NoLibrary, loadError_.c_str());
            }
        } else if (play && !ringClip_) {
            reports_.Failed(RingFailure::NoClip, qPrintable(clipPath_));
        } else if (play) {
            const auto now = RingWatchdog::Clock::now();
            if (!session_ || session_->Clip() != ringClip_ || !session_->Play(loudness_)) {
                // The same ring goes on: what its output was raised to stays.
                std::optional<RaisedOutput> raised = session_ ? session_->End() : std::nullopt;
                session_.reset();
                session_ = PulseRingSession::Start(*library_, ringClip_, reports_, output_,
                                                   Kind::Ring, loudness_, std::move(raised));
                watchdog_.Start(now, 0);
            } else if (!watchdog_.Watching()) {
                watchdog_.Start(now, session_->Taken());
            }
            if (!ringClipProblem_.isEmpty()) {
                notes_.Sound(PassedOverNote(ringClipProblem_));
            }
        } else if (prepare && !ringing_ && ringClip_ &&
                   (!session_ || !session_->Alive() || session_->Clip() != ringClip_)) {
            EndSession();
            session_ = PulseRingSession::Start(*library_, ringClip_, reports_, output_,
                                               Kind::Readied, loudness_);
        }

        if (previewWanted_ && library_ && !ringing_) {
            const QString sound = *previewWanted_;
            previewWanted_.reset();
            const std::uint64_t stops = stops_;
            lock.unlock();
            std::shared_ptr<const WaveClip> clip = ReadPreviewClip(sound, clipPath_);
            lock.lock();
            // An alarm comes before a preview.
            if (stops != stops_ || ringing_ || previewWanted_ || !clip) {
                if (!clip)
                    reports_.PreviewEnded();
                continue;
            }
            EndSession();
            session_ = PulseRingSession::Start(*library_, std::move(clip), reports_, output_,
                                               Kind::Preview, loudness_);
        }
        previewWanted_.reset();
    }
}

void PulseAudioRing::Watch()
{
    switch (watchdog_.Look(RingWatchdog::Clock::now(), session_->Taken())) {
    case RingWatchdog::Verdict::Waiting:
        break;
    case RingWatchdog::Verdict::Playing:
        // Also once a server that was stopped goes on with the same stream.
        reports_.Heard();
        break;
    case RingWatchdog::Verdict::Silent: {
        char detail[64];
        std::snprintf(detail, sizeof detail, "nothing was played for %g s",
                      std::chrono::duration<double>(watchdog_.Limit()).count());
        reports_.Failed(RingFailure::Silent, detail);
        break;
    }
    }
}

void PulseAudioRing::SetLoudness(const RingLoudness& loudness)
{
    const std::lock_guard lock(mutex_);
    loudness_ = loudness;
}

void PulseAudioRing::SetOutputNoteHandler(std::function<void(const QString& note)> handler)
{
    notes_.SetHandler(std::move(handler));
}

void PulseAudioRing::RestoreOutput()
{
    const std::lock_guard lock(mutex_);
    if (output_.StatePath().isEmpty()) {
        return;
    }
    restoreLeftWanted_ = true;
    Wake();
}
