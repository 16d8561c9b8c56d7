/*
 * Checks that ProductPageUrl builds an address from a plain host name and gives an invalid URL for
 * other hosts.
 */
#include "ProductPage.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Product and version are joined with nothing between them.
TEST(ProductPageUrl, RootOfTheHostWithTheProductInTheQuery)
{
    const QUrl url = ProductPageUrl("www.example.com", "Quorvantel", "1.0.20200203");
    ASSERT_TRUE(url.isValid());
    EXPECT_EQ(url.toString(), "http://www.example.com/?v=Quorvantel1.0.20200203");
    EXPECT_EQ(url.host(), "www.example.com");
    EXPECT_EQ(url.path(), "/");
}

TEST(ProductPageUrl, HostThatIsNotAPlainNameGivesNoAddress)
{
    // Apart from the empty one, each holds a character that cannot be part of a plain host name.
    const char* const hosts[] = {
        "",
        "evil.example/path",
        "user@evil.example",
        "user:pw@evil.example",
        "www.example.com?v=x",
        "www.example.com#x",
        "www.example.com:8080",
        "www example.com",
        "www.example.com\\x",
    };
    for (const char* host : hosts)
        EXPECT_FALSE(ProductPageUrl(host, "Quorvantel", "1.0.20200203").isValid()) << host;
}

} // namespace
