/*
 * Wraps content in signed CMS data and checks such data again, using OpenSSL. An Identity loads a
 * key and its certificates from one PEM file, and sign puts content, signature and certificates
 * into one DER blob. verifySigned goes through a blob in a fixed order: structure, signature,
 * signer count, certificate chain, key usage. Only then does it return the content with the
 * signer's organizational units. A blob that fails a check throws SignatureError with its kind,
 * while an unusable anchor file or identity throws a plain runtime_error.
 */
#include "cms_signature.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace codesign {
namespace {

// The free function is a template argument, so the deleter holds no data and a default-made one is
// ready to use.
template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Deleter<T, Free>>;

// Frees the stack and each certificate in it, so a stack held this way must own what is pushed on
// it.
void freeCertificates(STACK_OF(X509) * s) { sk_X509_pop_free(s, X509_free); }
// BIO_free returns an int; this wrapper has the void signature that Deleter requires.
void freeBio(BIO* b) { BIO_free(b); }

using Bio = Owned<BIO, freeBio>;
using Certificates = Owned<STACK_OF(X509), freeCertificates>;
using Cms = Owned<CMS_ContentInfo, CMS_ContentInfo_free>;
using Key = Owned<EVP_PKEY, EVP_PKEY_free>;
using Certificate = Owned<X509, X509_free>;
using Store = Owned<X509_STORE, X509_STORE_free>;
using StoreContext = Owned<X509_STORE_CTX, X509_STORE_CTX_free>;

// Takes the newest error of this thread's queue, then empties the queue so that a later failure
// cannot report an old cause.
std::string lastOpenSslError()
{
    unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    if (!code)
        return "unknown error";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

std::string bioText(BIO* bio)
{
    // The bytes belong to the BIO and are copied before it is freed. The length comes from the BIO
    // because DER may hold zero bytes.
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<size_t>(length));
}

} // namespace

struct Identity::Parts {
    Key key;
    Certificate leaf;
    Certificates chain{sk_X509_new_null()};
};

Identity::Identity(const std::filesystem::path& pem) : parts(std::make_unique<Parts>())
{
    Bio keyFile(BIO_new_file(pem.c_str(), "r"));
    if (!keyFile)
        throw std::runtime_error("cannot open signing identity " + pem.string());
    parts->key.reset(PEM_read_bio_PrivateKey(keyFile.get(), nullptr, nullptr, nullptr));
    if (!parts->key)
        throw std::runtime_error("no private key in signing identity " + pem.string());

    // Opened again from the start, since certificates may stand before the key and reading the key
    // has moved past them. PEM_read_bio_X509 skips blocks of other types.
    Bio certificateFile(BIO_new_file(pem.c_str(), "r"));
    while (X509* certificate = PEM_read_bio_X509(certificateFile.get(), nullptr, nullptr, nullptr)) {
        // The first certificate that fits the key becomes the leaf. The others go to the chain,
        // which then owns them.
        if (!parts->leaf && X509_check_private_key(certificate, parts->key.get()) == 1)
            parts->leaf.reset(certificate);
        else
            sk_X509_push(parts->chain.get(), certificate);
    }
    // The loop ends when a read finds no further certificate, which leaves an error in the queue.
    ERR_clear_error();
    if (!parts->leaf)
        throw std::runtime_error("no certificate for the private key in signing identity " + pem.string());
}

// Defined here because unique_ptr needs the complete Parts to delete it.
Identity::~Identity() = default;

std::string Identity::sign(const std::string& content) const
{
    Bio in(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
    // CMS_BINARY keeps the bytes as they are, without translating line ends. CMS_DETACHED is not
    // set, so the content is embedded, which verifySigned relies on.
    Cms cms(CMS_sign(parts->leaf.get(), parts->key.get(), parts->chain.get(), in.get(), CMS_BINARY));
    if (!cms)
        throw std::runtime_error("signing failed: " + lastOpenSslError());
    Bio out(BIO_new(BIO_s_mem()));
    if (i2d_CMS_bio(out.get(), cms.get()) != 1)
        throw std::runtime_error("signing failed: " + lastOpenSslError());
    return bioText(out.get());
}

VerifiedContent verifySigned(const std::string& der, const std::filesystem::path& anchors)
{
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
    Cms cms(d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(der.size())));
    // d2i_CMS_ContentInfo moves cursor past what it parsed. If it used 900 of 1000 bytes, cursor
    // stops short of the end and the extra 100 make the data malformed.
    if (!cms || cursor != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
        ERR_clear_error();
        throw SignatureError(SignatureError::invalid, "signature data is malformed");
    }

    // First the signature over the content with the signer's own key; the
    // chain is checked on its own below so that its failure has its own reason.
    Bio content(BIO_new(BIO_s_mem()));
    if (CMS_verify(cms.get(), nullptr, nullptr, nullptr, content.get(), CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1)
        throw SignatureError(SignatureError::invalid, "signature does not match its content: " + lastOpenSslError());

    // The stack is ours to free, the certificates in it belong to the CMS data.
    STACK_OF(X509)* signers = CMS_get0_signers(cms.get());
    // With exactly one signer, the chain and usage checks below speak for the whole signature.
    X509* leaf = sk_X509_num(signers) == 1 ? sk_X509_value(signers, 0) : nullptr;
    sk_X509_free(signers);
    if (!leaf)
        throw SignatureError(SignatureError::invalid, "signature must have exactly one signer");

    Store store(X509_STORE_new());
    if (X509_STORE_load_file(store.get(), anchors.c_str()) != 1) {
        ERR_clear_error();
        throw std::runtime_error("cannot load the trust anchor " + anchors.string());
    }
    // Certificates carried in the data can only link the leaf to an anchor; they do not count as
    // anchors themselves.
    Certificates intermediates(CMS_get1_certs(cms.get()));
    StoreContext context(X509_STORE_CTX_new());
    X509_STORE_CTX_init(context.get(), store.get(), leaf, intermediates.get());
    if (X509_verify_cert(context.get()) != 1) {
        std::string reason = X509_verify_cert_error_string(X509_STORE_CTX_get_error(context.get()));
        ERR_clear_error();
        throw SignatureError(SignatureError::untrusted, "certificate chain is not trusted (" + reason + ")");
    }
    // Both tests are needed: without the extension, X509_get_extended_key_usage returns all bits
    // set, and the second test alone would pass.
    if (!(X509_get_extension_flags(leaf) & EXFLAG_XKUSAGE) || !(X509_get_extended_key_usage(leaf) & XKU_CODE_SIGN))
        throw SignatureError(SignatureError::untrusted, "signing certificate is not for code signing");

    VerifiedContent result{bioText(content.get()), {}};
    X509_NAME* subject = X509_get_subject_name(leaf);
    // Each search starts after the index it is given, so -1 begins at the first entry and i
    // continues behind the last match. A negative result ends the loop.
    for (int i = X509_NAME_get_index_by_NID(subject, NID_organizationalUnitName, -1); i >= 0;
         i = X509_NAME_get_index_by_NID(subject, NID_organizationalUnitName, i)) {
        unsigned char* utf8 = nullptr;
        int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, i)));
        if (length >= 0) {
            result.leafOrganizationalUnits.emplace_back(reinterpret_cast<char*>(utf8), static_cast<size_t>(length));
            OPENSSL_free(utf8);
        }
    }
    return result;
}

} // namespace codesign
