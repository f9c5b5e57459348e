/*
 * Exercises router port mapping from the wire format up to the final public address, with fake
 * routers and fake HTTP servers standing in for the network. The pure formatting and parsing
 * helpers are checked byte for byte first. Discovery then goes from search to description to a
 * chosen gateway, and that gateway is what the mapping and address actions work on. The last
 * fixture joins discovery, the actions and the HTTP echo lookup, and checks what gets stored.
 * Scripted SOAP replies are listed in the order in which the client sends its requests, so a
 * change in that order shifts which reply answers which request.
 */
#include "core/net/http_client.h"
#include "core/selfserver/external_host_probe.h"
#include "core/selfserver/ip_echo.h"
#include "core/selfserver/upnp_client.h"
#include "core/selfserver/upnp_description.h"
#include "core/storage/self_server_repository.h"
#include "tests/support/core_services_fixture.h"
#include "tests/support/fake_igd.h"
#include "tests/support/run_task.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::FakeHttpReply;
using test::FakeIgd;
using test::runTask;

// --- the wire forms ---------------------------------------------------------------

TEST(UpnpWireForms, SearchRequestIsTheExactMSearch)
{
    // The discovery tests build their expected datagrams with this same function, so only this
    // literal pins the bytes themselves. The quotes around ssdp:discover belong to the header
    // value, and the empty line at the end closes the request.
    EXPECT_EQ(UpnpClient::searchRequest(QStringLiteral("ssdp:all")),
              QByteArray("M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 2\r\n"
                         "ST: ssdp:all\r\n\r\n"));
}

TEST(UpnpWireForms, LocationHeaderIsFoundInAnyCaseAndLineEnd)
{
    // Header names match without regard to case or surrounding spaces, values are trimmed, and a
    // bare line feed ends a line as well as CRLF does. In the last case the line starts with a
    // colon, so its header name is empty and the word location behind it does not count.
    const struct {
        QByteArray datagram;
        std::optional<QString> location;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nLOCATION: http://10.0.0.1:5000/d.xml\r\n\r\n",
         QStringLiteral("http://10.0.0.1:5000/d.xml")},
        {"HTTP/1.1 200 OK\nlocation:   http://h/x  \n", QStringLiteral("http://h/x")},
        {"HTTP/1.1 200 OK\r\n Location : http://h/y\r\n", QStringLiteral("http://h/y")},
        {"HTTP/1.1 200 OK\r\nST: ssdp:all\r\n\r\n", std::nullopt},
        {":location: http://h/z\r\n", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpnpClient::locationHeader(c.datagram), c.location) << c.datagram.toStdString();
}

TEST(UpnpWireForms, SoapEnvelopeEscapesValuesAndWritesEmptyArgumentsInFull)
{
    // Quotes stay as they are because the values go into element text, not into attributes, where
    // only these three characters get replaced.
    EXPECT_EQ(UpnpClient::escape(QStringLiteral("a<b&c>\"d'")), QStringLiteral("a&lt;b&amp;c&gt;\"d'"));
    // An empty argument must appear as an opening and a closing tag, neither left out nor
    // shortened to a self-closing one. The second argument shows that the envelope does the
    // escaping itself, so callers pass raw text; a value escaped beforehand would come out as
    // a&amp;lt;b.
    EXPECT_EQ(UpnpClient::soapEnvelope(FakeIgd::kWanIp1, QStringLiteral("DeletePortMapping"),
                                       {{QStringLiteral("NewRemoteHost"), QString()},
                                        {QStringLiteral("NewExternalPort"), QStringLiteral("a<b&c")}}),
              QByteArray("<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                         "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
                         "<u:DeletePortMapping xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">"
                         "<NewRemoteHost></NewRemoteHost><NewExternalPort>a&lt;b&amp;c</NewExternalPort>"
                         "</u:DeletePortMapping></s:Body></s:Envelope>"));
}

// --- discovery against the fake router ------------------------------------------------

