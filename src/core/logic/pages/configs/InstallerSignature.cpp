#include "core/logic/pages/configs/InstallerSignature.h"

#include <QFile>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace tolvex {

namespace {

using Ed25519KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Ed25519MdCtxPtr = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
using Ed25519BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;

Ed25519KeyPtr readEd25519PublicKey(const QByteArray &pem) {
    Ed25519BioPtr bio(BIO_new_mem_buf(pem.constData(), int(pem.size())), &BIO_free);
    Ed25519KeyPtr key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
    if (key && EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
        key.reset();
    }
    return key;
}

InstallerSignature::Result checkEd25519Signature(const unsigned char *data, qint64 size,
                                                 const QByteArray &signatureFile, const QByteArray &publicKeyPem) {
    using Result = InstallerSignature::Result;
    const QByteArray signature = InstallerSignature::decode(signatureFile);
    if (signature.isEmpty()) {
        return Result::malformed;
    }
    const Ed25519KeyPtr key = readEd25519PublicKey(publicKeyPem);
    if (!key) {
        return Result::badKey;
    }
    Ed25519MdCtxPtr ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 signs the message whole: no digest is named, one call verifies.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return Result::badKey;
    }
    static const unsigned char empty = 0;
    const int ok = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                                    std::size_t(signature.size()), size ? data : &empty, std::size_t(size));
    return ok == 1 ? Result::valid : Result::invalid;
}

} // namespace

QByteArray InstallerSignature::decode(const QByteArray &signatureFile) {
    if (signatureFile.size() == kSignatureSize) {
        return signatureFile;
    }
    const auto decoded =
        QByteArray::fromBase64Encoding(signatureFile.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (decoded && decoded.decoded.size() == kSignatureSize) {
        return decoded.decoded;
    }
    return {};
}

InstallerSignature::Result InstallerSignature::verifyBytes(const QByteArray &data, const QByteArray &signatureFile,
                                                           const QByteArray &publicKeyPem) {
    return checkEd25519Signature(reinterpret_cast<const unsigned char *>(data.constData()), data.size(), signatureFile,
                                 publicKeyPem);
}

InstallerSignature::Result InstallerSignature::verify(const QString &path, const QByteArray &signatureFile,
                                                      const QByteArray &publicKeyPem) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Result::unreadable;
    }
    const qint64 size = file.size();
    if (size == 0) {
        return checkEd25519Signature(nullptr, 0, signatureFile, publicKeyPem);
    }
    // Mapped, not read: an installer can be hundreds of megabytes.
    const uchar *data = file.map(0, size);
    if (!data) {
        return Result::unreadable;
    }
    const Result result = checkEd25519Signature(data, size, signatureFile, publicKeyPem);
    file.unmap(const_cast<uchar *>(data));
    return result;
}

} // namespace tolvex
