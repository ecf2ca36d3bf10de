#include "history/ServerUrl.h"

#include <QUrl>
#include <QUrlQuery>

namespace klt::history {

bool ParseServerUrl(const QString& text, ServerAddress& address, QString& error) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() ||
        (url.scheme() != QLatin1String("postgresql") && url.scheme() != QLatin1String("postgres"))) {
        error = QStringLiteral("\"%1\" is no connection string of the form postgresql://USER@HOST/DATABASE")
                    .arg(text);
        return false;
    }
    ServerAddress parsed;
    parsed.host = url.host();
    parsed.port = url.port(5432);
    parsed.user = url.userName();
    parsed.password = url.password();
    parsed.database = url.path().mid(1);
    const QUrlQuery query(url);
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("host")) {
            parsed.host = value;
        } else if (key == QLatin1String("port")) {
            bool ok = false;
            parsed.port = value.toInt(&ok);
            if (!ok || parsed.port < 1 || parsed.port > 65535) {
                error = QStringLiteral("\"%1\": the port is no number from 1 to 65535").arg(text);
                return false;
            }
        } else {
            error =
                QStringLiteral("\"%1\": unknown parameter \"%2\" (host and port are known)").arg(text, key);
            return false;
        }
    }
    if (parsed.database.isEmpty() || parsed.database.contains(QLatin1Char('/'))) {
        error = QStringLiteral("\"%1\" names no database (postgresql://USER@HOST/DATABASE)").arg(text);
        return false;
    }
    if (parsed.host.isEmpty()) {
        error = QStringLiteral("\"%1\" names no host").arg(text);
        return false;
    }
    QUrl shown(url);
    shown.setPassword(QString());
    parsed.shown = shown.toString();
    address = parsed;
    return true;
}

} // namespace klt::history
