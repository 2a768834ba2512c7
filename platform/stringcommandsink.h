#pragma once

#include <QString>

// Receives frame string commands. The main window implements it; windows below the frame
// (player window, transcript view, panes) post through theApp.PostFrameStringCommand, so they
// never need the frame's class. Tests install a recording sink instead.
class CStringCommandSink
{
public:
    virtual ~CStringCommandSink() = default;
    // Queues the command; both texts are copied at the post. UI thread.
    virtual void PostStringCommand(const QString& command, const QString& argument) = 0;
};
