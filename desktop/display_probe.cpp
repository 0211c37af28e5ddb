/*
 * Tries the connections Qt would need before Qt is asked to make them. A QT_QPA_PLATFORM list is
 * walked in its order and settles the answer alone; without one, X is tried before Wayland. The
 * connections are closed again at once, as they serve just to learn whether someone answers.
 */
#include "desktop/display_probe.h"

#include <QDir>
#include <QLibraryInfo>
#include <QStringList>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// An unset variable and an empty one give the same result, so callers test only for empty.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool XServerAnswers(const std::string& display) {
    if (display.empty())
        return false;
    // xcb_connect does not return null on failure: the error is read from the connection, which
    // must be disconnected either way.
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const bool answered = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answered;
}

// The compositor's socket: WAYLAND_DISPLAY itself when it is a path, else that
// name in XDG_RUNTIME_DIR.
bool CompositorAnswers(const std::string& name) {
    if (name.empty())
        return false;
    std::string path = name;
    if (path.front() != '/') {
        const std::string runtime = Env("XDG_RUNTIME_DIR");
        if (runtime.empty())
            return false;
        path = runtime + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its closing zero: a sun_path of 108 bytes takes at most 107
    // characters.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answered =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answered;
}

// Whether one of the folders Qt loads platforms from holds one named libq<name>...
bool QtHasPlatform(const char* name) {
    QStringList folders{QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms"};
    for (const QString& folder :
         qEnvironmentVariable("QT_PLUGIN_PATH").split(':', Qt::SkipEmptyParts))
        folders << folder + "/platforms";
    // This variable names the platforms folder itself, so nothing is appended, unlike the plugin
    // roots above.
    folders << qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
    const QStringList pattern{QStringLiteral("libq%1*").arg(QLatin1StringView(name))};
    // An empty entry is skipped because QDir takes an empty path as the current directory.
    for (const QString& folder : folders)
        if (!folder.isEmpty() && !QDir(folder).entryList(pattern, QDir::Files).isEmpty())
            return true;
    return false;
}

bool WaylandUsable(const std::string& name) {
    return CompositorAnswers(name) && QtHasPlatform("wayland");
}

std::string WhyNone(const std::string& display, const std::string& wayland) {
    // A DISPLAY that is set is blamed first, even when WAYLAND_DISPLAY was tried as well.
    if (!display.empty())
        return "cannot connect to DISPLAY " + display;
    if (!wayland.empty())
        return "DISPLAY is not set, and WAYLAND_DISPLAY " + wayland + " cannot be used";
    return "DISPLAY is not set";
}

} // namespace

DisplayProbe ProbeDisplay() {
    const std::string display = Env("DISPLAY");
    const std::string wayland = Env("WAYLAND_DISPLAY");
    const DisplayProbe none{false, WhyNone(display, wayland), {}};
    if (const QString platforms = qEnvironmentVariable("QT_QPA_PLATFORM"); !platforms.isEmpty()) {
        // Qt tries the platforms named, in order; options follow a colon.
        for (const QString& entry : platforms.split(';', Qt::SkipEmptyParts)) {
            // From "wayland:x;xcb" this takes "wayland", then "xcb" if the first cannot be used.
            const QString name = entry.section(':', 0, 0);
            if (name == QLatin1StringView("xcb")) {
                if (XServerAnswers(display))
                    return {true, {}, {}};
            } else if (name.startsWith(QLatin1StringView("wayland"))) {
                if (WaylandUsable(wayland))
                    return {true, {}, {}};
            } else {
                return {true, {}, {}}; // nothing to connect to first
            }
        }
        // The list was explicit, so displays outside it are not tried. The successes above leave
        // platform empty, which keeps the variable as the user set it.
        return none;
    }
    if (XServerAnswers(display))
        return {true, {}, {}};
    // Qt would try X first and abort: Wayland has to be asked for.
    if (WaylandUsable(wayland))
        return {true, {}, "wayland"};
    return none;
}
