#include "reveal.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>

extern char** environ;

namespace {

// file:// URI of an absolute path; everything but unreserved characters and
// "/" is percent-encoded, so no quote or bracket can reach the bus call's
// argument text below.
std::string fileURI(const std::filesystem::path& path)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    std::error_code unresolved;
    std::filesystem::path absolute = std::filesystem::absolute(path, unresolved);
    if (unresolved)
        absolute = path;
    for (unsigned char c : absolute.lexically_normal().string()) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

} // namespace

void activateFileViewerSelectingURLs(const std::vector<std::filesystem::path>& fileURLs)
{
    if (fileURLs.empty())
        return;
    std::string items = "[";
    for (const std::filesystem::path& url : fileURLs) {
        if (items.size() > 1)
            items += ", ";
        items += "'" + fileURI(url) + "'";
    }
    items += "]";

    std::vector<std::string> arguments = {
        "/usr/bin/gdbus",
        "call",
        "--session",
        "--dest",
        "org.freedesktop.FileManager1",
        "--object-path",
        "/org/freedesktop/FileManager1",
        "--method",
        "org.freedesktop.FileManager1.ShowItems",
        items,
        "",
    };
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // The bus tool's own chatter (no session bus, no file manager) stays out
    // of the caller's output.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0)
        return;
    // Reaped in the background so the caller never waits for the bus.
    std::thread([child] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    }).detach();
}
