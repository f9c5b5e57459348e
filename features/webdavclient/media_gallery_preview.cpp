/*
 * Shows the gallery over sample files that this process serves to itself. The constructor puts up
 * a spinner, writes the samples into a temporary folder, sets up a read-only server and starts it
 * in a detached task. Once the server runs, showGallery builds the item addresses from the bound
 * port and swaps the spinner for the viewer. On destruction the viewer goes first, and a second
 * detached task takes over the server and the folder.
 */
#include "features/webdavclient/media_gallery_preview.h"

#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "core/webdav/webdav_server.h"
#include "features/container/app_container.h"
#include "features/screens/screen_context.h"
#include "features/webdavclient/media_gallery_pages.h"
#include "features/webdavclient/webdav_media_viewer.h"

#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace orbvane {
namespace {

const QString kUser = QStringLiteral("preview");

// A harbour at dusk: sky, sun, hills, sea and two boats.
QImage harbourPicture()
{
    // A new QImage has undefined pixels. The sky fills rows 0 to 619 and the sea the 380 from 620,
    // so together they cover the full height of 1000.
    QImage image(1600, 1000, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 620);
    sky.setColorAt(0, QColor(0x1d, 0x3b, 0x6e));
    sky.setColorAt(0.6, QColor(0xe8, 0x8f, 0x5a));
    sky.setColorAt(1, QColor(0xf6, 0xc7, 0x7d));
    painter.fillRect(QRect(0, 0, 1600, 620), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xff, 0xe3, 0x9a));
    painter.drawEllipse(QPointF(1120, 520), 90, 90);
    // The outline runs along the ridge and back down to the horizon at y 620, where the sea is
    // painted next.
    QPainterPath hills;
    hills.moveTo(0, 620);
    hills.cubicTo(300, 420, 520, 600, 760, 500);
    hills.cubicTo(980, 410, 1250, 590, 1600, 470);
    hills.lineTo(1600, 620);
    hills.closeSubpath();
    painter.setBrush(QColor(0x2e, 0x3d, 0x4f));
    painter.drawPath(hills);
    QLinearGradient sea(0, 620, 0, 1000);
    sea.setColorAt(0, QColor(0x3a, 0x5f, 0x7d));
    sea.setColorAt(1, QColor(0x0e, 0x22, 0x36));
    painter.fillRect(QRect(0, 620, 1600, 380), sea);
    painter.setBrush(QColor(0xff, 0xd9, 0x8e, 90));
    // The sun's reflection is nine bars that narrow downwards while their left edge steps through
    // three offsets. Bar 0 is 120 wide at (1060, 650); bar 8 is 48 wide at (1100, 922).
    for (int i = 0; i < 9; ++i)
        painter.drawRect(QRectF(1060 + (i % 3) * 20, 650 + i * 34, 120 - i * 9, 6));
    // Each boat is drawn relative to its point on the waterline of the hull's top edge; y grows
    // downwards, so the sail's negative offsets rise above it.
    for (const QPointF at : {QPointF(420, 760), QPointF(760, 840)}) {
        painter.setBrush(QColor(0xf2, 0xf2, 0xf2));
        QPainterPath hull;
        hull.moveTo(at + QPointF(-90, 0));
        hull.lineTo(at + QPointF(90, 0));
        hull.lineTo(at + QPointF(60, 34));
        hull.lineTo(at + QPointF(-60, 34));
        hull.closeSubpath();
        painter.drawPath(hull);
        painter.setBrush(QColor(0xd9, 0x4f, 0x3d));
        QPainterPath sail;
        sail.moveTo(at + QPointF(0, -150));
        sail.lineTo(at + QPointF(70, -8));
        sail.lineTo(at + QPointF(0, -8));
        sail.closeSubpath();
        painter.drawPath(sail);
    }
    return image;
}

const char* const kNotes = "Trip to the coast — notes\n"
                           "\n"
                           "Friday\n"
                           "  • 07:40 train from the central station, platform 4\n"
                           "  • check in at the harbour guest house after 14:00\n"
                           "  • evening: walk along the pier, photos at sunset\n"
                           "\n"
                           "Saturday\n"
                           "  • boat tour at 10:30 (tickets in the shared folder)\n"
                           "  • lunch at the fish market\n"
                           "  • timetable: https://example.org/ferries/summer\n"
                           "\n"
                           "To pack: charger, rain jacket, camera, 2 × spare batteries.\n";

const char* const kMap =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 400 300'>"
    "<rect width='400' height='300' fill='#cfe6f5'/>"
    "<path d='M0 180 C80 150 140 210 220 170 S340 120 400 150 V300 H0 Z' fill='#9cc98a'/>"
    "<path d='M60 250 L150 190 L250 200 L330 140' stroke='#d94f3d' stroke-width='6' fill='none' "
    "stroke-dasharray='14 8'/>"
    "<circle cx='60' cy='250' r='10' fill='#1d3b6e'/><circle cx='330' cy='140' r='10' fill='#1d3b6e'/>"
    "</svg>";

} // namespace

