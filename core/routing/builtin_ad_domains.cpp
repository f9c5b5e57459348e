/*
 * Supplies the built-in ad-block mode with a fixed table of bare lower-case host names, without
 * schemes, paths or wildcards. The table is built once, on the first call, and each later call
 * returns a reference to the same list, which stays valid until the program's static objects are
 * destroyed.
 */
#include "core/routing/builtin_ad_domains.h"

namespace orbvane {

// Some entries lie under another one, as "ad.doubleclick.net" does under "doubleclick.net"; since
// subdomains are blocked too, removing only the longer name unblocks nothing. For sites people
// visit, only the ad or counter host is listed: "mc.yandex.ru" is here but "yandex.ru" is not,
// because the parent would block the whole site. Mind the commas when editing: C++ joins adjacent
// literals, so losing the one after "zedo.com" would turn two hosts into the single entry
// "zedo.compropellerads.com" with no compile error.
const QStringList& builtinAdDomains()
{
    // A data table, laid out by hand.
    // clang-format off
    static const QStringList domains{
        "doubleclick.net", "googleadservices.com", "googlesyndication.com", "adservice.google.com",
        "pagead2.googlesyndication.com", "tpc.googlesyndication.com", "googleads.g.doubleclick.net",
        "ad.doubleclick.net", "static.doubleclick.net", "stats.g.doubleclick.net", "adnxs.com", "adsrvr.org",
        "criteo.com", "criteo.net", "rubiconproject.com", "pubmatic.com", "openx.net", "casalemedia.com",
        "indexww.com", "smartadserver.com", "adform.net", "taboola.com", "outbrain.com", "revcontent.com",
        "mgid.com", "media.net", "advertising.com", "bidswitch.net", "contextweb.com", "sharethrough.com",
        "triplelift.com", "33across.com", "gumgum.com", "yieldmo.com", "sovrn.com", "lijit.com", "spotxchange.com",
        "teads.tv", "adcolony.com", "applovin.com", "unityads.unity3d.com", "vungle.com", "chartboost.com",
        "inmobi.com", "ironsrc.com", "startapp.com", "mopub.com", "amazon-adsystem.com", "adsafeprotected.com",
        "doubleverify.com", "moatads.com", "serving-sys.com", "adroll.com", "quantserve.com", "zedo.com",
        "propellerads.com", "popads.net", "popcash.net", "exoclick.com", "adcash.com", "trafficjunky.net",
        "juicyads.com", "hilltopads.net", "adsterra.com", "clickadu.com", "google-analytics.com",
        "ssl.google-analytics.com", "analytics.google.com", "googletagmanager.com", "googletagservices.com",
        "scorecardresearch.com", "comscore.com", "chartbeat.com", "chartbeat.net", "smaato.net", "nr-data.net",
        "mixpanel.com", "segment.io", "cdn.segment.com", "api.amplitude.com", "adition.com", "heapanalytics.com",
        "statcounter.com", "app-measurement.com", "appsflyer.com", "adjust.com", "pubnative.net", "kochava.com",
        "singular.net", "flurry.com", "360yield.com", "yieldlab.net", "hotjar.com", "static.hotjar.com",
        "script.hotjar.com", "fullstory.com", "mouseflow.com", "crazyegg.com", "luckyorange.com", "inspectlet.com",
        "smartlook.com", "clarity.ms", "logrocket.com", "tealium.com", "tealiumiq.com", "ensighten.com",
        "optimizely.com", "connect.facebook.net", "pixel.facebook.com", "an.facebook.com",
        "analytics.facebook.com", "graph.instagram.com", "ads-twitter.com", "ads-api.twitter.com",
        "analytics.twitter.com", "static.ads-twitter.com", "ads.linkedin.com", "px.ads.linkedin.com",
        "snap.licdn.com", "analytics.tiktok.com", "ads.tiktok.com", "business-api.tiktok.com", "ct.pinterest.com",
        "ads.pinterest.com", "log.pinterest.com", "tr.snapchat.com", "sc-static.net", "ads.reddit.com",
        "events.reddit.com", "alb.reddit.com", "bat.bing.com", "ads.yahoo.com", "analytics.yahoo.com",
        "adtech.yahoo.com", "an.yandex.ru", "mc.yandex.ru", "yandexadexchange.net", "adfox.ru", "ads.adfox.ru",
        "awaps.yandex.net", "mc.yandex.com", "appmetrica.yandex.ru", "appmetrica.yandex.com", "top-fwz1.mail.ru",
        "top.mail.ru", "ad.mail.ru", "rs.mail.ru", "r.mail.ru", "ads.vk.com", "ad.vk.com", "target.my.com",
        "ads.vk.ru", "counter.yadro.ru", "tns-counter.ru", "mediatoday.ru", "begun.ru", "adriver.ru",
        "ssp.adriver.ru", "relap.io", "smi2.ru", "smi2.net", "adhigh.net", "adspend.ru", "otm-r.com", "hybrid.ai",
        "buzzoola.com", "betweendigital.com", "soloway.ru", "sape.ru", "directadvert.ru", "marketgid.com"
    };
    // clang-format on
    return domains;
}

} // namespace orbvane
