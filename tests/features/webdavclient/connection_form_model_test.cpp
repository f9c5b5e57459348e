/*
 * Checks how the connection form turns what is typed or pasted into a connection to save. Setting
 * or pasting an address moves credentials found in it to the login and password fields, while an
 * address given to the constructor stays whole until submit splits it. Submit trims the name,
 * refuses a blank name or address with an error, and otherwise returns the connection with the id
 * it started from.
 */
#include "features/webdavclient/connection_form_model.h"
#include "l10n/app_localizations_lookup.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

// Fixes the language, so error texts can be compared whatever the locale of the machine.
AppLocalizations english()
{
    return lookupAppLocalizations(LocaleTag::parse(u"en"));
}

TEST(ConnectionFormModelTest, AddressWithCredentialsFillsLoginAndPassword)
{
    struct Case {
        const char* typed;
        const char* address;
        const char* login;
        const char* password;
    };
    // Escapes in the credentials are decoded ("p%40x" becomes "p@x"). An "@" in the path, or an
    // address without a scheme, is left alone. A user name without a password also empties the
    // password field, so "kept" is not paired with another login.
    const Case cases[] = {
        {"https://u:p%40x@h/d", "https://h/d", "u", "p@x"},
        {"https://h/mail@box/", "https://h/mail@box/", "keep", "kept"},
        {"user@host/path", "user@host/path", "keep", "kept"},
        {"https://only@h/", "https://h/", "only", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ConnectionFormModel model(english());
        // Filled in first, so each row shows whether the address replaced these values or left
        // them.
        model.setLogin("keep");
        model.setPassword("kept");
        model.setAddress(c.typed);
        EXPECT_EQ(model.state().address, c.address);
        EXPECT_EQ(model.state().login, c.login);
        EXPECT_EQ(model.state().password, c.password);
    }
}

TEST(ConnectionFormModelTest, PasteTrimsAndSplits)
{
    ConnectionFormModel model(english());
    model.paste("   ");
    EXPECT_EQ(model.state().address, "");
    model.paste("  https://a:b@h/x \n");
    EXPECT_EQ(model.state().address, "https://h/x");
    EXPECT_EQ(model.state().login, "a");
    EXPECT_EQ(model.state().password, "b");
}

TEST(ConnectionFormModelTest, SubmitNeedsNameAndAddress)
{
    // Each pair blanks one of the two fields with spaces only, which must count as empty.
    for (const auto& [name, address] : {std::pair{"   ", "https://h/"}, std::pair{"N", "  "}}) {
        ConnectionFormModel model(english());
        model.setName(name);
        model.setAddress(address);
        EXPECT_FALSE(model.submit());
        EXPECT_EQ(model.state().error, english().wcNeedNameAddr());
        model.setName("later");
        EXPECT_TRUE(model.state().error) << "the error stays until the form closes";
    }
}

TEST(ConnectionFormModelTest, SubmitKeepsIdAndTakesStoredUserNameFromAddress)
{
    // An edited connection whose stored address still carries a user name,
    // with the login field emptied: the address's user name is saved.
    ConnectionFormModel model(english(), WebDavConnection{"id1", "Old", "https://h/", "", ""});
    model.setName("  New  ");
    const QString typed = "https://bob:pw@h/d/";
    // Typed without the split (as an initial value carries it).
    ConnectionFormModel edited(english(), WebDavConnection{"id1", " New ", typed, "", ""});
    // Submit does the split that setAddress would have done earlier, so the password does not stay
    // in the saved address.
    const auto result = edited.submit();
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, (WebDavConnection{"id1", "New", "https://h/d/", "bob", "pw"}));

    model.setAddress("https://h/");
    const auto plain = model.submit();
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->id, "id1");
    EXPECT_EQ(plain->name, "New");

    ConnectionFormModel fresh(english());
    fresh.setName("N");
    fresh.setAddress("https://h/");
    // A new connection leaves submit with an empty id; only an edited one has an id to keep.
    EXPECT_EQ(fresh.submit()->id, "");
}

} // namespace
} // namespace orbvane
