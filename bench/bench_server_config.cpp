// Time to build the engine configuration for 1, 100 and 2,000 servers, and
// to parse share links (10,000 mixed links per iteration).
#include "core/vpn/server_config_parser.h"
#include "core/vpn/sing_box_config_builder.h"

#include <benchmark/benchmark.h>

using namespace orbvane;

namespace {

// The kind follows i % 4, so the mix depends on count: 1 gives a single VLESS server, 100 gives 25
// of each kind, 2,000 gives 500 of each. Ids run from s0 to s(count - 1) without repeats, and
// BM_BuildConfig refers to servers by these ids.
ServerList mixedServers(int count)
{
    ServerList servers;
    for (int i = 0; i < count; ++i) {
        const auto id = QStringLiteral("s%1").arg(i);
        const auto host = QStringLiteral("h%1.example.com").arg(i);
        switch (i % 4) {
        case 0: {
            VlessServer s;
            s.id = id, s.address = host, s.port = 443, s.uuid = "u", s.security = "reality", s.sni = "sni";
            s.publicKey = "pk", s.shortId = "ab";
            servers.push_back(s);
            break;
        }
        case 1: {
            ShadowsocksServer s;
            s.id = id, s.address = host, s.port = 8388, s.method = "aes-256-gcm", s.password = "pw";
            servers.push_back(s);
            break;
        }
        case 2: {
            Hysteria2Server s;
            s.id = id, s.address = host, s.port = 443, s.password = "pw", s.obfs = "salamander", s.obfsPassword = "o";
            servers.push_back(s);
            break;
        }
        default: {
            WireGuardServer s;
            s.id = id, s.address = host, s.port = 51820, s.privateKey = "k=", s.peerPublicKey = "p=";
            servers.push_back(s);
        }
        }
    }
    return servers;
}

void BM_BuildConfig(benchmark::State& state)
{
    SingBoxConfigBuilder builder;
    builder.servers = mixedServers(int(state.range(0)));
    builder.selectedServerId = QStringLiteral("s0");
    // Steps of two take i % 4 == 0 and 2, so the pool holds only VLESS and Hysteria2 servers: one
    // id for 1 server, 1,000 for 2,000.
    for (int i = 0; i < builder.servers.size(); i += 2)
        builder.autoPoolIds.push_back(serverId(builder.servers[i]));
    // With one server only s0 exists, so in that run these two ids name no server in the list.
    builder.altProbeIds = {QStringLiteral("s1"), QStringLiteral("s2")};
    builder.ruDirect = true;
    builder.ruDomains = {QStringLiteral("example.ru")};
    builder.adBlockMode = AdBlockMode::builtinDomains;
    // The builder is filled before the loop, so only buildJsonString() is timed; DoNotOptimize
    // keeps the compiler from dropping the unused result.
    for (auto _ : state)
        benchmark::DoNotOptimize(builder.buildJsonString());
    // An item is one whole configuration, not one server, so items per second are not comparable
    // across the three sizes as a per-server rate.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildConfig)->Arg(1)->Arg(100)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_ParseLinks(benchmark::State& state)
{
    const QStringList samples{
        QStringLiteral("vless://b831381d-6324-4d53-ad4f-8cda48b30811@vl.example.com:443?security=reality"
                       "&sni=www.example.org&pbk=SbVKOEMjK0sIlbwg4akyBg5mL5KZwwB&sid=6b&type=tcp#DE%20one"),
        QStringLiteral("trojan://p%40ss@tr.example.com:443?peer=sni.example.com&type=ws&path=%2Ftr#TR"),
        QStringLiteral("ss://YWVzLTI1Ni1nY206cGFzc3dvcmQ@ss.example.com:8388#SS"),
        QStringLiteral("hy2://secret@hy.example.com:443?sni=s.example.com&obfs=salamander&obfs-password=o#HY"),
        QStringLiteral("vmess://eyJhZGQiOiJ2bS5leGFtcGxlLmNvbSIsInBvcnQiOiI0NDMiLCJpZCI6InUiLCJwcyI6IlZNIn0="),
    };
    constexpr int kLinks = 10000;
    // The samples are built outside the timed loop. Cycling through five of them parses each 2,000
    // times per iteration.
    for (auto _ : state)
        for (int i = 0; i < kLinks; ++i)
            benchmark::DoNotOptimize(parseServerConfig(samples[i % samples.size()]));
    // Here an item is one link, while the reported time covers all 10,000.
    state.SetItemsProcessed(state.iterations() * kLinks);
}
BENCHMARK(BM_ParseLinks)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
