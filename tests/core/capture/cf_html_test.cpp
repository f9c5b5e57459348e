/*
 * Pins down the two readers of clipboard HTML: one cuts the header off the markup, the other takes
 * the page address out of that header. Both go by a leading "Version:", so text without it comes
 * back whole from the first and gives nothing from the second. Each test feeds literal text in and
 * compares the result, with no clipboard involved.
 */
#include "core/capture/cf_html.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

struct StripCase {
    const char* input;
    const char* expected;
};

TEST(CfHtml, StripKeepsTheMarkupFromTheFirstDocumentStart)
{
    const StripCase cases[] = {
        // No header: untouched, even when it holds markup further on.
        {"<p>plain</p>", "<p>plain</p>"},
        {"version:0.9\n<html>", "version:0.9\n<html>"},
        // The doctype wins over an earlier <html>, in its own letter case.
        {"Version:0.9\nStartHTML:1\n<HTML><!DocType html><body>", "<!DocType html><body>"},
        {"Version:0.9\nStartHTML:0000000105\n<Html><body>x</body></Html>", "<Html><body>x</body></Html>"},
        // Neither: from the first "<".
        {"Version:0.9\nStartFragment:1\n<b>bold</b>", "<b>bold</b>"},
        // Header only: unchanged.
        {"Version:0.9\nStartHTML:-1", "Version:0.9\nStartHTML:-1"},
    };
    for (const StripCase& c : cases)
        EXPECT_EQ(stripCfHtmlHeader(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
}

TEST(CfHtml, SourceUrlOnlyFromTheHeaderAndOnlyForWebAddresses)
{
    EXPECT_EQ(sourceUrlFromCfHtml(QStringLiteral("Version:0.9\nSourceURL:https://example.org/a?b=1\n<html>")),
              QStringLiteral("https://example.org/a?b=1"));
    // The CRLF ending and the spaces after the colon must not end up in the address.
    EXPECT_EQ(sourceUrlFromCfHtml(QStringLiteral("Version:1.0\r\nSourceURL:  http://h/p\r\n<html>")),
              QStringLiteral("http://h/p"));
    EXPECT_FALSE(sourceUrlFromCfHtml(QStringLiteral("SourceURL:https://example.org\n<html>")));
    EXPECT_FALSE(sourceUrlFromCfHtml(QStringLiteral("Version:0.9\nSourceURL:file:///etc/passwd\n<html>")));
    EXPECT_FALSE(sourceUrlFromCfHtml(QStringLiteral("Version:0.9\nSourceURL:javascript:alert(1)\n")));
    // The key is matched with its case, so the lower-case spelling finds nothing.
    EXPECT_FALSE(sourceUrlFromCfHtml(QStringLiteral("Version:0.9\nsourceurl:https://example.org\n")));
    EXPECT_FALSE(sourceUrlFromCfHtml(QStringLiteral("Version:0.9\n<html>")));
}

} // namespace
} // namespace orbvane
