// The add and edit pages' logic: text and file imports with their error
// texts, the manual save, and what the edit page shows per server.
#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/routing/managed_server_ids_notifier.h"
#include "core/storage/routing_repository.h"
#include "core/util/format_error.h"
#include "core/vpn/server_config_parser.h"
#include "core/vpn/servers_notifier.h"
#include "features/container/app_container.h"
#include "features/servers/add_server_model.h"
#include "features/servers/edit_server_screen.h"
#include "features/servers/server_form_model.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/app_container_fixture.h"
#include "tests/support/screens/recording_platform.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::runTask;

// Runs AddServerModel and EditServerModel on a fixture's container, each task driven to its end by
// runTask. An import goes from text, path or picker through the parser to the container's server
// list, and the tests compare the outcome, the model's state and that list. Failed text imports
// report through importError, while failed file imports and manual saves report through the
// outcome's snack. The edit test fills the list and the managed ids first, since the page's body
// depends on both.
const QString kLink =
    QStringLiteral("vless://b831381d-6324-4d53-ad4f-8cda48b30811@vl.example.com:443?security=tls#Edge");
const QByteArray kConf = "[Interface]\nPrivateKey = cHJpdmF0ZQ==\nAddress = 10.8.0.2/32\nDNS = 9.9.9.9\n"
                         "[Peer]\nPublicKey = cHVibGlj\nEndpoint = wg.example.com:51820\nAllowedIPs = 0.0.0.0/0\n";

// Members are built in the order they are declared, and that order matters: container refers into
// app, and add takes both container and en. GoogleTest makes a new fixture object for each test,
// so each has its own app.
class ServerPagesTest : public ::testing::Test {
protected:
    test::AppContainerFixture app;
    AppContainer& container = app.container();
    AppLocalizations en = lookupAppLocalizations(LocaleTag::parse(u"en"));
    AddServerModel add{container.core().serverList(), container.platform(), en};
    test::TempDir folder;

    const ServerList& stored() { return container.core().serverList().state(); }
};

// --- text import --------------------------------------------------------------------

TEST_F(ServerPagesTest, EmptyTextShowsItsErrorUntilTheNextAttempt)
{
    EXPECT_THROW(AddServerModel::parseAuto(QStringLiteral(" \n ")), FormatError);
    AddServerModel::Outcome outcome = runTask(add.importText(QString()));
    EXPECT_FALSE(outcome.stored);
    EXPECT_EQ(add.state().importError, "Пустой ввод");
    EXPECT_TRUE(stored().isEmpty());

    // Records the error text at each change. The first entry must already be blank, which shows
    // that the old message is gone by the first notification of a new attempt.
    QStringList errorsSeen;
    QObject::connect(&add, &NotifierBase::changed, [&] { errorsSeen.append(add.state().importError); });
    outcome = runTask(add.importText(QStringLiteral("  ") + kLink + QStringLiteral("\n")));
    EXPECT_TRUE(outcome.stored);
    ASSERT_FALSE(errorsSeen.isEmpty());
    EXPECT_EQ(errorsSeen.first(), "");
    EXPECT_EQ(add.state().importError, "");
    ASSERT_EQ(stored().size(), 1);
    EXPECT_EQ(serverName(stored()[0]), "Edge");
    EXPECT_TRUE(std::holds_alternative<VlessServer>(stored()[0]));
}

TEST_F(ServerPagesTest, ParserMessagesShowUnderTheField)
{
    // With no [Peer] section, PublicKey and Endpoint are both absent. The parser's message reaches
    // the field as it is, without the Error prefix that file imports put before it.
    const AddServerModel::Outcome outcome = runTask(add.importText(QStringLiteral("[Interface]\nPrivateKey = k\n")));
    EXPECT_FALSE(outcome.stored);
    EXPECT_EQ(add.state().importError, "В .conf отсутствует PrivateKey / PublicKey / Endpoint");
}

// --- file import --------------------------------------------------------------------

