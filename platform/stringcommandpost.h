#pragma once

#include "platform/queuedcall.h"

#include <QObject>
#include <QString>

// Queues a call of (receiver->*method)(command, argument) on the receiver's thread. Both texts
// travel as deep copies: whatever the sender does to its own texts after posting, the receiver
// gets the texts as they were at the post. Safe to call from any thread; if the receiver is
// destroyed before the call runs, the call is dropped.
template <typename Receiver>
void PostStringCommandTo(Receiver* receiver,
                         void (Receiver::*method)(const QString&, const QString&),
                         const QString& command, const QString& argument)
{
    // QString(const QChar*, n) allocates its own buffer, so no storage is shared with the sender.
    QString commandCopy(command.constData(), command.size());
    QString argumentCopy(argument.constData(), argument.size());
    PostQueuedCall(receiver, [receiver, method, c = std::move(commandCopy),
                              a = std::move(argumentCopy)] { (receiver->*method)(c, a); });
}
