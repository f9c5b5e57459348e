#pragma once

#include <QString>

namespace orbvane {

// The letters a generated password is made of: no l, o, I, O, 0 or 1, which
// are easily mistaken for each other when typed from a screen.
inline constexpr char kPasswordAlphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// 12 characters, each drawn uniformly from kPasswordAlphabet by the
// system's cryptographic random generator.
QString randomPassword();

} // namespace orbvane
