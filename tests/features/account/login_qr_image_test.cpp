// The sign-in QR as the page draws it, read back by a decoder that is not
// ours (zbar): what another device's camera app would make of it.
#include "core/app/login_qr.h"
#include "features/widgets/qr_code_view.h"
#include "tests/support/temp_dir.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace orbvane::test {
namespace {

// What zbarimg reads from IMAGE, or an empty text.
QString zbarRead(const QImage& image, const TempDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("qr.png"));
    if (!image.save(path))
        return {};
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    if (!zbar.waitForFinished(30000) || zbar.exitCode() != 0)
        return {};
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

TEST(LoginQrImage, ZbarReadsTheCredentialsBackFromTheDrawnCode)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
        << "zbarimg is missing (scripts/setup installs zbar-tools)";
    TempDir dir;
    const LoginQrCredentials cases[] = {
        {QStringLiteral("anna@example.com"), QStringLiteral("Kx7-pq.9~zT")},
        {QStringLiteral("user+tag@example.org"), QStringLiteral("a b&c=d%e?f#g")},
        {QStringLiteral("login-only@example.net"), QString()},
    };
    for (const LoginQrCredentials& sent : cases) {
        const QString payload = buildLoginQrPayload(sent.login, sent.password);
        QrCodeView view(payload.toUtf8(), 240);
        view.resize(view.sizeHint());
        ASSERT_TRUE(view.code().has_value()) << view.error().toStdString();
        const QString read = zbarRead(view.grab().toImage(), dir);
        EXPECT_EQ(read, payload) << sent.login.toStdString();
        EXPECT_EQ(parseLoginQr(read), std::optional(sent)) << sent.login.toStdString();
    }
}

} // namespace
} // namespace orbvane::test
