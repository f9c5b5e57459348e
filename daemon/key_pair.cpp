/*
 * Scans a tool's output line by line and keeps the values of the two key names, skipping lines
 * without a colon. Names are normalised before comparison, values only trimmed, so the keys keep
 * their case.
 */
#include "daemon/key_pair.h"

#include "daemon/framing.h"
#include "daemon/trimmed_text.h"

namespace orbvane::daemon {

namespace {

// "Private Key" becomes "privatekey"; only ASCII capitals are changed.
std::string keyName(std::string_view text)
{
    std::string name;
    for (const char c : text) {
        if (c != ' ')
            name.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return name;
}

} // namespace

std::optional<KeyPair> parseKeyPair(std::string_view output, PublicKeyName publicName)
{
    if (!isValidUtf8(output))
        return std::nullopt;
    KeyPair pair;
    std::size_t from = 0;
    while (from < output.size()) {
        std::size_t feed = output.find('\n', from);
        // The last line may lack a newline; from then moves past the end and the loop stops.
        if (feed == std::string_view::npos)
            feed = output.size();
        const std::string_view line = trimmedText(output.substr(from, feed - from));
        from = feed + 1;
        // Splits at the first colon, so a value may hold further ones.
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string name = keyName(line.substr(0, colon));
        const std::string_view value = trimmedText(line.substr(colon + 1));
        if (name == "privatekey")
            pair.privateKey = value;
        else if (name == "publickey" ||
                 (publicName == PublicKeyName::Containing && name.find("publickey") != std::string::npos))
            pair.publicKey = value;
    }
    if (pair.privateKey.empty() || pair.publicKey.empty())
        return std::nullopt;
    return pair;
}

} // namespace orbvane::daemon
