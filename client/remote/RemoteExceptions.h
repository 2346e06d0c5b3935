// The client's exception classes: every failure of a remote call reaches the
// stores as one of these, raised by the transports only.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <stdexcept>

namespace vorn {

class BaseException : public std::runtime_error {
public:
    BaseException(std::int32_t code, const QString &message)
        : std::runtime_error(message.toStdString()), Code(code), Message(message)
    {
    }

    std::int32_t Code;
    QString Message;
};

// The server refused the request on security grounds; Code chooses the reaction.
class SecurityException : public BaseException {
public:
    using BaseException::BaseException;
};

class UnknownException : public BaseException {
public:
    using BaseException::BaseException;
};

class DatabaseException : public BaseException {
public:
    DatabaseException(std::int32_t code, std::int32_t dbErrorCode, const QString &message)
        : BaseException(code, message), DBErrorCode(dbErrorCode)
    {
    }

    std::int32_t DBErrorCode;
};

// An Ice run-time error (or a module's BaseException itself), by its type name
// such as "Ice::ConnectionLostException".
class InternalException : public BaseException {
public:
    InternalException(const QByteArray &iceName, const QString &message)
        : BaseException(0, message), IceName(iceName)
    {
    }

    QByteArray IceName;
};

// Anything that is not an Ice exception.
class OtherException : public BaseException {
public:
    explicit OtherException(const QString &message) : BaseException(0, message) {}
};

namespace Errors {

// Raised by the message steps (202 nested encryption, 206 checksum mismatch);
// deliberately none of the client exception classes.
class UnknownException : public std::runtime_error {
public:
    UnknownException(int code, const QString &message)
        : std::runtime_error(message.toStdString()), Code(code), Message(message)
    {
    }

    int Code;
    QString Message;
};

} // namespace Errors
} // namespace vorn
