#include "tests/support/qt_printers.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devtool_runner.h"

#include <gtest/gtest.h>

#include <QImage>

using orbvane::test::runDevtool;
using orbvane::test::TempDir;

TEST(DevtoolDeeplink, PrintsTheLocationOfAKnownLinkAndNothingForOthers)
{
    struct Case {
        const char* link;
        const char* out;
    };
    for (const Case& c : {
             Case{"orbvane://confirm-email?token=a b", "/confirm-login?token=a%20b\n"},
             Case{"orbvane://reset?token=x%2Fy", "/reset-password?token=x%2Fy\n"},
             Case{"https://halvora.example/confirm-contact", "/confirm-contact?token=\n"},
             Case{"orbvane://settings", ""},
         }) {
        SCOPED_TRACE(c.link);
        const auto result = runDevtool({"deeplink", QString::fromUtf8(c.link)});
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_EQ(result.out, QString::fromUtf8(c.out));
    }
    EXPECT_EQ(runDevtool({"deeplink"}).exitCode, 2);
}
