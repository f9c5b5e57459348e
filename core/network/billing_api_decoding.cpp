/*
 * Sorts the server's answers into decoded JSON or an exception. The text is first decoded by the
 * announced charset, then parsed, and the status decides whether the result is returned or
 * searched for a "detail" to throw. Objects, lists and deletions each have their own rules for
 * empty bodies and failures.
 */
#include "core/network/billing_api_decoding.h"

#include "core/models/json_conversion_error.h"
#include "core/network/billing_api_exception.h"
#include "core/util/format_error.h"
#include "core/util/json_text.h"

#include <QByteArrayList>
#include <QStringDecoder>

#include <optional>

namespace orbvane {
namespace {

QByteArray charsetOf(const HttpClientResponse& answer)
{
    // Part 0 is the media type, so the search starts at 1. For application/json; charset="utf-8"
    // part 1 gives the quoted value, which is returned as utf-8.
    const QByteArrayList parts = answer.headers.value("Content-Type").split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = parameter.mid(equals + 1).trimmed();
        // The size check keeps a lone quote, which both starts and ends with one, from being cut
        // to a negative length.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

BillingApiException serverError(int status)
{
    return BillingApiException(BillingFailure::serverError, {QString::number(status)}, status);
}

std::optional<QString> textDetail(const nlohmann::ordered_json& object)
{
    // A "detail" that is a list or an object counts as none, so the caller falls back to the
    // status text.
    const auto detail = object.find("detail");
    if (detail == object.end() || !detail->is_string())
        return std::nullopt;
    return fromStd(detail->get<std::string>());
}

} // namespace

QString answerText(const HttpClientResponse& answer)
{
    const QByteArray charset = charsetOf(answer);
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(answer.body);
    }
    return QString::fromUtf8(answer.body);
}

nlohmann::ordered_json decodeObject(const HttpClientResponse& answer)
{
    const int status = answer.status;
    const QString text = answerText(answer);
    // Must come before parsing, since empty text is not JSON: an empty 204 gives {}, an empty 502
    // the status error.
    if (answer.body.isEmpty()) {
        if (answer.isSuccess())
            return nlohmann::ordered_json::object();
        throw serverError(status);
    }
    const auto json = parseJson(text);
    if (!json || !json->is_object())
        throw BillingApiException(BillingFailure::unreadableAnswer, {QString::number(status), text}, status);
    if (answer.isSuccess())
        return *json;
    if (const auto detail = textDetail(*json))
        throw BillingApiException(*detail, status);
    throw serverError(status);
}

nlohmann::ordered_json decodeList(const HttpClientResponse& answer)
{
    if (!answer.isSuccess())
        throw serverError(answer.status);
    if (answer.body.isEmpty())
        return nlohmann::ordered_json::array();
    const auto json = parseJson(answerText(answer));
    if (!json)
        throw FormatError(QStringLiteral("the server's list is not JSON"));
    if (!json->is_array())
        throw JsonTypeError(QStringLiteral("the server's answer is not a JSON list"));
    return *json;
}

void checkDeleted(const HttpClientResponse& answer)
{
    // Narrower than isSuccess(): a 202, for example, is reported as a failure.
    if (answer.status == 200 || answer.status == 204)
        return;
    if (const auto json = parseJson(answerText(answer)); json && json->is_object()) {
        if (const auto detail = textDetail(*json))
            throw BillingApiException(*detail, answer.status);
    }
    throw serverError(answer.status);
}

} // namespace orbvane
