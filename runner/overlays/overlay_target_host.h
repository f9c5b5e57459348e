#pragma once

#include "runner/overlays/floating_overlay_host.h"
#include "runner/overlays/overlay_target.h"

#include <QMenu>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

namespace orbvane {

class MethodChannel;
struct OverlayEnvironment;

// What every floating-button controller shares: the target list from the
// app, the signature that skips a list that changes nothing, one panel per
// target in a column at the right edge of the primary screen (or where the
// user left it), hide and show, and the registry entry.
//
// setTargets, setHint and setVisible queue their work on the event loop,
// so the channel's answer goes out before the panels change.
class OverlayTargetHost : public FloatingOverlayHost {
    Q_OBJECT
public:
    static constexpr int kSpacing = 50;

    struct Placement {
        QString prefix;
        int rightMargin = 16;
        int offset = 0;
    };

    using TargetList = std::vector<std::shared_ptr<OverlayTarget>>;

    // Registers with FloatingOverlays::shared().
    OverlayTargetHost(const OverlayEnvironment& environment, Placement placement, QObject* parent = nullptr);
    ~OverlayTargetHost() override;

    void setTargets(const QVariantList& targets, qint64 accounts);
    void setHint(const QString& hint);
    void setVisible(bool visible);
    void setOverlayPanelsVisible(bool visible) override;

    // A setter call from the app: enabled with targets applies them (the
    // hint first), anything else hides.
    void applySetterCall(const QVariantMap& arguments);

    const TargetList& targets() const { return _targets; }
    qint64 accounts() const { return _accounts; }
    const QString& hint() const { return _hint; }
    const Placement& placement() const { return _placement; }
    // The panels on screen, in target order.
    std::vector<RoundOverlayButton*> panels() const;

    // The default place of the i-th new panel of a pass: x = the right edge
    // − 40 − margin; y = the bottom − a third of the height − offset − 40,
    // and 50 higher for each next one.
    static QPoint defaultOrigin(const QRect& available, const Placement& placement, int index);

protected:
    // A target map as this controller reads it; none skips it.
    virtual std::optional<OverlayTarget> readTarget(const QVariantMap& map) const = 0;
    // A new button for the target, with its picture, colour and actions.
    virtual RoundOverlayButton* makeButton(const std::shared_ptr<OverlayTarget>& target) = 0;
    // What setVisible(true) does: the VPN, remote-access and screenshot
    // overlays show their panels again, the others nothing.
    virtual bool showsOnVisible() const { return false; }
    // Whether a setter call that is enabled but has no targets shows the
    // last list again (VPN, remote access) or hides (the others).
    virtual bool reshowsOnEmptyList() const { return false; }
    // After a list was applied and shown (recording marks).
    virtual void afterApply() {}

    // Drops every panel (and a launcher's rows); the targets stay.
    virtual void hide();
    // Creates the missing panels.
    void show();

    const OverlayEnvironment& environment() const { return _environment; }
    std::optional<QString> badgeFor(const OverlayTarget& target) const;
    // "photoAction" on `channel`: brings the application forward first and
    // tells the app whether it was in front ("openedApp" false) or not.
    void sendPhotoAction(MethodChannel& channel, const QString& action, const QString& clientId) const;
    // Red exactly the button of the slot `clientId` names.
    void markRecording(const std::optional<QString>& clientId) const;
    static void dropPanel(QPointer<RoundOverlayButton>& panel);
    // Opens the menu with its top-left corner 4 px above the button's and
    // returns at once; the menu stays until the next one, or until the
    // host goes (its actions call the host).
    void popUpMenu(std::unique_ptr<QMenu> menu, RoundOverlayButton& button);

private:
    void apply(const QVariantList& targets, qint64 accounts);

    const OverlayEnvironment& _environment;
    Placement _placement;
    TargetList _targets;
    qint64 _accounts = 1;
    QString _sig;
    QString _hint;
    std::unique_ptr<QMenu> _menu;
};

} // namespace orbvane
