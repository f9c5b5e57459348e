#pragma once

#include "features/screens/screen.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <memory>

class QScrollArea;
class QVBoxLayout;

namespace orbvane {

class AppButton;
class AsyncValueView;
class ListTile;
class WebDavClientDialogs;
class WebDavClientListModel;
struct RouteMatch;

// "/webdav-client": the saved WebDAV connections as cards (the own file
// servers first), each opening the remote browser, with mount, QR and a
// menu; a wide floating button adds one.
class WebDavClientScreen : public Screen {
    Q_OBJECT
public:
    WebDavClientScreen(const ScreenContext& context, const RouteMatch& match, QWidget* parent = nullptr);
    ~WebDavClientScreen() override;
    static Screen* create(const ScreenContext& context, const RouteMatch& match);

    WebDavClientListModel& model() { return *_model; }
    // "form" opens the add form; "menu:ID" and "qr:ID" a card's menu or QR;
    // "gallery:NAME" the gallery on NAME of the remote browser shown over
    // the page.
    QStringList openNames() const override;
    bool open(const QString& name) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showState();
    void placeAdd();
    QWidget* buildCard(int index);
    void showMenu(const QString& id, QWidget* anchor);
    void elideTiles();
    // The gallery of the remote browser on top, on its file NAME.
    bool openGalleryOn(const QString& name);

    std::unique_ptr<WebDavClientDialogs> _dialogs;
    std::unique_ptr<WebDavClientListModel> _model;
    AsyncValueView* _body;
    QWidget* _cards;
    QVBoxLayout* _cardsLayout;
    AppButton* _add;
    QHash<QString, QWidget*> _menuButtons;
    struct CardTexts {
        QPointer<ListTile> tile;
        QString title;
        QString subtitle;
    };
    QList<CardTexts> _tiles;
};

} // namespace orbvane
