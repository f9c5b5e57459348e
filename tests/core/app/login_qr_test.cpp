// The sign-in QR payload: its encoding, the round trip, and what parses to
// nothing.
#include "core/app/login_qr.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

TEST(LoginQr, BuildEncodesAsAFormQuery)
{
    // A space becomes "+", so a real "+" has to be written as %2B or it would come back as a
    // space. "&" and "=" are escaped to keep them from splitting the fields, and "ö" becomes its
    // two UTF-8 bytes, %C3%B6.
    EXPECT_EQ(buildLoginQrPayload("ann smith@example.org", "p&ss=wörd+1"),
              "orbvane://login?u=ann+smith%40example.org&p=p%26ss%3Dw%C3%B6rd%2B1");
    EXPECT_EQ(buildLoginQrPayload("anna", ""), "orbvane://login?u=anna") << "no password, no p";
}

TEST(LoginQr, RoundTrip)
{
    struct Case {
        const char* login;
        const char* password;
    };
    // Covers separators inside values, non-Latin text and unreserved characters. The empty
    // password leaves out p altogether and must still parse, giving an empty password.
    for (const Case& c : {
             Case{"ann smith@example.org", "s3cret"},
             Case{"anna", ""},
             Case{"пользователь", "p a%s+s&=?#/"},
             Case{"a~b.c-d_e", "~._-"},
         }) {
        const auto parsed =
            parseLoginQr(buildLoginQrPayload(QString::fromUtf8(c.login), QString::fromUtf8(c.password)));
        ASSERT_TRUE(parsed) << c.login;
        EXPECT_EQ(*parsed, (LoginQrCredentials{QString::fromUtf8(c.login), QString::fromUtf8(c.password)}));
    }
}

TEST(LoginQr, ParseIgnoresSurroundingBlanks)
{
    EXPECT_EQ(parseLoginQr("  orbvane://login?u=anna&p=x+y\r\n"), (LoginQrCredentials{"anna", "x y"}));
}

TEST(LoginQr, ParseRefusesWhatIsNotASignInPayload)
{
    // A missing login and an empty one are both refused, whereas a missing password is not. The
    // scheme and the word "login" must both match, even when the fields are complete.
    for (const char* text : {
             "orbvane://login?p=only",
             "orbvane://login?u=&p=x",
             "orbvane://confirm?u=anna&p=x",
             "https://login?u=anna&p=x",
             "vless://uuid@host:443",
             "",
             "not a uri at all",
         }) {
        EXPECT_FALSE(parseLoginQr(QString::fromUtf8(text))) << text;
    }
}

} // namespace
} // namespace orbvane
