/*
 * Feeds tool output in arbitrary chunks to OutputLines and checks the lines handed to its
 * callback. Chunk borders must not show in the result, whether they cut a line or a UTF-8
 * character.
 */
#include "daemon/output_lines.h"

#include "daemon/framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orbvane::daemon;

namespace {

// The call to finish hands on a last line that has no line feed; without it "two" would be missing
// from the third case.
std::vector<std::string> linesOf(const std::vector<std::string>& chunks)
{
    std::vector<std::string> lines;
    OutputLines output([&](const std::string& line) { lines.push_back(line); });
    for (const auto& chunk : chunks)
        output.feed(chunk);
    output.finish();
    return lines;
}

} // namespace

TEST(OutputLines, ChunksAreJoinedIntoLines)
{
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
    };
    // Two bytes, so the substr calls below can put one in each chunk.
    const std::string zhe = "\xD0\xB6"; // ж
    const Case cases[] = {
        {"a line cut between chunks", {"first li", "ne\nsecond\n"}, {"first line", "second"}},
        {"a character cut between chunks", {"a" + zhe.substr(0, 1), zhe.substr(1) + "b\n"}, {"a" + zhe + "b"}},
        {"last line without a line feed", {"one\ntw", "o"}, {"one", "two"}},
        {"empty lines dropped", {"\n\none\n\n"}, {"one"}},
        {"a line that is not UTF-8 is dropped alone", {"good\nbad \xC3\x28 line\nalso good\n"}, {"good", "also good"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(linesOf(c.chunks), c.lines) << c.name;
}

// Output without line feeds cannot grow without bound: it is handed on in
// pieces, cut between characters.
TEST(OutputLines, OverlongLineIsCutBetweenCharacters)
{
    std::string text;
    while (text.size() < 3 * OutputLines::kMaxLine)
        text += "a\xD0\xB6";
    // The text repeats in units of 3 bytes and 100,001 is 3 * 33,333 + 2, so the first chunk ends
    // between the two bytes of a character.
    const auto lines = linesOf({text.substr(0, 100'001), text.substr(100'001)});
    // At least 3 * kMaxLine bytes in pieces of at most kMaxLine need three pieces or more.
    ASSERT_GE(lines.size(), 3u);
    std::string joined;
    for (const auto& line : lines) {
        EXPECT_LE(line.size(), OutputLines::kMaxLine);
        EXPECT_TRUE(isValidUtf8(line));
        joined += line;
    }
    EXPECT_EQ(joined, text);
}