class UpnpDiscovery : public testing::Test {
protected:
    // The client is local to this call, so its task is run to the end here instead of being handed
    // back to the test.
    std::optional<UpnpGateway> discover(UpnpSettings settings)
    {
        UpnpClient client(http, std::move(settings));
        return runTask(client.discover());
    }
    int descriptionFetches() const
    {
        // A rejected location and a rejected description both make discover return nothing.
        // Counting the fetches tells the two apart.
        int count = 0;
        for (const auto& request : igd.http().requests())
            count += request.target == "/desc.xml" ? 1 : 0;
        return count;
    }

    HttpClient http;
    FakeIgd igd;
};

TEST_F(UpnpDiscovery, SearchesTwiceForBothTargetsAndTakesRepeatedLocationsOnce)
{
    // The same location is offered twice, and its 404 keeps discovery from finding a gateway, so
    // the search runs through both passes instead of ending early.
    igd.answer({{igd.url(QStringLiteral("/desc.xml"))}, {igd.url(QStringLiteral("/desc.xml"))}});
    igd.http().on("GET", "/desc.xml", FakeHttpReply{.status = 404});

    EXPECT_EQ(discover(igd.settings()), std::nullopt);

    const QByteArray igdSearch =
        UpnpClient::searchRequest(QStringLiteral("urn:schemas-upnp-org:device:InternetGatewayDevice:1"));
    const QByteArray allSearch = UpnpClient::searchRequest(QStringLiteral("ssdp:all"));
    // Each pass asks for the gateway device first and for ssdp:all second, so two passes give 2 x
    // 2 = 4 datagrams in this order.
    EXPECT_EQ(igd.searches(), (QList<QByteArray>{igdSearch, allSearch, igdSearch, allSearch}));
    // A location that has already failed is not fetched again in the second pass either.
    EXPECT_EQ(descriptionFetches(), 1);
}

TEST_F(UpnpDiscovery, ALocationNamingAnotherHostThanTheSenderIsIgnored)
{
    // The description is valid and names a usable service, so the missing gateway below can't be
    // blamed on its content.
    igd.describe({{FakeIgd::kWanIp1, QStringLiteral("/ctl")}});
    // The second value is the address the reply comes from, while the location names the fake's
    // own host.
    igd.answer({{igd.url(QStringLiteral("/desc.xml")), QStringLiteral("127.0.0.2")}});

    EXPECT_EQ(discover(igd.settings()), std::nullopt);
    // Zero fetches shows that the hosts are compared before anything is requested from the
    // location.
    EXPECT_EQ(descriptionFetches(), 0);
}

TEST_F(UpnpDiscovery, OnlyTunnelInterfacesEndTheSearchAtOnce)
{
    UpnpSettings settings = igd.settings(std::chrono::milliseconds(20000));
    // Neither entry can carry the search: the first has an IPv4 address but a tunnel's name, the
    // second an ordinary name but only an IPv6 address, and the search goes to an IPv4 multicast
    // group.
    settings.interfaces = LanInterfaceList{{QStringLiteral("utun3"), {QStringLiteral("127.0.0.1")}},
                                           {QStringLiteral("en1"), {QStringLiteral("fe80::1")}}};
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(discover(settings), std::nullopt);
    // Far below the 10 s the two passes would wait.
    EXPECT_LT(elapsed.elapsed(), 5000);
    EXPECT_TRUE(igd.searches().isEmpty());
}

TEST_F(UpnpDiscovery, ServiceTypesGoInTheirFixedOrderAndRelativeControlUrlsResolve)
{
    // The PPP service comes first in the document, yet the IP service is chosen below, so the
    // client's own order of service types decides and not the order of the description.
    igd.describe({{FakeIgd::kWanPpp1, QStringLiteral("/ctl/PPP")}, {FakeIgd::kWanIp1, QStringLiteral("/ctl/IPConn")}});
    igd.answer({{igd.url(QStringLiteral("/desc.xml"))}});

    const auto gateway = discover(igd.settings());

    ASSERT_TRUE(gateway);
    EXPECT_EQ(gateway->serviceType, FakeIgd::kWanIp1);
    EXPECT_EQ(gateway->controlUrl.toString(), igd.url(QStringLiteral("/ctl/IPConn")));
    // This is the machine's own address on the router's side. The mapping request later needs such
    // an address as its internal client.
    EXPECT_EQ(gateway->localAddress, QStringLiteral("127.0.0.1"));
}

