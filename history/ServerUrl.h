#pragma once

#include <QString>

// The shared database named by a connection string such as postgresql://klt@db.plant/klt.
namespace klt::history {

struct ServerAddress {
    QString host; // a name, an address, or the folder of a unix socket (starts with "/")
    int port = 5432;
    QString user;
    QString password;
    QString database;
    QString options; // libpq's own settings given in the string (sslmode=require ...), "k=v;k=v"
    QString shown;   // the string without its password, for messages
};

// postgresql://[user[:password]@][host][:port]/database[?host=SOCKETDIR&port=N&sslmode=...]
// ("postgres://" too). False with the reason in error for anything else; the reason never
// holds the password.
bool ParseServerUrl(const QString& text, ServerAddress& address, QString& error);

// The text with the password of every connection string in it replaced by "****": for any
// message that might repeat what the user gave, well-formed or not.
QString MaskedUrl(const QString& text);

// Whether the connection string carries a password of its own (rather than leaving it to
// libpq's PGPASSWORD or password file).
bool UrlHasPassword(const QString& text);

} // namespace klt::history
