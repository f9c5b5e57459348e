/*
 * Checks the two ways of telling whether a path stays below a root. The text tests cover
 * isLexicallyInside, relativePath, join and components, which work on the names alone, so tables
 * of strings are enough. The disk tests build a folder tree with links that lead inside, outside,
 * nowhere and to themselves, and check canonical, resolve and resolvesInside against it. The same
 * path can get different answers from the two, because ".." after a link means the parent of the
 * link's target on disk but only removes a name in text.
 */
#include "core/util/path_confinement.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>

namespace orbvane {
namespace {

// Built from a QChar because a plain string literal would end at the NUL when converted.
const QString kNul = QString(QChar(0));

// ---- by text

TEST(PathConfinement, LexicalInsideness)
{
    // Each ".." removes the name before it, and at the top of an absolute path it stays there:
    // "/root/a/../../etc" loses "a" and then "root" and ends as "/etc", while "/../root/a" is just
    // "/root/a". A backslash is an ordinary character, so "/root\..\etc" is one long name beside
    // "/root".
    const struct {
        QString root;
        QString path;
        bool inside;
    } cases[] = {
        // the root itself and trailing separators
        {"/root", "/root", true},
        {"/root", "/root/", true},
        {"/root/", "/root", true},
        {"/root", "/root/a/b", true},
        {"/root", "/root//a", true},
        {"/root", "/root/./a", true},
        {"/", "/anything/below", true},
        // a longer name is a sibling, not a child
        {"/root", "/rootx", false},
        {"/root/", "/rootx/a", false},
        {"/root/a", "/root/ab", false},
        // ".." by text
        {"/root", "/root/..", false},
        {"/root", "/root/../etc", false},
        {"/root", "/root/a/../../etc", false},
        {"/root", "/root/a/../b", true},
        {"/root", "/root/a/../../root/b", true},
        {"/root", "/../root/a", true},
        {"/root", "/../../etc", false},
        // encoded forms are names here; decoding is the caller's (see DavPath)
        {"/root", "/root/%2e%2e/etc", true},
        {"/root", "/root/a%2F..%2F..", true},
        {"/root", "/root\\..\\etc", false},
        {"/root", "/root/a\\..\\..", true},
        // case matters
        {"/root", "/Root/a", false},
        {"/Root", "/root", false},
        // relative against absolute
        {"/root", "root/a", false},
        {"share", "share/a", true},
        // nothing, or a NUL that would cut the name short
        {"/root", "", false},
        {"", "/root", false},
        {"/root", "/root/a" + kNul + "/../../etc", false},
        {"/root" + kNul, "/root", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathConfinement::isLexicallyInside(c.root, c.path), c.inside)
            << c.root.toStdString() << " holds " << c.path.toStdString();
}

TEST(PathConfinement, RelativePathsAndJoins)
{
    // The root itself has no relative path: it gives nullopt, not an empty string, just as a path
    // outside does.
    const struct {
        QString root;
        QString path;
        std::optional<QString> relative;
    } below[] = {
        {"/root", "/root/a/b", QString("a/b")},  {"/root/", "/root//a", QString("a")},
        {"/", "/a/b", QString("a/b")},           {"/root", "/root", std::nullopt},
        {"/root", "/root/", std::nullopt},       {"/root", "/rootx/a", std::nullopt},
        {"/root", "/root/../etc", std::nullopt},
    };
    for (const auto& c : below)
        EXPECT_EQ(PathConfinement::relativePath(c.root, c.path), c.relative) << c.path.toStdString();

    // A leading slash does not restart at the top: "/etc" lands at "/root/etc". An empty name
    // gives the root itself, and a path that climbs out is refused rather than cut back to the
    // root.
    const struct {
        QString relative;
        std::optional<QString> joined;
    } joins[] = {
        {"a/b", QString("/root/a/b")},       {"a/../b", QString("/root/b")}, {"", QString("/root")},
        {"/etc", QString("/root/etc")},      {"..", std::nullopt},           {"../etc", std::nullopt},
        {"a/../../etc", std::nullopt},       {"../rootx", std::nullopt},     {"a" + kNul, std::nullopt},
        {"%2e%2e", QString("/root/%2e%2e")},
    };
    for (const auto& c : joins)
        EXPECT_EQ(PathConfinement::join("/root", c.relative), c.joined) << c.relative.toStdString();
}

TEST(PathConfinement, ComponentsNeverClimbAboveTheStart)
{
    // Unlike join, a ".." with nothing left to remove is dropped instead of refused: in
    // "a/../../b" the first takes away "a", the second finds nothing, and "b" remains. A NUL is
    // kept within its component, so this function does not filter it.
    const struct {
        QString path;
        QStringList components;
    } cases[] = {
        {"", {}},
        {"a/b", {"a", "b"}},
        {"./a//b/.", {"a", "b"}},
        {"../../a", {"a"}},
        {"a/../../b", {"b"}},
        {"a/b/..", {"a"}},
        {"%2e%2e/a", {"%2e%2e", "a"}},
        {"a" + kNul + "b", {"a" + kNul + "b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathConfinement::components(c.path), c.components) << c.path.toStdString();
}

// ---- on disk

class PathConfinementOnDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The real files and folders come first, then the links. "root/nothing" is never created,
        // which leaves "dangling" without a target, and "loop" points at itself.
        dir.write("root/a.txt", "a");
        QDir().mkpath(dir.filePath("root/sub"));
        dir.write("outside/secret.txt", "secret");
        link(dir.filePath("root/sub"), "root/in-link");
        link(dir.filePath("outside"), "root/out-link");
        link(dir.filePath("outside/secret.txt"), "root/out-file");
        link(dir.filePath("root/nothing"), "root/dangling");
        link(dir.filePath("root/loop"), "root/loop");
        link(dir.filePath("root"), "root-link");
        // Resolved because the temporary folder may itself be reached through a link, and
        // resolvesInside expects a resolved root.
        root = PathConfinement::canonical(dir.filePath("root"));
    }

    void link(const QString& target, const QString& name) const
    {
        // ASSERT_TRUE needs a function returning void and leaves only this helper: after a failure
        // SetUp goes on to the next link.
        ASSERT_TRUE(QFile::link(target, dir.filePath(name))) << name.toStdString();
    }

    test::TempDir dir;
    QString root;
};

TEST_F(PathConfinementOnDisk, ResolvedInsidenessFollowsLinks)
{
    // By text "out-link/../outside/secret.txt" would be "root/outside/secret.txt" and inside. On
    // disk the link leads to "outside", its parent is the folder above the root, and the path ends
    // at the real secret.txt outside. Names that do not exist yet are judged by the place where
    // they would be made.
    const struct {
        QString path; // below the root folder
        bool inside;
    } cases[] = {
        {"", true},
        {"a.txt", true},
        {"sub/", true},
        {"missing/deeper/x", true},
        {"a.txt/x", true},
        {"sub/../a.txt", true},
        {"in-link", true},
        {"in-link/new.txt", true},
        {"out-link", false},
        {"out-link/secret.txt", false},
        {"out-link/missing/x", false},
        {"out-file", false},
        // ".." after a link climbs from where the link leads, not by text
        {"out-link/../outside/secret.txt", false},
        {"in-link/../a.txt", true},
        {"missing/../../outside", false},
        {"dangling", false},
        {"dangling/x", false},
        {"loop", false},
        {"loop/x", false},
        {"../outside/secret.txt", false},
        {"../root-link/a.txt", true},
        {"../Root/a.txt", false},
        {"a.txt" + kNul + "/../../outside", false},
    };
    for (const auto& c : cases) {
        // Joined as plain text so that "..", trailing slashes and the NUL reach the function
        // untouched.
        const QString path = dir.filePath("root") + '/' + c.path;
        EXPECT_EQ(PathConfinement::resolvesInside(root, path), c.inside) << c.path.toStdString();
    }
}

TEST_F(PathConfinementOnDisk, ResolvingAndTheRootItself)
{
    EXPECT_EQ(PathConfinement::canonical(dir.filePath("root-link")), root);
    // canonical gives an empty string for a path that does not exist, whereas resolve accepts
    // missing names at the end.
    EXPECT_EQ(PathConfinement::canonical(dir.filePath("root/missing")), QString());
    EXPECT_EQ(PathConfinement::canonical(QString()), QString());
    // Neither "new" nor "x.txt" exists: the link becomes "sub", "new" is cancelled by the "..",
    // and "x.txt" is added as it stands.
    EXPECT_EQ(PathConfinement::resolve(dir.filePath("root/in-link/new/../x.txt")), root + "/sub/x.txt");
    EXPECT_EQ(PathConfinement::resolve(dir.filePath("root/dangling")), std::nullopt);
    EXPECT_EQ(PathConfinement::resolve(dir.filePath("root/loop/x")), std::nullopt);
    // The root must be given resolved: a path through a link to it is not
    // taken for inside the link's own path.
    EXPECT_FALSE(PathConfinement::resolvesInside(dir.filePath("root-link"), dir.filePath("root-link/a.txt")));
    EXPECT_TRUE(PathConfinement::resolvesInside(root, dir.filePath("root-link/a.txt")));
    EXPECT_FALSE(PathConfinement::resolvesInside(QString(), dir.filePath("root/a.txt")));
}

} // namespace
} // namespace orbvane
