#pragma once

#include "features/settings/settings_choices.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <optional>

namespace orbvane {

class ListTile;

// The body of a settings picker: an optional heading and explanation, one
// radio row per choice (the selected one marked and focused), then an
// optional hint or note. A tap sends picked(index).
class SettingsChoiceSheet : public QWidget {
    Q_OBJECT
public:
    explicit SettingsChoiceSheet(const SettingsChoices& choices, QWidget* parent = nullptr);

    QList<ListTile*> rows() const { return _rows; }

    // Shows CHOICES in a bottom sheet over ANCHOR, at most MAX_FRACTION of
    // the window high (it scrolls beyond); the index picked, none when
    // dismissed. The sheet is closed when this completes.
    static QCoro::Task<std::optional<int>> pick(QWidget* anchor, SettingsChoices choices,
                                                std::optional<double> maxFraction = std::nullopt);

signals:
    void picked(int index);

private:
    QList<ListTile*> _rows;
};

} // namespace orbvane
