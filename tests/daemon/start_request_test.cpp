/*
 * Checks how the text of a start request is read and judged. parseStart is lenient: what it cannot
 * read falls back to a default, or to the rest of the text for the configuration. validStart is
 * strict and wants an exact command word, a byte count that matches what follows, and a bounded
 * total size. Most cases are table rows whose name or text is printed on failure, so a new rule
 * usually means a new row.
 */
#include "daemon/start_request.h"

#include <gtest/gtest.h>

using namespace orbvane::daemon;

namespace {

// Fields must be empty or end with a line feed, since the CONFIG line is appended directly. The
// count is in bytes: frame("PORT=1\n", "abc") gives "START\nPORT=1\nCONFIG=3\nabc".
std::string frame(const std::string& fields, const std::string& config)
{
    return "START\n" + fields + "CONFIG=" + std::to_string(config.size()) + "\n" + config;
}

} // namespace

TEST(RequestInteger, Forms)
{
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
    };
    // The whole text has to be one number with at most one sign. The largest 64-bit value passes,
    // and one more gives no value instead of wrapping round.
    const Case cases[] = {
        {"10808", 10808},
        {"+7", 7},
        {"-3", -3},
        {"0", 0},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"12ab", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseRequestInteger(c.text), c.value) << '"' << c.text << '"';
}

TEST(ParseStart, Fields)
{
    struct Case {
        const char* name;
        std::string text;
        StartReq expected;
    };
    // Rows name only the fields that differ from this baseline. Whole requests are compared, so a
    // row also fails when a field it does not mention has changed.
    StartReq defaults;
    auto with = [&](auto change) {
        StartReq r = defaults;
        change(r);
        return r;
    };
    // Unreadable ports keep the default, but 0 is a readable number and is taken as it stands:
    // parseStart does no range check. Of the ALLOWLAN values tried only 1 leaves the flag on, and
    // "true" turns it off.
    const Case cases[] = {
        {"empty frame keeps every default", "START", defaults},
        {"letters as port", "START\nPORT=abc", defaults},
        {"empty port", "START\nPORT=", defaults},
        {"zero port", "START\nPORT=0", with([](StartReq& r) { r.port = 0; })},
        {"dns drops empty items, keeps blanks", "START\nDNS=1.1.1.1,, 8.8.8.8", with([](StartReq& r) {
             // Splitting at commas gives three items; the empty middle one goes, and the blank
             // before the last address stays part of it.
             r.dns = {"1.1.1.1", " 8.8.8.8"};
         })},
        {"split list", "START\nSPLIT=a.app,b.app", with([](StartReq& r) {
             r.split = {"a.app", "b.app"};
         })},
        {"allowlan true word", "WGSTART\nALLOWLAN=true", with([](StartReq& r) { r.allowLan = false; })},
        {"allowlan empty", "WGSTART\nALLOWLAN=", with([](StartReq& r) { r.allowLan = false; })},
        {"allowlan one", "WGSTART\nALLOWLAN=1", defaults},
        {"the last of a repeated key wins", "START\nENGINE=a\nENGINE=singbox",
         with([](StartReq& r) { r.engine = "singbox"; })},
        {"values are not trimmed", "START\nSPLITMODE= only \nHOMELANPROBE=10.0.0.2", with([](StartReq& r) {
             r.splitMode = " only ";
             r.homeLanProbe = "10.0.0.2";
         })},
        {"wireguard fields", "WGSTART\nPORT=51820\nLAN=192.168.1.0/24\nWGNET=10.8.0.0/24", with([](StartReq& r) {
             r.port = 51820;
             r.lan = "192.168.1.0/24";
             r.wgnet = "10.8.0.0/24";
         })},
        {"no CONFIG line gives no configuration", "SRVSTART\nPORT=443", with([](StartReq& r) { r.port = 443; })},
        {"CONFIG without a line feed after it", "START\nCONFIG=5", defaults},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseStart(c.text), c.expected) << c.name;
}

// The configuration is taken by its count, and nothing inside it is read as
// a field: a configuration line beginning "PORT=" must not move the port.
TEST(ParseStart, ConfigurationIsNeverReadAsFields)
{
    // The last of a repeated key wins, so reading on past the CONFIG line would turn port 10900
    // into 1 and xray into singbox.
    const std::string config = "{\n\"x\": 1\n}\nPORT=1\nENGINE=singbox\nDNS=6.6.6.6\n";
    const StartReq req = parseStart(frame("PORT=10900\nENGINE=xray\n", config));
    EXPECT_EQ(req.port, 10900);
    EXPECT_EQ(req.engine, "xray");
    EXPECT_TRUE(req.dns.empty());
    EXPECT_EQ(req.config, config);
}

