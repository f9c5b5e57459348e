#pragma once

#include <QString>

#include <utility>

namespace orbvane {

// A text an account screen shows, with the catalogue key it came from:
// empty for words of the server's or of a failure, which are shown as
// they came.
struct ShownText {
    QString key;
    QString text;

    bool isEmpty() const { return key.isEmpty() && text.isEmpty(); }
    // The key when there is one, else the text.
    QString keyOrText() const { return key.isEmpty() ? text : key; }

    friend bool operator==(const ShownText&, const ShownText&) = default;
};

// A catalogue text under its key.
inline ShownText keyed(const char* key, QString text)
{
    return ShownText{QString::fromLatin1(key), std::move(text)};
}

// Words that come from outside the catalogue.
inline ShownText verbatim(QString text)
{
    return ShownText{QString(), std::move(text)};
}

} // namespace orbvane
