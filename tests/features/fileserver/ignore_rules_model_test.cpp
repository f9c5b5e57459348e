// The ".stignore" editor: where the file is, how it loads, what a save
// writes or removes, and a file that exists but cannot be read.
#include "features/fileserver/ignore_rules_model.h"

#include "core/app/core_services.h"
#include "core/fileserver/file_server_controller.h"
#include "core/i18n/locale_tag.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/app_container_fixture.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::runTask;

TEST(IgnoreRulesPathTest, OneSeparatorBeforeTheFileName)
{
    EXPECT_EQ(IgnoreRulesModel::rulesPath(QStringLiteral("/a/b")), QStringLiteral("/a/b/.stignore"));
    EXPECT_EQ(IgnoreRulesModel::rulesPath(QStringLiteral("/a/b/")), QStringLiteral("/a/b/.stignore"));
    EXPECT_EQ(IgnoreRulesModel::rulesPath(QStringLiteral("C:\\x\\")), QStringLiteral("C:\\x\\.stignore"));
}

class IgnoreRulesModelTest : public ::testing::Test {
protected:
    IgnoreRulesModelTest() { QDir().mkpath(root()); }
    ~IgnoreRulesModelTest() override { test::settle(); }

    QString root() const { return dir.filePath(QStringLiteral("root")); }
    QString rules() const { return root() + QStringLiteral("/.stignore"); }
    QString onDisk() const
    {
        QFile file(rules());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<none>");
    }
    std::unique_ptr<IgnoreRulesModel> open(const QString& slotRoot)
    {
        runTask(fixture.services().activeFileServerCtrl().setRoot(slotRoot));
        auto model = std::make_unique<IgnoreRulesModel>(fileServerPanelDeps(fixture.container()), texts);
        QObject::connect(model.get(), &IgnoreRulesModel::snack, [this](const QString& text) { snacks.append(text); });
        model->load();
        return model;
    }

    test::TempDir dir;
    test::AppContainerFixture fixture;
    AppLocalizations texts = lookupAppLocalizations(LocaleTag(QStringLiteral("en")));
    QStringList snacks;
};

TEST_F(IgnoreRulesModelTest, SavesWriteRemoveOrLeaveTheFile)
{
    const struct {
        const char* name;
        const char* before; // nullptr: no file
        const char* typed;
        const char* after; // "<none>": no file
    } cases[] = {
        {"a final line break added", nullptr, "*.tmp\n/cache", "*.tmp\n/cache\n"},
        {"a final line break kept", "old\n", "*.tmp\n", "*.tmp\n"},
        {"blanks remove the file", "old\n", "  \n\n ", "<none>"},
        {"empty without a file", nullptr, "", "<none>"},
        {"tabs never reach the file", nullptr, "a\tb", "ab\n"},
    };
    for (const auto& c : cases) {
        QFile::remove(rules());
        if (c.before)
            dir.write(QStringLiteral("root/.stignore"), c.before);
        auto model = open(root());
        snacks.clear();
        model->setText(QString::fromUtf8(c.typed));
        runTask(model->save());
        EXPECT_EQ(onDisk(), QString::fromUtf8(c.after)) << c.name;
        EXPECT_EQ(snacks, QStringList{QStringLiteral("Rules saved")}) << c.name;
        EXPECT_FALSE(model->state().saving) << c.name;
    }
}

TEST_F(IgnoreRulesModelTest, LoadsTheFileAndWritesThroughARename)
{
    dir.write(QStringLiteral("root/.stignore"), "*.log\n");
    auto model = open(root() + QStringLiteral("/"));
    EXPECT_TRUE(model->state().loaded);
    EXPECT_EQ(model->state().text, QStringLiteral("*.log\n"));
    EXPECT_TRUE(model->state().saveEnabled);
    model->setText(QStringLiteral("*.bak\n"));
    runTask(model->save());
    EXPECT_EQ(onDisk(), QStringLiteral("*.bak\n"));
    // Only the rules file is left: the temporary one was renamed into place.
    EXPECT_EQ(QDir(root()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral(".stignore")});
}

// Tabs already in the file are the user's rules: loading keeps them and an
// untouched save writes the same bytes; only tabs typed or pasted now are
// dropped.
TEST_F(IgnoreRulesModelTest, LoadAndSaveRoundTripTheFileExactly)
{
    const QByteArray file = "*.tmp\t# scratch\n\t/cache\n";
    dir.write(QStringLiteral("root/.stignore"), file);
    auto model = open(root());
    EXPECT_EQ(model->state().text, QString::fromUtf8(file));
    runTask(model->save());
    EXPECT_EQ(onDisk(), QString::fromUtf8(file));

    model->setText(model->state().text + QStringLiteral("new\t.log\n"));
    EXPECT_EQ(model->state().text, QString::fromUtf8(file) + QStringLiteral("new.log\n"));
    // A tab pasted right next to a loaded one: the loaded one stays.
    model->setText(QStringLiteral("*.tmp\t\t# scratch\n\t/cache\nnew.log\n"));
    EXPECT_EQ(model->state().text, QString::fromUtf8(file) + QStringLiteral("new.log\n"));
    runTask(model->save());
    EXPECT_EQ(onDisk(), QString::fromUtf8(file) + QStringLiteral("new.log\n"));
}

// A folder in the file's place cannot be read, whoever runs the test.
TEST_F(IgnoreRulesModelTest, AFileThatCannotBeReadIsNeverReplaced)
{
    dir.write(QStringLiteral("root/.stignore/inside"), "keep-me\n");
    auto model = open(root());
    EXPECT_TRUE(model->state().loaded);
    EXPECT_TRUE(model->state().unreadable);
    EXPECT_FALSE(model->state().saveEnabled);
    model->setText(QString());
    runTask(model->save());
    EXPECT_TRUE(QFileInfo::exists(rules() + QStringLiteral("/inside")));
    EXPECT_TRUE(snacks.isEmpty());
}

TEST_F(IgnoreRulesModelTest, AFailedWriteSaysSoAndKeepsTheText)
{
    auto model = open(root());
    dir.write(QStringLiteral("root/.stignore/inside"), "x");
    for (const char* typed : {"rules", "   "}) {
        snacks.clear();
        model->setText(QString::fromUtf8(typed));
        runTask(model->save());
        EXPECT_EQ(snacks, QStringList{QStringLiteral("Failed to save rules")}) << typed;
        EXPECT_EQ(model->state().text, QString::fromUtf8(typed));
        EXPECT_TRUE(QFileInfo::exists(rules() + QStringLiteral("/inside")));
    }
}

} // namespace
} // namespace orbvane
