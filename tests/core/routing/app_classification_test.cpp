/*
 * Pins down which package names count as browsers, home LAN clients and Russian apps. Browser
 * names match in any letter case, while the account's list is compared exactly, and a listed app
 * is still refused when it is a browser or a home LAN client.
 */
#include "core/routing/app_classification.h"

#include <gtest/gtest.h>

using namespace orbvane;

TEST(AppClassification, BrowsersByListAndByName)
{
    const struct {
        const char* id;
        bool browser;
    } cases[] = {
        {"com.UCMobile.intl", true},   {"COM.ucmobile.INTL", true},       {"ORG.MOZILLA.FIREFOX", true},
        {"mark.via.gp", true},         {"com.example.webbrowser", true},  {"com.example.browser", true},
        {"browser.example.app", true}, {"com.example.browsers", true},    {"ru.bank", false},
        {"com.example.browse", false}, {"org.telegram.messenger", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isBrowser(c.id), c.browser) << c.id;
}

TEST(AppClassification, RussianAppsLeaveOutBrowsersAndHomeLanClients)
{
    // All three names are on the list, so the refusals of the first two come from the exclusions
    // and not from a missing entry.
    const QSet<QString> listed{"ru.quillet.wendrix", "com.yandex.browser", "ru.bank"};
    EXPECT_FALSE(detectRuApp(listed, "ru.quillet.wendrix"));
    EXPECT_TRUE(isHomeLanClient("RU.Quillet.Halvora"));
    EXPECT_FALSE(detectRuApp(listed, "com.yandex.browser"));
    EXPECT_TRUE(detectRuApp(listed, "ru.bank"));
    EXPECT_FALSE(detectRuApp(listed, "RU.BANK")) << "the account's list is matched exactly";
}
