// Folder paths of the share sheet: the root and sub-paths whatever the
// slashes, labels, and which links a folder's sheet lists below it.
#include "features/fileserver/share_paths.h"

#include "core/fileserver/file_server_state.h"
#include "core/i18n/locale_tag.h"
#include "features/fileserver/share_sheet_model.h"
#include "l10n/app_localizations_lookup.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

TEST(SharePathsTest, SlashesDoNotChangeWhichFolderIsMeant)
{
    // The root is given with a trailing slash on purpose, while the first case leaves it out.
    const SharePaths paths(QStringLiteral("/home/ann/Folder/"));
    const struct {
        const char* path;
        bool root;
        // An empty value and no value mean different things: the root itself has an empty
        // sub-path, a folder outside the root has none. "/home/ann/FolderX" belongs to the second
        // group although it begins with the root's text, so whole path pieces have to be compared,
        // not characters.
        std::optional<QString> subpath;
    } cases[] = {
        {"/home/ann/Folder", true, QString()},
        {"//home//ann/Folder//", true, QString()},
        {"/home/ann/Folder/a", false, QStringLiteral("a")},
        {"/home/ann/Folder//a///b/", false, QStringLiteral("a/b")},
        {"/home/ann/FolderX", false, std::nullopt},
        {"/home/ann", false, std::nullopt},
        {"/elsewhere/a", false, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(paths.isRoot(QString::fromUtf8(c.path)), c.root) << c.path;
        EXPECT_EQ(paths.subpathOf(QString::fromUtf8(c.path)), c.subpath) << c.path;
    }
    // A root of "/" holds every path.
    EXPECT_EQ(SharePaths(QStringLiteral("/")).subpathOf(QStringLiteral("/x/y")), QStringLiteral("x/y"));
}

TEST(SharePathsTest, LabelsAreTheLastPiece)
{
    EXPECT_EQ(SharePaths::folderLabel(QStringLiteral("/a/b/")), QStringLiteral("b"));
    // This path has no last piece to show, so the label is the path itself.
    EXPECT_EQ(SharePaths::folderLabel(QStringLiteral("/")), QStringLiteral("/"));
    const AppLocalizations texts = lookupAppLocalizations(LocaleTag(QStringLiteral("en")));
    // A share with no sub-path stands for the whole folder and gets the translated name. Otherwise
    // the label carries the full sub-path, "a/x", where folderLabel() would give just "x".
    FolderShare whole;
    EXPECT_EQ(shareGreenLabel(whole, texts), QStringLiteral("📁 My folder"));
    whole.subpath = QStringLiteral("a/x");
    EXPECT_EQ(shareGreenLabel(whole, texts), QStringLiteral("📁 a/x"));
}

TEST(SharePathsTest, SubFolderLinksAreThoseBelowSortedBySubPath)
{
    const AppLocalizations texts = lookupAppLocalizations(LocaleTag(QStringLiteral("en")));
    FileServerState state;
    const auto share = [](const char* id, const char* subpath, const char* token) {
        FolderShare made;
        made.id = QString::fromUtf8(id);
        made.subpath = QString::fromUtf8(subpath);
        made.name = SharePaths::folderLabel(made.subpath);
        made.token = QString::fromUtf8(token);
        return made;
    };
    state.remoteRelayHost = QStringLiteral("relay.example");
    // The shares are listed out of order so that sorting shows. "ab" begins with "a" but is not
    // inside it, and "new" has no token yet.
    state.shares = {share("r", "", "tr"), share("ab", "ab", "tab"), share("ax", "a/x", "tax"), share("a", "a", "ta"),
                    share("new", "a/n", "")};
    // One share gets a connected status, on the same relay host as the state. The others have no
    // status at all, so for them a token is not enough to show an address.
    state.shareStatus.insert(QStringLiteral("ax"), FolderShareStatus{true, QStringLiteral("relay.example")});
    const auto subpaths = [](const QList<ShareLinkRow>& rows) {
        QStringList out;
        for (const ShareLinkRow& row : rows)
            out.append(row.subpath);
        return out;
    };
    // "a/x" comes before "ab" because the slash sorts before letters, which keeps a folder's links
    // right after the folder itself.
    EXPECT_EQ(subpaths(ShareSheetModel::linkRows(texts, state)), (QStringList{"", "a", "a/n", "a/x", "ab"}));
    // The third argument is the folder to look below and the fourth the id of the share to leave
    // out. An empty folder means the root, where leaving out "r" removes the root's own link.
    EXPECT_EQ(subpaths(ShareSheetModel::linkRows(texts, state, QString(), QStringLiteral("r"))),
              (QStringList{"a", "a/n", "a/x", "ab"}));
    // Two links remain of five: "a" is left out by its id, while "ab" and the root's link are not
    // below "a".
    EXPECT_EQ(subpaths(ShareSheetModel::linkRows(texts, state, QStringLiteral("a"), QStringLiteral("a"))),
              (QStringList{"a/n", "a/x"}));
    // Only a connected link with an address shows it.
    for (const ShareLinkRow& row : ShareSheetModel::linkRows(texts, state))
        EXPECT_EQ(row.showsAddress(), row.subpath == QStringLiteral("a/x")) << row.subpath.toStdString();
}

} // namespace
} // namespace orbvane
