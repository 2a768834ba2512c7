#pragma once

// Input through the X server's test extension, on the test's own connection to the server.

#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>

// The test's own connection to the X server; null off X.
inline xcb_connection_t* XConnection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Sends `events`, each a type (XCB_KEY_PRESS, XCB_BUTTON_RELEASE, ...) with its key code or
// button, to the X server in one burst, which it stamps together as it does a real keyboard's or
// mouse's. Pauses between them, which a busy machine stretches, made a double click two single
// clicks, and left keys held down after a window closed on their press. False off X.
inline bool SendInputBurst(std::initializer_list<std::pair<uint8_t, uint8_t>> events)
{
    xcb_connection_t* connection = XConnection();
    if (!connection)
        return false;
    for (const auto& [type, detail] : events)
        xcb_test_fake_input(connection, type, detail, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(connection);
    return true;
}
