#pragma once

#include "url_session.h"

#include <QObject>
#include <QString>

#include <array>

// The update session's delegate: a redirect is followed only to the maker's
// update host, and every URL the installer loads passes the same test.
class TrustedSession : public QObject, public UrlSessionTaskDelegate
{
public:
    TrustedSession() = default;

    // The build's update host (lower case) and the same host under www.
    static const std::array<QString, 2>& allowedHosts();

    // url in its text form: the scheme is compared as written, "https" only.
    static bool allowed(const QString& url);

    std::optional<QString> willPerformHTTPRedirection(const QString& newRequest) override;
};
