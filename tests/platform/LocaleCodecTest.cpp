#include "LocaleCodec.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

#include <clocale>
#include <string>

// The locale's set names the encoding of a list without a mark; one Qt cannot
// decode, or plain ASCII, must not leave Chinese entries unreadable.
TEST(LocaleCodecName, PlainAsciiLocaleMeansUtf8)
{
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    EXPECT_EQ(LocaleCodecName(), "UTF-8");
    if (std::setlocale(LC_ALL, "C.UTF-8") != nullptr) {
        EXPECT_EQ(LocaleCodecName(), "UTF-8");
    }
    std::setlocale(LC_ALL, saved.c_str());
}
