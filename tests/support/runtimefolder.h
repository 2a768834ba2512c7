#pragma once

#include <QTemporaryDir>

#include <memory>

// Without a session's runtime folder, libpulse (reached through the sound and media libraries)
// makes one in the temporary folder and leaves it there. A test run without one gets a folder of
// its own, which goes with the returned object; null when the session has one.
inline std::unique_ptr<QTemporaryDir> UseOwnRuntimeFolder()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return nullptr;
    auto folder = std::make_unique<QTemporaryDir>();
    if (folder->isValid())
        qputenv("XDG_RUNTIME_DIR", folder->path().toLocal8Bit());
    return folder;
}
