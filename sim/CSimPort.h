#pragma once

#include <termios.h>
#include <string>
#include <string_view>

// Where the simulated receiver writes and what it reads its commands from:
// a pseudo-terminal of its own, a device or file given by path, or standard
// output (with commands from standard input).
//
// On a tty (the pty's master side, or a device) writes never block: what does
// not fit in the tty's buffer is lost, as a receiver's bytes are lost when
// nobody listens. Files and pipes take every byte.
class CSimPort {
public:
    CSimPort() = default;
    ~CSimPort();
    CSimPort(const CSimPort&) = delete;
    CSimPort& operator=(const CSimPort&) = delete;

    // A new pseudo-terminal: its slave side in raw mode (no echo, no line
    // editing, bytes passed as they are) and held open by us, so that the
    // master sees no hangup between the monitor's opens and closes.
    bool OpenPty(std::string& error);

    // A device or file; "-" is standard output and standard input.
    bool OpenPath(const std::string& path, std::string& error);

    void Close();
    bool IsOpen() const { return m_out >= 0; }

    // The slave's path of the pseudo-terminal; empty otherwise.
    const std::string& SlavePath() const { return m_slavePath; }

    // False when the output failed for good (a closed pipe, a full disk).
    bool Write(std::string_view bytes);

    // -1 when there is nothing to read commands from (any more).
    int InputFd() const { return m_in; }

    // The output descriptor, and whether it loses what does not fit (a tty)
    // rather than waiting (a file or pipe).
    int OutputFd() const { return m_out; }
    bool DropsWhenFull() const { return m_bDropWhenFull; }

    // What has arrived, read without waiting; empty when nothing has.
    std::string ReadAvailable();

    // The speed in baud the terminal is set to (for a pseudo-terminal: what
    // the monitor set on its side); 0 when it is no terminal or the speed is
    // unknown.
    int TerminalBaud() const;
    // The speed as a number of baud for a termios speed; 0 for none.
    static int BaudOf(speed_t speed);
    // The termios speed for a number of baud; B0 for none.
    static speed_t SpeedOf(int baud);

private:
    int m_out = -1;
    int m_in = -1;
    int m_slave = -1;       // our own hold on the pty's slave side
    bool m_bOwned = false;  // m_out (and m_in, the same descriptor) is ours to close
    bool m_bDropWhenFull = false;
    bool m_bRestoreTty = false;  // a device whose settings we changed
    struct termios m_savedTty {};
    std::string m_slavePath;
};