TEST(ParseStart, ConfigurationTakesExactlyTheCountedBytes)
{
    struct Case {
        const char* name;
        std::string text;
        std::string config;
    };
    // Here the count is only an upper limit on what is taken. "пр" is two letters of two bytes
    // each, hence 4. validStart refuses the mismatched counts that parseStart tolerates.
    const Case cases[] = {
        {"multi-byte characters counted in bytes", "START\nCONFIG=4\nпр", "пр"},
        {"bytes beyond the count are not configuration", "SRVSTART\nCONFIG=3\nabcdef", "abc"},
        {"a count beyond the text takes the rest", "SRVSTART\nCONFIG=99\nabc", "abc"},
        {"an unreadable count takes the rest", "WGSTART\nCONFIG=x\nabc", "abc"},
        {"line feeds inside the configuration stay", "START\nCONFIG=3\na\nb", "a\nb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseStart(c.text).config, c.config) << c.name;
}

TEST(ValidStart, Checks)
{
    const std::string config = "{\"log\":{}}";
    // Nine Cyrillic letters of two bytes and seven ASCII characters: 25 bytes but 16 characters.
    // Taking 9 off the size below therefore gives the count in characters.
    const std::string cyrillic = "{\"имя\":\"сервер\"}";
    struct Case {
        const char* name;
        std::string text;
        bool valid;
    };
    // The plain configuration has 10 bytes, so counts of 9 and 11 both fail. A count of 0 fails
    // too, although it matches the nothing that follows it.
    const Case cases[] = {
        {"exact count", frame("PORT=10808\n", config), true},
        {"multi-byte configuration counted in bytes", frame("", cyrillic), true},
        {"count in characters fails",
         "START\nCONFIG=" + std::to_string(std::string("{\"имя\":\"сервер\"}").size() - 9) + "\n" + cyrillic, false},
        {"count one too large", "START\nCONFIG=" + std::to_string(config.size() + 1) + "\n" + config, false},
        {"count one too small", "START\nCONFIG=" + std::to_string(config.size() - 1) + "\n" + config, false},
        {"count zero", "START\nCONFIG=0\n", false},
        {"empty count", "START\nCONFIG=\nabc", false},
        {"negative count", "START\nCONFIG=-3\nabc", false},
        {"no CONFIG line", "START\nPORT=1\n", false},
        {"no line feed after the count", "START\nCONFIG=3", false},
        {"CONFIG on the first line", "CONFIG=3\nabc", false},
        {"lower-case command word", "start\nCONFIG=3\nabc", false},
        {"command word with more letters", "STARTX\nCONFIG=3\nabc", false},
        {"command word alone", "START", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(validStart(c.text), c.valid) << c.name;
}

TEST(ValidStart, SixteenMebibyteBound)
{
    const std::string head = "START\nCONFIG=";
    auto ofTotalSize = [&](std::size_t total) {
        // The count's own digits depend on the configuration size: settle it.
        std::size_t configSize = total - head.size() - 1 - 8;
        // This first header only serves to measure its length. For a total of 16777216 the guess
        // is 16777216 - 13 - 1 - 8 = 16777194, which has eight digits; the header is then 22 bytes
        // long and the second count comes out the same.
        std::string text = head + std::to_string(configSize) + "\n";
        configSize = total - text.size();
        text = head + std::to_string(configSize) + "\n";
        // The filler matches the count exactly, so the size bound is the only thing that can make
        // the longer frame invalid.
        return text + std::string(total - text.size(), 'c');
    };
    const std::string atLimit = ofTotalSize(kMaxStartBytes);
    // Checks the helper itself first: a frame one byte off would test the wrong side of the limit.
    ASSERT_EQ(atLimit.size(), kMaxStartBytes);
    EXPECT_TRUE(validStart(atLimit));
    const std::string overLimit = ofTotalSize(kMaxStartBytes + 1);
    ASSERT_EQ(overLimit.size(), kMaxStartBytes + 1);
    EXPECT_FALSE(validStart(overLimit));
}
