#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orbvane::daemon {

struct KeyPair {
    std::string privateKey;
    std::string publicKey;

    friend bool operator==(const KeyPair&, const KeyPair&) = default;
};

enum class PublicKeyName {
    // Any name holding "publickey" (Xray's "x25519" has printed several).
    Containing,
    // Only "publickey" itself (sing-box's "generate wg-keypair").
    Exact,
};

// The key pair in what a key tool printed: lines of a name, ":" and a
// value; names are compared lower-cased with their spaces removed, a later
// line replaces an earlier value. Nothing unless the output is UTF-8 and
// both keys are there and not empty.
std::optional<KeyPair> parseKeyPair(std::string_view output, PublicKeyName publicName);

} // namespace orbvane::daemon
