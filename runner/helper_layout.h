#pragma once

#include <QString>

namespace orbvane {

// Where the helper daemon lives, as the runner installs and reaches it.
// The defaults are the installed places; tests and unprivileged runs move
// them:
//   --support-dir DIR / ORBVANE_SUPPORT_DIR  the support folder (socket,
//                                            bin/, run/), as the daemon's
//                                            own --support-dir
//   ORBVANE_INSTALL_ROOT                     prefixes the default support
//                                            folder and every system file
//                                            the installer writes
//   ORBVANE_HELPER_SOURCE                    the folder the installer
//                                            copies from (default
//                                            "helper-bundle" beside the
//                                            running program)
struct HelperLayout {
    static constexpr const char* kSupportDir = "/Library/Application Support/HalvoraConnect";
    static constexpr const char* kLabel = "ru.halvoraconnect.helper";

    // Empty for the real file system root.
    QString installRoot;
    QString supportDir = QString::fromLatin1(kSupportDir);
    QString sourceDir;

    // The layout the environment asks for; a non-empty `supportDirOption`
    // (the command line's) wins over ORBVANE_SUPPORT_DIR.
    static HelperLayout fromEnvironment(const QString& supportDirOption = {});

    QString socketPath() const { return supportDir + QStringLiteral("/helper.sock"); }
    QString binDir() const { return supportDir + QStringLiteral("/bin"); }
    QString runDir() const { return supportDir + QStringLiteral("/run"); }
    // The user besides root whom the daemon serves, written by the installer.
    QString allowedUidFile() const { return supportDir + QStringLiteral("/allowed-uid"); }
    QString unitPath() const;
    // Kept beside the unit for the record; systemd does not read it.
    QString propertyListPath() const;
};

} // namespace orbvane
