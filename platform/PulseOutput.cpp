/*
 * Finds out whether the output a ring plays on is muted or too low, raises it for the ring, and
 * later puts it back as it was found. Examine asks the server about the stream's sink, and OnSink
 * gets the answer, saves the found level to a locked state file, changes the output, and passes a
 * note to OutputCare. RaisedOutput carries the file, its lock and the old level from Save or Load
 * until Restore. The file must be on disk before the output changes, and is removed after the
 * server confirms both settings.
 */
#include "PulseOutput.h"

#include "Product.h"
#include "StateFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Below this an output is taken for one nobody hears.
constexpr pa_volume_t kQuietBelow = PA_VOLUME_NORM / 10;
// A fade moves in steps this far apart: with the server's volume scale,
// which follows loudness as heard, even steps sound like an even rise.
constexpr double kFadeStepSeconds = 0.1;
// How long putting an output back may wait for the server.
constexpr std::chrono::seconds kRestoreTime{3};
// Larger than any file of ours.
constexpr qsizetype kStateFileMax = 4096;

// Starts from muted, so a volume without channels counts as silent.
pa_volume_t Loudest(const pa_cvolume& volume)
{
    pa_volume_t loudest = PA_VOLUME_MUTED;
    for (unsigned channel = 0; channel < volume.channels; ++channel) {
        loudest = std::max(loudest, volume.values[channel]);
    }
    return loudest;
}

// Compares just the channels in use, as the rest of the fixed-size array carries no meaning.
bool SameVolume(const pa_cvolume& a, const pa_cvolume& b)
{
    return a.channels == b.channels && std::equal(a.values, a.values + a.channels, b.values);
}

int Percent(pa_volume_t volume)
{
    // Worked out in double, since a large volume times 100 would overflow pa_volume_t. With full
    // volume at 65536, 3277 gives 5.
    return int(std::lround(double(volume) * 100 / PA_VOLUME_NORM));
}

// A new or removed file name survives a power loss once its folder is synced too; syncing the file
// covers its contents. This is best effort, so a failure is not reported.
void SyncFolderOf(const QString& path)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(path).path()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

enum class Locked
{
    Yes,
    Missing,
    Held, // by another running copy
};

// The file at name opened and locked, as long as it is still there under
// that name: a copy that put an output back removes it while locked.
Locked OpenLocked(const QByteArray& name, int flags, int& fd)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Callers may use fd only when the result is Yes. Any open error other than a missing file
        // counts as Held, so the caller leaves the output alone.
        fd = ::open(name.constData(), flags | O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
        if (fd < 0) {
            return errno == ENOENT ? Locked::Missing : Locked::Held;
        }
        // Does not wait for the lock. It belongs to the open file, so the system drops it when the
        // descriptor closes, also when the program is killed.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return Locked::Held;
        }
        struct stat opened = {};
        struct stat named = {};
        // Between open and flock the lock's last owner may have removed the file, which leaves us
        // a lock on a file without a name. Comparing device and inode shows this, and the next
        // attempt opens whatever has the name now.
        if (::fstat(fd, &opened) == 0 && ::stat(name.constData(), &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            return Locked::Yes;
        }
        ::close(fd);
    }
    fd = -1;
    return Locked::Held;
}

bool WriteAll(int fd, const QByteArray& bytes)
{
    // A write may take fewer bytes than asked, so it goes on from the count done, which is also
    // the file offset.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written =
            ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as failure too, as trying again could loop forever.
        if (written <= 0) {
            return false;
        }
        done += written;
    }
    return true;
}

// Shared by PutBack and its callbacks, which run inside its own mainloop_dispatch on the same
// thread, so no lock is needed.
struct PuttingBack
{
    int pending = 0;
    bool failed = false;
};

void OnPutBack(pa_context* /*context*/, int success, void* userdata)
{
    auto* state = static_cast<PuttingBack*>(userdata);
    --state->pending;
    // One refused request, for instance because the sink is gone, makes the whole attempt fail,
    // whatever the other returns.
    state->failed = state->failed || success == 0;
}

