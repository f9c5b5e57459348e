#include "core/webdav/webdav_handler.h"

#include "core/concurrency/executors.h"
#include "core/files/builtin_ignore.h"
#include "core/files/file_hash_cache.h"
#include "core/files/file_trash.h"
#include "core/files/upload_temp_files.h"
#include "core/http/http_date.h"
#include "core/http/http_errors.h"
#include "core/http/http_headers.h"
#include "core/http/http_request.h"
#include "core/http/http_request_body.h"
#include "core/http/http_response.h"
#include "core/util/path_confinement.h"
#include "core/webdav/background_file_writer.h"
#include "core/webdav/confined_folder.h"
#include "core/webdav/dav_entry_stat.h"
#include "core/webdav/dav_file_layer.h"
#include "core/webdav/dav_path.h"
#include "core/webdav/file_validators.h"
#include "core/webdav/propfind_listing.h"
#include "core/webdav/propfind_xml.h"
#include "core/webdav/webdav_get_handler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>

#include <openssl/crypto.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace orbvane {
namespace {

const QByteArray kXmlType = "application/xml; charset=utf-8";
const QByteArray kXmlHead = R"(<?xml version="1.0" encoding="utf-8"?>)";
constexpr qint64 kMaxPropBody = 1024 * 1024;
constexpr qsizetype kXmlFlushBytes = 256 * 1024;

// A method that changes the share: refused in read-only mode.
constexpr std::uint32_t kWrites = 1;

bool existsHere(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool constantTimeEquals(const QByteArray& a, const QByteArray& b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

// A stable hash of the request path for lock tokens (64-bit FNV-1a).
quint64 pathHash(const QByteArray& path)
{
    quint64 hash = 14695981039346656037ull;
    for (const char c : path) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

bool renamePath(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Moves `from` onto `to`, replacing a file or an empty folder there, never a
// folder that holds anything: then nothing moves and both stay as they were.
bool renameOnto(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray destination = QFile::encodeName(to);
    if (std::rename(source.constData(), destination.constData()) == 0)
        return true;
    // rename() replaces only an entry of its own kind. Across kinds the two
    // swap places in one step, and the old destination, now where the source
    // was, goes if it is a file or an empty folder, or else swaps back.
    if (errno != ENOTDIR && errno != EISDIR)
        return false;
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, destination.constData(), RENAME_EXCHANGE) != 0)
        return false;
    if (std::remove(source.constData()) == 0)
        return true;
    ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, destination.constData(), RENAME_EXCHANGE);
    return false;
}

// A file where a folder should be is the client's conflict to resolve
// (409); clients that create parents on demand rely on telling it apart.
int putFolderFailureStatus(const ConfinedFolder& folder)
{
    switch (folder.failure()) {
    case ConfinedFolder::Failure::blockedByAFile:
        return 409;
    case ConfinedFolder::Failure::outside:
        return 403;
    case ConfinedFolder::Failure::none:
    case ConfinedFolder::Failure::other:
        break;
    }
    const int error = folder.errorCode();
    return error == ENOSPC || error == EDQUOT ? 507 : 500;
}

// A name the file system cannot hold: refused before any byte of a body is
// read, rather than failing once the upload is through.
bool nameTooLong(const QStringList& segments)
{
    for (const QString& segment : segments)
        if (segment.toUtf8().size() > NAME_MAX)
            return true;
    return false;
}

// What a MOVE between two names of one file may do.
enum class SameFileMove { different, caseChange, refused };

// Two names can lead to one file: a case-only rename on a case-insensitive
// file system, a path through a link inside the root, a link and its
// target. Discarding the "existing destination" would then discard the
// source itself.
SameFileMove sameFileMove(const QString& source, const QString& destination)
{
    struct stat from {};
    struct stat to {};
    struct stat sourceEntry {};
    if (::stat(QFile::encodeName(source).constData(), &from) != 0 ||
        ::stat(QFile::encodeName(destination).constData(), &to) != 0 || from.st_dev != to.st_dev ||
        from.st_ino != to.st_ino)
        return SameFileMove::different;
    if (::lstat(QFile::encodeName(source).constData(), &sourceEntry) != 0 || S_ISLNK(sourceEntry.st_mode))
        return SameFileMove::refused;
    const QFileInfo sourceInfo(source);
    const QFileInfo destinationInfo(destination);
    const bool sameFolder = sourceInfo.dir().canonicalPath() == destinationInfo.dir().canonicalPath();
    const bool sameNameButCase = sourceInfo.fileName().compare(destinationInfo.fileName(), Qt::CaseInsensitive) == 0;
    return sameFolder && sameNameButCase ? SameFileMove::caseChange : SameFileMove::refused;
}

// "If", "If-Match" and "If-None-Match" of a PUT, against the file it would replace:
// a client that uploads over a copy it saw must not silently lose someone
// else's newer one.
bool putPreconditionsHold(const DavRequest& dav)
{
    const auto current = FileValidators::of(dav.path);
    const auto& headers = dav.http.headers;
    if (headers.contains("If") && !FileValidators::ifHeaderHolds(headers.value("If"), current))
        return false;
    if (headers.contains("If-Match") && !(current && current->matchesIfMatch(headers.value("If-Match"))))
        return false;
    return !(headers.contains("If-None-Match") && current &&
             current->matchesIfNoneMatch(headers.value("If-None-Match")));
}

// Built outside the coroutines: g++ 12 cannot keep the string-builder
// temporaries of these expressions in a coroutine frame.
QByteArray multistatusStart(bool withOrbvaneNamespace)
{
    return kXmlHead + (withOrbvaneNamespace ? QByteArray(R"(<D:multistatus xmlns:D="DAV:" xmlns:n="urn:orbvane">)")
                                            : QByteArray(R"(<D:multistatus xmlns:D="DAV:">)"));
}

QByteArray proppatchBody(const QString& href)
{
    return multistatusStart(false) + "<D:response><D:href>" + DavPath::xmlEscape(href).toUtf8() +
           "</D:href><D:propstat><D:prop/><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>"
           "</D:multistatus>";
}

QByteArray lockToken(const QByteArray& path)
{
    return "opaquelocktoken:orbvane-" + QByteArray::number(pathHash(path));
}

QByteArray lockBody(const QByteArray& token)
{
    return kXmlHead +
           R"(<D:prop xmlns:D="DAV:"><D:lockdiscovery><D:activelock><D:locktype><D:write/></D:locktype>)"
           R"(<D:lockscope><D:exclusive/></D:lockscope><D:depth>infinity</D:depth>)"
           R"(<D:timeout>Second-3600</D:timeout><D:locktoken><D:href>)" +
           token + "</D:href></D:locktoken></D:activelock></D:lockdiscovery></D:prop>";
}

} // namespace

const RouteTable<QByteArray, WebDavHandler::Method>& WebDavHandler::methods()
{
    // COPY is known, so read-only mode refuses it like every write, but not
    // served: clients copy by GET and PUT.
    static const RouteTable<QByteArray, Method> table{
        {.name = "OPTIONS", .handler = &WebDavHandler::options},
        {.name = "GET", .handler = &WebDavHandler::get},
        {.name = "HEAD", .handler = &WebDavHandler::get},
        {.name = "PUT", .flags = kWrites, .handler = &WebDavHandler::put},
        {.name = "DELETE", .flags = kWrites, .handler = &WebDavHandler::remove},
        {.name = "PROPFIND", .handler = &WebDavHandler::propfind},
        {.name = "PROPPATCH", .flags = kWrites, .handler = &WebDavHandler::proppatch},
        {.name = "MKCOL", .flags = kWrites, .handler = &WebDavHandler::mkcol},
        {.name = "MOVE", .flags = kWrites, .handler = &WebDavHandler::move},
        {.name = "LOCK", .handler = &WebDavHandler::lock},
        {.name = "UNLOCK", .handler = &WebDavHandler::unlock},
        {.name = "COPY", .flags = kWrites},
    };
    return table;
}

WebDavHandler::WebDavHandler(std::shared_ptr<WebDavServerConfig> config, Executors& executors, FileHashCache& hashCache)
    : _config(std::move(config)), _executors(executors), _hashCache(hashCache),
      _get(std::make_unique<WebDavGetHandler>(*this))
{
}

WebDavHandler::~WebDavHandler() = default;

const std::optional<FsE2eCrypto>& WebDavHandler::cipher()
{
    if (!_cipherDerived) {
        _cipherDerived = true;
        _cipher = FsE2eCrypto::derive(_config->password);
    }
    return _cipher;
}

LoginThrottle& WebDavHandler::loginThrottle()
{
    return _config->loginThrottle ? *_config->loginThrottle : _ownThrottle;
}

bool WebDavHandler::authorized(const HttpRequest& request) const
{
    const auto header = request.headers.value("authorization");
    if (!header.startsWith("Basic "))
        return false;
    const auto decoded =
        QByteArray::fromBase64Encoding(header.mid(6).trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    // Stateless: a sequence cut at the end is an error, not held back for
    // input that never comes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(*decoded);
    if (utf8.hasError())
        return false;
    const auto colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    const bool userOk = constantTimeEquals(text.left(colon).toUtf8(), _config->user.toUtf8());
    const bool passwordOk = constantTimeEquals(text.mid(colon + 1).toUtf8(), _config->password.toUtf8());
    return userOk && passwordOk;
}

bool WebDavHandler::orbvaneFieldsWellFormed(const HttpHeaders& headers)
{
    // The relay agent and the bridge set these once each; a second copy or
    // a control character can only come from a value smuggled past them.
    static constexpr QByteArrayView kPrefix = "x-orbvane-";
    QList<QByteArray> seen;
    for (const auto& [name, value] : headers.fields()) {
        if (name.size() < kPrefix.size() || name.first(kPrefix.size()).toLower() != kPrefix)
            continue;
        const QByteArray lower = name.toLower();
        if (seen.contains(lower))
            return false;
        seen.append(lower);
        if (std::any_of(value.begin(), value.end(), [](char c) { return uchar(c) < 0x20 || uchar(c) == 0x7f; }))
            return false;
    }
    return true;
}

bool WebDavHandler::confineToShare(DavRequest& dav)
{
    // A share guest stays inside the share's own folder: links in it that
    // lead elsewhere in the root are as far off as links out of the root.
    // The trash, the sync index and its version are the owner's alone.
    if (dav.requestRoot == _config->root && !dav.segments.isEmpty() &&
        dav.segments.first() == QString::fromUtf16(kTrashFolderName))
        return false;
    if (dav.requestRoot == _config->root)
        return true;
    const QString shareRoot = DavPath::canonicalRoot(dav.requestRoot);
    if (shareRoot.isEmpty() || dav.canonicalRoot.isEmpty() ||
        !PathConfinement::isLexicallyInside(dav.canonicalRoot, shareRoot))
        return false;
    dav.canonicalRoot = shareRoot;
    return true;
}

QCoro::Task<void> WebDavHandler::handle(HttpRequest& request, HttpResponse& response)
{
    const auto& config = *_config;
    if (!orbvaneFieldsWellFormed(request.headers)) {
        co_await response.send(400);
        co_return;
    }
    const auto askedSlot = QString::fromUtf8(request.headers.value("X-Orbvane-Slot-Addr")).trimmed();
    if (!askedSlot.isEmpty() && !config.slotIdentity.isEmpty() && askedSlot != config.slotIdentity) {
        response.setHeader("X-Orbvane-Slot", config.slotIdentity.toUtf8());
        co_await response.send(404);
        co_return;
    }
    auto& throttle = loginThrottle();
    // Decided before the credentials are looked at: an address with all its
    // refusals waiting learns nothing from more guesses at once.
    if (throttle.saturated(request.peerAddress)) {
        response.setHeader("retry-after", QByteArray::number(LoginThrottle::kDelayMs / 1000));
        co_await response.send(503);
        co_return;
    }
    if (!authorized(request)) {
        const bool failedLogin = request.headers.contains("authorization");
        if (failedLogin)
            throttle.noteFailure(request.peerAddress);
        auto holding = throttle.holdRefusal(request.peerAddress, failedLogin);
        co_await std::move(holding);
        response.setHeader("www-authenticate", R"(Basic realm="Orbvane Files")");
        co_await response.send(401);
        co_return;
    }
    const bool readOnly = config.readOnly || request.headers.value("X-Orbvane-Readonly") == "1";
    if (readOnly && methods().has(request.method, kWrites)) {
        co_await response.send(403);
        co_return;
    }
    DavRequest dav{request, response, {}, {}, {}, {}, {}, false};
    dav.readOnly = readOnly;
    dav.canonicalRoot = DavPath::canonicalRoot(config.root);
    dav.requestRoot = DavPath::requestRoot(config.root, request.headers.value("X-Orbvane-Base"));
    dav.segments = DavPath::safeSegments(request.path());
    dav.path = DavPath::fsPath(dav.requestRoot, dav.segments);
    dav.prefix = QString::fromUtf8(request.headers.value("X-Forwarded-Prefix"));
    dav.share = request.headers.value("X-Orbvane-Share") == "1" || dav.requestRoot != config.root;
    if (dav.path.contains(QChar(0))) {
        co_await response.send(400);
        co_return;
    }
    if (dav.share && !confineToShare(dav)) {
        co_await response.send(404);
        co_return;
    }
    co_await dispatch(dav);
}

QCoro::Task<void> WebDavHandler::dispatch(DavRequest& dav)
{
    const Method method = methods().handlerFor(dav.http.method);
    if (!method) {
        co_await dav.response.send(405);
        co_return;
    }
    auto handling = (this->*method)(dav);
    co_await std::move(handling);
}

QCoro::Task<void> WebDavHandler::options(DavRequest& dav)
{
    static const QByteArray allow = [] {
        QByteArrayList names;
        for (const QByteArray& name : methods().servedNames())
            names.append(name);
        return names.join(", ");
    }();
    dav.response.setHeader("DAV", "1, 2");
    dav.response.setHeader("Allow", allow);
    dav.response.setHeader("MS-Author-Via", "DAV");
    co_await dav.response.send(200);
}

QCoro::Task<void> WebDavHandler::get(DavRequest& dav)
{
    auto handling = _get->handle(dav);
    co_await std::move(handling);
}

QCoro::Task<QString> WebDavHandler::hashFor(QString path, bool isDir, bool wanted)
{
    if (!wanted || isDir)
        co_return QString();
    co_return (co_await _hashCache.hashOf(path, FileHashCache::Place::pool)).value_or(QString());
}

QCoro::Task<void> WebDavHandler::propfind(DavRequest& dav)
{
    if (!DavEntryStat::of(dav.path).servable() || !DavPath::resolvesInside(dav.canonicalRoot, dav.path)) {
        try {
            co_await dav.http.body().discard();
        } catch (const HttpBadRequest&) {
        }
        co_await dav.response.send(404);
        co_return;
    }
    const auto depth = dav.http.headers.contains("Depth") ? dav.http.headers.value("Depth").trimmed() : QByteArray("1");
    QByteArray requestBody;
    try {
        requestBody = co_await dav.http.body().readAll(kMaxPropBody);
    } catch (const HttpBadRequest&) {
        requestBody.clear();
    }
    const bool withHash = requestBody.contains("contenthash");

    auto& response = dav.response;
    response.setStatus(207);
    response.setHeader("Content-Type", kXmlType);
    QByteArray out = multistatusStart(true);
    const auto self = DavEntryStat::of(dav.path);
    const QString selfHash = co_await hashFor(dav.path, self.isDir, withHash);
    const QString selfName = dav.segments.isEmpty() ? QStringLiteral("/") : dav.segments.last();
    std::string selfXml;
    PropfindXml().appendResponse(selfXml, PropfindXml::escaped(DavPath::href(dav.prefix, dav.segments, self.isDir)),
                                 selfName.toUtf8(), self, selfHash.toUtf8());
    out.append(selfXml.data(), static_cast<qsizetype>(selfXml.size()));
    if (depth != "0" && self.isDir) {
        // Read and rendered off the loop; only the content hashes, which
        // the cache keeps, are looked up here.
        PropfindListing children(_executors, dav.path, dav.canonicalRoot,
                                 PropfindXml::escaped(DavPath::href(dav.prefix, dav.segments, true)), withHash);
        for (;;) {
            auto reading = children.next();
            auto batch = co_await reading;
            if (!batch)
                break;
            if (withHash) {
                QStringList hashes;
                for (const auto& slot : std::as_const(batch->hashSlots)) {
                    auto hashing = hashFor(slot.path, false, true);
                    hashes.append(co_await hashing);
                }
                batch->xml = batch->withHashes(hashes);
            }
            if (out.isEmpty())
                out = std::move(batch->xml);
            else
                out += batch->xml;
            if (out.size() >= kXmlFlushBytes)
                co_await response.write(std::exchange(out, {}));
        }
    }
    out += "</D:multistatus>";
    if (!response.headersSent()) {
        co_await response.end(std::move(out));
        co_return;
    }
    co_await response.write(std::move(out));
    co_await response.end();
}

QCoro::Task<void> WebDavHandler::proppatch(DavRequest& dav)
{
    co_await dav.http.body().discard();
    const QByteArray out = proppatchBody(DavPath::href(dav.prefix, dav.segments, false));
    co_await dav.response.send(207, out, kXmlType);
}

QCoro::Task<void> WebDavHandler::put(DavRequest& dav)
{
    // The request root itself is the shared folder, never a file.
    if (dav.segments.isEmpty() || !DavPath::parentResolvesInside(dav.canonicalRoot, dav.path)) {
        co_await dav.response.send(403);
        co_return;
    }
    if (DavPath::hasControlCharacter(dav.segments) || nameTooLong(dav.segments)) {
        co_await dav.response.send(400);
        co_return;
    }
    // A PUT replaces the whole file: a fragment would silently become the
    // file, so a partial upload is refused rather than taken as one.
    if (dav.http.headers.contains("Content-Range")) {
        co_await dav.response.send(400);
        co_return;
    }
    if (!putPreconditionsHold(dav)) {
        co_await dav.response.send(412);
        co_return;
    }
    std::optional<FsE2eCrypto::StreamDecryptor> decryptor;
    if (dav.http.queryValue(QStringLiteral("enc")) == QLatin1String("1")) {
        const auto& key = cipher();
        if (!key) {
            co_await dav.response.send(400);
            co_return;
        }
        decryptor.emplace(key->decryptor());
    }
    // Relative to the request root, which canonicalRoot is the resolved form of.
    QStringList components = PathConfinement::relativePath(dav.requestRoot, dav.path)
                                 .value_or(QString())
                                 .split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (components.isEmpty()) {
        co_await dav.response.send(403);
        co_return;
    }
    const QString name = components.takeLast();
    // Opened once, confined, and used for everything below: the checks
    // above looked at names, which a MOVE may point elsewhere meanwhile.
    ConfinedFolder folder = ConfinedFolder::open(dav.canonicalRoot, components, true);
    if (!folder.isOpen()) {
        co_await dav.response.send(putFolderFailureStatus(folder));
        co_return;
    }
    const QByteArray encodedName = QFile::encodeName(name);
    struct stat target {};
    const bool existed = ::fstatat(folder.descriptor(), encodedName.constData(), &target, AT_SYMLINK_NOFOLLOW) == 0;
    if (existed && ::fstatat(folder.descriptor(), encodedName.constData(), &target, 0) == 0 &&
        S_ISDIR(target.st_mode)) {
        co_await dav.response.send(500);
        co_return;
    }

    // The body goes to a hidden file first: a dropped upload leaves the old
    // file as it was.
    BackgroundFileWriter file(std::move(folder), UploadTempFiles::newName(), _executors.serialLane());
    if (!file.open()) {
        co_await dav.response.send(file.outOfSpace() ? 507 : 500);
        co_return;
    }
    bool outOfSpace = false;
    try {
        for (;;) {
            QByteArray chunk = co_await dav.http.body().read();
            if (chunk.isEmpty())
                break;
            if (decryptor)
                chunk = decryptor->update(chunk);
            co_await file.write(std::move(chunk));
        }
        if (decryptor)
            co_await file.write(decryptor->finish());
        co_await file.finish();
    } catch (...) {
        file.discard();
        if (!file.outOfSpace())
            throw;
        outOfSpace = true;
    }
    // The old file is untouched: the body never got past the hidden file.
    if (outOfSpace) {
        co_await dav.response.send(507);
        co_return;
    }
    // The replacement takes over the permissions the user gave the old file
    // (an executable script stays executable, a private file private).
    if (existed)
        file.copyModeFrom(name);
    if (existed && dav.http.queryValue(QStringLiteral("conflict")) == QLatin1String("1") && _config->trash) {
        if (!co_await DavFileLayer::discard(*_config, dav.path)) {
            file.discard();
            co_await dav.response.send(500);
            co_return;
        }
    }
    if (!file.commitAs(name)) {
        co_await dav.response.send(500);
        co_return;
    }
    co_await dav.response.send(existed ? 204 : 201);
}

QCoro::Task<void> WebDavHandler::mkcol(DavRequest& dav)
{
    if (DavPath::hasControlCharacter(dav.segments) || nameTooLong(dav.segments)) {
        co_await dav.response.send(400);
        co_return;
    }
    if (DavFileLayer::isNestedServiceDir(dav.segments.join(QLatin1Char('/')))) {
        co_await dav.response.send(403);
        co_return;
    }
    if (existsHere(dav.path)) {
        co_await dav.response.send(405);
        co_return;
    }
    if (!DavPath::parentResolvesInside(dav.canonicalRoot, dav.path)) {
        co_await dav.response.send(403);
        co_return;
    }
    // A missing parent is a conflict (409): clients such as rclone create
    // the parents then and try again, where a 500 makes them retry as is.
    const QFileInfo info(dav.path);
    if (!info.dir().exists()) {
        co_await dav.response.send(409);
        co_return;
    }
    const bool made = QDir(info.absolutePath()).mkdir(info.fileName());
    co_await dav.response.send(made ? 201 : 500);
}

QCoro::Task<void> WebDavHandler::remove(DavRequest& dav)
{
    // Deleting the request root would take the whole shared folder.
    if (dav.segments.isEmpty()) {
        co_await dav.response.send(403);
        co_return;
    }
    if (!existsHere(dav.path)) {
        co_await dav.response.send(404);
        co_return;
    }
    if (!DavPath::parentResolvesInside(dav.canonicalRoot, dav.path)) {
        co_await dav.response.send(403);
        co_return;
    }
    const bool gone = co_await DavFileLayer::deletePath(*_config, _executors, dav.path);
    co_await dav.response.send(gone ? 204 : 500);
}

QCoro::Task<void> WebDavHandler::move(DavRequest& dav)
{
    const auto destinationHeader = dav.http.headers.value("Destination").trimmed();
    if (destinationHeader.isEmpty()) {
        co_await dav.response.send(400);
        co_return;
    }
    const QUrl destinationUrl = QUrl::fromEncoded(destinationHeader);
    const QByteArray destinationPath =
        destinationUrl.isValid() ? destinationUrl.path(QUrl::FullyEncoded).toUtf8() : destinationHeader;
    const auto destinationSegments = DavPath::stripPrefix(DavPath::safeSegments(destinationPath), dav.prefix);
    const QString destination = DavPath::fsPath(dav.requestRoot, destinationSegments);
    const QString source = dav.path;
    // System calls end a name at its first NUL: the move would land on
    // another (existing) file than the one checked below. The other control
    // characters would make the name unlistable in XML.
    if (DavPath::hasControlCharacter(destinationSegments) || nameTooLong(destinationSegments)) {
        co_await dav.response.send(400);
        co_return;
    }

    // Neither end may be the request root; a folder cannot move into itself;
    // a move onto itself, or onto a folder holding the source, would trash
    // (or delete) the source before it could be renamed.
    if (dav.segments.isEmpty() || destinationSegments.isEmpty() ||
        PathConfinement::isLexicallyInside(source, destination) ||
        PathConfinement::isLexicallyInside(destination, source)) {
        co_await dav.response.send(403);
        co_return;
    }
    if (!existsHere(source)) {
        co_await dav.response.send(404);
        co_return;
    }
    if (!DavPath::parentResolvesInside(dav.canonicalRoot, source) ||
        !DavPath::parentResolvesInside(dav.canonicalRoot, destination)) {
        co_await dav.response.send(403);
        co_return;
    }
    switch (sameFileMove(source, destination)) {
    case SameFileMove::refused:
        co_await dav.response.send(403);
        co_return;
    case SameFileMove::caseChange:
        co_await dav.response.send(renamePath(source, destination) ? 201 : 500);
        co_return;
    case SameFileMove::different:
        break;
    }
    const bool destinationExisted = existsHere(destination);
    if (destinationExisted && dav.http.headers.value("Overwrite").trimmed().toUpper() == "F") {
        co_await dav.response.send(412);
        co_return;
    }
    // Held for the whole move: the controller may detach the trash meanwhile.
    const auto trash = _config->trash;
    if (destinationExisted && trash) {
        auto trashing = trash->moveIn(destination);
        if (!co_await std::move(trashing)) {
            co_await dav.response.send(500);
            co_return;
        }
    }
    // Without a trash nothing is deleted for good beyond what the client
    // names: a file (or an empty folder) in the way is replaced, a folder
    // holding anything is not.
    if (!renameOnto(source, destination)) {
        co_await dav.response.send(QFileInfo(destination).dir().exists() ? 500 : 409);
        co_return;
    }
    co_await dav.response.send(destinationExisted ? 204 : 201);
}

QCoro::Task<void> WebDavHandler::lock(DavRequest& dav)
{
    const QByteArray token = lockToken(dav.http.path());
    dav.response.setHeader("Lock-Token", '<' + token + '>');
    const QByteArray body = lockBody(token);
    co_await dav.response.send(200, body, kXmlType);
}

QCoro::Task<void> WebDavHandler::unlock(DavRequest& dav)
{
    co_await dav.response.send(204);
}

} // namespace orbvane