TEST_F(UpnpDiscovery, AnUnreachableControlHostIsSkippedForTheNextService)
{
    // The control address has the same host as the description and so passes the host check, but
    // the test counts on nothing listening on port 1. The preferred IP service therefore drops out
    // and the PPP service takes its place.
    igd.describe({{FakeIgd::kWanIp1, QStringLiteral("http://127.0.0.1:1/ctl")},
                  {FakeIgd::kWanPpp1, QStringLiteral("/ctl/PPP")}});
    igd.answer({{igd.url(QStringLiteral("/desc.xml"))}});

    const auto gateway = discover(igd.settings());

    ASSERT_TRUE(gateway);
    EXPECT_EQ(gateway->serviceType, FakeIgd::kWanPpp1);
    EXPECT_EQ(gateway->controlUrl.path(), QStringLiteral("/ctl/PPP"));
}

// A foreign control host rules out the whole device, whereas an unreachable address on the right
// host, as in the test above, costs only that one service.
TEST_F(UpnpDiscovery, AControlAddressOnAnotherHostThanTheDescriptionsIgnoresTheDevice)
{
    // The network-path form has no scheme of its own: resolved against the description's address
    // it keeps http but replaces the host, so the check has to look at the resolved address and
    // not at the raw text.
    const struct {
        QString control;
        const char* what;
    } cases[] = {
        {QStringLiteral("http://127.0.0.2:%1/ctl"), "another loopback host"},
        {QStringLiteral("http://evil.example/ctl"), "a name"},
        {QStringLiteral("//127.0.0.2:%1/ctl"), "a network-path reference"},
        {QStringLiteral("file:///etc/passwd"), "another scheme"},
    };
    for (const auto& c : cases) {
        // A new router for each case keeps the answers and requests of one case out of the next.
        FakeIgd router;
        // The port is known only once this router exists, so it is filled in here. With the right
        // port in place, the host is the only part that differs. Cases without a placeholder skip
        // arg, which would print a warning for them.
        const QString control = c.control.contains(QLatin1String("%1"))
                                    ? c.control.arg(router.http().url(QStringLiteral("/")).port())
                                    : c.control;
        // The honest service after it does not make the device trusted.
        router.describe({{FakeIgd::kWanIp1, control}, {FakeIgd::kWanPpp1, QStringLiteral("/ctl/PPP")}});
        router.answer({{router.url(QStringLiteral("/desc.xml"))}});
        UpnpClient client(http, router.settings());
        EXPECT_EQ(runTask(client.discover()), std::nullopt) << c.what;
    }
}

TEST_F(UpnpDiscovery, ADescriptionWithADocumentTypeOrDeepNestingIsRefused)
{
    // This service list is valid in itself. Where it is used below, a reader that looked only at
    // the services would find a gateway, so the refusal must come from the document type or the
    // nesting.
    const QByteArray services = "<serviceList><service><serviceType>" + FakeIgd::kWanIp1.toUtf8() +
                                "</serviceType><controlURL>/ctl</controlURL></service></serviceList>";
    // The 200 opening tags are matched by 200 closing ones, which keeps the XML well formed and
    // leaves the depth as the only ground for refusal.
    const QByteArray nested = QByteArray("<x>").repeated(200) + QByteArray("</x>").repeated(200);
    const struct {
        QByteArray body;
        const char* what;
    } cases[] = {
        {"<?xml version=\"1.0\"?><!DOCTYPE root [<!ENTITY c \"/ctl\">]><root><device><serviceList><service>"
         "<serviceType>" +
             FakeIgd::kWanIp1.toUtf8() +
             "</serviceType><controlURL>&c;</controlURL></service></serviceList>"
             "</device></root>",
         "an entity of its own"},
        {"<!DOCTYPE root SYSTEM \"http://127.0.0.2/d.dtd\"><root><device>" + services + "</device></root>",
         "an outside document type"},
        {"<root><device>" + nested + services + "</device></root>", "200 levels of nesting"},
    };
    for (const auto& c : cases) {
        FakeIgd router;
        router.http().on("GET", "/desc.xml", FakeHttpReply{.status = 200, .body = c.body});
        router.answer({{router.url(QStringLiteral("/desc.xml"))}});
        UpnpClient client(http, router.settings());
        EXPECT_EQ(runTask(client.discover()), std::nullopt) << c.what;
    }
}

