/*
 * Checks, from a table of links, which location deepLinkLocation gives for an incoming URL, or
 * that it gives none. The host and the path decide the page, and of the query just the first token
 * is carried over, decoded and encoded again. A known link without a token still opens its page,
 * with an empty token.
 */
#include "features/router/deep_link.h"

#include <gtest/gtest.h>

using orbvane::deepLinkLocation;

TEST(DeepLink, TakesEachKnownLinkToItsPageWithTheTokenEncoded)
{
    struct Case {
        const char* link;
        const char* location; // nullptr: the link is ignored
    };
    // Encoding again matters for a token like a%26next%3D%2Fsettings: it stands for
    // a&next=/settings, which in decoded form would add a second parameter to the location. Both
    // "a b" and "a+b" end as a%20b.
    for (const Case& c : {
             // the three forms, by host
             Case{"orbvane://confirm-email?token=a b", "/confirm-login?token=a%20b"},
             Case{"orbvane://reset?token=abc", "/reset-password?token=abc"},
             Case{"orbvane://confirm-contact", "/confirm-contact?token="},
             // by path, whatever the scheme and host: the service's web links
             Case{"https://halvora.example/app/confirm-email?token=t1", "/confirm-login?token=t1"},
             Case{"https://halvora.example/confirm-contact?token=t2", "/confirm-contact?token=t2"},
             // "reset" is tested first
             Case{"https://x.example/reset/confirm-email?token=t", "/reset-password?token=t"},
             Case{"orbvane://confirm-email/reset?token=t", "/reset-password?token=t"},
             // the token is percent-encoded as a URI component, never copied
             Case{"orbvane://confirm-email?token=a%26next%3D%2Fsettings",
                  "/confirm-login?token=a%26next%3D%2Fsettings"},
             Case{"orbvane://confirm-email?token=%2F..%2Fapp-lock%3Fx", "/confirm-login?token=%2F..%2Fapp-lock%3Fx"},
             Case{"orbvane://confirm-email?token=a+b", "/confirm-login?token=a%20b"},
             Case{"orbvane://confirm-email?token=%D1%8F(1)*!~'", "/confirm-login?token=%D1%8F(1)*!~'"},
             Case{"orbvane://confirm-email?token=", "/confirm-login?token="},
             Case{"orbvane://confirm-email?other=1&token=x&token=y", "/confirm-login?token=x"},
             // anything else does nothing
             Case{"orbvane://settings", nullptr},
             Case{"orbvane://open?url=https://evil.example", nullptr},
             Case{"https://halvora.example/app/premium?token=x", nullptr},
             Case{"", nullptr},
         }) {
        SCOPED_TRACE(c.link);
        // QUrl parses in its tolerant mode here, so the raw space in the first link is accepted.
        const auto location = deepLinkLocation(QUrl(QString::fromUtf8(c.link)));
        if (c.location)
            EXPECT_EQ(location, QString::fromUtf8(c.location));
        else
            EXPECT_EQ(location, std::nullopt);
    }
}
