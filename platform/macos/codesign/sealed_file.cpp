/*
 * Finds the digest a bundle's seal records for one file by unwrapping the CMS signature file,
 * decoding the content embedded in it and looking the path up there. An unreadable file, a
 * malformed seal and a missing entry all give the same empty string.
 */
#include "sealed_file.h"

#include "code_seal.h"

#include <openssl/cms.h>
#include <openssl/err.h>

#include <fstream>
#include <iterator>
#include <memory>

namespace codesign {

std::string sealedFileDigest(const std::filesystem::path& bundle, const std::string& relative)
{
    std::ifstream in(bundle / signatureFile, std::ios::binary);
    const std::string der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof())
        return {};
    // d2i_CMS_ContentInfo advances the pointer it is given, so it gets a separate cursor.
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
    std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)> cms(
        d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(der.size())), CMS_ContentInfo_free);
    ASN1_OCTET_STRING** content = cms ? CMS_get0_content(cms.get()) : nullptr;
    if (!content || !*content) {
        // Keeps this failure out of the thread's OpenSSL error queue, where a later call could
        // mistake it for its own.
        ERR_clear_error();
        return {};
    }
    try {
        const BundleSeal seal = decodeBundleSeal(
            std::string_view(reinterpret_cast<const char*>(ASN1_STRING_get0_data(*content)),
                             static_cast<size_t>(ASN1_STRING_length(*content))));
        const auto entry = seal.find(relative);
        return entry != seal.end() && entry->second.kind == "file" ? entry->second.digest : std::string();
    } catch (const SealError&) {
        return {};
    }
}

} // namespace codesign
