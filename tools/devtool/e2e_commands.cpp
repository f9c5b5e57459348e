// e2e enc|dec --password P: the end-to-end file cipher over stdin/stdout.
// e2e key --password P: prints the derived key as hex (to check a message
// with another implementation).
#include "core/files/fs_e2e_crypto.h"
#include "core/util/file_io_error.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

#include <cstdio>
#include <vector>

namespace orbvane::devtool::e2e_commands {
namespace {

const ArgTable kOptions{{"--password", ArgKind::value, "P", true}};
const CommandSyntax kSyntax{"e2e", {"enc|dec|key " + Args::usage(kOptions)}, "end-to-end cipher over stdin/stdout"};

template <typename Fn>
void pumpStdin(Fn&& onChunk)
{
    std::vector<char> buffer(1 << 20);
    while (true) {
        const size_t n = std::fread(buffer.data(), 1, buffer.size(), stdin);
        // The chunk points into the buffer without a copy, so onChunk must be done with it before
        // it returns: the next read overwrites it.
        if (n > 0)
            onChunk(QByteArray::fromRawData(buffer.data(), qsizetype(n)));
        // fread fills the buffer unless input ends or fails. An input of 2.5 MiB gives two full
        // chunks and a half one; exactly 1 MiB gives one full chunk, then a read of 0 bytes that
        // ends the loop without a call.
        if (n < buffer.size()) {
            if (std::ferror(stdin))
                throw FileIoError("cannot read standard input");
            return;
        }
    }
}

void writeOut(const QByteArray& bytes)
{
    if (!bytes.isEmpty() && std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()))
        throw FileIoError("cannot write standard output");
}

int e2eCommand(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kOptions);
    if (args.words().size() != 1 || !args.has("--password"))
        throw kSyntax.usageError();
    const auto crypto = FsE2eCrypto::derive(args.value("--password"));
    if (!crypto)
        throw UsageError("the password must not be empty");
    const QString& mode = args.words()[0];
    if (mode == QLatin1String("key")) {
        // Goes through the text stream, while enc and dec write to stdout directly; a run takes
        // one way or the other, so the two buffers never mix.
        ctx.out() << crypto->key().toHex() << "\n";
        return 0;
    }
    if (mode == QLatin1String("enc")) {
        const QByteArray nonce = FsE2eCrypto::freshNonce();
        auto transform = crypto->transform(nonce);
        // The nonce goes out ahead of the ciphertext, because dec is given no nonce besides what
        // its input holds.
        writeOut(nonce);
        pumpStdin([&](const QByteArray& chunk) { writeOut(transform.update(chunk)); });
        writeOut(transform.finish());
    } else if (mode == QLatin1String("dec")) {
        auto decryptor = crypto->decryptor();
        pumpStdin([&](const QByteArray& chunk) { writeOut(decryptor.update(chunk)); });
        writeOut(decryptor.finish());
    } else {
        throw kSyntax.usageError();
    }
    // fwrite may only have filled stdio's buffer, so a full disk can show up here first.
    if (std::fflush(stdout) != 0)
        throw FileIoError("cannot write standard output");
    return 0;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, e2eCommand);

} // namespace orbvane::devtool::e2e_commands
