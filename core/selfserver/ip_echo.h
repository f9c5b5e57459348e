#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace orbvane {

class HttpClient;

// This network's public address from the IP echo services, asked in order
// (5 s each): the first 200 answer whose trimmed body is a public unicast
// IPv4 or IPv6 address (in canonical form). None when none answers so.
QCoro::Task<std::optional<QString>> fetchExternalIpViaHttp(HttpClient& http, QStringList endpoints);

constexpr std::chrono::milliseconds kIpEchoTimeout{5000};

} // namespace orbvane
