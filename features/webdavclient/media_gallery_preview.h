#pragma once

#include "features/screens/page_work.h"

#include <QWidget>

#include <memory>

class QTemporaryDir;
class QVBoxLayout;

namespace orbvane {

struct ScreenContext;
class WebDavServer;

// The remote gallery over sample files, for looking at it without a remote
// server: a photo, a text page and a vector map in a private folder, served
// read-only over WebDAV on 127.0.0.1 with a password of the run's own (so
// the files come end-to-end encrypted and through the decrypting proxy, as
// from a user's own file server). Opened by name over any page; page work
// until the server listens and the gallery is in place.
class MediaGalleryPreview : public QWidget, public PageWork {
    Q_OBJECT
public:
    // START: the sample the gallery opens on ("harbour.jpg", "notes.txt").
    MediaGalleryPreview(const ScreenContext& context, QString start, QWidget* parent = nullptr);
    ~MediaGalleryPreview() override;

    static QWidget* createOnPhoto(const ScreenContext& context);
    static QWidget* createOnText(const ScreenContext& context);

    bool pageWorkPending() const override { return !_settled; }

private:
    void writeSamples();
    void showGallery();

    const ScreenContext& _context;
    QString _start;
    QString _password;
    std::unique_ptr<QTemporaryDir> _folder;
    std::unique_ptr<WebDavServer> _server;
    QVBoxLayout* _column;
    bool _settled = false;
};

} // namespace orbvane