TEST(UpnpDescription, KeepsOnlyTheServicesFieldsInDocumentOrder)
{
    // The first type is trimmed, the second service stays in the list although it has no control
    // address, and the third shows that the two fields may come in either order. Its CDATA keeps
    // the bare ampersand, and its first type wins over the repeated one.
    const QByteArray body = "<?xml version=\"1.0\"?><root><device><friendlyName>Router &amp; co</friendlyName>"
                            "<serviceList><service><serviceType> urn:a </serviceType><controlURL>/a</controlURL>"
                            "</service><service><serviceType>urn:b</serviceType></service>"
                            "<service><controlURL><![CDATA[/c?x=1&y=2]]></controlURL><serviceType>urn:c"
                            "</serviceType><serviceType>urn:ignored</serviceType></service></serviceList>"
                            "</device></root>";
    const auto services = UpnpDescription::services(body);
    ASSERT_TRUE(services);
    EXPECT_EQ(*services, (QList<UpnpServiceEntry>{{"urn:a", "/a"}, {"urn:b", std::nullopt}, {"urn:c", "/c?x=1&y=2"}}));
    // A document that breaks off yields no list at all, which callers can tell from an empty or
    // partial list.
    EXPECT_EQ(UpnpDescription::services("<root><service>"), std::nullopt);
}

// --- SOAP actions --------------------------------------------------------------------------

class UpnpActions : public testing::Test {
protected:
    // Building the gateway by hand lets these tests skip discovery. The last value is the local
    // address expected as NewInternalClient in the mapping request.
    UpnpGateway gateway() const
    {
        return UpnpGateway{QUrl(igd.url(QStringLiteral("/ctl"))), FakeIgd::kWanIp1, "192.168.1.5"};
    }

    HttpClient http;
    FakeIgd igd;
};

TEST_F(UpnpActions, AMappingRefusedWithoutExpiryIsAskedOnceMoreForADay)
{
    // The first request is refused and the second accepted, which leads the client from a lease of
    // 0, meaning no expiry, to 24 x 60 x 60 = 86400 seconds.
    igd.answerSoap("/ctl", {FakeHttpReply{.status = 500}, FakeHttpReply{.status = 200}});
    UpnpClient client(http, igd.settings());

    EXPECT_TRUE(runTask(client.addMapping(gateway(), 443, QStringLiteral("Halvora Connect"), QStringLiteral("TCP"))));
    EXPECT_EQ(client.lastLeaseSeconds(), 86400);

    const auto requests = igd.http().requests();
    ASSERT_EQ(requests.size(), 2);
    // Both attempts must agree in these arguments and their order and differ only in the lease
    // duration that follows. The one port given by the caller serves as both external and internal
    // port.
    const QByteArray arguments = "<NewRemoteHost></NewRemoteHost><NewExternalPort>443</NewExternalPort>"
                                 "<NewProtocol>TCP</NewProtocol><NewInternalPort>443</NewInternalPort>"
                                 "<NewInternalClient>192.168.1.5</NewInternalClient><NewEnabled>1</NewEnabled>"
                                 "<NewPortMappingDescription>Halvora Connect</NewPortMappingDescription>";
    EXPECT_TRUE(requests[0].body.contains(arguments + "<NewLeaseDuration>0</NewLeaseDuration>"));
    EXPECT_TRUE(requests[1].body.contains(arguments + "<NewLeaseDuration>86400</NewLeaseDuration>"));
    EXPECT_EQ(requests[0].headers.value("Content-Type"), QByteArray("text/xml; charset=\"utf-8\""));
    // The header value includes its own quotes and joins the service type and the action name with
    // a hash sign.
    EXPECT_EQ(requests[0].headers.value("SOAPAction"),
              QByteArray("\"urn:schemas-upnp-org:service:WANIPConnection:1#AddPortMapping\""));
}

