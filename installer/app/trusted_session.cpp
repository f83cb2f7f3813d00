/*
 * Decides whether the updater may use a URL, by parsing it and testing scheme, host, user
 * information and port in turn; redirects go through the same test.
 */
#include "trusted_session.h"

#include <QUrl>

#include <algorithm>

const std::array<QString, 2>& TrustedSession::allowedHosts()
{
    static const std::array<QString, 2> hosts = {QStringLiteral(VL_UPDATE_HOST), QStringLiteral("www." VL_UPDATE_HOST)};
    return hosts;
}

bool TrustedSession::allowed(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return false;
    // QUrl folds the scheme to lower case, so the test reads the text itself.
    if (!url.startsWith(QLatin1String("https:")) || parsed.scheme() != QLatin1String("https"))
        return false;
    // The host is compared whole and in its ASCII form, so other subdomains do not match.
    const QString host = parsed.host(QUrl::FullyEncoded).toLower();
    const auto& hosts = allowedHosts();
    if (std::find(hosts.begin(), hosts.end(), host) == hosts.end())
        return false;
    if (!parsed.userName().isEmpty() || !parsed.password().isEmpty())
        return false;
    // -1 means the URL names no port.
    return parsed.port() == -1 || parsed.port() == 443;
}

std::optional<QString> TrustedSession::willPerformHTTPRedirection(const QString& newRequest)
{
    if (allowed(newRequest))
        return newRequest;
    return std::nullopt;
}
