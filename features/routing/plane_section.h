#pragma once

#include <QWidget>

namespace orbvane {

class AccentTitle;

// A labelled frame of the routing block: a bold title in the Russian
// accent or the theme's primary colour above one control, at most 360
// wide.
class PlaneSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 360;

    // The section takes CHILD.
    PlaneSection(const QString& title, QWidget* child, bool russianAccent, QWidget* parent = nullptr);

    QString title() const;
    QWidget* child() const { return _child; }

private:
    AccentTitle* _title;
    QWidget* _child;
};

} // namespace orbvane
