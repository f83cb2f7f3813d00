#include "personal_copies.h"

#include "installer_core.h"

#include <openssl/rand.h>

#include <cstdio>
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

// Copies a folder and everything in it, links as links, to a place where
// nothing stands yet.
void copyItem(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    if (fs::exists(fs::symlink_status(to, error)))
        fileFailure(std::make_error_code(std::errc::file_exists), to, "copied");
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error)
        fileFailure(error, from, "copied");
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
    // partway leaves only the hidden old copy incomplete, and says so.
    fs::remove_all(aside, error);
    if (error)
        throw std::system_error(
            error, "The previous copy of " + quoted(entry) + " couldn\xE2\x80\x99t be removed from " + quoted(aside));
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
    for (std::string_view view : InstallerCore::names) {
        const std::string name(view);
        const fs::path entry = personal / name;
        if (InstallerCore::validatePersonalDestination(entry))
            refreshCopy(entry, payload / name, backup);
    }
}

} // namespace personal_copies
