#include "features/widgets/app_icons.h"

#include <QCache>
#include <QFontDatabase>
#include <QIconEngine>
#include <QLoggingCategory>
#include <QPainter>

#include <array>

namespace orbvane {
namespace {

Q_LOGGING_CATEGORY(lcIcons, "orbvane.ui.icons")

const QString kFontFamily = QStringLiteral("Material Icons");
// Read only when the font database does not already list the family.
const QString kFontFile =
    QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");

// The glyph is a single UTF-16 unit, so a row can hold a code point up to U+FFFF and no surrogate
// pair. The two texts point at string literals, which live as long as the program.
struct IconRow {
    AppIcons::Name name;
    char16_t glyph;
    const char* glyphName;
    const char* description;
};

using N = AppIcons::Name;

// One row per icon: its glyph in the font and what the screens call it.
constexpr std::array kIcons{
    IconRow{N::AwardBadge, u'\ue7af', "workspace_premium", "account (award badge) icon"},
    IconRow{N::House, u'\ue88a', "home", "home icon"},
    IconRow{N::SharedFolder, u'\ue2c9', "folder_shared", "shared-folder icon"},
    IconRow{N::Cloud, u'\ue2bd', "cloud", "cloud icon"},
    IconRow{N::Tune, u'\ue429', "tune", "quick settings (sliders) icon"},
    IconRow{N::ServerRack, u'\ue875', "dns", "server icon"},
    IconRow{N::Gear, u'\ue8b8', "settings", "settings icon"},
    IconRow{N::Close, u'\ue5cd', "close", "close icon"},
    IconRow{N::ArrowBack, u'\ue5c4', "arrow_back", "back arrow icon"},
    IconRow{N::Check, u'\ue5ca', "check", "check icon"},
    IconRow{N::Power, u'\ue8ac', "power_settings_new", "power icon"},
    IconRow{N::Folder, u'\ue2c7', "folder", "folder icon"},
    IconRow{N::NewFolder, u'\ue2cc', "create_new_folder", "new-folder icon"},
    IconRow{N::File, u'\ue24d', "insert_drive_file", "generic file icon"},
    IconRow{N::Image, u'\ue3f4', "image", "image icon"},
    IconRow{N::Video, u'\ue02c', "movie", "video icon"},
    IconRow{N::Audio, u'\ue405', "music_note", "audio icon"},
    IconRow{N::Pdf, u'\ue415', "picture_as_pdf", "PDF icon"},
    IconRow{N::Archive, u'\ue149', "archive", "archive icon"},
    IconRow{N::TextNote, u'\ue89c', "note_add", "text note icon"},
    IconRow{N::Refresh, u'\ue5d5', "refresh", "refresh icon"},
    IconRow{N::Sync, u'\ue627', "sync", "sync (circular arrows) icon"},
    IconRow{N::Lock, u'\ue897', "lock", "lock icon"},
    IconRow{N::VpnLock, u'\ue62f', "vpn_lock", "VPN lock icon"},
    IconRow{N::Key, u'\ue73c', "key", "key icon"},
    IconRow{N::Fingerprint, u'\ue90d', "fingerprint", "fingerprint icon"},
    IconRow{N::Search, u'\ue8b6', "search", "search icon"},
    IconRow{N::Play, u'\ue037', "play_arrow", "play icon"},
    IconRow{N::Pause, u'\ue034', "pause", "pause icon"},
    IconRow{N::Stop, u'\ue047', "stop", "stop icon"},
    IconRow{N::Person, u'\ue7fd', "person", "person icon"},
    IconRow{N::SignIn, u'\uea77', "login", "sign-in icon"},
    IconRow{N::SignOut, u'\ue9ba', "logout", "sign-out icon"},
    IconRow{N::Link, u'\ue157', "link", "link icon"},
    IconRow{N::OpenExternal, u'\ue89e', "open_in_new", "open-in-browser icon"},
    IconRow{N::Delete, u'\ue872', "delete", "delete (bin, trash-can) icon"},
    IconRow{N::Save, u'\ue161', "save", "save icon"},
    IconRow{N::Add, u'\ue145', "add", "add (plus) icon"},
    IconRow{N::Remove, u'\ue15b', "remove", "remove (minus) icon"},
    IconRow{N::Edit, u'\ue3c9', "edit", "edit (pencil) icon"},
    IconRow{N::Rename, u'\ue9a2', "drive_file_rename_outline", "rename icon"},
    IconRow{N::Share, u'\ue80d', "share", "share icon"},
    IconRow{N::Copy, u'\ue14d', "content_copy", "copy icon"},
    IconRow{N::Paste, u'\ue14f', "content_paste", "clipboard icon"},
    IconRow{N::Download, u'\uf090', "download", "download icon"},
    IconRow{N::Upload, u'\uf09b', "upload", "upload icon"},
    IconRow{N::Globe, u'\ue80b', "public", "globe icon"},
    IconRow{N::Language, u'\ue894', "language", "language icon"},
    IconRow{N::Phone, u'\ue324', "phone_android", "phone icon"},
    IconRow{N::Devices, u'\ue1b1', "devices", "devices icon"},
    IconRow{N::Microphone, u'\ue029', "mic", "microphone icon"},
    IconRow{N::Camera, u'\ue412', "photo_camera", "photo-camera icon"},
    IconRow{N::VideoCamera, u'\ue04b', "videocam", "video-camera icon"},
    IconRow{N::Screenshot, u'\uf056', "screenshot", "screenshot icon"},
    IconRow{N::QrCode, u'\uef6b', "qr_code", "QR icon"},
    IconRow{N::Visible, u'\ue8f4', "visibility", "open-eye icon"},
    IconRow{N::Hidden, u'\ue8f5', "visibility_off", "closed-eye icon"},
    IconRow{N::Info, u'\ue88e', "info", "info icon"},
    IconRow{N::Warning, u'\ue002', "warning", "warning icon"},
    IconRow{N::Error, u'\ue000', "error", "error icon"},
    IconRow{N::MoreVert, u'\ue5d4', "more_vert", "three-dots icon"},
    IconRow{N::Menu, u'\ue5d2', "menu", "menu icon"},
    IconRow{N::ExpandMore, u'\ue5cf', "expand_more", "expand icon"},
    IconRow{N::ChevronRight, u'\ue5cc', "chevron_right", "chevron icon"},
    IconRow{N::SplitArrow, u'\ue0b6', "call_split", "split-arrow icon"},
    IconRow{N::Speed, u'\ue9e4', "speed", "speed icon"},
    IconRow{N::BubbleChart, u'\ue6dd', "bubble_chart", "bubble-chart icon"},
    IconRow{N::Dice, u'\ueb40', "casino", "dice icon"},
    IconRow{N::LocationTarget, u'\ue1b3', "gps_fixed", "location-target icon"},
    IconRow{N::Place, u'\ue55f', "place", "place-pin icon"},
    IconRow{N::Star, u'\ue838', "star", "star icon"},
    IconRow{N::StarOutline, u'\ue83a', "star_border", "star-outline icon"},
    IconRow{N::Storage, u'\ue1db', "storage", "storage icon"},
    IconRow{N::Restart, u'\uf053', "restart_alt", "restart icon"},
    IconRow{N::DarkMode, u'\ue51c', "dark_mode", "dark theme icon"},
    IconRow{N::LightMode, u'\ue518', "light_mode", "light theme icon"},
    IconRow{N::Notifications, u'\ue7f4', "notifications", "notifications icon"},
    IconRow{N::GridView, u'\ue9b0', "grid_view", "tiles icon"},
    IconRow{N::ListView, u'\ue8ef', "view_list", "rows icon"},
    IconRow{N::ArrowForward, u'\ue5c8', "arrow_forward", "forward arrow icon"},
    IconRow{N::Keyboard, u'\ue312', "keyboard", "keyboard icon"},
    IconRow{N::Password, u'\uf042', "password", "password (dots) icon"},
    IconRow{N::Timer, u'\ue425', "timer", "timer icon"},
    IconRow{N::Sort, u'\ue164', "sort", "sort icon"},
    IconRow{N::Security, u'\ue32a', "security", "security shield icon"},
    IconRow{N::Bolt, u'\uea0b', "bolt", "bolt icon"},
    IconRow{N::Shield, u'\ue9e0', "shield", "shield icon"},
    IconRow{N::Hub, u'\ue9f4', "hub", "hub icon"},
    IconRow{N::RocketLaunch, u'\ueb9b', "rocket_launch", "rocket icon"},
    IconRow{N::Lightning, u'\ue932', "offline_bolt", "lightning icon"},
    IconRow{N::Verified, u'\uef76', "verified", "verified badge icon"},
    IconRow{N::TurnRight, u'\ue5da', "subdirectory_arrow_right", "right-turn arrow icon"},
    IconRow{N::FlashOn, u'\ue3e7', "flash_on", "torch on icon"},
    IconRow{N::FlashOff, u'\ue3e6', "flash_off", "torch off icon"},
    IconRow{N::CameraSwitch, u'\uefeb', "cameraswitch", "switch camera icon"},
    IconRow{N::RadioChecked, u'\ue837', "radio_button_checked", "chosen option icon"},
    IconRow{N::RadioUnchecked, u'\ue836', "radio_button_unchecked", "option icon"},
    IconRow{N::TravelExplore, u'\ue2db', "travel_explore", "globe with magnifier icon"},
    IconRow{N::AutoFix, u'\ue663', "auto_fix_high", "magic wand icon"},
    IconRow{N::RuleFolder, u'\uf1c9', "rule_folder", "folder-rule icon"},
    IconRow{N::ArrowDropDown, u'\ue5c5', "arrow_drop_down", "drop-down arrow icon"},
    IconRow{N::Android, u'\ue859', "android", "generic application icon"},
    IconRow{N::Block, u'\ue14b', "block", "block icon"},
    IconRow{N::ClearAll, u'\ue0b8', "clear_all", "clear-all icon"},
    IconRow{N::Apps, u'\ue5c3', "apps", "apps icon"},
    IconRow{N::CheckBox, u'\ue834', "check_box", "ticked box icon"},
    IconRow{N::CheckBoxBlank, u'\ue835', "check_box_outline_blank", "empty box icon"},
    IconRow{N::Document, u'\ue873', "description", "document icon"},
    IconRow{N::CheckCircle, u'\ue86c', "check_circle", "check mark in a circle icon"},
    IconRow{N::FolderOpen, u'\ue2c8', "folder_open", "open-folder icon"},
    IconRow{N::CloudOutline, u'\ue2c2', "cloud_queue", "outlined cloud icon"},
    IconRow{N::PersonOutline, u'\ue7ff', "person_outline", "outlined person icon"},
    IconRow{N::PersonAdd, u'\ue7fe', "person_add", "add-person icon"},
    IconRow{N::SystemUpdate, u'\ue62a', "system_update", "system update icon"},
    IconRow{N::Announcement, u'\ue85a', "announcement", "announcement icon"},
    IconRow{N::ChevronLeft, u'\ue5cb', "chevron_left", "left chevron icon"},
    IconRow{N::ZoomIn, u'\ue8ff', "zoom_in", "zoom-in icon"},
    IconRow{N::ZoomOut, u'\ue900', "zoom_out", "zoom-out icon"},
    IconRow{N::FitScreen, u'\ue56b', "zoom_out_map", "fit-to-screen icon"},
    IconRow{N::SwapHoriz, u'\ue8d4', "swap_horiz", "horizontal arrows icon"},
    IconRow{N::SwapVert, u'\ue8d5', "swap_vert", "vertical arrows icon"},
    IconRow{N::BrokenImage, u'\ue3ad', "broken_image", "broken picture icon"},
    IconRow{N::ExpandLess, u'\ue5ce', "expand_less", "collapse icon"},
    IconRow{N::Computer, u'\ue30a', "computer", "desktop computer icon"},
    IconRow{N::ArrowUpward, u'\ue5d8', "arrow_upward", "up arrow icon"},
};

// A linear search, so the order of the table does not matter to it. A name without a row yields
// the first row, the award badge, and not an error: a name added to the enumeration needs its row
// here too, or it shows the wrong glyph and description.
const IconRow& rowOf(AppIcons::Name name)
{
    for (const IconRow& row : kIcons) {
        if (row.name == name)
            return row;
    }
    return kIcons.front();
}

// The font's family once it is known to the font database: installed for
// the system, or else added from the package's file. Empty without it.
const QString& iconFamily()
{
    // The lambda runs on the first call only. A font installed later is therefore not noticed
    // until the program starts again, and the first call has to come after the application object
    // exists, because the font database needs it.
    static const QString family = [] {
        if (QFontDatabase::families().contains(kFontFamily))
            return kFontFamily;
        // The id is -1 when the file cannot be loaded, and then no families are asked for. On
        // success the family name comes from the file itself, which need not spell it as the
        // constant does.
        const int id = QFontDatabase::addApplicationFont(kFontFile);
        const QStringList added = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        if (!added.isEmpty())
            return added.front();
        // Being part of the one-time setup, this warning appears at most once however many icons
        // are painted.
        qCWarning(lcIcons) << "the icon font" << kFontFamily << "is missing (" << kFontFile
                           << "); icons are drawn as stand-ins";
        return QString();
    }();
    return family;
}

// The stand-in for every icon when the font is missing: a question mark in
// a rounded box, so a button still shows that something is there.
void paintStandIn(QPainter& painter, const QRectF& rect)
{
    // All measures follow the shorter side and the centre of the rectangle. For a side of 24 the
    // box is 19.2 wide, the pen 2 thick and the question mark 14 pixels high; the lower bounds of
    // 1 keep pen and font valid at tiny sizes.
    const qreal side = std::min(rect.width(), rect.height());
    const QRectF box(rect.center().x() - side * 0.4, rect.center().y() - side * 0.4, side * 0.8, side * 0.8);
    painter.setPen(QPen(Qt::black, std::max(1.0, side / 12)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, side * 0.12, side * 0.12);
    QFont font = painter.font();
    font.setPixelSize(std::max(1, static_cast<int>(side * 0.6)));
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(box, Qt::AlignCenter, QStringLiteral("?"));
}

// Changes the painter's hints, font and pen without putting them back. The callers allow for that:
// the icon engine saves and restores around the call, and drawn() uses a painter of its own.
void paintGlyph(QPainter& painter, const QRectF& rect, AppIcons::Name name)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (iconFamily().isEmpty()) {
        paintStandIn(painter, rect);
        return;
    }
    QFont font(iconFamily());
    // The glyph is sized by the shorter side, so in a rectangle of 24 by 20 it is 20 pixels high
    // and centred. The lower bound is there because a font's pixel size has to be above zero.
    font.setPixelSize(std::max(1, static_cast<int>(std::min(rect.width(), rect.height()))));
    // Stops Qt from borrowing a glyph from some other font when this one lacks it, which could put
    // an unrelated symbol on a button.
    font.setStyleStrategy(QFont::NoFontMerging);
    painter.setFont(font);
    // Black is only the ink for the shape. AppIcons::pixmap() replaces it later and uses nothing
    // but the coverage of the glyph.
    painter.setPen(Qt::black);
    painter.drawText(rect, Qt::AlignCenter, QString(QChar(rowOf(name).glyph)));
}

// A tinted icon in the pixmap cache: looked up for every icon of every row
// a list paints, so it is built without text or allocation.
struct TintedIconKey {
    AppIcons::Name name;
    int size = 0;
    QRgb color = 0;
    qreal ratio = 1.0;
    friend bool operator==(const TintedIconKey&, const TintedIconKey&) = default;
    friend size_t qHash(const TintedIconKey& key, size_t seed = 0)
    {
        // Takes in each field that the comparison looks at, so equal keys hash alike. A field
        // added to the key is compared by itself through the defaulted operator, but has to be
        // added here by hand to spread the hashes.
        return qHashMulti(seed, static_cast<int>(key.name), key.size, key.color, key.ratio);
    }
};

// SIZE is in logical pixels: 24 by 24 at a ratio of 2 gives a pixmap of 48 by 48 device pixels.
// The ratio is set before the painter is opened, so that painting works in logical coordinates and
// the glyph fills the larger surface.
QPixmap drawn(AppIcons::Name name, QSize size, qreal ratio)
{
    QPixmap result(size * ratio);
    result.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, so it is cleared before the glyph is drawn; the
    // transparent ground is also what limits the later tint to the glyph.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    paintGlyph(painter, QRectF(QPointF(0, 0), QSizeF(size)), name);
    return result;
}

// Renders the glyph at whatever size it is asked for, so it stays sharp at
// every scale of the screen.
class GlyphIconEngine : public QIconEngine {
public:
    explicit GlyphIconEngine(AppIcons::Name name) : _name(name) {}

