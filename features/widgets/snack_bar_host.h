#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

namespace orbvane {

class AppButton;
class TimerHandle;
class TimerSource;

// Shows short messages at the bottom of its host view, one at a time: a new
// message replaces the one on screen at once. A message goes away after
// four seconds, on its action, or when hidden.
class SnackBarHost : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 displayMs = 4000;

    // The host shows the messages over its bottom edge; the timers end them.
    SnackBarHost(QWidget& host, TimerSource& timers);
    ~SnackBarHost() override;

    // Shows `message`, with an action button when `actionLabel` is given;
    // `action` runs when it is pressed (then the message goes).
    void showMessage(const QString& message, const QString& actionLabel = QString(), std::function<void()> action = {});
    void hideMessage();
    // The message on screen, empty when none is.
    QString currentMessage() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void place();
    void applyTextColour();

    TimerSource& _timers;
    QLabel* _text;
    AppButton* _action;
    std::function<void()> _onAction;
    std::unique_ptr<TimerHandle> _timeout;
};

} // namespace orbvane
