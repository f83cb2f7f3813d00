#pragma once

#include <QString>

#include <chrono>

namespace update_check {

// The update service's query for the newest Apple silicon installer.
inline const QString queryURL = QStringLiteral("https://" VL_UPDATE_HOST
                                               "/fenk-api.php?action=latest&product=vl-plugins&platform=macos-arm");

// A reply body this size or larger is refused unread.
constexpr qint64 replyLimit = 65536;

// Only a test build, which lets transfers run past them, shortens these.
#if defined(VL_TEST_REQUEST_TIMEOUT_MS) && defined(VL_TEST_RESOURCE_TIMEOUT_MS)
constexpr std::chrono::milliseconds requestTimeout{VL_TEST_REQUEST_TIMEOUT_MS};
constexpr std::chrono::milliseconds resourceTimeout{VL_TEST_RESOURCE_TIMEOUT_MS};
#else
constexpr std::chrono::milliseconds requestTimeout{8000};
constexpr std::chrono::milliseconds resourceTimeout{60000};
#endif

// "VL-Plugins-" + version + "-arm64.dmg" when that is three dotted groups of
// decimal digits, otherwise the empty text.
QString imageName(const QString& version);

} // namespace update_check
