#pragma once

// Input through the X server's test extension, on the test's own connection to the server.

#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>

// Sends `events`, each a type (XCB_KEY_PRESS, XCB_BUTTON_RELEASE, ...) with its key code or
// button, to the X server in one burst, which it stamps together as it does a real keyboard's or
// mouse's. Pauses between them, which a busy machine stretches, made a double click two single
// clicks, and left keys held down after a window closed on their press. False off X.
inline bool SendInputBurst(std::initializer_list<std::pair<uint8_t, uint8_t>> events)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return false;
    xcb_connection_t* connection = x11->connection();
    for (const auto& [type, detail] : events)
        xcb_test_fake_input(connection, type, detail, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(connection);
    return true;
}
