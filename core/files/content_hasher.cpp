/*
 * Wraps an OpenSSL digest context in which a null _ctx is the single mark of "no more use": a
 * failed step drops the context, and later calls see that instead of a separate flag.
 */
#include "core/files/content_hasher.h"

#include <QByteArray>

#include <openssl/evp.h>

namespace orbvane {

void ContentHasher::Free::operator()(evp_md_ctx_st* ctx) const
{
    EVP_MD_CTX_free(ctx);
}

ContentHasher::ContentHasher() : _ctx(EVP_MD_CTX_new())
{
    if (_ctx && EVP_DigestInit_ex(_ctx.get(), EVP_sha256(), nullptr) != 1)
        _ctx.reset();
}

ContentHasher::~ContentHasher() = default;
// The source of a move is left without a context, so it answers like a failed hasher.
ContentHasher::ContentHasher(ContentHasher&&) noexcept = default;
ContentHasher& ContentHasher::operator=(ContentHasher&&) noexcept = default;

bool ContentHasher::update(QByteArrayView piece)
{
    if (_ctx && EVP_DigestUpdate(_ctx.get(), piece.data(), size_t(piece.size())) != 1)
        _ctx.reset();
    return _ctx != nullptr;
}

std::optional<QString> ContentHasher::finishHex()
{
    if (!_ctx)
        return std::nullopt;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool done = EVP_DigestFinal_ex(_ctx.get(), digest, &length) == 1;
    // Dropped on success too: a second finishHex() gives none, and a later update() returns false.
    _ctx.reset();
    if (!done)
        return std::nullopt;
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

} // namespace orbvane
