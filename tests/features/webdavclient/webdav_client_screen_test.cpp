/*
 * Opens the WebDAV client page on a stage and checks what it shows for an empty list, for saved
 * connections and for a pasted address. Stored data is seeded before the page is opened, and the
 * texts looked for come from the same English lookup as the application's. The tests also grab a
 * picture of the page under a fixed name.
 */
#include "features/screens/screen.h"
#include "features/shell/root_view.h"
#include "features/webdavclient/connection_form_dialog.h"
#include "features/webdavclient/webdav_client_list_model.h"
#include "features/webdavclient/webdav_client_screen.h"
#include "features/widgets/app_text_field.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/screens/screen_stage.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using Json = nlohmann::ordered_json;

const AppLocalizations kTexts = lookupAppLocalizations(LocaleTag::parse(u"en"));

TEST(WebDavClientScreenTest, EmptyListShowsTheHint)
{
    test::ScreenStage stage;
    // Blanks the two fields that could bring up the own-servers card, so that the list is really
    // empty.
    stage.seed(test::ScreenStage::Seed().fileServer("remoteCode", "").fileServer("accountLogin", ""));
    stage.open("/webdav-client", {400, 800});
    EXPECT_TRUE(stage.shows(kTexts.wcEmpty()));
    EXPECT_TRUE(stage.shows(kTexts.wcEmptyHint()));
    EXPECT_TRUE(stage.shows(kTexts.wcAdd()));
    stage.grab("webdav_client_empty");
}

TEST(WebDavClientScreenTest, CardsShowSavedConnectionsWithTheirButtons)
{
    test::ScreenStage stage;
    // The second entry has no name and no login, so the page also has to lay out a card that falls
    // back to its address.
    stage.seed(Json::parse(R"({"connections":[
        {"id":"a","name":"Office","url":"https://office/dav/","username":"bob","password":"pw"},
        {"id":"b","name":"","url":"https://bare/","username":"","password":""}]})"));
    stage.open("/webdav-client", {400, 800});
    EXPECT_TRUE(stage.shows("Office"));
    EXPECT_TRUE(stage.shows(kTexts.wcMountAsDrive()));
    EXPECT_TRUE(stage.shows(kTexts.wcShareQr()));
    EXPECT_FALSE(stage.shows(kTexts.wcEmpty()));
    stage.grab("webdav_client_cards");
}

TEST(WebDavClientScreenTest, FormSplitsAPastedAddress)
{
    test::ScreenStage stage;
    // The spaces around the address and the escaped %40 are deliberate: the form has to trim the
    // first and decode the second, giving the password p@x.
    stage.platform().setClipboardText("  https://u:p%40x@h/d ");
    stage.open("/webdav-client", {400, 800});
    ASSERT_TRUE(stage.screen()->open("form"));
    stage.settle();
    // The dialog is looked up from the window, not from the page that opened it.
    auto* form = stage.view().window()->findChild<ConnectionFormDialog*>();
    ASSERT_NE(form, nullptr);
    // Hands the clipboard text to the model directly, so no button press is involved; settling
    // then lets the fields take up the split values.
    form->model().paste(stage.platform().clipboardText());
    stage.settle();
    EXPECT_EQ(form->addressField()->text(), "https://h/d");
    EXPECT_EQ(form->loginField()->text(), "u");
    EXPECT_EQ(form->passwordField()->text(), "p@x");
    stage.grab("webdav_client_form");
}

} // namespace
} // namespace orbvane