// The output set to level over a short connection of its own on this thread.
bool PutBack(const PulseLibrary& pa, const OutputLevel& level)
{
    pa_mainloop* loop = pa.mainloop_new();
    if (loop == nullptr) {
        return false;
    }
    pa_mainloop_api* api = pa.mainloop_get_api(loop);
    PuttingBack state;
    // On the steady clock: the wall clock may be set meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + kRestoreTime;
    // Runs one round of the loop with the time still left, so all rounds together share the one
    // deadline. Time that has run out must fail before mainloop_prepare, where a negative timeout
    // means waiting without end. Three seconds in microseconds fit easily in an int.
    const auto iterate = [&] {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            deadline - std::chrono::steady_clock::now());
        state.failed = state.failed || left.count() <= 0 ||
                       pa.mainloop_prepare(loop, int(left.count())) < 0 ||
                       pa.mainloop_poll(loop) < 0 || pa.mainloop_dispatch(loop) < 0;
        return !state.failed;
    };

    pa_proplist* properties = pa.proplist_new();
    pa.proplist_sets(properties, PA_PROP_APPLICATION_NAME, Product::kName);
    pa.proplist_sets(properties, PA_PROP_APPLICATION_ID, Product::kId);
    pa_context* context = pa.context_new_with_proplist(api, Product::kName, properties);
    pa.proplist_free(properties);
    bool done = false;
    if (context != nullptr &&
        pa.context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        // Ends when the connection is ready, has failed or was closed, or when iterate gives up.
        while (PA_CONTEXT_IS_GOOD(pa.context_get_state(context)) &&
               pa.context_get_state(context) != PA_CONTEXT_READY && iterate()) {
        }
        if (pa.context_get_state(context) == PA_CONTEXT_READY && !state.failed) {
            const char* sink = level.sink.c_str();
            // Muted first: nothing is heard at the volume it goes back to.
            for (pa_operation* operation :
                 {pa.context_set_sink_mute_by_name(context, sink, level.muted ? 1 : 0, &OnPutBack,
                                                   &state),
                  pa.context_set_sink_volume_by_name(context, sink, &level.volume, &OnPutBack,
                                                     &state)}) {
                if (operation == nullptr) {
                    state.failed = true;
                } else {
                    // Counting after the request was sent is early enough, as the answer is
                    // delivered no sooner than the next iterate. Dropping our reference does not
                    // cancel the request.
                    ++state.pending;
                    pa.operation_unref(operation);
                }
            }
            while (state.pending > 0 && iterate()) {
            }
            done = state.pending == 0 && !state.failed;
        }
    }
    if (context != nullptr) {
        pa.context_disconnect(context);
        pa.context_unref(context);
    }
    pa.mainloop_free(loop);
    return done;
}

} // namespace

bool operator==(const OutputLevel& a, const OutputLevel& b)
{
    return a.sink == b.sink && a.muted == b.muted && SameVolume(a.volume, b.volume);
}

bool IsQuiet(const OutputLevel& level)
{
    return level.muted || Loudest(level.volume) < kQuietBelow;
}

QString OutputNote(const OutputLevel& found, bool raised)
{
    if (!IsQuiet(found)) {
        return {};
    }
    const QString what =
        found.muted ? QStringLiteral("系统声音已静音")
                    : QStringLiteral("系统音量只有%1%").arg(Percent(Loudest(found.volume)));
    if (!raised) {
        return what + QStringLiteral("，铃声可能听不到");
    }
    return what + (found.muted ? QStringLiteral("，已为响铃临时打开")
                               : QStringLiteral("，已为响铃临时调高"));
}

// A muted output at 50% is just unmuted and stays at 50%; one at 5% goes to full, muted or not.
OutputLevel RaisedLevel(const OutputLevel& found)
{
    OutputLevel raised = found;
    raised.muted = false;
    // Full volume, and no more: how loud the ring is is then the ring's own
    // volume, which the user set for it, and not whatever level the output
    // was left at. Above full, the server would amplify and may distort.
    if (Loudest(found.volume) < kQuietBelow) {
        std::fill(raised.volume.values, raised.volume.values + raised.volume.channels,
                  PA_VOLUME_NORM);
    }
    return raised;
}

