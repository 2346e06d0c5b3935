// Errors of the data-set layer: a database error with a clear text, and the
// silent abort with which an event handler refuses an operation.
#pragma once

#include <QString>

#include <stdexcept>

namespace vorn {

class EDatabaseError : public std::runtime_error {
public:
    explicit EDatabaseError(const QString &message)
        : std::runtime_error(message.toStdString()), FMessage(message)
    {
    }
    const QString &Message() const { return FMessage; }

private:
    QString FMessage;
};

// Raised by a Before... handler to cancel the operation without a message.
class EAbort : public std::exception {
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};

[[noreturn]] inline void Abort()
{
    throw EAbort();
}

[[noreturn]] inline void DatabaseError(const QString &message)
{
    throw EDatabaseError(message);
}

} // namespace vorn