TEST_F(UpnpActions, ASecondRefusalFailsWithoutAThirdAttempt)
{
    igd.answerSoap("/ctl", {FakeHttpReply{.status = 500}});
    UpnpClient client(http, igd.settings());

    EXPECT_FALSE(runTask(client.addMapping(gateway(), 51820, QStringLiteral("x"), QStringLiteral("UDP"))));
    EXPECT_EQ(igd.http().requests().size(), 2);
    // No value means that no mapping was granted. It must stay distinct from 0, which stands for a
    // granted mapping without expiry.
    EXPECT_EQ(client.lastLeaseSeconds(), std::nullopt);
}

TEST_F(UpnpActions, ExternalAddressIsTheFirstNonEmptyAnswerAndOnlyAnAddress)
{
    // Blank elements are passed over and the first filled one is trimmed and checked as a whole.
    // The value with extra lines behind an address is therefore refused outright instead of being
    // cut at the line break, and the short form 1.2 does not count as an address either.
    const struct {
        QString body;
        std::optional<QString> address;
    } cases[] = {
        {QStringLiteral("<NewExternalIPAddress>  </NewExternalIPAddress>"
                        "<NewExternalIPAddress> 203.0.113.7 </NewExternalIPAddress>"),
         QStringLiteral("203.0.113.7")},
        {QStringLiteral("<NewExternalIPAddress></NewExternalIPAddress>"), std::nullopt},
        {QStringLiteral("<NewExternalIPAddress>evil.example/x</NewExternalIPAddress>"), std::nullopt},
        {QStringLiteral("<NewExternalIPAddress>fe80::1%\n[Interface]\nPostUp = x</NewExternalIPAddress>"),
         std::nullopt},
        {QStringLiteral("<NewExternalIPAddress>1.2</NewExternalIPAddress>"), std::nullopt},
        // A shared or private address is kept: it shows the router sits behind another NAT.
        {QStringLiteral("<NewExternalIPAddress>100.64.3.4</NewExternalIPAddress>"), QStringLiteral("100.64.3.4")},
    };
    for (const auto& c : cases) {
        FakeIgd router;
        router.answerSoap("/ctl",
                          {FakeHttpReply{.status = 200,
                                         .body = FakeIgd::soapAnswer(QStringLiteral("GetExternalIPAddress"), c.body)}});
        UpnpClient client(http, router.settings());
        const UpnpGateway at{QUrl(router.url(QStringLiteral("/ctl"))), FakeIgd::kWanIp1, "127.0.0.1"};
        EXPECT_EQ(runTask(client.externalIp(at)), c.address) << c.body.toStdString();
    }
}

TEST_F(UpnpActions, AnAnswerWithADocumentTypeCountsAsNone)
{
    // If the entity were expanded, the element would hold a well-formed address. Getting nothing
    // shows that the document type alone is enough to discard the answer.
    igd.answerSoap("/ctl", {FakeHttpReply{.status = 200,
                                          .body = "<?xml version=\"1.0\"?><!DOCTYPE s [<!ENTITY a \"203.0.113.9\">]>"
                                                  "<s><NewExternalIPAddress>&a;</NewExternalIPAddress></s>"}});
    UpnpClient client(http, igd.settings());
    EXPECT_EQ(runTask(client.externalIp(gateway())), std::nullopt);
}

TEST_F(UpnpActions, AnAnswerBeyondTheReadLimitCountsAsNone)
{
    // The status is 200 and the body is 1024 bytes over the limit, so a client that judged the
    // deletion by status alone would report success here.
    const QByteArray huge(int(UpnpClient::kMaxAnswerBytes) + 1024, 'x');
    igd.answerSoap("/ctl", {FakeHttpReply{.status = 200, .body = huge}});
    UpnpClient client(http, igd.settings());
    EXPECT_FALSE(runTask(client.deleteMapping(gateway(), 443, QStringLiteral("TCP"))));
}

// --- the public address ------------------------------------------------------------------