pa_volume_t RingStreamVolume(const RingLoudness& loudness, double elapsedSeconds,
                             double fadeSeconds)
{
    const double full = double(PA_VOLUME_NORM) * std::clamp(loudness.volumePercent, 1, 100) / 100;
    // Also keeps the division below from a fade length of zero, as elapsed time from zero up
    // returns here.
    if (!loudness.fadeIn || elapsedSeconds >= fadeSeconds) {
        return pa_volume_t(std::lround(full));
    }
    // Rounds down to whole steps, so the volume changes at most ten times a second. With
    // volumePercent 60, a 30 second fade and 10.05 seconds elapsed, step is 100 and the result a
    // third of 39321.6, so 13107.
    const double step = std::floor(std::max(elapsedSeconds, 0.0) / kFadeStepSeconds);
    return pa_volume_t(std::lround(full * step * kFadeStepSeconds / fadeSeconds));
}

QByteArray WriteOutputLevel(const OutputLevel& level)
{
    QJsonArray volume;
    for (unsigned channel = 0; channel < level.volume.channels; ++channel) {
        volume.append(qint64(level.volume.values[channel]));
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("sink"), QString::fromStdString(level.sink)},
                                     {QStringLiteral("muted"), level.muted},
                                     {QStringLiteral("channels"), int(level.volume.channels)},
                                     {QStringLiteral("volume"), volume}})
        .toJson();
}

// Accepts all or nothing: text cut short does not parse, gives an empty object, and fails the
// checks below.
std::optional<OutputLevel> ReadOutputLevel(const QByteArray& text)
{
    const QJsonObject object = QJsonDocument::fromJson(text).object();
    const QJsonValue sink = object.value(QStringLiteral("sink"));
    const QJsonValue muted = object.value(QStringLiteral("muted"));
    const int channels = object.value(QStringLiteral("channels")).toInt(-1);
    const QJsonArray volume = object.value(QStringLiteral("volume")).toArray();
    // The channel count must lie within the range of pa_cvolume's array, which the loop below
    // fills, and must match the length of the list.
    if (!sink.isString() || sink.toString().isEmpty() || !muted.isBool() || channels < 1 ||
        channels > int(PA_CHANNELS_MAX) || volume.size() != channels) {
        return std::nullopt;
    }
    OutputLevel level;
    level.sink = sink.toString().toStdString();
    level.muted = muted.toBool();
    level.volume.channels = uint8_t(channels);
    for (int channel = 0; channel < channels; ++channel) {
        // The fallback of -1 turns a number that is not whole into one the range check refuses.
        const qint64 value = volume[channel].toInteger(-1);
        if (!volume[channel].isDouble() || value < 0 || value > qint64(PA_VOLUME_MAX)) {
            return std::nullopt;
        }
        level.volume.values[channel] = pa_volume_t(value);
    }
    return level;
}

RaisedOutput::RaisedOutput(QString path, int fd, OutputLevel was)
    : path_(std::move(path)), fd_(fd), was_(std::move(was))
{}

// Leaves -1 behind, so the moved-from object's destructor does not close the descriptor and
// release the lock.
RaisedOutput::RaisedOutput(RaisedOutput&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), was_(std::move(other.was_))
{}

RaisedOutput& RaisedOutput::operator=(RaisedOutput&& other) noexcept
{
    if (this != &other) {
        // Closing gives up the lock on the file held so far but leaves that file in place, so Load
        // can still find it.
        if (fd_ >= 0) {
            ::close(fd_);
        }
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
        was_ = std::move(other.was_);
    }
    return *this;
}

RaisedOutput::~RaisedOutput()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::optional<RaisedOutput> RaisedOutput::Save(const QString& path, const OutputLevel& was)
{
    if (path.isEmpty() || !MakeOwnFolder(QFileInfo(path).path())) {
        return std::nullopt;
    }
    int fd = -1;
    if (OpenLocked(QFile::encodeName(path), O_CREAT, fd) != Locked::Yes) {
        return std::nullopt;
    }
    // Takes over fd before anything is written, so the failure return below closes it.
    RaisedOutput raised(path, fd, was);
    // The file may be an older one: the mode given to open applies just to a new file, and text
    // longer than the new one would leave its tail behind.
    if (::fchmod(fd, 0600) != 0 || ::ftruncate(fd, 0) != 0 ||
        !WriteAll(fd, WriteOutputLevel(was)) || ::fsync(fd) != 0) {
        return std::nullopt;
    }
    SyncFolderOf(path);
    return raised;
}

