#include "WriteBack.h"

#include <algorithm>

bool SettledAt(const FileVersion& facts, qint64 nowNs)
{
    // The change stamp is the one no program sets; the other is asked too,
    // for a file system that keeps no change stamp of its own.
    return !facts.exists || std::max(facts.changedNs, facts.modifiedNs) < nowNs - kStampSettleNs;
}

VersionCheck CheckVersion(const FileVersion& version, const std::optional<FileVersion>& now)
{
    if (!now)
        return version.exists ? VersionCheck::Changed : VersionCheck::Same;
    if (!FileVersion::SameFacts(version, *now))
        return VersionCheck::Changed;
    return version.settled ? VersionCheck::Same : VersionCheck::ReadTheBytes;
}

WriteBack WriteBack::Unread()
{
    return {TextEncoding::Ansi,
            QStringLiteral("It could not be read when the list was loaded, so it is left as it is"),
            std::nullopt};
}

namespace {

// The copy a save in place keeps while it writes: the new list and the old,
// so a load can tell what state the file was left in.
constexpr char kCopyMark[] = "vellidor list copy 1\n";

} // namespace

QByteArray InPlaceSaveCopy(const QByteArray& target, const QByteArray& newBytes,
                           const QByteArray& oldBytes)
{
    return kCopyMark + target.toHex() + '\n' + QByteArray::number(newBytes.size()) + ' ' +
           QByteArray::number(oldBytes.size()) + '\n' + newBytes + oldBytes;
}

std::optional<CutShortSave> ReadInPlaceSaveCopy(const QByteArray& text)
{
    if (!text.startsWith(kCopyMark))
        return std::nullopt;
    qsizetype at = qsizetype(sizeof kCopyMark) - 1;
    const qsizetype targetEnd = text.indexOf('\n', at);
    const qsizetype sizesEnd = targetEnd < 0 ? -1 : text.indexOf('\n', targetEnd + 1);
    if (sizesEnd < 0)
        return std::nullopt;
    const QByteArray target = QByteArray::fromHex(text.mid(at, targetEnd - at));
    const QList<QByteArray> sizes = text.mid(targetEnd + 1, sizesEnd - targetEnd - 1).split(' ');
    bool newOk = false;
    bool oldOk = false;
    const qint64 newSize = sizes.value(0).toLongLong(&newOk);
    const qint64 oldSize = sizes.size() == 2 ? sizes[1].toLongLong(&oldOk) : -1;
    at = sizesEnd + 1;
    if (!newOk || !oldOk || newSize < 0 || oldSize < 0 || at + newSize + oldSize != text.size())
        return std::nullopt;
    return CutShortSave{target, text.mid(at, newSize), text.mid(at + newSize, oldSize)};
}

bool IsPartWayFromTo(const QByteArray& file, const QByteArray& oldBytes, const QByteArray& newBytes)
{
    const auto common =
        std::mismatch(file.cbegin(), file.cend(), newBytes.cbegin(), newBytes.cend());
    const qsizetype written = common.first - file.cbegin();
    if (file.size() > oldBytes.size())
        return written == file.size();
    if (file.size() < oldBytes.size())
        return false;
    // Where the old bytes begin to last to the end.
    const auto tail = std::mismatch(file.crbegin(), file.crend(), oldBytes.crbegin());
    const qsizetype kept = file.crend() - tail.first;
    return kept <= written;
}
