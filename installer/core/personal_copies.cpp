#include "personal_copies.h"

#include "installer_core.h"

#include <openssl/rand.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace personal_copies {

namespace {

std::string quoted(const fs::path& item) { return "\xE2\x80\x9C" + item.filename().string() + "\xE2\x80\x9D"; }

[[noreturn]] void fileFailure(const std::error_code& code, const fs::path& item, const char* verb)
{
    throw std::system_error(code, quoted(item) + " couldn\xE2\x80\x99t be " + verb);
}

// Copies a regular file's bytes and permissions to a new file. The library's
// own copy reports a disk that fills up partway as an input/output error.
void copyFile(const fs::path& from, const fs::path& to, std::error_code& error)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) {
        error.assign(errno, std::generic_category());
        return;
    }
    struct stat info { };
    int out = -1;
    if (::fstat(in, &info) != 0)
        error.assign(errno, std::generic_category());
    else if (!S_ISREG(info.st_mode))
        error = std::make_error_code(std::errc::invalid_argument);
    else if ((out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, info.st_mode & 07777)) < 0)
        error.assign(errno, std::generic_category());
    char buffer[65536];
    while (!error) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno != EINTR)
                error.assign(errno, std::generic_category());
            continue;
        }
        for (ssize_t done = 0; done < n && !error;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w >= 0)
                done += w;
            else if (errno != EINTR)
                error.assign(errno, std::generic_category());
        }
    }
    if (out >= 0 && ::close(out) != 0 && !error)
        error.assign(errno, std::generic_category());
    ::close(in);
}

// Copies one entry, a folder with everything in it, links as links. Entry by
// entry, so that a failure keeps its own cause (a full disk says so).
void copyEntry(const fs::path& from, const fs::path& to, const fs::path& item)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(from, error);
    if (!error) {
        if (fs::is_symlink(status)) {
            fs::copy_symlink(from, to, error);
        } else if (fs::is_directory(status)) {
            fs::create_directory(to, from, error);
            for (fs::directory_iterator entry(from, error), end; !error && entry != end; entry.increment(error))
                copyEntry(entry->path(), to / entry->path().filename(), item);
        } else {
            copyFile(from, to, error);
        }
    }
    if (error)
        fileFailure(error, item, "copied");
}

// Copies a folder and everything in it, links as links, to a place where
// nothing stands yet.
void copyItem(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    if (fs::exists(fs::symlink_status(to, error)))
        fileFailure(std::make_error_code(std::errc::file_exists), to, "copied");
    copyEntry(from, to, from);
}

void moveItem(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    fs::rename(from, to, error);
    if (error)
        fileFailure(error, from, "moved");
}

bool nothingAt(const fs::path& item)
{
    std::error_code error;
    return fs::symlink_status(item, error).type() == fs::file_type::not_found;
}

// A hidden name in the personal folder, new for each use.
fs::path temporaryIn(const fs::path& folder) { return folder / (".vl-plugins-" + newUuid() + ".vst3"); }

// One of those names: ".vl-plugins-" + an upper-case UUID + ".vst3".
bool isTemporaryName(const std::string& name)
{
    static const std::string prefix = ".vl-plugins-", suffix = ".vst3";
    if (name.size() != prefix.size() + 36 + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
        return false;
    for (size_t i = 0; i < 36; ++i) {
        const char c = name[prefix.size() + i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

// Copies an earlier refresh could not remove: a new copy half made, or an
// old one put aside. A removal that fails again is left for the next time.
void removeLeftovers(const fs::path& personal)
{
    std::error_code error;
    for (fs::directory_iterator entry(personal, error), end; !error && entry != end; entry.increment(error))
        if (isTemporaryName(entry->path().filename().string())) {
            std::error_code ignored;
            fs::remove_all(entry->path(), ignored);
        }
}

void refreshCopy(const fs::path& entry, const fs::path& source, const fs::path& backup)
{
    std::error_code error;
    fs::create_directories(backup, error);
    if (error)
        fileFailure(error, backup, "created");
    const fs::path kept = backup / entry.filename();
    copyItem(entry, kept);

    const fs::path temporary = temporaryIn(entry.parent_path());
    try {
        copyItem(source, temporary);
        InstallerCore::verifySignature(temporary);
    } catch (...) {
        fs::remove_all(temporary, error);
        throw;
    }

    // Two renames in one folder: the entry is always one whole copy, the old
    // one put aside until the new one stands in its place.
    const fs::path aside = temporaryIn(entry.parent_path());
    try {
        moveItem(entry, aside);
    } catch (...) {
        fs::remove_all(temporary, error);
        throw;
    }
    try {
        moveItem(temporary, entry);
    } catch (...) {
        fs::rename(aside, entry, error);
        if (error && nothingAt(entry)) {
            // The old copy stays whole where it was put aside; the entry
            // itself comes back from the backup.
            try {
                copyItem(kept, entry);
            } catch (const std::exception&) { }
        }
        fs::remove_all(temporary, error);
        throw;
    }

    // The new copy is in place whatever happens now; a removal that stops
    // partway leaves only the hidden old copy incomplete, and says where.
    fs::remove_all(aside, error);
    if (error)
        throw std::runtime_error("The previous copy of " + quoted(entry) + " couldn\xE2\x80\x99t be removed (" +
                                 error.message() +
                                 "). The new copy is in place; the old one stays hidden as \xE2\x80\x9C" +
                                 aside.string() + "\xE2\x80\x9D until the next installation removes it");
}

} // namespace

std::string newUuid()
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("No random numbers for a new UUID.");
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    std::string text;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
        text += pair;
    }
    return text;
}

void refresh(const fs::path& personal, const fs::path& payload, const fs::path& backup)
{
    removeLeftovers(personal);
    for (std::string_view view : InstallerCore::names) {
        const std::string name(view);
        const fs::path entry = personal / name;
        if (InstallerCore::validatePersonalDestination(entry))
            refreshCopy(entry, payload / name, backup);
    }
}

} // namespace personal_copies
