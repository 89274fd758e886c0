#pragma once

#include <string>

#include <sys/types.h>

// An X server of the test's own (Xvfb) on the first free display number,
// reachable only through its local socket. Killed, by its process id, when
// the object goes, unless the test killed it before.
class XvfbServer {
public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // The Xvfb program on PATH; empty when it is not installed.
    static std::string Program();

    // ":N" once the server runs; empty when it did not start (Error() says why).
    const std::string& Display() const { return m_display; }
    const std::string& Error() const { return m_error; }

    // The server dies at once (SIGKILL), as a crashed one does; waits for it.
    void Kill();

private:
    pid_t m_pid = -1;
    std::string m_display;
    std::string m_error;
};
