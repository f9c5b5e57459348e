#pragma once

#include <QString>

#include <array>
#include <optional>

namespace orbvane::panels {

// Minutes after which remote access switches itself off; 0 = never.
inline constexpr std::array<int, 6> kAutoOffChoices{0, 15, 30, 60, 120, 240};
// Days the trash keeps deleted files; 0 = deleted at once.
inline constexpr std::array<int, 5> kRetentionChoices{0, 3, 10, 30, 90};
inline constexpr int kDefaultRetentionDays = 3;
// Lower and upper case letters and digits without the look-alikes l, o, I,
// O, 0 and 1.
inline constexpr char16_t kPasswordAlphabet[] = u"abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr int kGeneratedPasswordLength = 16;
inline constexpr int kDeviceNameMaxLength = 128;

// A trash size: "0" below one byte, else the value in Б, КБ, МБ or ГБ
// (ГБ the largest), one decimal below 10 of a unit above bytes.
QString trashSizeText(qint64 bytes);
// The retention choice shown for a stored value: the value when it is a
// choice, else the default.
int shownRetentionDays(int stored);
// The auto-off choice shown for stored minutes: the minutes when they are
// a choice, else 0.
int autoOffValue(int stored);
// URL with "USER:PASSWORD@" after its first "://", both percent-encoded as
// URI components; a URL without "://" unchanged.
QString credentialedUrl(const QString& url, const QString& user, const QString& password);
// 16 characters of the password alphabet from the system's secure random
// source, each equally likely.
QString generatePassword();
// The port a field's text names: a decimal number in 1..65535, else none.
std::optional<int> portFromText(const QString& text);

} // namespace orbvane::panels
