/*
 * Tests which paths the ignore rules leave out, from rule text through glob translation to files
 * on disk that include one another. Most tests are tables of input and expected result, run row by
 * row with the row named on failure. The file-based ones write rule files into a temporary root
 * and then load them from there. The last two cover fixed rules that need no rule file: capture
 * folders, trash, hidden and partial files.
 */
#include "core/files/builtin_ignore.h"
#include "core/files/service_dirs.h"
#include "core/files/st_ignore.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

using namespace orbvane;

namespace {

struct MatchCase {
    // The whole text of a rule file, so one case can hold several rules separated by newlines.
    const char* rules;
    const char* path;
    bool ignored;
};

} // namespace

TEST(StIgnore, RulesDecideAsWritten)
{
    // Order matters: for keep.tmp, "!keep.tmp" placed first decides "not ignored" before "*.tmp"
    // is reached, while swapped, "*.tmp" decides first. Doubled "!" cancels out, a leading space
    // belongs to the name, and an unclosed bracket or brace stands for itself.
    const MatchCase cases[] = {
        // a bare name: the name anywhere and everything below it
        {"cache", "cache", true},
        {"cache", "a/cache", true},
        {"cache", "cache/x/y", true},
        {"cache", "a/cache/y", true},
        {"cache", "mycache", false},
        // anchored at the root
        {"/build", "build", true},
        {"/build", "build/x", true},
        {"/build", "src/build", false},
        // one star stays inside a component, two cross "/"
        {"*.tmp", "x.tmp", true},
        {"*.tmp", "a/b/x.tmp", true},
        {"a/*.tmp", "a/b/x.tmp", false},
        {"a/*.tmp", "a/x.tmp", true},
        {"a/**.tmp", "a/b/x.tmp", true},
        {"?.txt", "a.txt", true},
        {"?.txt", "ab.txt", false},
        // the first matching rule decides
        {"!keep.tmp\n*.tmp", "keep.tmp", false},
        {"!keep.tmp\n*.tmp", "other.tmp", true},
        {"*.tmp\n!keep.tmp", "keep.tmp", true},
        {"!!x\n", "x", true},
        // case
        {"(?i)*.JPG", "photo.jpg", true},
        {"*.JPG", "photo.jpg", false},
        {"(?i)ФОТО", "папка/фото", true},
        {"(?d)(?p)*.log", "a.log", true},
        {"!(?i)KEEP\n*", "keep", false},
        // comments, includes-that-are-not and whitespace
        {"// note", "// note", false},
        {"// note\nx", "x", true},
        {"#note", "#note", true},
        {"   \n\r\n\nx\r", "x", true},
        {" x", "x", false},
        {" x", " x", true},
        // brackets and braces
        {"[ab].c", "a.c", true},
        {"[!ab].c", "a.c", false},
        {"[!ab].c", "z.c", true},
        {"[abc", "[abc", true},
        {"{foo,ba*}.md", "bar.md", true},
        {"{foo,ba*}.md", "foo.md", true},
        {"{foo,ba*}.md", "qux.md", false},
        {"{open", "{open", true},
        {"a+b(c).$^|", "a+b(c).$^|", true},
        {"a.b", "axb", false},
        {"Корзина2", "docs/Корзина2", true},
        // nothing to compile
        {"/", "x", false},
        {"!", "x", false},
        {"", "x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rules) + " ~ " + c.path);
        // The rows hold Cyrillic as UTF-8; decoded as Latin-1, each letter would become two
        // characters and the case-insensitive rows would no longer match.
        EXPECT_EQ(StIgnore::parse(QString::fromUtf8(c.rules), "/r").ignored(QString::fromUtf8(c.path)), c.ignored);
    }
}

TEST(StIgnore, GlobTranslation)
{
    // Two stars must be read as a pair: taken singly they would give "[^/]*[^/]*", which can't
    // cross a "/". A backslash is an ordinary character in these globs, so it is escaped like the
    // other regex signs.
    const std::pair<const char*, const char*> cases[] = {
        {"**", ".*"},
        {"*", "[^/]*"},
        {"?", "[^/]"},
        {"[a-z]", "[a-z]"},
        {"[!a-z]", "[^a-z]"},
        {"[x", "\\[x"},
        {"{a,b*}", "(?:a|b[^/]*)"},
        {"{x", "\\{x"},
        {"a]b}c", "a\\]b\\}c"},
        {"\\^$.|+()", "\\\\\\^\\$\\.\\|\\+\\(\\)"},
        {"é #", "é #"},
    };
    for (const auto& [glob, regex] : cases)
        EXPECT_EQ(StIgnore::translateGlob(QString::fromUtf8(glob)), QString::fromUtf8(regex)) << glob;
}

// The range z-a runs backwards and doesn't compile. In the root file that also discards the valid
// "*.tmp" before it, unlike in an included file, where earlier rules stay.
TEST(StIgnore, InvalidPatternEmptiesTheRootFile)
{
    const auto rules = StIgnore::parse("*.tmp\n[z-a]\n", "/r");
    EXPECT_TRUE(rules.isEmpty());
    EXPECT_FALSE(rules.ignored("x.tmp"));
}

TEST(StIgnore, IncludesReadOnceAndRelativeToRoot)
{
    test::TempDir root;
    // The include without a name adds nothing, and reading goes on to "last". Since sub/other
    // includes .stignore again, each file must be read only once, or loading would go round in a
    // circle.
    root.write(".stignore", "first\n#include sub/other\n#include   \nlast\n");
    // Names inside an included file are still relative to the root.
    root.write("sub/other", "second\n#include .stignore\n#include sub/third\n");
    root.write("sub/third", "third\n[z-a]\nnever\n");
    const auto rules = StIgnore::loadFromRoot(root.path());
    // One rule each from "first", "second", "third" and "last"; a second reading of .stignore
    // would raise the count.
    EXPECT_EQ(rules.ruleCount(), 4);
    for (const char* path : {"first", "second", "third", "last"})
        EXPECT_TRUE(rules.ignored(path)) << path;
    // The bad pattern ended only the file that held it.
    EXPECT_FALSE(rules.ignored("never"));
}

TEST(StIgnore, MissingUnreadableOrBinaryFileGivesNoRules)
{
    test::TempDir root;
    EXPECT_TRUE(StIgnore::loadFromRoot(root.path()).isEmpty());
    EXPECT_FALSE(StIgnore::mtimeMsOfRoot(root.path()));
    // The bytes ff fe are not valid UTF-8, and they cost the file all its rules, even the readable
    // first line. Its modification time is still reported, unlike that of an absent file.
    root.write(".stignore", QByteArray("*.tmp\n\xff\xfe\n"));
    EXPECT_TRUE(StIgnore::loadFromRoot(root.path()).isEmpty());
    EXPECT_TRUE(StIgnore::mtimeMsOfRoot(root.path()));
    // An include that can't be found is passed over, and the rules after it still count.
    root.write(".stignore", "#include missing\n*.tmp\n");
    EXPECT_TRUE(StIgnore::loadFromRoot(root.path()).ignored("a.tmp"));
}

TEST(StIgnore, PathInRoot)
{
    EXPECT_EQ(StIgnore::pathInRoot("/r", ".stignore"), "/r/.stignore");
    EXPECT_EQ(StIgnore::pathInRoot("/r/", ".stignore"), "/r/.stignore");
    // A trailing backslash counts as a separator too, so no slash is added after it.
    EXPECT_EQ(StIgnore::pathInRoot("C:\\r\\", "x"), "C:\\r\\x");
    EXPECT_EQ(StIgnore::pathInRoot("", ".stignore"), ".stignore");
}

TEST(ServiceDirs, NestedCaptureFolders)
{
    // Only known capture folders below the top level count: "#notes" as the first component gives
    // false, under "a" it gives true.
    const std::pair<const char*, bool> cases[] = {
        {"a/#notes/x", true},      {"#notes/x", false},      {"#notes", false},   {"a/b/#screenshot", true},
        {"x/#screenrecord", true}, {"x/#photoscan/y", true}, {"x/#other", false}, {"x/notes", false},
    };
    for (const auto& [path, nested] : cases)
        EXPECT_EQ(ServiceDirs::nestedInside(path), nested) << path;
}

TEST(BuiltInIgnore, TrashHiddenPartialAndNestedCaptureFolders)
{
    // Each rule looks at a different place: the trash folder only at the top, a leading dot in any
    // component, ".part" only at the end of the last one. An empty component, as in "a//b", is
    // ignored as well.
    const std::pair<const char*, bool> cases[] = {
        {"Корзина", true},          {"Корзина/docs/a~20260101-000000.txt", true},
        {"docs/Корзина", false},    {".env", true},
        {"a/.git/config", true},    {"a//b", true},
        {"movie.mkv.part", true},   {"a/movie.part/x", false},
        {"a/#notes/x", true},       {"#notes/x", false},
        {"docs/report.pdf", false},
    };
    for (const auto& [path, ignored] : cases)
        EXPECT_EQ(isBuiltInIgnored(QString::fromUtf8(path)), ignored) << path;
}
