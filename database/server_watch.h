#pragma once
// The server connections of the process, watched from one thread of their own. While a
// connection is busy (a storing batch, a creation of tables: the program waits for its
// answers), nothing arriving from the server, and nothing of what was sent being
// acknowledged, for longer than its limit (the statement time-out and a margin: the server
// ends a slow statement itself well before) means the server is gone: the socket is shut
// down, so libpq's wait in the kernel returns with an error. breakAll() does the same to every
// connection at once, for a stop signal that found the program waiting on a server.
//
// The silence is seen on TCP only (the kernel's counts of the connection); breakAll() covers
// Unix sockets too.
class ServerWatch
{
public:
    // Watches `socket` for the connection `owner` (until remove); a limit of 0 only breaks.
    static void add(const void *owner, int socket, int statementTimeoutMs);
    // Before the socket is closed: the watch never touches a number the system may give again.
    static void remove(const void *owner);
    static void breakAll();

    // Whether the watch cut the connection of `owner`, and why (for its messages).
    enum class Cut { None, Silence, Stop };
    static Cut cutOf(const void *owner);

    // While one lives, `owner` waits for its server's answers (nothing when it is not watched).
    class Busy
    {
    public:
        explicit Busy(const void *owner);
        ~Busy();
        Busy(const Busy &) = delete;
        Busy &operator=(const Busy &) = delete;

    private:
        const void *owner_;
    };

    // How much longer than the statement time-out an answer may take before the server is
    // taken as gone.
    static constexpr int kReplyMarginMs = 5000;
};
