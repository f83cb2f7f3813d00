/*
 * Reads and writes whole files through POSIX calls, turning errno into an exception that names the
 * file. Both loops carry on after a partial transfer and retry when a signal interrupts. A write
 * fills, syncs and closes a temporary file before renaming it, so the target keeps its old
 * contents until the last step.
 */
#include "file_output.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

std::system_error failure(int code, const std::filesystem::path& path, const char* verb)
{
    return std::system_error(code, std::generic_category(),
                             "The file \xE2\x80\x9C" + path.filename().string() +
                                 "\xE2\x80\x9D couldn\xE2\x80\x99t be " + verb);
}

} // namespace

void writeFileReplacing(const std::filesystem::path& path, std::string_view bytes)
{
    // Staying in the same folder keeps the rename within one filesystem. For notes.txt the
    // template is .notes.txt.XXXXXX, and mkstemp overwrites the X's in place, so this string then
    // holds the real name.
    std::string temporary = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        throw failure(errno, path, "saved");
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Kept first, because the cleanup calls may overwrite errno.
            int code = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            throw failure(code, path, "saved");
        }
        written += static_cast<size_t>(n);
    }
    // mkstemp makes the file private; a saved document gets the usual mode.
    ::fchmod(fd, 0644);
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        throw failure(code, path, "saved");
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        throw failure(code, path, "saved");
    }
}

std::string readWholeFile(const std::filesystem::path& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw failure(errno, path, "opened");
    std::string bytes;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int code = errno;
            ::close(fd);
            throw failure(code, path, "read");
        }
        // Zero bytes means end of file, so an empty file returns an empty string.
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}