    // Mode and state are ignored, so the engine itself gives a disabled or selected icon no
    // different look; the callers choose the colour.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        painter->save();
        paintGlyph(*painter, rect, _name);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override { return drawn(_name, size, 1.0); }

    // SIZE comes in device pixels here.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode, QIcon::State, qreal scale) override
    {
        // Dividing by the scale gives the logical size that drawn() expects: 48 device pixels at
        // scale 2 become 24, which drawn() renders as 48 again. A scale of zero or less would
        // spoil the division, so the size is then used as it is with a ratio of 1.
        return drawn(_name, scale > 0 ? size / scale : size, scale > 0 ? scale : 1.0);
    }

    // The name is the engine's whole state, so a fresh engine with the same name is a full copy.
    // QIcon asks for one when a shared icon has to be detached.
    QIconEngine* clone() const override { return new GlyphIconEngine(_name); }

private:
    AppIcons::Name _name;
};

} // namespace

QIcon AppIcons::icon(Name name)
{
    // QIcon takes ownership of the engine and deletes it with the last icon that shares it.
    return QIcon(new GlyphIconEngine(name));
}

// The cache is shared by all callers and has no lock, so calls belong on the GUI thread, where
// pixmaps are used anyway.
QPixmap AppIcons::pixmap(Name name, int size, const QColor& color, qreal ratio)
{
    // Costs in bytes; the cache drops the least recently used beyond its bound.
    static QCache<TintedIconKey, QPixmap> cache(kCacheBytes);
    // The colour is reduced to eight bits a channel, alpha included, so two shades that differ by
    // less share one entry. The ratio is part of the key because the same logical size needs
    // different pixels on another screen.
    const TintedIconKey key{name, size, color.rgba(), ratio};
    // The cache owns the object behind this pointer and may delete it at a later insert, so the
    // caller gets a copy by value, which merely shares the pixel data.
    if (const QPixmap* cached = cache.object(key))
        return *cached;
    auto* tinted = new QPixmap(drawn(name, QSize(size, size), ratio));
    {
        QPainter tint(tinted);
        // SourceIn lays the colour down only as far as the pixmap is already covered, so smooth
        // edges stay smooth and a translucent colour gives a translucent icon. The enclosing block
        // ends the painter before the pixmap is copied.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(QRect(QPoint(0, 0), QSize(size, size)), color);
    }
    // Copied before the insert, since the cache takes ownership there and deletes the object at
    // once if its cost is above the whole bound; the pointer must not be used after that.
    const QPixmap result = *tinted;
    // Width and height are in device pixels, at four bytes each: an icon of 24 at a ratio of 2
    // costs 48 * 48 * 4 = 9216. The cast comes first so that the product is not worked out in int.
    const qsizetype bytes = static_cast<qsizetype>(tinted->width()) * tinted->height() * 4;
    cache.insert(key, tinted, bytes);
    return result;
}

QString AppIcons::glyphName(Name name)
{
    return QString::fromLatin1(rowOf(name).glyphName);
}

QString AppIcons::description(Name name)
{
    return QString::fromLatin1(rowOf(name).description);
}

const QList<AppIcons::Name>& AppIcons::all()
{
    // Built on the first call, in the order of the table, and kept, so the returned reference
    // stays valid while the program runs.
    static const QList<Name> names = [] {
        QList<Name> list;
        for (const IconRow& row : kIcons)
            list.append(row.name);
        return list;
    }();
    return names;
}

bool AppIcons::fontAvailable()
{
    // Asking is enough to trigger the font lookup, with its loading of the file and its warning,
    // if no icon has been painted yet.
    return !iconFamily().isEmpty();
}

} // namespace orbvane