std::optional<RaisedOutput> RaisedOutput::Load(const QString& path)
{
    if (path.isEmpty()) {
        return std::nullopt;
    }
    const QByteArray name = QFile::encodeName(path);
    int fd = -1;
    if (OpenLocked(name, 0, fd) != Locked::Yes) {
        return std::nullopt;
    }
    RaisedOutput left(path, fd, {});
    QByteArray text(kStateFileMax, Qt::Uninitialized);
    const ssize_t size = ::pread(fd, text.data(), size_t(text.size()), 0);
    // Takes just the bytes read, as the rest of the buffer is uninitialized.
    std::optional<OutputLevel> was = ReadOutputLevel(text.left(std::max<ssize_t>(size, 0)));
    if (!was) {
        // Cut short as it was written, before the output was touched.
        ::unlink(name.constData());
        return std::nullopt;
    }
    left.was_ = std::move(*was);
    return left;
}

bool RaisedOutput::Restore(const PulseLibrary& pa)
{
    const bool done = fd_ >= 0 && PutBack(pa, was_);
    if (done) {
        // Still locked, so no other copy reads it meanwhile.
        ::unlink(QFile::encodeName(path_).constData());
        SyncFolderOf(path_);
    }
    // Closed on failure as well: the lock goes, the file stays. A second call finds fd_ at -1 and
    // returns false.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    return done;
}

void OutputCare::SetHandler(std::function<void(const QString& note)> handler)
{
    const std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void OutputCare::Noted(const QString& note)
{
    // Held while the handler runs, so notes arrive one at a time and the handler cannot be
    // replaced halfway. The mutex is not recursive, so a handler that called Noted would deadlock.
    const std::lock_guard lock(mutex_);
    if (note == told_) {
        return;
    }
    told_ = note;
    if (handler_) {
        handler_(note);
    }
}

void OutputCare::Ended()
{
    // Clears told_ as well, so the next ring's note is told even if it reads the same.
    Noted(QString());
}

void PulseOutput::Examine(pa_context* context, pa_stream* stream, bool raise)
{
    // Looking again would show our own raised level, not the one the user had.
    if (raised_) {
        return;
    }
    raise_ = raise;
    // The answer comes later, in OnSink on the loop thread, so this object must outlive the
    // connection.
    if (pa_operation* operation = pa_.context_get_sink_info_by_index(
            context, pa_.stream_get_device_index(stream), &PulseOutput::OnSink, this)) {
        pa_.operation_unref(operation);
    }
}

void PulseOutput::OnSink(pa_context* context, const pa_sink_info* info, int eol, void* userdata)
{
    auto* output = static_cast<PulseOutput*>(userdata);
    // The server ends its answer with a call that has no info, and reports an error the same way.
    // raised_ is checked again because another query may have been answered since Examine.
    if (eol != 0 || info == nullptr || info->name == nullptr || output->raised_) {
        return;
    }
    const OutputLevel found{info->name, info->mute != 0, info->volume};
    if (!IsQuiet(found)) {
        return;
    }
    if (output->raise_) {
        // Stays empty when the path is empty or the file cannot be written or locked. The output
        // is then left alone, and the note warns that the ring may go unheard.
        output->raised_ = RaisedOutput::Save(output->care_.StatePath(), found);
    }
    if (output->raised_) {
        const PulseLibrary& pa = output->pa_;
        const OutputLevel raised = RaisedLevel(found);
        if (!SameVolume(raised.volume, found.volume)) {
            if (pa_operation* operation = pa.context_set_sink_volume_by_name(
                    context, info->name, &raised.volume, nullptr, nullptr)) {
                pa.operation_unref(operation);
            }
        }
        // Unmuted after the volume request, the reverse of PutBack, so the output opens at the
        // level meant for the ring.
        if (found.muted) {
            if (pa_operation* operation =
                    pa.context_set_sink_mute_by_name(context, info->name, 0, nullptr, nullptr)) {
                pa.operation_unref(operation);
            }
        }
    }
    output->care_.Noted(OutputNote(found, output->raised_.has_value()));
}
