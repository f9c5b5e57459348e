#pragma once

#include "core/net/http_client_response.h"

#include <QString>

#include <nlohmann/json.hpp>

namespace orbvane {

// How the account client reads the server's answers. Failures are
// BillingApiException with the answer's status unless told otherwise.

// The body as text, in the charset the content type names; UTF-8 when it
// names none (the API's own rule for JSON) or one this system cannot decode.
QString answerText(const HttpClientResponse& answer);

// An answer that must be a JSON object. A 2xx with an empty body is an empty
// object. Not a JSON object, whatever the status: "Сервер вернул <status>:
// <body>". Another status: the object's text "detail", else "Ошибка сервера
// (<status>)".
nlohmann::ordered_json decodeObject(const HttpClientResponse& answer);

// An answer that must be a JSON list: a 2xx body as a list (empty body,
// empty list); another status is "Ошибка сервера (<status>)" whatever the
// body. A 2xx body that is not JSON throws FormatError, one that is not a
// list JsonTypeError: the reader's own errors.
nlohmann::ordered_json decodeList(const HttpClientResponse& answer);

// The answer to a DELETE: only 200 and 204 succeed. Otherwise the body's
// text "detail" when it is a JSON object holding one, else "Ошибка сервера
// (<status>)".
void checkDeleted(const HttpClientResponse& answer);

} // namespace orbvane
