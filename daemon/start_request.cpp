/*
 * Reads the text of a start frame in two ways. parseStart walks it line by line, hands field lines
 * to applyField and stops at the first CONFIG= line, whose count cuts the configuration out of the
 * bytes that follow. It forgives a bad count, whereas validStart and validConfigPart refuse the
 * text unless the count matches exactly. Both ways read the count through parseRequestInteger, so
 * they agree on what a number is.
 */
#include "daemon/start_request.h"

#include <charconv>

namespace orbvane::daemon {

namespace {

std::vector<std::string> splitList(std::string_view text)
{
    std::vector<std::string> items;
    std::size_t from = 0;
    // After a trailing comma from equals text.size(); the search then finds nothing and the loop
    // ends. Empty items are dropped, so "a,,b," gives "a" and "b".
    while (from <= text.size()) {
        const std::size_t comma = text.find(',', from);
        const std::size_t to = comma == std::string_view::npos ? text.size() : comma;
        if (to > from)
            items.emplace_back(text.substr(from, to - from));
        if (comma == std::string_view::npos)
            break;
        from = comma + 1;
    }
    return items;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

void applyField(StartReq& req, std::string_view line)
{
    auto rest = [&](std::string_view prefix) { return std::string(line.substr(prefix.size())); };
    if (startsWith(line, "PORT=")) {
        // An unreadable number puts 10808 back, even when an earlier PORT= line had set another.
        req.port = parseRequestInteger(line.substr(5)).value_or(10808);
    } else if (startsWith(line, "SPLITMODE=")) {
        req.splitMode = rest("SPLITMODE=");
    } else if (startsWith(line, "DNS=")) {
        req.dns = splitList(line.substr(4));
    } else if (startsWith(line, "SPLIT=")) {
        req.split = splitList(line.substr(6));
    } else if (startsWith(line, "ENGINE=")) {
        req.engine = rest("ENGINE=");
    } else if (startsWith(line, "HOMELANPROBE=")) {
        req.homeLanProbe = rest("HOMELANPROBE=");
    } else if (startsWith(line, "LAN=")) {
        req.lan = rest("LAN=");
    } else if (startsWith(line, "WGNET=")) {
        req.wgnet = rest("WGNET=");
    } else if (startsWith(line, "ALLOWLAN=")) {
        // A value other than exactly "1" turns it off, while a missing line leaves the default
        // true.
        req.allowLan = line.substr(9) == "1";
    }
}

} // namespace

std::optional<std::int64_t> parseRequestInteger(std::string_view text)
{
    const bool plus = !text.empty() && text.front() == '+';
    // std::from_chars takes a leading "-" but no "+", so the plus is removed by hand; "+-5" must
    // then be refused here.
    if (plus)
        text.remove_prefix(1);
    if (text.empty() || (text.front() == '-' && (plus || text.size() == 1)))
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Stopping early means trailing characters: "12a" is refused, not read as 12.
    if (ec != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

StartReq parseStart(std::string_view text)
{
    StartReq req;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t feed = text.find('\n', from);
        const std::size_t to = feed == std::string_view::npos ? text.size() : feed;
        const std::string_view line = text.substr(from, to - from);
        if (startsWith(line, "CONFIG=")) {
            if (feed == std::string_view::npos)
                return req;
            const std::string_view after = text.substr(feed + 1);
            const auto count = parseRequestInteger(line.substr(7));
            // With "abcdef" after the line, a count of 3 takes "abc", while 9 or "x" takes all six
            // bytes.
            const bool counted = count && *count >= 0 && static_cast<std::uint64_t>(*count) <= after.size();
            req.config = std::string(counted ? after.substr(0, static_cast<std::size_t>(*count)) : after);
            return req;
        }
        if (!line.empty())
            applyField(req, line);
        if (feed == std::string_view::npos)
            break;
        from = feed + 1;
    }
    return req;
}

bool validStart(std::string_view text)
{
    return startsWith(text, "START\n") && validConfigPart(text);
}

bool validConfigPart(std::string_view text)
{
    if (text.size() > kMaxStartBytes)
        return false;
    const std::size_t marker = text.find("\nCONFIG=");
    if (marker == std::string_view::npos)
        return false;
    // 8 is the length of the marker with its line feed. For "START\nCONFIG=2\n{}" marker is 5,
    // countFrom 13 and feed 14, which leaves 17 - 14 - 1 = 2 bytes, as counted.
    const std::size_t countFrom = marker + 8;
    const std::size_t feed = text.find('\n', countFrom);
    if (feed == std::string_view::npos || feed == countFrom)
        return false;
    const auto count = parseRequestInteger(text.substr(countFrom, feed - countFrom));
    return count && *count > 0 && static_cast<std::uint64_t>(*count) == text.size() - feed - 1;
}

} // namespace orbvane::daemon
