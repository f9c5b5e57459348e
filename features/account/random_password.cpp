#include "features/account/random_password.h"

#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace orbvane {

QString randomPassword()
{
    constexpr int kLength = 12;
    constexpr unsigned kAlphabetSize = sizeof(kPasswordAlphabet) - 1;
    // Bytes at or above the largest multiple of the alphabet's size are
    // drawn again, so every letter is equally likely.
    constexpr unsigned kLimit = 256 - 256 % kAlphabetSize;
    QString password;
    while (password.size() < kLength) {
        std::array<unsigned char, 32> bytes{};
        if (RAND_bytes(bytes.data(), int(bytes.size())) != 1)
            throw std::runtime_error("the random generator failed");
        for (const unsigned char byte : bytes) {
            if (byte < kLimit && password.size() < kLength)
                password.append(QLatin1Char(kPasswordAlphabet[byte % kAlphabetSize]));
        }
    }
    return password;
}

} // namespace orbvane
