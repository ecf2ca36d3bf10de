#include "history/ServerUrl.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace klt::history {
namespace {

// libpq's own settings worth giving a station: encryption and its certificates, and the name
// the server's activity list shows. Anything else is more likely a typing error.
const QStringList kPassedOn{QStringLiteral("sslmode"), QStringLiteral("sslrootcert"),
                            QStringLiteral("sslcert"), QStringLiteral("sslkey"),
                            QStringLiteral("application_name")};

// "scheme://user:password@" up to the last "@" before the query: a password typed without
// percent-encoding may hold "@", "/" and ":" too.
const QRegularExpression& PasswordPart() {
    static const QRegularExpression pattern(QStringLiteral("(\\w+://[^:/@\\s]*:)[^\\s?]*@"));
    return pattern;
}

} // namespace

QString MaskedUrl(const QString& text) {
    QString masked = text;
    masked.replace(PasswordPart(), QStringLiteral("\\1****@"));
    return masked;
}

bool UrlHasPassword(const QString& text) {
    return PasswordPart().match(text).hasMatch();
}

bool ParseServerUrl(const QString& text, ServerAddress& address, QString& error) {
    const QString shown = MaskedUrl(text.trimmed());
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() ||
        (url.scheme() != QLatin1String("postgresql") && url.scheme() != QLatin1String("postgres"))) {
        error = QStringLiteral("\"%1\" is no connection string of the form postgresql://USER@HOST/DATABASE")
                    .arg(shown);
        return false;
    }
    ServerAddress parsed;
    parsed.host = url.host();
    parsed.port = url.port(5432);
    parsed.user = url.userName();
    parsed.password = url.password();
    parsed.database = url.path().mid(1);
    const QUrlQuery query(url);
    QStringList options;
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("host")) {
            parsed.host = value;
        } else if (key == QLatin1String("port")) {
            bool ok = false;
            parsed.port = value.toInt(&ok);
            if (!ok || parsed.port < 1 || parsed.port > 65535) {
                error = QStringLiteral("\"%1\": the port is no number from 1 to 65535").arg(shown);
                return false;
            }
        } else if (kPassedOn.contains(key)) {
            // Handed to libpq as it is; a value with a blank or a semicolon would end the
            // setting there.
            if (value.contains(QRegularExpression(QStringLiteral("[\\s;'\\\\]")))) {
                error = QStringLiteral("\"%1\": the value of %2 may not hold blanks, quotes or semicolons")
                            .arg(shown, key);
                return false;
            }
            options << key + QLatin1Char('=') + value;
        } else {
            error = QStringLiteral("\"%1\": unknown parameter \"%2\" (known: host, port, %3)")
                        .arg(shown, key, kPassedOn.join(QStringLiteral(", ")));
            return false;
        }
    }
    if (parsed.database.isEmpty() || parsed.database.contains(QLatin1Char('/'))) {
        error = QStringLiteral("\"%1\" names no database (postgresql://USER@HOST/DATABASE)").arg(shown);
        return false;
    }
    if (parsed.host.isEmpty()) {
        error = QStringLiteral("\"%1\" names no host").arg(shown);
        return false;
    }
    parsed.options = options.join(QLatin1Char(';'));
    QUrl withoutPassword(url);
    withoutPassword.setPassword(QString());
    parsed.shown = withoutPassword.toString();
    address = parsed;
    return true;
}

} // namespace klt::history
