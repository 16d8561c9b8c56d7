#include "AlarmText.h"

#include "CaseName.h"
#include "CorePrinters.h"
#include "TextBytes.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

namespace {

using CaseNamePrinting::PrintTo;

using namespace Qt::StringLiterals;

TEST(Gb18030, IsAvailable)
{
    ASSERT_TRUE(QStringDecoder("GB18030").isValid())
        << "Qt was built without ICU: GBK files from Windows cannot be read";
}

struct DecodeCase
{
    const char* name;
    QByteArray bytes;
    QStringList lines;
    TextEncoding encoding;
    QByteArray ansi = kUtf8;
    bool whole = true; // the lines are all of the text, exactly
};

class DecodeTest : public testing::TestWithParam<DecodeCase>
{};

TEST_P(DecodeTest, FindsLinesAndEncoding)
{
    const DecodeCase& c = GetParam();
    const DecodedText decoded = DecodeAlarmText(c.bytes, c.ansi);
    EXPECT_EQ(decoded.lines, c.lines);
    EXPECT_EQ(decoded.encoding, c.encoding);
    EXPECT_EQ(decoded.exact, c.whole);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecodeTest,
    testing::Values(
        DecodeCase{"Empty", "", {}, TextEncoding::Ansi},
        DecodeCase{"CrLf", "a\r\nb\r\n", {"a", "b"}, TextEncoding::Ansi},
        DecodeCase{"CrOnly", "a\rb\r", {"a", "b"}, TextEncoding::Ansi},
        DecodeCase{"LfOnly", "a\nb\n", {"a", "b"}, TextEncoding::Ansi},
        DecodeCase{"LastLineWithoutBreak", "a\r\nb", {"a", "b"}, TextEncoding::Ansi},
        DecodeCase{"BlankLines", "a\r\n\r\n\r\nb\r\n", {"a", "", "", "b"}, TextEncoding::Ansi},
        DecodeCase{"OnlyABreak", "\r\n", {""}, TextEncoding::Ansi},
        DecodeCase{"LfThenCrIsTwoBreaks", "a\n\rb", {"a", "", "b"}, TextEncoding::Ansi},
        DecodeCase{"CrCrLf", "a\r\r\nb", {"a", "", "b"}, TextEncoding::Ansi},
        DecodeCase{"StopsAtNul",
                   QByteArray("a\r\nb\0c\r\nd", 10),
                   {"a", "b"},
                   TextEncoding::Ansi,
                   kUtf8,
                   false},
        DecodeCase{"NulFirst", QByteArray("\0a\r\n", 4), {}, TextEncoding::Ansi, kUtf8, false},
        // Garbage after the NUL does not turn the part before it into Latin-1.
        DecodeCase{"Utf8MarkThenNulThenGarbage",
                   Bytes({0xEF, 0xBB, 0xBF, '0', '7', 0x00, 0xFF, 0x9A, '\r', '\n'}),
                   {"07"},
                   TextEncoding::Utf8Bom,
                   kUtf8,
                   false},
        DecodeCase{
            "Utf8WithoutMarkIsAnsi", "07:30:00=开会\r\n", {"07:30:00=开会"}, TextEncoding::Ansi},
        DecodeCase{"GbkFromWindows", kGbkMeeting, {u"07:30:00=开会"_s}, TextEncoding::Gb18030},
        DecodeCase{"GbkWhenAnsiIsGb18030",
                   kGbkMeeting,
                   {u"07:30:00=开会"_s},
                   TextEncoding::Ansi,
                   "GB18030"},
        DecodeCase{"Latin1", "caf\xE9\r\n", {u"café"_s}, TextEncoding::Latin1},
        // A decoder that keeps the last bytes back must not pass for UTF-8.
        DecodeCase{"Utf8CutShortAtTheEnd",
                   "\xE5\xBC\x80\r\n\xE5\xBC",
                   {u"\u00E5\u00BC\u0080"_s, u"\u00E5\u00BC"_s},
                   TextEncoding::Latin1},
        DecodeCase{"Utf8Mark",
                   "\xEF\xBB\xBF"
                   "07:30:00=开会\r\n",
                   {"07:30:00=开会"},
                   TextEncoding::Utf8Bom},
        DecodeCase{"Utf8MarkAlone", "\xEF\xBB\xBF", {}, TextEncoding::Utf8Bom},
        DecodeCase{"Utf8SecondMarkIsText",
                   "\xEF\xBB\xBF\xEF\xBB\xBFx",
                   {QString(QChar(0xFEFF)) + u"x"_s},
                   TextEncoding::Utf8Bom},
        // Lines are read straight from valid UTF-8: a mark that begins a later
        // line is text as well, and so are noncharacters and characters
        // beyond the first plane.
        DecodeCase{"Utf8LineBeginningWithAMark",
                   "a\r\n\xEF\xBB\xBF"
                   "b",
                   {"a", QString(QChar(0xFEFF)) + u"b"_s},
                   TextEncoding::Ansi},
        DecodeCase{"Utf8NoncharactersAndAstral",
                   "\xEF\xBF\xBE\xEF\xB7\x90=\xF4\x8F\xBF\xBF\r\n",
                   {u"\uFFFE\uFDD0=\U0010FFFF"_s},
                   TextEncoding::Ansi},
        DecodeCase{"Utf16Le",
                   Bytes({0xFF, 0xFE}) + Utf16Le(u"开会\r\nb"_s),
                   {u"开会"_s, "b"},
                   TextEncoding::Utf16LeBom},
        DecodeCase{"Utf16Be",
                   Bytes({0xFE, 0xFF}) + Utf16Be(u"开会\rb\n"_s),
                   {u"开会"_s, "b"},
                   TextEncoding::Utf16BeBom},
        DecodeCase{"Utf16StopsAtNulCharacter",
                   Bytes({0xFF, 0xFE}) + Utf16Le(u"a\nb"_s) + Bytes({0, 0}) + Utf16Le(u"c"_s),
                   {"a", "b"},
                   TextEncoding::Utf16LeBom,
                   kUtf8,
                   false},
        // A mark that the rest does not bear out is still the encoding; the
        // text is read leniently (and flagged, see below).
        DecodeCase{"Utf16StrayByteAtTheEnd",
                   Bytes({0xFF, 0xFE}) + Utf16Le(u"a\r\nb\r\n"_s) + Bytes({'x'}),
                   {"a", "b"},
                   TextEncoding::Utf16LeBom,
                   kUtf8,
                   false},
        // Without a mark, UTF-16 shows in the zero bytes of the ASCII time parts.
        DecodeCase{"Utf16LeWithoutMark",
                   Utf16Le(u"07:30:00=开会\r\n08:00:00=b\r\n"_s),
                   {u"07:30:00=开会"_s, "08:00:00=b"},
                   TextEncoding::Utf16Le},
        DecodeCase{"Utf16BeWithoutMark",
                   Utf16Be(u"07:30:00=开会\r\n08:00:00=b"_s),
                   {u"07:30:00=开会"_s, "08:00:00=b"},
                   TextEncoding::Utf16Be},
        DecodeCase{"Utf16WithoutMarkLineWithoutMessage",
                   Utf16Le(u"\r\n07:30:00\r\n"_s),
                   {"", "07:30:00"},
                   TextEncoding::Utf16Le},
        DecodeCase{"Utf16WithoutMarkStopsAtNulCharacter",
                   Utf16Le(u"07:30:00=a\r\n"_s) + Bytes({0, 0}) + Utf16Le(u"08:00:00=b"_s),
                   {"07:30:00=a"},
                   TextEncoding::Utf16Le,
                   kUtf8,
                   false},
        // Not certain enough for UTF-16: read as bytes, up to the first zero.
        DecodeCase{"Utf16WithoutMarkOddLength",
                   Utf16Le(u"07:30:00=a\r\n"_s) + "x",
                   {"0"},
                   TextEncoding::Ansi,
                   kUtf8,
                   false},
        DecodeCase{"Utf16WithoutMarkTimePartNotAscii",
                   Utf16Le(u"07:30:00=a\r\n开:00=b\r\n"_s),
                   {"0"},
                   TextEncoding::Ansi,
                   kUtf8,
                   false},
        DecodeCase{"Utf16WithoutMarkFirstCharacterNotAscii",
                   Utf16Be(u"开=a\r\n07:30:00=b\r\n"_s),
                   {"_"},
                   TextEncoding::Ansi,
                   kUtf8,
                   false},
        DecodeCase{
            "EvenLengthAsciiIsNotUtf16", "07:30:00=ab\r\n", {"07:30:00=ab"}, TextEncoding::Ansi},
        DecodeCase{"EvenLengthGbkIsNotUtf16",
                   "07:30:00=\xBF\xAA\r\n",
                   {u"07:30:00=开"_s},
                   TextEncoding::Gb18030}),
    CaseName());

struct EncodeCase
{
    const char* name;
    QStringList lines;
    TextEncoding encoding;
    QByteArray bytes;
    QByteArray ansi = kUtf8;
};

class EncodeTest : public testing::TestWithParam<EncodeCase>
{};

TEST_P(EncodeTest, WritesCrLfAfterEveryLine)
{
    const EncodeCase& c = GetParam();
    EXPECT_EQ(EncodeAlarmText(c.lines, c.encoding, c.ansi), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EncodeTest,
    testing::Values(
        EncodeCase{"EmptyAnsi", {}, TextEncoding::Ansi, ""},
        EncodeCase{"EmptyGb18030", {}, TextEncoding::Gb18030, ""},
        EncodeCase{"EmptyUtf8", {}, TextEncoding::Utf8Bom, "\xEF\xBB\xBF"},
        EncodeCase{"EmptyUtf16Le", {}, TextEncoding::Utf16LeBom, Bytes({0xFF, 0xFE})},
        EncodeCase{"EmptyUtf16Be", {}, TextEncoding::Utf16BeBom, Bytes({0xFE, 0xFF})},
        EncodeCase{"BlankLinesKept", {"a", "", "b"}, TextEncoding::Ansi, "a\r\n\r\nb\r\n"},
        EncodeCase{"AnsiUtf8", {u"开会"_s}, TextEncoding::Ansi, "\xE5\xBC\x80\xE4\xBC\x9A\r\n"},
        EncodeCase{"Gb18030", {u"07:30:00=开会"_s}, TextEncoding::Gb18030, kGbkMeeting},
        EncodeCase{"AnsiGb18030", {u"07:30:00=开会"_s}, TextEncoding::Ansi, kGbkMeeting, "GB18030"},
        EncodeCase{"Latin1", {u"café"_s}, TextEncoding::Latin1, "caf\xE9\r\n"},
        EncodeCase{"Utf16Be",
                   {u"开"_s},
                   TextEncoding::Utf16BeBom,
                   Bytes({0xFE, 0xFF, 0x5F, 0x00, 0x00, 0x0D, 0x00, 0x0A})},
        EncodeCase{"Utf16Le",
                   {u"开"_s},
                   TextEncoding::Utf16LeBom,
                   Bytes({0xFF, 0xFE, 0x00, 0x5F, 0x0D, 0x00, 0x0A, 0x00})},
        EncodeCase{"Utf16LeWithoutMark",
                   {u"7=开"_s},
                   TextEncoding::Utf16Le,
                   Bytes({'7', 0x00, '=', 0x00, 0x00, 0x5F, 0x0D, 0x00, 0x0A, 0x00})},
        EncodeCase{"Utf16BeWithoutMark",
                   {u"7=开"_s},
                   TextEncoding::Utf16Be,
                   Bytes({0x00, '7', 0x00, '=', 0x5F, 0x00, 0x00, 0x0D, 0x00, 0x0A})},
        EncodeCase{"EmptyUtf16LeWithoutMark", {}, TextEncoding::Utf16Le, ""},
        // A time part the next load would not take for UTF-16 brings the mark.
        EncodeCase{"Utf16LeWithoutMarkNotFoundAgainGetsItsMark",
                   {"7=a", u"开"_s},
                   TextEncoding::Utf16Le,
                   Bytes({0xFF, 0xFE}) + Utf16Le(u"7=a\r\n开\r\n"_s)},
        EncodeCase{"Utf16BeWithoutMarkNotFoundAgainGetsItsMark",
                   {u"开"_s},
                   TextEncoding::Utf16Be,
                   Bytes({0xFE, 0xFF}) + Utf16Be(u"开\r\n"_s)},
        EncodeCase{"Utf16KeepsALoneSurrogate",
                   {QString(QChar(0xD800))},
                   TextEncoding::Utf16LeBom,
                   Bytes({0xFF, 0xFE, 0x00, 0xD8, 0x0D, 0x00, 0x0A, 0x00})},
        // Text the encoding cannot hold goes out as UTF-8 with a mark, never as "?".
        EncodeCase{"Latin1CannotHoldChinese",
                   {"a", u"开"_s},
                   TextEncoding::Latin1,
                   "\xEF\xBB\xBF"
                   "a\r\n\xE5\xBC\x80\r\n"},
        EncodeCase{"AnsiLatin1CannotHoldChinese",
                   {u"开"_s},
                   TextEncoding::Ansi,
                   "\xEF\xBB\xBF\xE5\xBC\x80\r\n",
                   "ISO-8859-1"},
        EncodeCase{"AsciiCannotHoldAccent",
                   {u"é"_s},
                   TextEncoding::Ansi,
                   "\xEF\xBB\xBF\xC3\xA9\r\n",
                   "US-ASCII"}),
    CaseName());

// Whatever a load decides, writing the lines back in the encoding it found
// gives the very bytes it read.
TEST(AlarmText, EveryFileSurvivesALoadAndASaveByteForByte)
{
    const QByteArray files[] = {
        "",
        kGbkMeeting,
        kGbkMeeting + "08:00:00=\xCF\xC2\xB0\xE0\r\n\r\n",
        "07:30:00=开会\r\n",
        "caf\xE9\r\n\xFF\xFE\r\n",
        "\xEF\xBB\xBF",
        "\xEF\xBB\xBF"
        "07:30:00=开会=三楼\r\n",
        "\xEF\xBF\xBF\r\n\xEF\xBB\xBF\xF0\x9F\x98\x80\r\n",
        Bytes({0xFF, 0xFE}) + Utf16Le(u"开会\r\n"_s),
        Bytes({0xFE, 0xFF}) + Utf16Be(u"开会\r\n"_s),
        Bytes({0xFF, 0xFE, 0x00, 0xD8, 0x0D, 0x00, 0x0A, 0x00}), // a lone surrogate
        Bytes({0x81, 0x30, 0x81, 0x30, '\r', '\n'}),             // a four-byte GB18030 sequence
        Utf16Le(u"07:30:00=开会\r\n12:00:00=午饭\r\n"_s),
        Utf16Be(u"07:30:00=开会\r\n12:00:00=午饭\r\n"_s),
    };
    for (const QByteArray& bytes : files) {
        SCOPED_TRACE(bytes.toHex(' ').toStdString());
        const DecodedText decoded = DecodeAlarmText(bytes, kUtf8);
        EXPECT_TRUE(decoded.exact);
        EXPECT_EQ(EncodeAlarmText(decoded.lines, decoded.encoding, kUtf8), bytes);
    }
}

// A long UTF-8 list is decoded a part at a time: a line, a CR LF or a
// character where one part meets the next, and a line longer than a part,
// come out as from the text taken whole.
TEST(AlarmText, ALongListReadsTheSameWherePartsMeet)
{
    // Every break, a blank line, a U+FEFF that begins a line, Chinese.
    const QByteArray pieces =
        QStringLiteral(u"07:30:00=开会\r\na\rb\n\n\r\uFEFF08:00:00=c\r\n\r\n").toUtf8();
    for (int shift = -4; shift <= 12; ++shift) {
        SCOPED_TRACE(shift);
        // The first line ends near the first part's end, and the pieces after
        // it meet the later parts' ends at every offset.
        QByteArray bytes(64 * 1024 - 2 + shift, 'x');
        bytes += "\r\n" + pieces.repeated(12000 + shift);
        const QString whole = QString::fromUtf8(bytes);
        QStringList expected;
        qsizetype start = 0;
        for (qsizetype i = 0; i < whole.size(); ++i) {
            if (whole[i] != u'\r' && whole[i] != u'\n')
                continue;
            expected.append(whole.sliced(start, i - start));
            if (whole[i] == u'\r' && i + 1 < whole.size() && whole[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
        const DecodedText decoded = DecodeAlarmText(bytes, kUtf8);
        ASSERT_EQ(decoded.lines.size(), expected.size());
        EXPECT_EQ(decoded.lines, expected);
        EXPECT_EQ(decoded.encoding, TextEncoding::Ansi);
        EXPECT_TRUE(decoded.exact);
    }
}

// A changed list must not flip a later load into
// another encoding: what a save writes reads back as the same lines.
TEST(AlarmText, WhatASaveWritesLoadsAsTheSameList)
{
    const struct
    {
        QByteArray bytes;
        QStringList extra;
    } cases[] = {
        // Latin-1 lines whose first bytes would pass for a UTF-16 mark
        {"caf\xE9\r\n", {u"\u00FF\u00FEx"_s, u"07:30:00=ab"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toHex(' ').toStdString());
        const DecodedText decoded = DecodeAlarmText(c.bytes, kUtf8);
        ASSERT_TRUE(decoded.exact);
        const QStringList lines = decoded.lines + c.extra;
        const QByteArray saved = EncodeAlarmText(lines, decoded.encoding, kUtf8);
        EXPECT_EQ(DecodeAlarmText(saved, kUtf8).lines, lines);
    }
}

} // namespace
