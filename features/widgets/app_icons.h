#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>

namespace orbvane {

// The app's icons: glyphs of the Material Icons font (Debian's
// fonts-material-design-icons-iconfont), drawn black at any size so the kit
// can tint them to the colour of their place (IconPainter), or drawn
// already tinted through the cache of `pixmap`. Every name is one row of a
// table in app_icons.cpp: the glyph and what screens call it ("folder
// icon", "bin icon", ...). Without the font a boxed question mark stands in
// for every icon (logged once), never a blank.
class AppIcons {
public:
    enum class Name {
        AwardBadge,
        House,
        SharedFolder,
        Cloud,
        Tune,
        ServerRack,
        Gear,
        Close,
        ArrowBack,
        Check,
        Power,
        Folder,
        NewFolder,
        File,
        Image,
        Video,
        Audio,
        Pdf,
        Archive,
        TextNote,
        Refresh,
        Sync,
        Lock,
        VpnLock,
        Key,
        Fingerprint,
        Search,
        Play,
        Pause,
        Stop,
        Person,
        SignIn,
        SignOut,
        Link,
        OpenExternal,
        Delete,
        Save,
        Add,
        Remove,
        Edit,
        Rename,
        Share,
        Copy,
        Paste,
        Download,
        Upload,
        Globe,
        Language,
        Phone,
        Devices,
        Microphone,
        Camera,
        VideoCamera,
        Screenshot,
        QrCode,
        Visible,
        Hidden,
        Info,
        Warning,
        Error,
        MoreVert,
        Menu,
        ExpandMore,
        ChevronRight,
        SplitArrow,
        Speed,
        BubbleChart,
        Dice,
        LocationTarget,
        Place,
        Star,
        StarOutline,
        Storage,
        Restart,
        DarkMode,
        LightMode,
        Notifications,
        GridView,
        ListView,
        ArrowForward,
        Keyboard,
        Password,
        Timer,
        Sort,
        Security,
        Bolt,
        Shield,
        Hub,
        RocketLaunch,
        Lightning,
        Verified,
        TurnRight,
        FlashOn,
        FlashOff,
        CameraSwitch,
        RadioChecked,
        RadioUnchecked,
        TravelExplore,
        AutoFix,
        RuleFolder,
        ArrowDropDown,
        Android,
        Block,
        ClearAll,
        Apps,
        CheckBox,
        CheckBoxBlank,
        Document,
        CheckCircle,
        FolderOpen,
        CloudOutline,
        PersonOutline,
        PersonAdd,
        SystemUpdate,
        Announcement,
        ChevronLeft,
        ZoomIn,
        ZoomOut,
        FitScreen,
        SwapHoriz,
        SwapVert,
        BrokenImage,
        ExpandLess,
        Computer,
        ArrowUpward,
    };

    // A scalable icon of NAME, black on transparent.
    static QIcon icon(Name name);
    // NAME drawn SIZE logical pixels square in COLOR at device pixel ratio
    // RATIO; cached by all four, within a bound of memory.
    static QPixmap pixmap(Name name, int size, const QColor& color, qreal ratio = 1.0);
    // The font's name for NAME's glyph (its ligature), e.g. "folder".
    static QString glyphName(Name name);
    // What screens call NAME, e.g. "folder icon".
    static QString description(Name name);
    // Every name, in the order of the table.
    static const QList<Name>& all();
    // Whether the icon font was found (else every icon is the stand-in).
    static bool fontAvailable();
    // The most bytes the pixmap cache keeps.
    static constexpr int kCacheBytes = 4 * 1024 * 1024;
};

} // namespace orbvane
