/*
 * Tests the JSON reader that keeps a limited number of keys in each object and drops the rest. The
 * first test compares its result with a plain parse of the text that should remain, then feeds it
 * broken input. The second follows a file index from its wire text through the reader into
 * FolderIndex::parseWire, where one overlong version vector must cost its own entry and no other.
 */
#include "core/files/bounded_json.h"

#include "core/files/folder_index.h"
#include "core/files/version_vector.h"

#include <gtest/gtest.h>

#include <string>

using namespace orbvane;
using Json = nlohmann::ordered_json;

namespace {

// {"k0":0,...} with `count` keys.
std::string objectOf(int count)
{
    std::string text = "{";
    for (int i = 0; i < count; ++i)
        text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    return text + "}";
}

} // namespace

TEST(BoundedJson, EachObjectKeepsItsFirstKeysOnly)
{
    const std::string wide = objectOf(100'000);
    const struct {
        const char* what;
        std::string text;
        Json expected;
    } cases[] = {
        {"an object within the bound", R"({"a":1,"b":{"c":2}})", Json::parse(R"({"a":1,"b":{"c":2}})")},
        {"the top object past it", objectOf(5), Json::parse(objectOf(3))},
        {"an object in an array", "[1," + objectOf(4) + "]", Json::parse("[1," + objectOf(3) + "]")},
        {"an object under a dropped key", R"({"a":1,"b":2,"c":3,"d":{"e":1,"f":2,"g":3,"h":4},"i":{"j":1}})",
         Json::parse(R"({"a":1,"b":2,"c":3})")},
        {"an object after one whose keys were dropped",
         R"([{"a":1,"b":2,"c":3,"d":4},{"e":{"f":1},"g":2,"h":3,"i":4}])",
         Json::parse(R"([{"a":1,"b":2,"c":3},{"e":{"f":1},"g":2,"h":3}])")},
        {"a repeated key counts once", R"({"a":1,"a":2,"b":3})", Json::parse(R"({"a":2,"b":3})")},
        {"an object of 100,000 keys", wide, Json::parse(objectOf(3))},
    };
    for (const auto& c : cases) {
        // The bound of 3 is counted for each object on its own: a nested object starts again at 0,
        // and a dropped key takes its whole value with it. Of a repeated key the later value
        // stays, in the place of the first.
        const auto parsed = parseBoundedJson(QByteArrayView(c.text.data(), qsizetype(c.text.size())), 3);
        ASSERT_TRUE(parsed) << c.what;
        EXPECT_EQ(*parsed, c.expected) << c.what;
    }
    for (const char* broken : {"", "{", R"({"a":1,})", "[1,2", "nul"})
        EXPECT_FALSE(parseBoundedJson(QByteArrayView(broken), 3)) << broken;
}

// A peer's version vector of 100,000 keys is refused with its entry, as
// one of 65 is, and the rest of the index still reads.
TEST(BoundedJson, AWideVersionVectorIsRefusedWithItsEntryOnly)
{
    for (const int keys : {65, 100'000}) {
        const std::string wire = R"({"v":2,"version":3,"device":"d","files":[["wide.txt",1,1000,"",)" + objectOf(keys) +
                                 R"(,0,0],["fine.txt",1,1000,"",{"d":1},0,0]]})";
        // The bound is one more than a vector may hold. Cutting at kMaxKeys itself would turn an
        // overlong vector into one of allowed length, and parseWire could no longer tell that it
        // must be refused.
        const auto parsed =
            parseBoundedJson(QByteArrayView(wire.data(), qsizetype(wire.size())), VersionVector::kMaxKeys + 1);
        ASSERT_TRUE(parsed) << keys;
        const auto remote = FolderIndex::parseWire(*parsed, 1'000'000);
        ASSERT_TRUE(remote) << keys;
        EXPECT_FALSE(remote->files.contains(QStringLiteral("wide.txt"))) << keys;
        EXPECT_TRUE(remote->files.contains(QStringLiteral("fine.txt"))) << keys;
    }
}
