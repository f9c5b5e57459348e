#pragma once

#include <QWidget>

namespace orbvane {

struct ScreenContext;

// The last part of the home screen while the tunnel is connected: a
// divider and the remote folder access card of the file server, which
// remoteFolderBlock() makes. Without a card the section stays empty.
class HomeRemoteFolderSection : public QWidget {
    Q_OBJECT
public:
    HomeRemoteFolderSection(const ScreenContext& context, QWidget* parent = nullptr);

    // The card inside, or null.
    QWidget* block() const { return _block; }

private:
    QWidget* _block = nullptr;
};

// The remote folder access card for the section, parented to PARENT; null
// while the file server has none to offer.
QWidget* remoteFolderBlock(const ScreenContext& context, QWidget* parent);

} // namespace orbvane
