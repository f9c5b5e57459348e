// Answers read off a socket come in pieces cut anywhere: every answer must
// read the same whether it comes whole, in the pieces a peer happened to
// send, cut once at any byte, or one byte at a time.

#include "core/net/http_answer_parser.h"

#include <gtest/gtest.h>

#include <vector>

namespace orbvane {
namespace {

// How the answer ends.
enum class End {
    Complete,  // by its own framing
    AtClose,   // its body runs until the peer closes
    CutShort,  // the peer closed before it was whole
    Malformed, // refused, with a reason
};

// A bound small enough that the cases past it cut quickly.
constexpr qsizetype kHeadBound = 1024;

// One answer and what must be read from it, whichever way its bytes are cut. Status 0 means that
// no head may be reported at all. The last three members have defaults, so a case that leaves out
// reusable expects the connection not to be reused.
struct AnswerCase {
    const char* name;
    std::vector<QByteArray> pieces; // as the reads brought them
    int status;
    QByteArray reason;
    QByteArray fields; // the answer's fields, "name: value\n" each
    QByteArray body;
    End end;
    bool reusable = false; // the connection may carry another exchange
    QString error{};       // within the reason a malformed answer gives
    bool bodyless = false; // the answer to HEAD
};

// What a parser made of an answer once the peer closed.
struct Reading {
    // Counted rather than flagged, so a head reported twice, or an interim head passed on, is
    // noticed.
    int heads = 0;
    HttpAnswerHead head;
    QByteArray body;
    // Taken before close(), which tells an answer that ended by its own framing from one that only
    // the close completed.
    bool completeBeforeClose = false;
    bool complete = false;
    bool reusable = false;
    QString error;
};

// Runs one parser over the pieces and records what its callbacks and getters report. The callbacks
// write into out by reference, so out is declared before the parser and outlives it.
Reading read(const std::vector<QByteArray>& pieces, bool bodyless)
{
    Reading out;
    HttpAnswerParser parser(bodyless, kHeadBound,
                            {.head =
                                 [&](const HttpAnswerHead& head) {
                                     ++out.heads;
                                     out.head = head;
                                 },
                             .body = [&](QByteArray bytes) { out.body += bytes; }});
    // Feeding goes on even after the answer is complete or refused, so later pieces must not
    // disturb the result already reached.
    for (const QByteArray& piece : pieces)
        parser.feed(piece);
    // These two are asked before close(), because close() settles a body that runs to the end of
    // the connection and would hide the difference between Complete and AtClose.
    out.completeBeforeClose = parser.complete();
    out.reusable = parser.leavesConnectionReusable();
    out.complete = parser.close();
    out.error = parser.error();
    return out;
}

// Flattens the fields into one text, so a single comparison covers names, values, order and
// repeats. An empty value still leaves the separator, as in "X-Empty: ".
QByteArray fieldLines(const HttpHeaders& headers)
{
    QByteArray out;
    for (const auto& [name, value] : headers.fields())
        out += name + ": " + value + "\n";
    return out;
}

// Compares a reading with its case; how names the cut and goes into each message, since the same
// case is checked many times over.
void expectReads(const AnswerCase& c, const Reading& r, const std::string& how)
{
    const std::string where = std::string(c.name) + ", " + how;
    // Exactly one head is due when a status is expected, even if the body later turns out
    // malformed. After 100 Continue and 201 Created, for example, only the 201 may be reported.
    EXPECT_EQ(r.heads, c.status ? 1 : 0) << where;
    EXPECT_EQ(r.head.status, c.status) << where;
    EXPECT_EQ(r.head.reason, c.reason) << where;
    EXPECT_EQ(fieldLines(r.head.headers), c.fields) << where;
    EXPECT_EQ(r.body, c.body) << where;
    EXPECT_EQ(r.reusable, c.reusable) << where;
    EXPECT_EQ(r.completeBeforeClose, c.end == End::Complete) << where;
    // After the close, an answer that ran until close counts as whole too; one cut short or
    // malformed does not.
    EXPECT_EQ(r.complete, c.end == End::Complete || c.end == End::AtClose) << where;
    // Only part of the message is pinned for a malformed answer. An answer cut short must leave
    // the error empty, so complete() alone tells it from a good one.
    if (c.end == End::Malformed)
        EXPECT_TRUE(r.error.contains(c.error)) << where << ": " << r.error.toStdString();
    else
        EXPECT_EQ(r.error, QString()) << where;
}

// The peer closed before a head that counts was whole.
AnswerCase cutBeforeTheHead(const char* name, std::vector<QByteArray> pieces)
{
    // Status 0 and empty fields say that nothing may reach the callbacks, even if part of a head
    // or an interim answer was read.
    return {name, std::move(pieces), 0, "", "", "", End::CutShort};
}

// Refused before a head that counts was whole.
AnswerCase refusedHead(const char* name, const QByteArray& answer, const QString& why)
{
    // The whole answer is one piece here; the test does the cutting. No head may be reported, so
    // the refusal has to come before the head callback.
    return {name, {answer}, 0, "", "", "", End::Malformed, false, why};
}

// Chunk sizes are hexadecimal: "10" announces 16 bytes, which is why 0123456789abcdef fills that
// chunk and "abc" leaves it cut short. When size 2 is followed by "abc", "ab" is delivered first
// and the refusal comes at the "c", where the line break should be. The Content-Length of 6 for
// "who?\r\n" counts the line break, so it belongs to the body.
const std::vector<AnswerCase>& answerCases()
{
    // The bound covers interim heads together: each padded 100 Continue takes 290 bytes, well
    // under 1024, but four make 1160 and are refused. Chunk extensions and trailers are bounded as
    // well, which the 1025 filler bytes after "2;x=" exceed. An answer can be complete and still
    // rule out reuse: HTTP/1.0 even with keep-alive, Connection: close, surplus bytes, or a
    // Content-Length beside chunked framing.
    static const std::vector<AnswerCase> cases = {
        // ---- the framings an upload's answer comes in
        {"length",
         {"HTTP/1.1 201 Created\r\nContent-Length: 5\r\n\r\nhello"},
         201,
         "Created",
         "Content-Length: 5\n",
         "hello",
         End::Complete,
         true},
        {"chunked, with an extension and a trailer",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhello\r\n7\r\n, world\r\n0\r\n"
          "X-Trailer: t\r\n\r\n"},
         200,
         "OK",
         "Transfer-Encoding: chunked\n",
         "hello, world",
         End::Complete,
         true},
        {"until close, announced",
         {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nto the end"},
         200,
         "OK",
         "Connection: close\n",
         "to the end",
         End::AtClose},
        {"until close, with no framing field",
         {"HTTP/1.1 200 OK\r\nX-Kind: raw\r\n\r\nuntil the ", "peer closes"},
         200,
         "OK",
         "X-Kind: raw\n",
         "until the peer closes",
         End::AtClose},
        {"no content", {"HTTP/1.1 204 No Content\r\n\r\n"}, 204, "No Content", "", "", End::Complete, true},
        {"refused with a body",
         {"HTTP/1.1 403 Forbidden\r\nContent-Length: 9\r\n\r\nread only"},
         403,
         "Forbidden",
         "Content-Length: 9\n",
         "read only",
         End::Complete,
         true},
        {"a body that ends in a line break",
         {"HTTP/1.1 401 Unauthorized\r\nContent-Length: 6\r\n\r\nwho?\r\n"},
         401,
         "Unauthorized",
         "Content-Length: 6\n",
         "who?\r\n",
         End::Complete,
         true},
        {"the head of a HEAD answer announces a body it does not send",
         {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n"},
         200,
         "OK",
         "Content-Length: 10\n",
         "",
         End::Complete,
         true,
         {},
         true},

        // ---- interim answers
        {"after 100 Continue",
         {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok"},
         201,
         "Created",
         "Content-Length: 2\n",
         "ok",
         End::Complete,
         true},
        {"after early hints with fields of their own and a 100 Continue, in reads of their own",
         {"HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n", "HTTP/1.1 100 Continue\r\n\r\n",
          "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"},
         200,
         "OK",
         "Content-Length: 2\n",
         "ok",
         End::Complete,
         true},

        // ---- reads cut where a parser of lines would stumble
        {"a header split across reads",
         {"HTTP/1.1 200 OK\r\nContent-Ra", "nge: bytes 0-1/", "10\r", "\nContent-Length: 2\r\n\r\nok"},
         200,
         "OK",
         "Content-Range: bytes 0-1/10\nContent-Length: 2\n",
         "ok",
         End::Complete,
         true},
        {"a chunk-size line split across reads",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1", "0;na", "me=v\r",
          "\n0123456789abcdef\r\n0\r\n\r\n"},
         200,
         "OK",
         "Transfer-Encoding: chunked\n",
         "0123456789abcdef",
         End::Complete,
         true},
        {"field values trimmed, folded lines joined",
         {"HTTP/1.1 200 OK\r\nX-Empty:\r\nX-Spaced:  v  \r\nX-Folded: a\r\n b\r\nContent-Length: 0\r\n\r\n"},
         200,
         "OK",
         "X-Empty: \nX-Spaced: v\nX-Folded: a b\nContent-Length: 0\n",
         "",
         End::Complete,
         true},

        // ---- answers that leave the connection in no known state
        {"HTTP/1.0",
         {"HTTP/1.0 201 Created\r\nConnection: keep-alive\r\nContent-Length: 2\r\n\r\nok"},
         201,
         "Created",
         "Connection: keep-alive\nContent-Length: 2\n",
         "ok",
         End::Complete},
        {"closed by the answer",
         {"HTTP/1.1 201 Created\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok"},
         201,
         "Created",
         "Connection: close\nContent-Length: 2\n",
         "ok",
         End::Complete},
        {"more bytes than announced",
         {"HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nokEXTRA"},
         201,
         "Created",
         "Content-Length: 2\n",
         "ok",
         End::Complete},
        {"a Content-Length beside chunked framing",
         {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n"},
         200,
         "OK",
         "Content-Length: 3\nTransfer-Encoding: chunked\n",
         "ok",
         End::Complete},

        // ---- cut short by the close
        cutBeforeTheHead("nothing before the close", {}),
        cutBeforeTheHead("closed mid head", {"HTTP/1.1 200 OK\r\nContent-Len"}),
        cutBeforeTheHead("closed after an interim answer", {"HTTP/1.1 100 Continue\r\n\r\n"}),
        {"closed mid body",
         {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly part"},
         200,
         "OK",
         "Content-Length: 100\n",
         "only part",
         End::CutShort},
        {"closed mid chunk",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc"},
         200,
         "OK",
         "Transfer-Encoding: chunked\n",
         "abc",
         End::CutShort},

        // ---- malformed
        refusedHead("not HTTP", "SMTP ready\r\n\r\n", "expected HTTP/"),
        refusedHead("another HTTP version", "HTTP/2.0 200 OK\r\nContent-Length: 1\r\n\r\nx",
                    "its status line is not HTTP/1.x"),
        refusedHead("a Content-Length that is no size", "HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\n",
                    "invalid character in Content-Length"),
        refusedHead("two Content-Lengths", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nx",
                    "duplicate Content-Length"),
        refusedHead("a head past the bound",
                    "HTTP/1.1 200 OK\r\nX-Long: " + QByteArray(kHeadBound, 'a') + "\r\nContent-Length: 0\r\n\r\n",
                    "its head is longer than 1024 bytes"),
        refusedHead(
            "interim answers past the bound together",
            QByteArray("HTTP/1.1 100 Continue\r\nX-Pad: " + QByteArray(kHeadBound / 4, 'p') + "\r\n\r\n").repeated(4),
            "its head is longer than 1024 bytes"),
        {"a chunk size that is no number",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n0\r\n\r\n"},
         200,
         "OK",
         "Transfer-Encoding: chunked\n",
         "",
         End::Malformed,
         false,
         "invalid character in chunk size"},
        {"a chunk running past its size",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n"},
         200,
         "OK",
         "Transfer-Encoding: chunked\n",
         "ab",
         End::Malformed,
         false,
         "chunk"},
        {"chunk extensions past the bound",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2;x=" + QByteArray(kHeadBound + 1, 'e') +
          "\r\nok\r\n0\r\n\r\n"},
         200,
         "OK",
         "Transfer-Encoding: chunked\n",
         "",
         End::Malformed,
         false,
         "its trailers or chunk extensions run past 1024 bytes"},
    };
    return cases;
}

TEST(HttpAnswerParserTest, EveryAnswerReadsTheSameHoweverItsReadsAreCut)
{
    // Each case is read in four ways against the same expectations, so a result that depends on
    // where a read ended fails with the cut named.
    for (const AnswerCase& c : answerCases()) {
        expectReads(c, read(c.pieces, c.bodyless), "as sent");

        // Joining the pieces gives the bytes to cut anew. With no pieces this is empty: the parser
        // then gets one empty read, and the loops below add nothing.
        QByteArray whole;
        for (const QByteArray& piece : c.pieces)
            whole += piece;
        expectReads(c, read({whole}, c.bodyless), "whole");
        std::vector<QByteArray> bytes;
        for (char byte : whole)
            bytes.emplace_back(1, byte);
        expectReads(c, read(bytes, c.bodyless), "byte by byte");
        // Starts at 1 and stops before the size so that neither half is empty. The 27 bytes of the
        // plain 204 answer, for example, are cut in 26 places.
        for (qsizetype at = 1; at < whole.size(); ++at)
            expectReads(c, read({whole.left(at), whole.mid(at)}, c.bodyless), "cut at " + std::to_string(at));
    }
}

// The bytes past the end of an answer are kept, whatever read brought them,
// and nothing is parsed after the end.
TEST(HttpAnswerParserTest, BytesPastTheAnswerAreKeptAsTheTail)
{
    // The same bytes three times: the surplus arrives with the answer, partly with it and partly
    // later, or wholly in a later read. The tail must come out the same.
    for (const std::vector<QByteArray>& pieces : std::vector<std::vector<QByteArray>>{
             {"HTTP/1.1 204 No Content\r\n\r\nHTTP/1.1 200 OK\r\n"},
             {"HTTP/1.1 204 No Content\r\n\r\nHTTP/1.1 ", "200 OK\r\n"},
             {"HTTP/1.1 204 No Content\r\n\r\n", "HTTP/1.1 200 OK\r\n"},
         }) {
        int heads = 0;
        // A 204 answer has no body, so no body callback is supplied.
        HttpAnswerParser parser(false, kHeadBound, {.head = [&](const HttpAnswerHead&) { ++heads; }, .body = {}});
        for (const QByteArray& piece : pieces)
            parser.feed(piece);
        EXPECT_TRUE(parser.complete());
        // The surplus looks like the start of another answer, so a second head would be counted
        // here if parsing went on past the first.
        EXPECT_EQ(heads, 1);
        EXPECT_EQ(parser.tail(), "HTTP/1.1 200 OK\r\n");
        // The answer itself is complete, but leftover bytes mean the next exchange would not start
        // at a clean boundary.
        EXPECT_FALSE(parser.leavesConnectionReusable());
    }
}

// A large answer's body is handed on as the buffer it came in, not copied;
// only a piece that other bytes follow in the same read is copied out.
TEST(HttpAnswerParserTest, ABodyRunningToTheEndOfAReadIsHandedOnUncopied)
{
    // The announced length is the sum of both reads, 1000000 and 2000000 bytes, so the body ends
    // exactly with the second.
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: 3000000\r\n\r\n";
    QByteArray first = head + QByteArray(1000000, 'a');
    // Taken before the array is moved away. The head is 44 bytes long, so the body starts 44 bytes
    // into the same buffer, and that address must come back from the callback.
    const char* firstBody = first.constData() + head.size();
    QByteArray second(2000000, 'b');
    const char* secondBody = second.constData();
    std::vector<QByteArray> pieces;
    // The callback moves its argument into pieces, which keeps the buffer's address; a deep copy
    // would change it and spoil the comparison. No head callback is set, although a head is read.
    HttpAnswerParser parser(false, kHeadBound,
                            {.head = {}, .body = [&](QByteArray bytes) { pieces.push_back(std::move(bytes)); }});

    // Moved in, so no second QByteArray here shares the buffer. Were it shared, changing it inside
    // the parser would detach it into a copy at another address.
    parser.feed(std::move(first));
    parser.feed(std::move(second));

    // Stops the test on a mismatch, because the checks below index both pieces.
    ASSERT_EQ(pieces.size(), 2U);
    // Equal addresses show that the head was dropped from the front without moving the body.
    EXPECT_EQ(pieces[0].constData(), firstBody);
    EXPECT_EQ(pieces[0], QByteArray(1000000, 'a'));
    EXPECT_EQ(pieces[1].constData(), secondBody);
    // The body met its length with nothing left over, so the connection stays usable.
    EXPECT_TRUE(parser.leavesConnectionReusable());
}

} // namespace
} // namespace orbvane