// The password is a random 64-bit number in hexadecimal, made anew for each preview and used by
// both the server and the gallery's headers.
MediaGalleryPreview::MediaGalleryPreview(const ScreenContext& context, QString start, QWidget* parent)
    : QWidget(parent), _context(context), _start(std::move(start)),
      _password(QString::number(QRandomGenerator::system()->generate64(), 16)),
      _folder(std::make_unique<QTemporaryDir>()), _column(new QVBoxLayout(this))
{
    _column->setContentsMargins(0, 0, 0, 0);
    _column->addWidget(makeMediaSpinner(this));
    writeSamples();
    CoreServices& core = context.container.core();
    _server = std::make_unique<WebDavServer>(core.executors(), core.hashCache());
    // The settings go in before the task below calls start().
    auto& config = _server->config();
    config.root = _folder->path();
    config.user = kUser;
    config.password = _password;
    config.readOnly = true;
    // Port 0 lets the system pick a free port, which showGallery later reads back with
    // boundPort().
    config.port = 0;
    config.bindAddress = QHostAddress(QHostAddress::LocalHost);
    // The lambda captures nothing and takes its values as parameters. Parameters are copied into
    // the coroutine's frame, while captures would vanish with the lambda object at the end of this
    // statement, before the await is over.
    ErrorReporter::runDetached([](QPointer<MediaGalleryPreview> self, WebDavServer* server) -> QCoro::Task<void> {
        auto starting = server->start();
        try {
            co_await std::move(starting);
        } catch (...) {
            // Without the server the spinner stays: nothing to wait for.
            if (self)
                self->_settled = true;
            // Passed on so that the failure still reaches runDetached.
            throw;
        }
        if (self)
            self->showGallery();
    }(this, _server.get()));
}

// Qt would delete the child widgets only after this body, when the server has already been handed
// over to be stopped, so the viewer is deleted by hand.
MediaGalleryPreview::~MediaGalleryPreview()
{
    // The gallery (and its proxy) goes before the server it reads.
    qDeleteAll(findChildren<WebDavMediaViewer*>(Qt::FindDirectChildrenOnly));
    // A destructor cannot await, so the task owns the server until it has stopped. The folder is
    // passed along just to keep the served files in place until then.
    ErrorReporter::runDetached([](std::unique_ptr<WebDavServer> server,
                                  [[maybe_unused]] std::unique_ptr<QTemporaryDir> folder) -> QCoro::Task<void> {
        auto stopping = server->stop();
        co_await std::move(stopping);
    }(std::move(_server), std::move(_folder)));
}

QWidget* MediaGalleryPreview::createOnPhoto(const ScreenContext& context)
{
    return new MediaGalleryPreview(context, QStringLiteral("harbour.jpg"));
}

QWidget* MediaGalleryPreview::createOnText(const ScreenContext& context)
{
    return new MediaGalleryPreview(context, QStringLiteral("notes.txt"));
}

// The file names must match those in showGallery's items and those the two create functions ask
// for. A file that cannot be opened is skipped, though the gallery still lists it.
void MediaGalleryPreview::writeSamples()
{
    harbourPicture().save(_folder->filePath(QStringLiteral("harbour.jpg")), "JPEG", 88);
    for (const auto& [name, bytes] : {std::pair{QStringLiteral("notes.txt"), QByteArray(kNotes)},
                                      std::pair{QStringLiteral("route.svg"), QByteArray(kMap)}}) {
        QFile file(_folder->filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
}

// Needs a started server, since the addresses contain its bound port.
void MediaGalleryPreview::showGallery()
{
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(_server->boundPort());
    const QList<WebDavMediaItem> items{
        {.url = base + QStringLiteral("harbour.jpg"), .name = QStringLiteral("harbour.jpg")},
        {.url = base + QStringLiteral("notes.txt"), .name = QStringLiteral("notes.txt"), .isText = true},
        {.url = base + QStringLiteral("route.svg"), .name = QStringLiteral("route.svg"), .isSvg = true},
    };
    // An unknown start name leaves the gallery on the first item; "notes.txt" gives 1.
    int start = 0;
    for (int i = 0; i < items.size(); ++i)
        if (items.at(i).name == _start)
            start = i;
    // HTTP Basic authentication sends user:password in Base64. The result is plain ASCII, so
    // fromLatin1 loses nothing.
    const QByteArray credentials = (kUser + QLatin1Char(':') + _password).toUtf8();
    // The delete callback sends no request and answers false, as fits a read-only server.
    auto* gallery = new WebDavMediaViewer(
        _context, items, start,
        {{QStringLiteral("Authorization"), QStringLiteral("Basic ") + QString::fromLatin1(credentials.toBase64())}},
        true, [](WebDavMediaItem) -> QCoro::Task<bool> { co_return false; }, this);
    // takeAt passes the layout item to the caller, and deleting an item does not delete its
    // widget, so both are deleted. It returns null once the layout is empty, which ends the loop.
    // The gallery joins the layout afterwards, or it would be deleted too.
    while (QLayoutItem* item = _column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    _column->addWidget(gallery);
    setWindowTitle(gallery->windowTitle());
    gallery->setFocus();
    _settled = true;
}

} // namespace orbvane