TEST(IpEcho, HtmlAndRefusalsMoveOnToTheNextService)
{
    HttpClient http;
    test::FakeHttpServer echo;
    // The first two replies each carry a valid address, one wrapped in markup and one under status
    // 403. A service counts only if the status is good and the whole trimmed body is an address.
    echo.on("GET", "/html", FakeHttpReply{.status = 200, .body = "<html>203.0.113.1</html>"});
    echo.on("GET", "/denied", FakeHttpReply{.status = 403, .body = "203.0.113.2"});
    echo.on("GET", "/good", FakeHttpReply{.status = 200, .body = " 2001:db8::5\n"});
    const QStringList endpoints{echo.url("/html").toString(), echo.url("/denied").toString(),
                                echo.url("/good").toString()};

    EXPECT_EQ(runTask(fetchExternalIpViaHttp(http, endpoints)), QStringLiteral("2001:db8::5"));
    // Three requests mean that each service was asked once, in turn. This has to be checked before
    // the next call, which adds requests of its own.
    EXPECT_EQ(echo.requests().size(), 3);
    // With the good service cut off, the list runs out and the result is empty.
    EXPECT_EQ(runTask(fetchExternalIpViaHttp(http, endpoints.mid(0, 2))), std::nullopt);
}

TEST(IpEcho, OnlyAPublicUnicastAddressCounts)
{
    HttpClient http;
    // Shared and private ranges are refused here, although the router's answer may hold one,
    // because an echo service is asked for the address seen from outside. An IPv4 address mapped
    // into IPv6 fails even when the inner one is public, and so does a part with a leading zero,
    // as in 8.8.8.08. The last case turns 80B into 80b, so the result is the normalised text and
    // not the body as received.
    const struct {
        QByteArray body;
        std::optional<QString> address;
    } cases[] = {
        {"cafe.dead.beef", std::nullopt},
        {"0.0.0.0", std::nullopt},
        {"127.0.0.1", std::nullopt},
        {"10.0.0.1", std::nullopt},
        {"192.168.1.1", std::nullopt},
        {"100.64.0.1", std::nullopt},
        {"169.254.1.1", std::nullopt},
        {"224.0.0.1", std::nullopt},
        {"255.255.255.255", std::nullopt},
        {"::", std::nullopt},
        {"::1", std::nullopt},
        {"fe80::1", std::nullopt},
        {"fd00::1", std::nullopt},
        {"ff02::1", std::nullopt},
        {"::ffff:8.8.8.8", std::nullopt},
        {"1.2", std::nullopt},
        {"8.8.8.08", std::nullopt},
        {"8.8.8.8", QStringLiteral("8.8.8.8")},
        {"198.51.100.20\n", QStringLiteral("198.51.100.20")},
        {"2a00:1450:4001:80B::200E", QStringLiteral("2a00:1450:4001:80b::200e")},
    };
    for (const auto& c : cases) {
        test::FakeHttpServer echo;
        echo.on("GET", "/ip", FakeHttpReply{.status = 200, .body = c.body});
        EXPECT_EQ(runTask(fetchExternalIpViaHttp(http, {echo.url("/ip").toString()})), c.address)
            << c.body.toStdString();
    }
}

// --- the external-address probe -------------------------------------------------------

class ExternalProbe : public testing::Test {
protected:
    ExternalProbe() : repository(fixture.services().preferences(), fixture.keychain()) {}

    // Sets up a router that discovery accepts, so a test needs to script only the SOAP replies.
    // When a mapping is requested its replies come first, followed by the one for the address.
    void routerAt(QList<FakeHttpReply> soapReplies)
    {
        igd.describe({{FakeIgd::kWanIp1, QStringLiteral("/ctl")}});
        igd.answer({{igd.url(QStringLiteral("/desc.xml"))}});
        igd.answerSoap("/ctl", std::move(soapReplies));
    }
    static FakeHttpReply externalAddress(const QString& address)
    {
        return FakeHttpReply{.status = 200,
                             .body =
                                 FakeIgd::soapAnswer(QStringLiteral("GetExternalIPAddress"),
                                                     "<NewExternalIPAddress>" + address + "</NewExternalIPAddress>")};
    }

    // Members are built in the order of their declaration, and the repository's constructor
    // arguments come from the fixture, so the fixture has to stay above it.
    test::CoreServicesFixture fixture;
    SelfServerRepository repository;
    HttpClient http;
    FakeIgd igd;
    // The probe receives a pointer to this and leaves the gateway it found here. It stays empty
    // when no router answers.
    std::optional<UpnpGateway> slot;
};

