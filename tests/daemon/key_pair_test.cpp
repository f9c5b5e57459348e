/*
 * Checks how a private and a public key are picked out of the "name: value" lines that key
 * generators print. Each case gives the output, the rule for the public key's name and the
 * expected pair, or none unless both values are found.
 */
#include "daemon/key_pair.h"

#include <gtest/gtest.h>

using namespace orbvane::daemon;

TEST(KeyPair, OutputForms)
{
    struct Case {
        const char* name;
        std::string output;
        PublicKeyName rule;
        std::optional<KeyPair> keys;
    };
    const KeyPair ab{"a", "b"};
    // Names are compared without case or blanks, and a line is split at its first colon, so
    // "PrivateKey: a:1" yields "a:1". One byte that is not UTF-8 voids the whole output, even when
    // the other line is good.
    const Case cases[] = {
        {"xray's form", "Private key: a\nPublic key: b\n", PublicKeyName::Containing, ab},
        {"sing-box's form", "PrivateKey: a\nPublicKey: b\n", PublicKeyName::Exact, ab},
        {"any case, blanks and carriage returns", "  PRIVATE KEY :  a \r\n\npublickey:b\r\n", PublicKeyName::Exact, ab},
        {"a later line replaces", "PrivateKey: x\nPublicKey: b\nPrivateKey: a", PublicKeyName::Exact, ab},
        {"value keeps its colons", "PrivateKey: a:1\nPublicKey: b", PublicKeyName::Exact, KeyPair{"a:1", "b"}},
        {"a longer public name counts for xray", "Private key: a\nPassword (PublicKey): b", PublicKeyName::Containing,
         ab},
        {"but not for sing-box", "PrivateKey: a\nPassword (PublicKey): b", PublicKeyName::Exact, std::nullopt},
        {"no colon anywhere", "PrivateKey a\nPublicKey b\n", PublicKeyName::Exact, std::nullopt},
        {"only the private key", "Private key: a\n", PublicKeyName::Containing, std::nullopt},
        {"an empty value", "PrivateKey: a\nPublicKey:   \n", PublicKeyName::Exact, std::nullopt},
        {"not UTF-8", "PrivateKey: a\xff\nPublicKey: b", PublicKeyName::Exact, std::nullopt},
        {"nothing", "", PublicKeyName::Containing, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseKeyPair(c.output, c.rule), c.keys) << c.name;
}
