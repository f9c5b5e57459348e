/*
 * Runs the list model of saved WebDAV connections against scripted dialogs and checks the cards it
 * builds and what its actions do. A test stores connections through the provider's controller,
 * asks the fixture for the model, runs an action and then reads the cards, the clipboard or what
 * the dialogs recorded. The dialogs give their answers from plain fields, so a test has to set the
 * form answer or the yes/no reply before it runs the action. Coroutines are driven to their end
 * with runTask, which makes each effect visible on the following line.
 */
#include "core/fileserver/file_server_controller.h"
#include "core/fileserver/file_server_state.h"
#include "core/webdavclient/webdav_client_controller.h"
#include "features/webdavclient/webdav_client_dialogs.h"
#include "features/webdavclient/webdav_client_list_model.h"
#include "features/webdavclient/webdav_client_provider.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/app_container_fixture.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::runTask;

// Stands in for the user: the form and the delete question answer from fields, and the calls leave
// their arguments behind to be checked. The coroutines never suspend, so an action waiting on a
// dialog goes straight on.
class ScriptedDialogs : public WebDavClientDialogs {
public:
    QCoro::Task<std::optional<WebDavConnection>> connectionForm(std::optional<WebDavConnection> initial) override
    {
        formInitial.append(initial);
        co_return formAnswer;
    }
    QCoro::Task<bool> confirmDelete(QString question) override
    {
        questions.append(question);
        co_return yes;
    }
    QCoro::Task<void> showQr(QString payload, QString caption, QString title) override
    {
        qr = {payload, caption, title};
        co_return;
    }
    void share(QString text, QString subject) override { shared = {text, subject}; }
    void openBrowser(WebDavConnection connection) override { opened.append(connection); }

    // Empty until a test sets it, and then the form gives no connection back.
    std::optional<WebDavConnection> formAnswer;
    QList<std::optional<WebDavConnection>> formInitial;
    // The answer is no by default, so a test that forgets to set it cannot delete anything by
    // accident.
    bool yes = false;
    QStringList questions;
    // Holds payload, caption and title in that order, for the latest call only.
    QStringList qr;
    QStringList shared;
    QList<WebDavConnection> opened;
};

class WebDavClientListModelTest : public ::testing::Test {
protected:
    // A slot without a relay address: no own-servers entry unless a test
    // gives it one.
    WebDavClientListModelTest()
    {
        // Waits for the controller to be ready, then edits a copy of its state and hands it back
        // through showState. The copy keeps the other fields as they were.
        FileServerController& controller = app.services().activeFileServerCtrl();
        runTask(controller.ready());
        FileServerState state = controller.state();
        state.remoteCode.clear();
        state.accountLogin.clear();
        controller.showState(state);
        // The result is dropped: the call is made for its effect, after the own-servers fields
        // have been blanked.
        provider().controller();
    }

    WebDavClientProvider& provider() { return app.container().webDavClient(); }
    // Builds the model on first use and returns the same one afterwards, so a test can save
    // connections or change the file server state before the model exists.
    WebDavClientListModel& model()
    {
        if (!_model)
            _model = std::make_unique<WebDavClientListModel>(provider(), app.platform(), dialogs, texts);
        return *_model;
    }
    void save(const WebDavConnection& connection) { runTask(provider().controller().add(connection)); }

    test::AppContainerFixture app;
    AppLocalizations texts = lookupAppLocalizations(LocaleTag::parse(u"en"));
    ScriptedDialogs dialogs;

private:
    // Declared last and so destroyed first, while the provider, dialogs and texts it was built
    // with are still alive.
    std::unique_ptr<WebDavClientListModel> _model;
};

TEST_F(WebDavClientListModelTest, CardsShowNameOrUrlAndUserAtUrl)
{
    save({"a", "Office", "https://office/dav/", "bob", "pw"});
    save({"b", "", "https://bare/", "", ""});
    const auto& cards = model().state().cards;
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0].title, "Office");
    EXPECT_EQ(cards[0].subtitle, "bob@https://office/dav/");
    EXPECT_EQ(cards[0].menu, (QStringList{"copy", "share", "edit", "delete"}));
    EXPECT_EQ(cards[0].qrPayload, "https://bob:pw@office/dav/");
    EXPECT_EQ(cards[0].qrTitle, "Office");
    EXPECT_EQ(cards[1].title, "https://bare/");
    EXPECT_EQ(cards[1].subtitle, "https://bare/");
    // Without a name the QR title falls back to the general title, while the card's own title
    // falls back to the address.
    EXPECT_EQ(cards[1].qrTitle, texts.wcTitle());
}

