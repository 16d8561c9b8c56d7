/*
 * Checks how one command line is parsed and how a stream of bytes is cut into lines. A table of
 * lines goes through ParseWakeCommand, each with the kind it must give. The reader is fed the same
 * bytes in different pieces, and Lines gathers what it hands over, in order, with its mark for a
 * line too long. The two halves are tested apart, so a line's length is bounded in both.
 */
#include "WakeCommand.h"

#include "CaseName.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using CaseNamePrinting::PrintTo;
using Kind = WakeCommand::Kind;

// One line and what must come of it. utcSeconds is compared only where kind is Arm, so the other
// cases leave it at zero.
struct CommandCase
{
    std::string name;
    std::string line;
    Kind kind;
    std::int64_t utcSeconds = 0;
};

class WakeCommandTest : public ::testing::TestWithParam<CommandCase>
{};

TEST_P(WakeCommandTest, TakesOnlyTheExactForms)
{
    const CommandCase& c = GetParam();
    const WakeCommand command = ParseWakeCommand(c.line);
    EXPECT_EQ(command.kind, c.kind) << "'" << c.line << "'";
    if (c.kind == Kind::Arm) {
        EXPECT_EQ(command.utcSeconds, c.utcSeconds);
    } else if (c.kind == Kind::Refused) {
        EXPECT_FALSE(command.why.empty()) << "a refusal says why";
    }
}

// The accepted range is pinned from both sides: 0 and 253402300800 are refused, 1 and 253402300799
// are taken. TooLong would read as the time 1 if its zeros were skipped, so only its length can
// refuse it. ArmNul gives its length of 9 because a plain literal would end at the NUL, and is
// split so that the digits after \0 are not read into the escape.
INSTANTIATE_TEST_SUITE_P(
    Lines, WakeCommandTest,
    ::testing::Values(
        CommandCase{"Arm", "arm 1700000000", Kind::Arm, 1700000000},
        CommandCase{"ArmFirstSecond", "arm 1", Kind::Arm, 1},
        CommandCase{"ArmLastSecondOf9999", "arm 253402300799", Kind::Arm, 253402300799},
        CommandCase{"ArmLeadingZeros", "arm 0001700000000", Kind::Arm, 1700000000},
        CommandCase{"Disarm", "disarm", Kind::Disarm}, CommandCase{"Empty", "", Kind::Refused},
        CommandCase{"ArmZero", "arm 0", Kind::Refused},
        CommandCase{"ArmPast9999", "arm 253402300800", Kind::Refused},
        // Digits enough to overflow 64 bits, within the line's length.
        CommandCase{"ArmOverflowing", "arm " + std::string(40, '9'), Kind::Refused},
        CommandCase{"ArmNegative", "arm -1700000000", Kind::Refused},
        CommandCase{"ArmPlus", "arm +1700000000", Kind::Refused},
        CommandCase{"ArmNoTime", "arm", Kind::Refused},
        CommandCase{"ArmSpaceNoTime", "arm ", Kind::Refused},
        CommandCase{"ArmTwoSpaces", "arm  1700000000", Kind::Refused},
        CommandCase{"ArmTrailingSpace", "arm 1700000000 ", Kind::Refused},
        CommandCase{"ArmCarriageReturn", "arm 1700000000\r", Kind::Refused},
        CommandCase{"ArmTab", "arm\t1700000000", Kind::Refused},
        CommandCase{"ArmFraction", "arm 1700000000.5", Kind::Refused},
        CommandCase{"ArmHex", "arm 0x65", Kind::Refused},
        CommandCase{"ArmExponent", "arm 17e8", Kind::Refused},
        CommandCase{"ArmTwoTimes", "arm 1700000000 1700000001", Kind::Refused},
        CommandCase{"ArmNul",
                    std::string("arm 17\0"
                                "00",
                                9),
                    Kind::Refused},
        CommandCase{"ArmUpperCase", "ARM 1700000000", Kind::Refused},
        CommandCase{"DisarmWithTime", "disarm 1700000000", Kind::Refused},
        CommandCase{"DisarmCarriageReturn", "disarm\r", Kind::Refused},
        CommandCase{"DisarmLeadingSpace", " disarm", Kind::Refused},
        CommandCase{"Garbage", "rm -rf /", Kind::Refused},
        CommandCase{"NotUtf8", "arm \xff\xfe", Kind::Refused},
        CommandCase{"TooLong", "arm " + std::string(kWakeLineMax, '0') + "1", Kind::Refused}),
    CaseName());

// What a reader of the pipe gives, line by line, for bytes in the reads given.
std::vector<std::pair<std::string, bool>> Lines(const std::vector<std::string>& reads)
{
    std::vector<std::pair<std::string, bool>> lines;
    // One reader serves all the reads, since the start of a line left by one read must still be
    // there at the next.
    WakeLineReader reader;
    for (const std::string& bytes : reads) {
        reader.Feed(bytes, [&](std::string_view line, bool tooLong) {
            // The view is copied, so the list does not depend on how long the reader's bytes last.
            lines.emplace_back(std::string(line), tooLong);
        });
    }
    return lines;
}

using LineList = std::vector<std::pair<std::string, bool>>;

TEST(WakeLineReader, LinesSplitAcrossReadsAndManyInOneReadComeWhole)
{
    // The first command is spread over three reads and ended by the newline that opens the fourth,
    // which then brings two more lines.
    EXPECT_EQ(Lines({"ar", "m 17", "00000000", "\ndisarm\narm 1\n"}),
              (LineList{{"arm 1700000000", false}, {"disarm", false}, {"arm 1", false}}));
    // A blank line is handed over as an empty one, not skipped.
    EXPECT_EQ(Lines({"\n\n"}), (LineList{{"", false}, {"", false}}));
    // Nothing is taken before its newline comes.
    EXPECT_EQ(Lines({"disarm"}), LineList{});
}

TEST(WakeLineReader, AnOverLongLineIsRefusedOnceWholeAndTheNextIsRead)
{
    // Exactly the bound, the newline not counted: this still passes, and the same line with one
    // more byte does not.
    const std::string longest(kWakeLineMax, 'a');
    EXPECT_EQ(Lines({longest + "\n"}), (LineList{{longest, false}}));
    // Over the bound across reads: one refusal at its end, however many reads.
    const std::string chunk(1000, '1');
    // 3004 bytes come before the newline. The refused line is handed over empty, and the "d"
    // behind its newline already belongs to the next command.
    EXPECT_EQ(Lines({"arm ", chunk, chunk, chunk, "\nd", "isarm\n"}),
              (LineList{{"", true}, {"disarm", false}}));
    EXPECT_EQ(Lines({longest + "b\narm 5\n"}), (LineList{{"", true}, {"arm 5", false}}));
}

} // namespace
