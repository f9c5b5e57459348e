#include "core/net/http_answer_parser.h"

namespace orbvane {
namespace {

HttpAnswerParser* parserOf(llhttp_t* parser)
{
    return static_cast<HttpAnswerParser*>(parser->data);
}

// What a field line costs beyond its name and value: ": " and CRLF.
constexpr size_t kFieldLineOverhead = 4;

// llhttp says why in a sentence of its own ("Invalid character in chunk
// size"); it stands inside ours.
QString llhttpReason(const llhttp_t& parser)
{
    QString reason = QString::fromLatin1(llhttp_get_error_reason(&parser));
    if (!reason.isEmpty())
        reason[0] = reason[0].toLower();
    return reason;
}

} // namespace

const llhttp_settings_t* HttpAnswerParser::settings()
{
    static const llhttp_settings_t s = [] {
        llhttp_settings_t out;
        llhttp_settings_init(&out);
        out.on_message_begin = &HttpAnswerParser::onMessageBegin;
        out.on_status = &HttpAnswerParser::onStatus;
        out.on_header_field = &HttpAnswerParser::onHeaderField;
        out.on_header_value = &HttpAnswerParser::onHeaderValue;
        out.on_header_value_complete = &HttpAnswerParser::onHeaderValueComplete;
        out.on_chunk_extension_name = &HttpAnswerParser::onChunkExtension;
        out.on_chunk_extension_value = &HttpAnswerParser::onChunkExtension;
        out.on_headers_complete = &HttpAnswerParser::onHeadersComplete;
        out.on_body = &HttpAnswerParser::onBody;
        out.on_message_complete = &HttpAnswerParser::onMessageComplete;
        return out;
    }();
    return &s;
}

HttpAnswerParser::HttpAnswerParser(bool bodyless, qsizetype maxHeadBytes, Events events)
    : _bodyless(bodyless), _maxHeadBytes(maxHeadBytes), _events(std::move(events))
{
    llhttp_init(&_parser, HTTP_RESPONSE, settings());
    // A Content-Length beside chunked framing is read as chunked, as HTTP
    // says; the connection is then not used again.
    llhttp_set_lenient_chunked_length(&_parser, 1);
    _parser.data = this;
}

void HttpAnswerParser::feed(QByteArray bytes)
{
    if (bytes.isEmpty() || !_error.isEmpty())
        return;
    _started = true;
    if (_complete) {
        _tail += bytes;
        return;
    }
    _input = std::move(bytes);
    const char* data = _input.constData();
    const auto code = llhttp_execute(&_parser, data, static_cast<size_t>(_input.size()));
    if (code == HPE_OK) {
        _input.clear();
    } else if (_complete) {
        // Paused at the end of the answer. A body that ran to the end of the
        // piece took the piece along: then nothing is left.
        const qsizetype used = llhttp_get_error_pos(&_parser) - data;
        _input.remove(0, used);
        _tail.swap(_input);
    } else {
        _input.clear();
        if (_error.isEmpty())
            _error = llhttpReason(_parser);
    }
}

bool HttpAnswerParser::close()
{
    // Before the head is whole a close only cuts the answer short, and
    // after a failure there is nothing to end.
    if (_headDone && !_complete && _error.isEmpty())
        llhttp_finish(&_parser);
    return _complete;
}

int HttpAnswerParser::countFraming(size_t length)
{
    _framingBytes += static_cast<qsizetype>(length);
    if (_framingBytes <= _maxHeadBytes)
        return 0;
    return refuse((_headDone ? QStringLiteral("its trailers or chunk extensions run past %1 bytes")
                             : QStringLiteral("its head is longer than %1 bytes"))
                      .arg(_maxHeadBytes));
}

int HttpAnswerParser::refuse(QString why)
{
    _error = std::move(why);
    return -1;
}

void HttpAnswerParser::commitField()
{
    // Trailers are read for their framing only.
    if (!_headDone)
        _head.headers.add(_field, _value.trimmed());
    _field.clear();
    _value.clear();
}

int HttpAnswerParser::onMessageBegin(llhttp_t* parser)
{
    auto* self = parserOf(parser);
    // Each interim answer starts the head afresh; the bound covers them all.
    self->_head = HttpAnswerHead();
    self->_field.clear();
    self->_value.clear();
    return 0;
}

int HttpAnswerParser::onStatus(llhttp_t* parser, const char* at, size_t length)
{
    auto* self = parserOf(parser);
    self->_head.reason.append(at, static_cast<qsizetype>(length));
    return self->countFraming(length);
}

int HttpAnswerParser::onHeaderField(llhttp_t* parser, const char* at, size_t length)
{
    auto* self = parserOf(parser);
    self->_field.append(at, static_cast<qsizetype>(length));
    return self->countFraming(length);
}

int HttpAnswerParser::onHeaderValue(llhttp_t* parser, const char* at, size_t length)
{
    auto* self = parserOf(parser);
    self->_value.append(at, static_cast<qsizetype>(length));
    return self->countFraming(length);
}

int HttpAnswerParser::onHeaderValueComplete(llhttp_t* parser)
{
    auto* self = parserOf(parser);
    self->commitField();
    return self->countFraming(kFieldLineOverhead);
}

int HttpAnswerParser::onChunkExtension(llhttp_t* parser, const char* /*at*/, size_t length)
{
    return parserOf(parser)->countFraming(length);
}

int HttpAnswerParser::onHeadersComplete(llhttp_t* parser)
{
    auto* self = parserOf(parser);
    const int status = parser->status_code;
    if (parser->http_major != 1 || status < 100)
        return self->refuse(QStringLiteral("its status line is not HTTP/1.x"));
    // Interim answers (100 Continue and the like) have no body and come
    // before the one that counts.
    if (status < 200 && status != 101)
        return 1;
    auto& head = self->_head;
    head.status = status;
    head.reason = head.reason.trimmed();
    const bool chunked = (parser->flags & (F_CHUNKED | F_TRANSFER_ENCODING)) != 0;
    const bool lengthGiven = (parser->flags & F_CONTENT_LENGTH) != 0;
    head.length = lengthGiven && !chunked ? static_cast<qint64>(parser->content_length) : -1;
    self->_lengthOverridden = lengthGiven && chunked;
    self->_headDone = true;
    self->_framingBytes = 0;
    if (self->_events.head)
        self->_events.head(head);
    return self->_bodyless ? 1 : 0;
}

int HttpAnswerParser::onBody(llhttp_t* parser, const char* at, size_t length)
{
    auto* self = parserOf(parser);
    if (!self->_events.body)
        return 0;
    QByteArray& input = self->_input;
    // The usual case of a large answer: the body runs to the end of the
    // piece. The piece itself is handed on, its start dropped in place.
    if (!input.isEmpty() && at + length == input.constData() + input.size()) {
        const qsizetype offset = at - input.constData();
        QByteArray piece;
        piece.swap(input);
        piece.remove(0, offset);
        self->_events.body(std::move(piece));
        return 0;
    }
    self->_events.body(QByteArray(at, static_cast<qsizetype>(length)));
    return 0;
}

int HttpAnswerParser::onMessageComplete(llhttp_t* parser)
{
    auto* self = parserOf(parser);
    if (!self->_headDone)
        return 0; // an interim answer: the next one follows
    self->_complete = true;
    self->_keepAlive = parser->http_minor >= 1 && llhttp_should_keep_alive(parser) != 0 && parser->upgrade == 0 &&
                       !self->_lengthOverridden;
    // Whatever follows belongs to no answer of ours.
    return HPE_PAUSED;
}

} // namespace orbvane