TEST_F(WebDavClientListModelTest, OwnServersCardHasNoEditOrDelete)
{
    FileServerController& controller = app.services().activeFileServerCtrl();
    runTask(controller.ready());
    FileServerState state = controller.state();
    // Puts back an account login and adds a relay host, which is what makes the own-servers card
    // appear ahead of the saved one.
    state.accountLogin = "alice@example.com";
    state.remoteRelayHost = "relay.example";
    state.config.password = "pw";
    controller.showState(state);
    save({"a", "A", "https://a/", "", ""});
    const auto& cards = model().state().cards;
    ASSERT_EQ(cards.size(), 2);
    EXPECT_TRUE(cards[0].ownServers);
    EXPECT_EQ(cards[0].title, texts.wcMyDevices());
    EXPECT_EQ(cards[0].menu, (QStringList{"copy", "share"}));
    EXPECT_EQ(cards[0].qrTitle, texts.wcTitle());
    // Calls the action directly, past the menu that does not offer it: the model must refuse by
    // itself, before any question is asked.
    runTask(model().runMenu(cards[0].id, "delete"));
    EXPECT_TRUE(dialogs.questions.isEmpty());
}

TEST_F(WebDavClientListModelTest, AddGivesANewIdAndDeleteAsksFirst)
{
    // The form answers with an empty id, so the 36 characters checked below, the length of a
    // hyphenated UUID, come from the add step.
    dialogs.formAnswer = WebDavConnection{"", "New", "https://n/", "u", "p"};
    runTask(model().add());
    ASSERT_EQ(model().state().cards.size(), 1);
    const QString id = model().state().cards[0].id;
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(provider().controller().state()[0].password, "p");

    runTask(model().runMenu(id, "delete"));
    // The name stands between U+2068 and U+2069, the Unicode isolate marks, which keep a
    // right-to-left name from reordering the question around it.
    EXPECT_EQ(dialogs.questions, (QStringList{texts.wcDeleteConfirm(QStringLiteral("\u2068New\u2069"))}));
    EXPECT_EQ(model().state().cards.size(), 1) << "answered no";
    dialogs.yes = true;
    runTask(model().runMenu(id, "delete"));
    EXPECT_TRUE(model().state().cards.isEmpty());
}

TEST_F(WebDavClientListModelTest, CopyShareAndQrCarryTheAuthUrl)
{
    save({"a", "A", "https://a/", "u s", "p:w"});
    save({"b", "", "https://b/", "", ""});
    model().copyLink("a");
    // The space becomes %20 and the colon inside the password %3A; left bare, that colon would
    // look like the one dividing user from password.
    EXPECT_EQ(app.platform().clipboardText(), "https://u%20s:p%3Aw@a/");
    model().share("b");
    // This connection has neither login nor name, so the text and the subject are both the plain
    // address.
    EXPECT_EQ(dialogs.shared, (QStringList{"https://b/", "https://b/"}));
    runTask(model().showQr("a"));
    // Only the payload carries the login. The caption, shown as readable text, is the address
    // without it.
    EXPECT_EQ(dialogs.qr, (QStringList{"https://u%20s:p%3Aw@a/", "https://a/", "A"}));
    model().open("b");
    ASSERT_EQ(dialogs.opened.size(), 1);
    EXPECT_EQ(dialogs.opened[0].id, "b");
}

TEST_F(WebDavClientListModelTest, EditKeepsTheIdAndItsPlace)
{
    save({"a", "A", "https://a/", "", ""});
    save({"b", "B", "https://b/", "", ""});
    // The answer keeps id "a", and the edited card must stay at index 0 rather than move behind
    // "B".
    dialogs.formAnswer = WebDavConnection{"a", "A2", "https://a2/", "", ""};
    runTask(model().edit("a"));
    ASSERT_TRUE(dialogs.formInitial.first());
    EXPECT_EQ(dialogs.formInitial.first()->name, "A");
    EXPECT_EQ(model().state().cards[0].title, "A2");
    EXPECT_EQ(model().state().cards[1].title, "B");
}

TEST_F(WebDavClientListModelTest, MountShowsProgressThenTheOutcome)
{
    save({"a", "A", "ftp://a/", "", ""});
    QStringList snacks;
    // Connected before mounting, since the progress message is sent while mount is still running.
    QObject::connect(&model(), &WebDavClientListModel::snack, [&snacks](const QString& text) { snacks << text; });
    runTask(model().mount("a"));
    // The ftp scheme is turned down, so the outcome does not depend on what the machine is able to
    // mount.
    EXPECT_EQ(snacks, (QStringList{texts.wcMounting(), texts.wcMountFailed("unsupported address")}));
}

} // namespace
} // namespace orbvane
