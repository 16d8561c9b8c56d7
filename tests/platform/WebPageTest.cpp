/*
 * Checks that opening a web address starts xdg-open with that address as its one, unaltered
 * argument. A fake script is put on PATH for the suite, each test opens a URL through
 * CreateUrlOpener, and Opened polls for the record the script leaves. The tests share that
 * record's path, so it is deleted before each one.
 */
#include "Platform.h"
#include "ProductPage.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Puts an xdg-open of our own first on PATH; it writes down what it was given.
// One for the whole run: Qt looks the program up once and keeps its path.
class WebPageTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(dir_->isValid());
        QFile fake(dir_->filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
        // The argument count comes first, then one argument a line. The text goes to a .tmp file
        // that is then renamed, so a record that exists is already complete.
        fake.write("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$0.tmp\"\nmv \"$0.tmp\" \"" +
                   QFile::encodeName(Record()) + "\"\n");
        fake.close();
        ASSERT_TRUE(fake.setPermissions(fake.permissions() | QFileDevice::ExeOwner));
        savedPath_ = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(dir_->path()) + ':' + savedPath_);
    }
    static void TearDownTestSuite()
    {
        qputenv("PATH", savedPath_);
        dir_.reset();
    }
    void SetUp() override { QFile::remove(Record()); }

    static QString Record() { return dir_->filePath(QStringLiteral("opened")); }

    // The arguments xdg-open got, once it has run.
    static QStringList Opened()
    {
        QStringList lines;
        const bool ran = QTest::qWaitFor(
            [&] {
                QFile file(Record());
                if (!file.open(QIODevice::ReadOnly)) {
                    return false;
                }
                // The last newline would otherwise add an empty item: one argument gives just "1"
                // and the address.
                lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
                return true;
            },
            5000);
        EXPECT_TRUE(ran) << "xdg-open was not started";
        return lines;
    }

    static inline std::unique_ptr<QTemporaryDir> dir_;
    static inline QByteArray savedPath_;
};

TEST_F(WebPageTest, ProductPageGoesToXdgOpenAsOneArgument)
{
    const QUrl url = ProductPageUrl(QStringLiteral("www.example.com"), QStringLiteral("Quorvantel"),
                                    QStringLiteral("1.0.20200203"));
    CreateUrlOpener()->Open(url);
    EXPECT_EQ(Opened(),
              (QStringList{QStringLiteral("1"),
                           QStringLiteral("http://www.example.com/?v=Quorvantel1.0.20200203")}));
}

TEST_F(WebPageTest, ShellCharactersInTheAddressReachXdgOpenUntouched)
{
    // A shell would end the command at ; or & and run $(id); a count of 1 with the same text shows
    // none took the address apart.
    const QUrl url(QStringLiteral("http://www.example.com/?v=a;b&c=$(id)"));
    CreateUrlOpener()->Open(url);
    EXPECT_EQ(Opened(), (QStringList{QStringLiteral("1"), url.toString()}));
}

} // namespace
