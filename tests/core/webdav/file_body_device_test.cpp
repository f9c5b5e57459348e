// A file read as an upload body, plain or sealed: any stretch, read from
// anywhere, in any sizes, is the same as the body made at once.
#include "core/webdav/file_body_device.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace orbvane::test {
namespace {

TEST(FileBodyDevice, AnyStretchMatchesTheWholeBody)
{
    const TempDir dir;
    // Longer than two blocks, and no byte repeats the one before.
    QByteArray content(2 * FileBodyDevice::kBlockBytes + 37, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char((i * 131 + i / 4093) % 251);
    const QString path = dir.write(QStringLiteral("plain.bin"), content);
    const FsE2eCrypto cipher = FsE2eCrypto::fromKey(QByteArray(32, 'k'));
    const QByteArray nonce = QByteArray::fromHex("00112233445566778899aabbccddeeff");

    struct Form {
        const char* name;
        std::unique_ptr<FileBodyDevice> device;
        QByteArray body;
    };
    Form forms[] = {
        {"plain", std::make_unique<FileBodyDevice>(path), content},
        {"sealed", std::make_unique<FileBodyDevice>(path, cipher, nonce),
         nonce + cipher.transformAt(nonce, 0, content)},
    };
    const qint64 block = FileBodyDevice::kBlockBytes;
    struct Stretch {
        qint64 at;
        qint64 length;
    };
    // Inside the nonce, across its end, mid-block, across a block's end,
    // backwards, and over the end.
    const Stretch stretches[] = {{0, 5},           {3, 20},  {16, 1}, {17, 4096},          {block - 7, 30},
                                 {100000, 333333}, {40, 70}, {0, 16}, {2 * block + 5, 100}};
    for (auto& form : forms) {
        FileBodyDevice& device = *form.device;
        ASSERT_TRUE(device.open()) << form.name;
        const qint64 size = form.body.size();
        EXPECT_EQ(device.size(), size) << form.name;
        for (const auto& s : stretches) {
            ASSERT_TRUE(device.seek(s.at)) << form.name << " " << s.at;
            EXPECT_EQ(device.read(s.length), form.body.mid(s.at, s.length))
                << form.name << " " << s.at << "+" << s.length;
        }
        ASSERT_TRUE(device.seek(size));
        EXPECT_EQ(device.read(10), QByteArray()) << form.name;
        EXPECT_FALSE(device.seek(size + 1)) << form.name;
        ASSERT_TRUE(device.seek(0));
        QByteArray whole;
        for (qint64 step = 1; !device.atEnd(); step = std::min<qint64>(step * 3 + 1, 300007))
            whole += device.read(step);
        EXPECT_EQ(whole, form.body) << form.name << ": read front to back in uneven pieces";
    }
}

TEST(FileBodyDevice, MissingFileDoesNotOpen)
{
    const TempDir dir;
    FileBodyDevice device(dir.filePath(QStringLiteral("none")));
    EXPECT_FALSE(device.open());
    EXPECT_FALSE(device.errorString().isEmpty());
}

} // namespace
} // namespace orbvane::test
