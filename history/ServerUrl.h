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
    QString shown; // the string without its password, for messages
};

// postgresql://[user[:password]@][host][:port]/database[?host=SOCKETDIR&port=N]
// ("postgres://" too). False with the reason in error for anything else.
bool ParseServerUrl(const QString& text, ServerAddress& address, QString& error);

} // namespace klt::history
