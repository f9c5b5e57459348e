// A file read as its end-to-end message: any stretch, read from anywhere,
// in any sizes, is the same as the one message encrypted at once.
#include "core/webdav/sealed_file_device.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orbvane::test {
namespace {

TEST(SealedFileDevice, AnyStretchMatchesTheWholeMessage)
{
    const TempDir dir;
    QByteArray content(1024 * 1024 + 37, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char((i * 131 + i / 4093) % 251);
    const QString path = dir.write(QStringLiteral("plain.bin"), content);
    const FsE2eCrypto cipher = FsE2eCrypto::fromKey(QByteArray(32, 'k'));
    const QByteArray nonce = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const QByteArray message = nonce + cipher.transformAt(nonce, 0, content);

    SealedFileDevice device(path, cipher, nonce);
    ASSERT_TRUE(device.open());
    EXPECT_EQ(device.size(), content.size() + 16);

    struct Case {
        qint64 at;
        qint64 length;
    };
    // Inside the nonce, across its end, mid-block, backwards, up to the end
    // and past it.
    const Case cases[] = {{0, 5},
                          {3, 20},
                          {16, 1},
                          {17, 4096},
                          {100000, 333333},
                          {40, 70},
                          {0, 16},
                          {content.size() + 10, 100},
                          {content.size() + 16, 1}};
    for (const auto& c : cases) {
        ASSERT_TRUE(device.seek(c.at)) << c.at;
        EXPECT_EQ(device.read(c.length), message.mid(c.at, c.length)) << c.at << "+" << c.length;
    }

    ASSERT_TRUE(device.seek(0));
    QByteArray whole;
    for (qint64 step = 1; !device.atEnd(); step = std::min<qint64>(step * 3 + 1, 300007))
        whole += device.read(step);
    EXPECT_EQ(whole, message) << "read front to back in uneven pieces";
}

TEST(SealedFileDevice, MissingFileDoesNotOpen)
{
    const TempDir dir;
    SealedFileDevice device(dir.filePath(QStringLiteral("none")), FsE2eCrypto::fromKey(QByteArray(32, 'k')),
                            QByteArray(16, 'n'));
    EXPECT_FALSE(device.open());
    EXPECT_FALSE(device.errorString().isEmpty());
}

} // namespace
} // namespace orbvane::test
