/*
 * Checks bundles on disk against the suite manifest and looks at install destinations. files()
 * walks a bundle folder and maps each relative path to its SHA-256; validate() checks the
 * manifest's own identity and names first, then compares that map with the manifest's list for
 * each bundle. The walk refuses symbolic links and works from open folder descriptors, so paths
 * serve as text for the keys. Content that does not match throws InstallerFailure, while a failed
 * system call on a file throws the system's error.
 */
#include "installer_core.h"
#include "unicode_text.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::system_error systemError(int code) { return std::system_error(code, std::generic_category()); }

// Closes the descriptor on every path out of a scope, exceptions included. A negative fd is
// allowed, so a failed open can be tested after construction; copying is barred because two owners
// would close it twice.
struct Descriptor {
    int fd;
    explicit Descriptor(int fd) : fd(fd) { }
    Descriptor(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

std::string readWhole(int fd)
{
    std::string bytes;
    struct stat info { };
    // The size is a hint for the allocation; the loop reads to the end, so a file that grows
    // meanwhile is still read whole.
    if (::fstat(fd, &info) == 0 && info.st_size > 0)
        bytes.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            bytes.append(buffer, static_cast<size_t>(n));
        else if (n == 0)
            return bytes;
        else if (errno != EINTR)
            throw systemError(errno);
    }
}

std::string hexDigest(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available.");
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        // Two digits keep the leading zero, as 10 becomes "0a"; the 32 bytes of a SHA-256 give 64
        // characters.
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

std::string withoutTrailingSeparators(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The URL standardised ("." and ".." and repeated separators removed), then
// with the links along it resolved.
std::string resolvedRoot(const fs::path& url)
{
    // ".." is removed as text before links are resolved, so "a/link/.." means a wherever link
    // points.
    fs::path standard = url.lexically_normal();
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(standard, error);
    return withoutTrailingSeparators((error ? standard : resolved).string());
}

struct Walk {
    std::string prefix;
    std::map<std::string, std::string> result;

    // Depth first, each folder's entries in name order. A folder that cannot
    // be opened is passed over; whatever it holds is then missing from the
    // result, so a comparison with a manifest still fails.
    void folder(int fd, const std::string& path)
    {
        // On success the listing owns fd and closedir() closes it, so a separate close() is needed
        // just on failure.
        DIR* listing = ::fdopendir(fd);
        if (!listing) {
            ::close(fd);
            return;
        }
        // readdir() gives no fixed order, so names are gathered and sorted before visiting. The
        // listing stays open meanwhile, because visit() opens entries relative to it.
        std::vector<std::string> entries;
        while (dirent* entry = ::readdir(listing)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                entries.push_back(std::move(name));
        }
        std::sort(entries.begin(), entries.end());
        try {
            for (const std::string& name : entries)
                visit(::dirfd(listing), path + "/" + name, name);
        } catch (...) {
            ::closedir(listing);
            throw;
        }
        ::closedir(listing);
    }

    void visit(int parent, const std::string& path, const std::string& name)
    {
        struct stat info { };
        if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            throw systemError(errno);
        if (S_ISLNK(info.st_mode))
            throw InstallerFailure("Payload contains a symbolic link.");
        if (S_ISDIR(info.st_mode)) {
            // A folder swapped for a link since the check fails to open, and its files are then
            // missing from the result.
            int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0)
                folder(fd, path);
            return;
        }
        // Pipes, sockets and devices are left out of the result; opening a pipe for reading could
        // block.
        if (!S_ISREG(info.st_mode))
            return;
        std::string p = fs::path(path).lexically_normal().string();
        if (p.compare(0, prefix.size(), prefix) != 0)
            throw InstallerFailure("Invalid payload path.");
        // With prefix "/tmp/P/", 7 characters long, "/tmp/P/Contents/a" gives the key
        // "Contents/a".
        std::string relative = p.substr(prefix.size());
        // No following here either: an entry swapped for a link after it was
        // looked at is still refused as a link.
        Descriptor file(::openat(parent, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (file.fd < 0) {
            if (errno == ELOOP)
                throw InstallerFailure("Payload contains a symbolic link.");
            throw systemError(errno);
        }
        result[relative] = hexDigest(readWhole(file.fd));
    }
};

// Compared as Unicode text: keys and values by their canonical forms. Two
// keys of one map that are canonically the same make it ambiguous, so such a
// map never matches.
std::optional<std::map<std::string, std::string>> canonicalMap(const std::map<std::string, std::string>& files)
{
    std::map<std::string, std::string> out;
    for (const auto& [path, digest] : files)
        if (!out.emplace(unicode_text::canonical(path), unicode_text::canonical(digest)).second)
            return std::nullopt;
    return out;
}

bool sameFiles(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b)
{
    auto ca = canonicalMap(a);
    auto cb = canonicalMap(b);
    return ca && cb && *ca == *cb;
}

// Compares whole pieces between slashes: "a/../b" is refused, "a..b/c" is not.
bool isUnsafeKey(const std::string& key)
{
    if (!key.empty() && key.front() == '/')
        return true;
    size_t start = 0;
    while (start <= key.size()) {
        size_t end = key.find('/', start);
        if (end == std::string::npos)
            end = key.size();
        if (key.compare(start, end - start, "..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Works for a trailing "/" too, where path::filename() would be empty.
std::string lastPathComponent(const fs::path& url)
{
    std::string path = withoutTrailingSeparators(url.string());
    if (path == "/")
        return path;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::string InstallerCore::sha256(const fs::path& url)
{
    Descriptor file(::open(url.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0)
        throw systemError(errno);
    return hexDigest(readWhole(file.fd));
}

std::map<std::string, std::string> InstallerCore::files(const fs::path& url)
{
    std::string root = resolvedRoot(url);
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw InstallerFailure("Cannot read plug-in payload.");

    size_t first = root.find_first_not_of('/');
    std::string inner = first == std::string::npos ? "" : root.substr(first, root.find_last_not_of('/') + 1 - first);

    Walk walk;
    walk.prefix = "/" + inner + "/";
    // folder() takes over fd and closes it, which is why no Descriptor holds it here.
    walk.folder(fd, root == "/" ? "" : root);
    return std::move(walk.result);
}

void InstallerCore::validate(const SuiteManifest& manifest, const fs::path& payload)
{
    const InstallerFailure invalid("This installer has an invalid suite manifest.");
    if (manifest.product != "vl-plugins" || manifest.architecture != "arm64")
        throw invalid;

    std::set<std::string> expected(names.begin(), names.end());
    std::set<std::string> listed;
    for (const PluginManifest& plugin : manifest.plugins)
        listed.insert(unicode_text::canonical(plugin.name));
    // The set hides repeats: seven entries with one doubled still give six names, so the count is
    // compared too. Order in the manifest does not matter.
    if (listed != expected || manifest.plugins.size() != names.size())
        throw invalid;

    for (const PluginManifest& plugin : manifest.plugins) {
        // Only a name matching the fixed list gets this far, so the joined path stays below
        // payload.
        fs::path dir = payload / plugin.name;
        struct stat info { };
        // lstat() does not follow links, so a link to a folder is refused below; files() would
        // otherwise resolve it.
        if (::lstat(dir.c_str(), &info) != 0)
            throw systemError(errno);
        // An empty list is refused too, as it would match an empty folder.
        if (!S_ISDIR(info.st_mode) || plugin.files.empty())
            throw InstallerFailure("Missing plug-in: " + plugin.name);
        for (const auto& entry : plugin.files)
            if (isUnsafeKey(entry.first))
                throw InstallerFailure("Invalid manifest file path.");
        if (!sameFiles(files(dir), plugin.files))
            throw InstallerFailure("The " + plugin.name + " payload is damaged. Download the installer again.");
    }
}

std::vector<std::string> InstallerCore::sealDigests(const SuiteManifest& manifest)
{
    std::vector<std::string> digests;
    // Looping over names, not the manifest, puts the digest of names[i] at index i. A missing one
    // throws, since skipping it would shift those after it.
    for (std::string_view name : names) {
        const InstallerFailure damaged("The " + std::string(name) +
                                       " payload is damaged. Download the installer again.");
        const auto plugin = std::find_if(
            manifest.plugins.begin(), manifest.plugins.end(),
            [&](const PluginManifest& p) { return unicode_text::canonical(p.name) == name; });
        if (plugin == manifest.plugins.end())
            throw damaged;
        const auto seal = plugin->files.find(std::string(codeSeal));
        if (seal == plugin->files.end())
            throw damaged;
        digests.push_back(seal->second);
    }
    return digests;
}

bool InstallerCore::validatePersonalDestination(const fs::path& url)
{
    // A trailing "/" would make the system look through a link at the entry.
    std::string entry = withoutTrailingSeparators(url.string());
    struct stat info { };
    if (::lstat(entry.c_str(), &info) != 0) {
        // ENOENT alone means nothing is there; another error, such as a denied search of the
        // parent, must not pass for a free place.
        if (errno == ENOENT)
            return false;
        throw systemError(errno);
    }
    if (S_ISLNK(info.st_mode))
        throw InstallerFailure("A personal plug-in entry is a symbolic link: " + lastPathComponent(url) +
                               ". Remove that link before installing.");
    if (S_ISDIR(info.st_mode))
        return true;
    throw InstallerFailure("A personal plug-in entry is not a folder: " + lastPathComponent(url) +
                           ". Move that file before installing.");
}
