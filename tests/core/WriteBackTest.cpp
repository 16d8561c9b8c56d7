#include "WriteBack.h"

#include "CorePrinters.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr qint64 kSecond = 1'000'000'000;

FileVersion Facts(bool settled = false)
{
    FileVersion v;
    v.exists = true;
    v.device = 2049;
    v.inode = 1234;
    v.size = 42;
    v.modifiedNs = 1'700'000'000 * kSecond;
    v.changedNs = 1'700'000'000 * kSecond + 5;
    v.hash = 99;
    v.settled = settled;
    return v;
}

// Whether the file is still the version is told from its facts while they
// can tell: any fact that differs is a change; equal facts are the same file
// only for a settled version, and otherwise its bytes must be read.
TEST(CheckVersion, TellsFromTheFactsWhereTheyCanTell)
{
    using enum VersionCheck;
    const auto with = [](const std::function<void(FileVersion&)>& change) {
        FileVersion now = Facts();
        now.hash = 0; // a look at the file does not read its bytes
        change(now);
        return now;
    };
    const auto same = [](FileVersion&) {
    };
    struct Case
    {
        const char* name;
        FileVersion version;
        std::optional<FileVersion> now;
        VersionCheck expected;
    };
    const Case cases[] = {
        {"no file then, none now", FileVersion{}, std::nullopt, Same},
        {"no file then, one now", FileVersion{}, with(same), Changed},
        {"gone", Facts(true), std::nullopt, Changed},
        {"settled, facts unchanged", Facts(true), with(same), Same},
        {"not settled, facts unchanged", Facts(false), with(same), ReadTheBytes},
        {"another device", Facts(true), with([](FileVersion& v) { ++v.device; }), Changed},
        {"renamed over", Facts(true), with([](FileVersion& v) { ++v.inode; }), Changed},
        {"another length", Facts(true), with([](FileVersion& v) { --v.size; }), Changed},
        {"modified later", Facts(true), with([](FileVersion& v) { ++v.modifiedNs; }), Changed},
        // Written, then given back its time of modification (as cp -p does).
        {"changed, time set back", Facts(true),
         with([](FileVersion& v) { v.changedNs += kSecond; }), Changed},
        {"not settled, a fact differs", Facts(false), with([](FileVersion& v) { ++v.size; }),
         Changed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckVersion(c.version, c.now), c.expected);
    }
}

// Facts are settled at a moment when both stamps are older than any a write
// after it can get on any file system, whose clock may round down by up to
// two seconds; the stamp of change counts, as no program can set it back.
TEST(SettledAt, OnlyStampsOlderThanTheCoarsestTick)
{
    const qint64 now = 1'800'000'000 * kSecond;
    struct Case
    {
        const char* name;
        qint64 modifiedAgo;
        qint64 changedAgo;
        bool settled;
    };
    const Case cases[] = {
        {"an hour old", 3600 * kSecond, 3600 * kSecond, true},
        {"just past the margin", kStampSettleNs + 1, kStampSettleNs + 1, true},
        {"at the margin", kStampSettleNs, kStampSettleNs, false},
        {"within a two-second tick", 2 * kSecond, 2 * kSecond, false},
        {"written a moment ago", 1000, 1000, false},
        {"time set back, changed a moment ago", 3600 * kSecond, 1000, false},
        {"time set ahead", -3600 * kSecond, 3600 * kSecond, false},
        {"changed ahead of the clock", 3600 * kSecond, -kSecond, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileVersion facts = Facts();
        facts.modifiedNs = now - c.modifiedAgo;
        facts.changedNs = now - c.changedAgo;
        EXPECT_EQ(SettledAt(facts, now), c.settled);
    }
}

// Whether a version is settled is how it may be checked, not which file and
// bytes it names: two loads of the same bytes compare equal either way.
TEST(FileVersion, IsTheFileAndItsBytes)
{
    EXPECT_EQ(Facts(true), Facts(false));
    FileVersion other = Facts();
    other.hash = 7;
    EXPECT_NE(other, Facts());
    other = Facts();
    other.changedNs += 1;
    EXPECT_NE(other, Facts());
}

} // namespace
