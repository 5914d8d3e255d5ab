#pragma once
// Everything about the SDK that a build or a test sets, with the shipped defaults in one
// place. The regional hosts and the analytics base are empty by default: an empty host is
// no site, the site test then completes at once and the SDK runs offline on its shipped
// promotion list.

#include <cstdint>
#include <string>
#include <vector>

struct WQSettings {
    // Regional server hosts tried by the best-site test ("host" or "https://host[:port]").
    std::string asiaHost;
    std::string northAmericaHost;
    std::string europeHost;
    std::string chinaHost;
    std::string testHost;  // the only candidate in the test environment

    // Hosts whose sites a site answer may choose (they are kept for later runs). Empty:
    // the hosts of the regional candidates above.
    std::vector<std::string> siteHostAllowList;

    // Base URL of the analytics service, e.g. "https://analytics.example"; empty: the
    // analytics client sends nothing.
    std::string analyticsBaseURL;

    // Key of the promotion list's signature (16 bytes, shared with whoever signs lists).
    std::string lvpromoSigningKey = "kolva-wq-lvpromo";

    // Transport.
    bool allowLoopbackHttp = false;     // tests only: plain http to 127.0.0.0/8 and [::1]
    std::string caFile;                 // extra trust anchors (tests); empty: the system's
    long timeoutMs = 60000;             // whole transfer
    size_t maxBodyBytes = 1024 * 1024;  // answers and downloads larger than this fail
    size_t maxTransfers = 4;            // running at once; the rest wait their turn

    // The most posted tasks one drain of the SDK's executor runs (once a frame); the rest
    // wait for the next frame. 0: no limit.
    size_t drainBudget = 32;
    // Placements of an advert configuration applied per task: thousands of them spread over
    // frames.
    size_t configEntriesPerTask = 16;

    // The best-site test gives up on a host this soon (a host trickling its answer would
    // hold the start for the whole transfer time-out); the back-off then takes over.
    long siteTestTimeoutMs = 5000;

    // An advert configuration answer larger than this is refused whole (as an unusable
    // answer: the cached or the fallback configuration is used), and so is a kept copy.
    size_t maxConfigAnswerBytes = 256 * 1024;

    // Cross-promotion pictures: new downloads one configuration answer may ask for, how many
    // download at once, and how many the SDK holds in memory (the rest stay in the cache,
    // which is kept under "CacheSizeLimit" at every write).
    size_t picturesPerAnswer = 8;
    size_t pictureTransfers = 2;
    size_t picturesInMemory = 3;
    // A picture is drawn at most as large as the screen; a larger one costs memory and
    // decoding for nothing, so a side beyond these is refused before the picture is decoded,
    // accepted or cached (one already in the cache is dropped).
    int maxPictureWidth = 2048;
    int maxPictureHeight = 2048;

    // After a best-site test that found no site, a failed request may start the next one
    // only this long after it, doubling with each such test up to the most.
    double siteRetestSeconds = 10;
    double siteRetestMostSeconds = 600;

    // Seconds between counter heartbeats.
    double counterHeartbeatSeconds = 300;

    // The system's network kind (read from the interfaces, without an environment hook) is
    // read again on the worker at most this often; the SDK's thread takes the last reading.
    double networkKindRefreshSeconds = 5;

    // Folders; empty: the XDG folders of the files layer. The bundle folder holds the
    // shipped promotion lists ("lvpromo_ios.plist", "lvpromo.plist").
    std::string documentsFolder;
    std::string cachesFolder;
    std::string bundleFolder;

    // The device language when the preference store has no "AppleLanguages" (the host
    // passes the engine's setting, e.g. "zh-Hant-TW").
    std::string preferredLanguage;

    // Bundle identifier sent with the promotion-list check.
    std::string bundleId = "org.kolva.game";
};
