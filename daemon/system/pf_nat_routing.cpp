/*
 * Turns IP forwarding on, builds the rules for a tunnel network and loads them into the macOS
 * packet filter, and takes them away again. The rules go in by three steps: an anchor file, a
 * patch of pf.conf that hooks the anchor in, and two pfctl loads, first pf.conf and then the
 * anchor's rules from memory. Missing folders and a pf.conf that cannot be read or patched do not
 * end apply; what it returns is the failure of one of the two loads, or empty text.
 */
#include "daemon/system/pf_nat_routing.h"

#include "daemon/daemon_log.h"
#include "daemon/folder_files.h"
#include "daemon/framing.h"
#include "daemon/pf_conf_patch.h"
#include "daemon/system/command_runner.h"
#include "daemon/trimmed_text.h"
#include "daemon/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbvane::daemon {

namespace {

constexpr std::size_t kMaxPfConf = 16'777'216;

// A file outside the support folder, reached through its folder: the
// folder's descriptor and the file's name in it.
struct FileInFolder {
    UniqueFd folder;
    std::string name;
};

FileInFolder openFolderOf(const std::string& path)
{
    // "/etc/pf.conf" gives the folder "/etc" and the name "pf.conf". A bare "pf.conf" gives "."
    // and the whole text, because npos + 1 wraps to 0.
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return {UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), path.substr(slash + 1)};
}

// The mode the file has now, else 0644.
mode_t modeOf(const FileInFolder& file)
{
    struct stat st {};
    if (::fstatat(file.folder.get(), file.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return 0644;
    return st.st_mode & 07777;
}

void writeFile(const std::string& path, const std::string& text)
{
    const FileInFolder file = openFolderOf(path);
    // A folder that cannot be opened skips the write without an error. apply still loads the rules
    // then, since it feeds them to pfctl on standard input.
    if (file.folder)
        writeFileAtomically(file.folder.get(), file.name, text, modeOf(file));
}

} // namespace

PfNatRouting::PfNatRouting(CommandRunner& runner, SystemTools tools, DaemonLog& log, int runFd, PfPaths paths)
    : _runner(runner), _tools(std::move(tools)), _log(log), _paths(std::move(paths)),
      _forwarding(runner, _tools.sysctl, "net.inet.ip.forwarding", runFd)
{
}

std::string PfNatRouting::defaultInterface()
{
    const CommandResult result = _runner.run(_tools.route, {"-n", "get", "default"});
    if (!result.started || !isValidUtf8(result.output))
        return "en0";
    std::size_t from = 0;
    while (from < result.output.size()) {
        std::size_t feed = result.output.find('\n', from);
        if (feed == std::string::npos)
            feed = result.output.size();
        // The trimmed view points into the temporary substring, so it is copied into a string
        // within the same expression.
        const std::string line(trimmedText(result.output.substr(from, feed - from)));
        from = feed + 1;
        if (line.rfind("interface:", 0) != 0)
            continue;
        std::string name = line;
        // "interface: en0" becomes " en0" here and "en0" after the trim.
        for (std::size_t at = name.find("interface:"); at != std::string::npos; at = name.find("interface:"))
            name.erase(at, 10);
        return std::string(trimmedText(name));
    }
    return "en0";
}

std::string PfNatRouting::apply(const std::string& wgnet, const std::string& lan, bool allowLan)
{
    _forwarding.turnOn();
    const std::string rules = pfRules(wgnet, lan, allowLan, defaultInterface());
    // Written before pf.conf is patched and loaded, because the patch is given this file's path.
    writeFile(_paths.anchor, rules);
    ensurePfConfPatched();
    // "pfctl -e" fails when the filter is already on, which is fine; the
    // loads below are what the isolation rests on.
    _runner.run(_tools.pfctl, {"-e"});
    if (std::string failed = toolFailure("pfctl", _runner.run(_tools.pfctl, {"-f", _paths.pfConf})); !failed.empty())
        return failed;
    // Last, so that the anchor ends up with the rules just built, whatever the load of pf.conf put
    // there.
    return toolFailure("pfctl", _runner.run(_tools.pfctl, {"-a", kAnchorName, "-f", "-"}, rules));
}

void PfNatRouting::clear()
{
    _runner.run(_tools.pfctl, {"-a", kAnchorName, "-F", "all"});
    // Emptied, not removed: the path given to the pf.conf patch stays valid and holds no old
    // rules.
    writeFile(_paths.anchor, "");
    _forwarding.restore();
}

void PfNatRouting::ensurePfConfPatched()
{
    const FileInFolder conf = openFolderOf(_paths.pfConf);
    if (!conf.folder)
        return;
    const auto text = readFileIn(conf.folder.get(), conf.name, kMaxPfConf);
    if (!text || !isValidUtf8(*text))
        return;
    const PfConfPatch patch = patchPfConf(*text, kAnchorName, _paths.anchor);
    if (patch.outcome == PfConfPatch::Outcome::AlreadyPatched)
        return;
    if (patch.outcome == PfConfPatch::Outcome::NoHookLines) {
        _log.append("wgserver", "pf.conf нестандартный — якорь не добавлен, NAT может не работать");
        return;
    }
    const mode_t mode = modeOf(conf);
    const FileInFolder backup = openFolderOf(_paths.backup());
    // Only a missing backup is written, so a later patch cannot overwrite the first copy. It is
    // made before pf.conf is replaced.
    if (backup.folder && ::faccessat(backup.folder.get(), backup.name.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0)
        writeFileAtomically(backup.folder.get(), backup.name, *text, mode);
    writeFileAtomically(conf.folder.get(), conf.name, patch.text, mode);
    _log.append("wgserver",
                "в " + _paths.pfConf + " добавлен якорь " + kAnchorName + " (копия оригинала — " + backup.name + ")");
}

} // namespace orbvane::daemon
