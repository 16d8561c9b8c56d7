#include "AlarmFile.h"

#include "AppError.h"
#include "DurableFile.h"

#include <QFileInfo>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// Versions that were not settled when taken, whose bytes a later look found
// unchanged once their stamps were old enough: from then on, their facts
// alone tell. Kept for the process, a few at a time.
class ConfirmedVersions
{
public:
    bool Holds(const FileVersion& version)
    {
        const std::lock_guard lock(mutex_);
        return std::find(versions_.cbegin(), versions_.cend(), version) != versions_.cend();
    }
    void Add(const FileVersion& version)
    {
        const std::lock_guard lock(mutex_);
        if (versions_.size() == kMost)
            versions_.erase(versions_.begin());
        versions_.push_back(version);
    }

private:
    static constexpr size_t kMost = 8;
    std::mutex mutex_;
    std::vector<FileVersion> versions_;
};

ConfirmedVersions& Confirmed()
{
    static ConfirmedVersions confirmed;
    return confirmed;
}

} // namespace

AlarmFile::AlarmFile(QByteArray ansiCodec, QString copyPath)
    : ansiCodec_(std::move(ansiCodec)), copyPath_(std::move(copyPath))
{}

LoadedList AlarmFile::Load(const QString& path, const QString& shownName, AheadRead* ahead) const
{
    const QString shown = shownName.isEmpty() ? path : shownName;
    ClearCutShortSaves(path);
    if (!copyPath_.isEmpty())
        FinishCutShortSave(path, copyPath_, shown);

    std::optional<FileBytes> read;
    try {
        read = ReadWholeFile(path);
    } catch (const FileFailure& failure) {
        throw AppError(QStringLiteral("Cannot open file \"%1\". %2").arg(shown, failure.Reason()));
    }
    if (!read)
        return {{}, {TextEncoding::Ansi, std::nullopt, FileVersion{}}};

    DecodedText decoded;
    if (ahead && !ahead->taken && ahead->ansiCodec == ansiCodec_ && ahead->bytes == read->bytes) {
        decoded = std::move(ahead->decoded);
        ahead->taken = true;
    } else {
        decoded = DecodeAlarmText(read->bytes, ansiCodec_);
    }
    LoadedList loaded{std::move(decoded.lines), {decoded.encoding, std::nullopt, read->version}};
    if (decoded.stoppedAtNul) {
        loaded.writeBack.keep = QStringLiteral("It holds a NUL character and the lines after it "
                                               "could not be read, so it is left as it is");
    } else if (!decoded.exact) {
        loaded.writeBack.keep = QStringLiteral("It holds bytes that are not valid text after its "
                                               "byte-order mark, so it is left as it is");
    }
    return loaded;
}

std::optional<AheadRead> AlarmFile::ReadAhead(const QString& path) const
{
    try {
        std::optional<FileBytes> read = ReadWholeFile(path);
        if (!read)
            return std::nullopt;
        DecodedText decoded = DecodeAlarmText(read->bytes, ansiCodec_);
        return AheadRead{std::move(read->bytes), ansiCodec_, std::move(decoded)};
    } catch (const FileFailure&) {
        return std::nullopt;
    }
}

bool AlarmFile::Changed(const QString& path, const FileVersion& version)
{
    std::optional<FileVersion> now;
    try {
        now = LookAtFile(path);
    } catch (const FileFailure&) {
        return true;
    }
    switch (CheckVersion(version, now)) {
    case VersionCheck::Same:
        return false;
    case VersionCheck::Changed:
        return true;
    case VersionCheck::ReadTheBytes:
        break;
    }
    if (Confirmed().Holds(version))
        return false;
    try {
        const std::optional<FileBytes> read = ReadWholeFile(path);
        if (!read || read->version != version)
            return true;
        // Read when the stamps were old enough: any write after this shows.
        if (read->version.settled)
            Confirmed().Add(version);
        return false;
    } catch (const FileFailure&) {
        return true;
    }
}

WriteBack AlarmFile::Save(const QString& path, const QStringList& lines, const WriteBack& writeBack,
                          const QString& shownName) const
{
    const QString shown = shownName.isEmpty() ? path : shownName;
    const auto fail = [&](const QString& reason) {
        throw AppError(QStringLiteral("Cannot create file \"%1\". %2").arg(shown, reason));
    };
    // A list that is there but could not be read exactly must not be replaced
    // by what is on screen now: that would lose or garble it for good.
    if (writeBack.keep) {
        std::optional<FileVersion> there;
        try {
            there = LookAtFile(path);
        } catch (const FileFailure&) {
            // A folder we may not look into is not a missing file.
            fail(*writeBack.keep);
        }
        if (there)
            fail(*writeBack.keep);
    }
    // Nor one another program wrote since: its lines are not on screen.
    if (writeBack.version && Changed(path, *writeBack.version)) {
        throw ListChangedError(
            QStringLiteral("Cannot create file \"%1\". It was changed by another program after it "
                           "was read, so it is left as it is")
                .arg(shown));
    }

    const QByteArray bytes = EncodeAlarmText(lines, writeBack.encoding, ansiCodec_);
    try {
        return {writeBack.encoding, std::nullopt, WriteFileDurably(path, bytes, copyPath_)};
    } catch (const FileFailure& failure) {
        fail(failure.Reason());
    }
    return {};
}
