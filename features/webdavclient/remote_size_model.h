#pragma once

#include "core/util/value_notifier.h"

#include <QString>

#include <optional>

namespace orbvane {

struct RemoteSizeView {
    // The entry's name.
    QString title;
    // "Calculating…" until the result is there, then the size (and count).
    QString text;
    bool done = false;
    // The result as shown: the size text and, for a folder, its file count.
    QString size;
    std::optional<int> items;
    friend bool operator==(const RemoteSizeView&, const RemoteSizeView&) = default;
};

// What the size dialog of one remote entry shows while its size is summed
// up and once it is known. Shared by the dialog and the operation, so that
// a dialog closed early leaves the result nowhere to go.
class RemoteSizeModel : public ValueNotifier<RemoteSizeView> {
    Q_OBJECT
public:
    RemoteSizeModel(QString title, QString calculating, QObject* parent = nullptr);

    void finish(QString text, QString size, std::optional<int> items);
};

} // namespace orbvane
