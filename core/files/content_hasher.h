#pragma once

#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>

struct evp_md_ctx_st;

namespace orbvane {

// SHA-256 over content that comes in pieces (a file read in chunks, a body
// as it arrives), as 64 lower-case hex digits.
class ContentHasher {
public:
    ContentHasher();
    ~ContentHasher();
    ContentHasher(ContentHasher&&) noexcept;
    ContentHasher& operator=(ContentHasher&&) noexcept;

    // False once the digest failed; everything after is ignored.
    bool update(QByteArrayView piece);
    // The digest of everything given; none when it failed. Once only.
    std::optional<QString> finishHex();

private:
    struct Free {
        void operator()(evp_md_ctx_st* ctx) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> _ctx;
};

} // namespace orbvane