TEST_F(ExternalProbe, AMappedPortReportsTheRoutersAddressAndStoresIt)
{
    routerAt({FakeHttpReply{.status = 200}, externalAddress(QStringLiteral("203.0.113.7"))});
    ExternalHostProbe probe(http, &repository, igd.settings());

    const auto result = runTask(probe.run(&slot, UpnpMappingRequest{443, "TCP", "Halvora Connect"}));

    EXPECT_EQ(result.upnp, (UpnpResult{true, QStringLiteral("203.0.113.7"), QStringLiteral("127.0.0.1"), {}}));
    EXPECT_EQ(result.host, QStringLiteral("203.0.113.7"));
    // Zero means that the first attempt, the one without expiry, was accepted.
    EXPECT_EQ(result.leaseSeconds, 0);
    EXPECT_TRUE(slot.has_value());
    EXPECT_EQ(repository.externalHost(), QStringLiteral("203.0.113.7"));
}

TEST_F(ExternalProbe, ARefusedMappingStillAsksForTheAddress)
{
    // The two refusals are used up by the attempt without expiry and the one for a day, which
    // leaves the third reply for the address query. With a different number of attempts the
    // replies would no longer line up.
    routerAt(
        {FakeHttpReply{.status = 500}, FakeHttpReply{.status = 500}, externalAddress(QStringLiteral("100.64.3.4"))});
    ExternalHostProbe probe(http, &repository, igd.settings());

    const auto result = runTask(probe.run(&slot, UpnpMappingRequest{51820, "UDP", "Halvora Connect WireGuard"}));

    EXPECT_FALSE(result.upnp.ok);
    EXPECT_EQ(result.upnp.message, QString::fromUtf8(UpnpResult::kMappingRefusedMessage));
    EXPECT_EQ(result.upnp.externalIp, QStringLiteral("100.64.3.4"));
}

TEST_F(ExternalProbe, ARoutersAddressThatIsNotPublicIsShownButNeverTheHost)
{
    test::FakeHttpServer echo;
    echo.on("GET", "/ip", FakeHttpReply{.status = 200, .body = "198.51.100.20"});
    UpnpSettings settings = igd.settings();
    settings.echoEndpoints = {echo.url("/ip").toString()};
    // One reply is enough because the run below requests no mapping, so the address query is the
    // first SOAP call.
    routerAt({externalAddress(QStringLiteral("10.0.0.1"))});
    ExternalHostProbe probe(http, &repository, settings);

    const auto result = runTask(probe.run(&slot, std::nullopt));

    // The router's own answer is still reported as it came, while the host and the stored value
    // are taken from the echo service.
    EXPECT_EQ(result.upnp.externalIp, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(result.host, QStringLiteral("198.51.100.20"));
    EXPECT_EQ(repository.externalHost(), QStringLiteral("198.51.100.20"));
}

TEST_F(ExternalProbe, NoRouterFallsBackToTheEchoServicesAndSearchesAgainNextTime)
{
    test::FakeHttpServer echo;
    echo.on("GET", "/ip", FakeHttpReply{.status = 200, .body = "198.51.100.20"});
    UpnpSettings settings = igd.settings();
    settings.echoEndpoints = {echo.url("/ip").toString()};
    // The fake router has been given no answer, so the searches go unanswered and the echo service
    // has to supply the host.
    ExternalHostProbe probe(http, &repository, settings);

    const auto result = runTask(probe.run(&slot, std::nullopt));

    EXPECT_EQ(result.upnp, UpnpResult::notFound());
    EXPECT_EQ(result.host, QStringLiteral("198.51.100.20"));
    EXPECT_FALSE(slot.has_value());
    runTask(probe.run(&slot, std::nullopt));
    // Each run sends 2 passes x 2 targets = 4 searches, so two runs make 8. If the failed search
    // were remembered, the count would stay at 4.
    EXPECT_EQ(igd.searches().size(), 8);
}

} // namespace
} // namespace orbvane
