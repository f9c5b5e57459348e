/*
 * Supplies the default force-tunnel list, one table that mixes bare domain names with IPv4
 * networks in CIDR form, so whoever reads it must tell the two kinds apart. The networks appear
 * only in the Telegram and Meta groups; the other groups hold names alone. The table is built on
 * the first call and shared by reference afterwards.
 */
#include "core/routing/force_tunnel_defaults.h"

namespace orbvane {

const QStringList& builtinForceTunnelList()
{
    // A data table, laid out by hand.
    // clang-format off
    static const QStringList list{
        // Google and its video service.
        "google.com", "youtube.com", "googlevideo.com", "ytimg.com", "youtu.be", "youtube-nocookie.com", "ggpht.com",
        "gmail.com", "googlemail.com", "gstatic.com", "googleapis.com", "googleusercontent.com",
        "google-analytics.com", "googletagmanager.com", "googlesyndication.com", "android.com", "gvt1.com", "gvt2.com",
        "chrome.com", "chromium.org",
        // Telegram.
        "telegram.org", "t.me", "telegram.me", "telegra.ph", "tdesktop.com", "telesco.pe", "cdn-telegram.org",
        "91.108.4.0/22", "91.108.8.0/22", "91.108.12.0/22", "91.108.16.0/22", "91.108.20.0/22", "91.108.56.0/22",
        "91.105.192.0/23", "95.161.64.0/20", "149.154.160.0/20", "185.76.151.0/24",
        // Meta.
        "instagram.com", "cdninstagram.com", "ig.me", "facebook.com", "fbcdn.net", "fb.com", "fb.me", "facebook.net",
        "fbsbx.com", "whatsapp.com", "whatsapp.net", "wa.me", "messenger.com", "m.me", "oculus.com", "meta.com",
        "157.240.0.0/16", "31.13.24.0/21", "31.13.64.0/18", "179.60.192.0/22", "185.60.216.0/22", "129.134.0.0/16",
        "102.132.96.0/20",
        // Microsoft.
        "windows.com", "windowsupdate.com", "microsoft.com", "live.com", "office.com", "office.net", "outlook.com",
        "bing.com", "msn.com", "xbox.com", "xboxlive.com", "skype.com", "onedrive.com", "sharepoint.com", "msedge.net",
        "msftconnecttest.com", "msftncsi.com",
        // Other services.
        "github.com", "githubusercontent.com", "githubassets.com",                                          // GitHub
        "icloud.com", "icloud-content.com", "apple.com", "itunes.com", "mzstatic.com", "push.apple.com",       // Apple
        "apple-cloudkit.com", "cdn-apple.com", "me.com",                                                      //
        "twitter.com", "x.com", "twimg.com", "t.co",                                                          // Twitter/X
        "linkedin.com", "licdn.com",                                                                          // LinkedIn
        "discord.com", "discord.gg", "discordapp.com", "discordapp.net", "discord.media", "discordcdn.com",    // Discord
        "netflix.com", "netflix.net", "nflxvideo.net", "nflximg.net",                                         // Netflix
        "spotify.com", "scdn.co", "spotifycdn.com",                                                           // Spotify
        "twitch.tv", "ttvnw.net", "jtvnw.net",                                                                // Twitch
        "vimeo.com", "soundcloud.com",                                                                        //
        "reddit.com", "redd.it", "redditmedia.com", "redditstatic.com",                                       // Reddit
        "wikipedia.org", "wikimedia.org",                                                                     //
        "signal.org", "whispersystems.org",                                                                   // Signal
        "viber.com", "zoom.us", "proton.me", "protonmail.com",                                                //
        "tiktok.com", "tiktokcdn.com", "snapchat.com", "sc-cdn.net", "pinterest.com", "pinimg.com",           //
        "medium.com", "duckduckgo.com", "dropbox.com", "dropboxusercontent.com",                              //
        "steampowered.com", "steamcommunity.com", "steamstatic.com", "epicgames.com", "twitchcdn.net",        //
        // AI services.
        "openai.com", "chatgpt.com", "oaistatic.com", "oaiusercontent.com", "anthropic.com", "claude.ai",
        "claude.com", "gemini.google.com", "bard.google.com", "perplexity.ai", "copilot.microsoft.com",
        "midjourney.com", "huggingface.co", "cohere.com", "mistral.ai", "poe.com", "character.ai", "stability.ai",
        "runwayml.com", "grok.com", "x.ai"};
    // clang-format on
    return list;
}

} // namespace orbvane
