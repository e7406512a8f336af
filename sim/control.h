#pragma once
// Run-time control: text commands, one a line, from standard input and from an
// optional Unix socket. Each command gets one reply line, "ok ..." or "error: ...".

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/device.h"
#include "sim/server.h"

namespace sim {

class Control
{
public:
    Control(Server &server, std::vector<std::unique_ptr<Device>> &devices);
    ~Control();

    // Executes one command line and returns the reply (without the newline).
    std::string execute(const std::string &line);

    void attachStdin();
    bool listenUnix(const std::string &path, std::string *error);

private:
    void readFrom(int fd, int replyFd);
    std::vector<Device *> select(const std::string &token, std::string *error);

    Server &server_;
    std::vector<std::unique_ptr<Device>> &devices_;
    struct LineBuffer {
        std::string text;  // the line so far, at most kMaxLine characters
        bool tooLong = false;
    };
    std::map<int, LineBuffer> buffers_;
    int unixListener_ = -1;
    std::string unixPath_;
};

}  // namespace sim