TEST_F(ServerPagesTest, ConfFileIsReadAsWireGuardOnly)
{
    struct Case {
        const char* name;
        QByteArray content;
        const char* snack;
    } cases[] = {
        {"no-endpoint.conf", "[Interface]\nPrivateKey = k\nAddress = 10.0.0.2/32\n[Peer]\nPublicKey = p\n",
         "Error: В .conf отсутствует PrivateKey / PublicKey / Endpoint"},
        // A share link saved in a file is not a WireGuard configuration.
        {"link.conf", kLink.toUtf8(), "Error: В .conf отсутствует PrivateKey / PublicKey / Endpoint"},
    };
    // The link imports when pasted, as the first test shows, so its failure here comes from the
    // path taken and not from its content.
    for (const Case& c : cases) {
        const AddServerModel::Outcome outcome =
            runTask(add.importConfFile(folder.write(QString::fromUtf8(c.name), c.content)));
        EXPECT_FALSE(outcome.stored) << c.name;
        EXPECT_EQ(outcome.snack, QString::fromUtf8(c.snack)) << c.name;
    }
    const AddServerModel::Outcome missing = runTask(add.importConfFile(folder.filePath("absent.conf")));
    EXPECT_TRUE(missing.snack.startsWith("Error: "));
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(ServerPagesTest, PickedConfFileIsStoredAndACancelIsSilent)
{
    auto& platform = app.platform();
    // An empty list stands for a picker closed without a choice. The call count below shows that
    // the picker was opened, so the blank snack means a cancel and not a skipped step.
    platform.pickedFiles.clear();
    AddServerModel::Outcome outcome = runTask(add.pickConfFile());
    EXPECT_FALSE(outcome.stored);
    EXPECT_TRUE(outcome.snack.isEmpty());
    EXPECT_EQ(platform.callsOf("pickFiles").size(), 1);

    platform.pickedFiles = {folder.write("home.conf", kConf)};
    outcome = runTask(add.pickConfFile());
    EXPECT_TRUE(outcome.stored);
    ASSERT_EQ(stored().size(), 1);
    // std::get throws if the stored server is of another kind, so this line checks the type too.
    const auto& wg = std::get<WireGuardServer>(stored()[0]);
    EXPECT_EQ(wg.address, "wg.example.com");
    EXPECT_EQ(wg.dns, QStringList{"9.9.9.9"});
}

TEST_F(ServerPagesTest, OversizedConfFileIsRefusedUnread)
{
    const QByteArray huge(int(AddServerModel::kMaxConfBytes) + 1, ' ');
    const AddServerModel::Outcome outcome = runTask(add.importConfFile(folder.write("huge.conf", huge)));
    EXPECT_FALSE(outcome.stored);
    EXPECT_TRUE(outcome.snack.startsWith("Error: "));
}

// --- manual save ----------------------------------------------------------------------

TEST_F(ServerPagesTest, ManualSaveStoresOrRefuses)
{
    ServerFormModel form(en, std::nullopt);
    form.set(&ServerFormValues::name, QStringLiteral("n"));
    form.set(&ServerFormValues::host, QStringLiteral("h"));
    // A port with a letter in it counts as not filled in, so the save is refused although all
    // three fields hold text.
    form.set(&ServerFormValues::port, QStringLiteral("443a"));
    AddServerModel::Outcome outcome = runTask(add.saveManual(form));
    EXPECT_FALSE(outcome.stored);
    EXPECT_EQ(outcome.snack, "Fill in name, address and port");
    EXPECT_TRUE(stored().isEmpty());

    form.set(&ServerFormValues::port, QStringLiteral("443"));
    outcome = runTask(add.saveManual(form));
    EXPECT_TRUE(outcome.stored);
    ASSERT_EQ(stored().size(), 1);
    EXPECT_EQ(stored()[0], *outcome.server);
}

// --- edit page ---------------------------------------------------------------------------

TEST_F(ServerPagesTest, EditPageShowsNotFoundPresetOrForm)
{
    // Added first, so this server is at index 0, where the checks after the save look for it.
    runTask(container.core().serverList().add(
        copyServerWith(parseServerConfig(kLink), QStringLiteral("mine"), std::nullopt)));
    runTask(container.core().serverList().add(
        copyServerWith(parseServerConfig(kLink), QStringLiteral("preset"), QStringLiteral("Preset NL"))));
    // The managed mark is kept by id, apart from the list, and turns this server's page from a
    // form into a preset view.
    runTask(container.graph().managedServerIds().add(QStringLiteral("preset")));

    EditServerModel absent(editServerModelDeps(container), QStringLiteral("ghost"), en);
    EXPECT_EQ(absent.state().body, EditServerView::Body::notFound);
    EXPECT_EQ(absent.state().title, en.serversEditTitle());

    EditServerModel preset(editServerModelDeps(container), QStringLiteral("preset"), en);
    EXPECT_EQ(preset.state().body, EditServerView::Body::preset);
    EXPECT_EQ(preset.state().title, "Preset NL");

    EditServerModel mine(editServerModelDeps(container), QStringLiteral("mine"), en);
    EXPECT_EQ(mine.state().body, EditServerView::Body::form);
    // The form starts from the stored server and only the name is changed, so the save must keep
    // the id. An empty result from save means success.
    ServerFormModel form(en, mine.state().server);
    form.set(&ServerFormValues::name, QStringLiteral("Renamed"));
    EXPECT_EQ(runTask(mine.save(form)), std::nullopt);
    EXPECT_EQ(serverName(stored()[0]), "Renamed");
    EXPECT_EQ(serverId(stored()[0]), "mine");

    QString asked;
    // Takes the place of the confirmation dialog: it keeps the question and says yes. It writes
    // through a reference, so asked has to live until deleteServer is done.
    auto yes = [&asked](QString title) -> QCoro::Task<bool> {
        asked = title;
        co_return true;
    };
    EXPECT_TRUE(runTask(mine.deleteServer(yes)));
    // The question uses the name as just saved. U+2068 and U+2069 isolate its text direction, so a
    // right-to-left name cannot reorder the quotes around it.
    EXPECT_EQ(asked, QStringLiteral("Delete “\u2068Renamed\u2069”?"));
    EXPECT_EQ(mine.state().body, EditServerView::Body::notFound);
}

} // namespace
} // namespace orbvane
