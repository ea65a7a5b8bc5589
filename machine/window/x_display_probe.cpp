// The probe of the X display before a window connects: DISPLAY read as Xlib
// reads it ([tcp/|unix/]host:number[.screen]), one connection, a setup request
// without authorisation, and a bounded wait for the first byte of any reply;
// and the ends of a lost connection and of a refused request.
#include "machine/window/x_display_probe.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/signals.h"
#include "machine/messages.h"

// The connection setup: little-endian, protocol 11.0, no authorisation.
static const unsigned char setup_request[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};

static long long now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Waits until fd is ready for what events asks, or the deadline; true when ready.
static bool ready_by(int fd, short events, long long deadline)
{
    for (;;) {
        long long left = deadline - now_ms();
        if (left <= 0) return false;
        pollfd wanted = {fd, events, 0};
        int polled = poll(&wanted, 1, static_cast<int>(left));
        if (polled > 0) return true;
        if (polled == 0) return false;
    }
}

// The local server's socket: the abstract name first, as Xlib tries it, then
// the file; -1 when neither takes the connection.
static int connect_local(int number)
{
    for (int abstract = 1; abstract >= 0; abstract--) {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path + abstract, sizeof address.sun_path - 1, "/tmp/.X11-unix/X%d", number);
        socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + abstract +
                                                  std::strlen(address.sun_path + abstract));
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) return fd;
        if (fd >= 0) close(fd);
    }
    return -1;
}

// A TCP connection to port 6000 + number of host, made by the deadline; -1
// when none is.
static int connect_tcp(const char* host, int number, long long deadline)
{
    char port[16];
    std::snprintf(port, sizeof port, "%d", 6000 + number);
    addrinfo hints = {};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, port, &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* at = found; at != nullptr && fd < 0; at = at->ai_next) {
        fd = socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, at->ai_protocol);
        if (fd < 0) continue;
        bool connected = connect(fd, at->ai_addr, at->ai_addrlen) == 0;
        int error = 0;
        socklen_t size = sizeof error;
        if (!connected && ready_by(fd, POLLOUT, deadline) && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0)
            connected = error == 0;
        if (!connected) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    return fd;
}

bool x_display_answers(int milliseconds)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '/') return true; // none, or a launcher's socket path
    const char* colon = std::strrchr(display, ':');
    if (colon == nullptr || colon[1] < '0' || colon[1] > '9') return true;
    int number = std::atoi(colon + 1);
    char host[256];
    int host_length = static_cast<int>(colon - display);
    if (host_length >= static_cast<int>(sizeof host) || (host_length > 0 && display[host_length - 1] == ':'))
        return true; // too long, or DECnet's "::"
    std::memcpy(host, display, host_length);
    host[host_length] = 0;
    const char* name = host;
    bool local = false;
    if (std::strncmp(name, "unix/", 5) == 0 || std::strcmp(name, "unix") == 0) local = true;
    if (std::strncmp(name, "tcp/", 4) == 0 || std::strncmp(name, "unix/", 5) == 0) name = std::strchr(name, '/') + 1;
    local = local || name[0] == 0;
    long long deadline = now_ms() + milliseconds;
    int fd = local ? connect_local(number) : connect_tcp(name, number, deadline);
    if (fd < 0) return true; // refused or unknown: the library says why
    bool answered = false;
    if (write(fd, setup_request, sizeof setup_request) == static_cast<ssize_t>(sizeof setup_request))
        answered = ready_by(fd, POLLIN, deadline);
    else
        answered = true; // a link that breaks at once fails the library's connection just as fast
    close(fd);
    return answered;
}

// ---- X's handlers -------------------------------------------------------------------------

bool x_display_lost;

int x_lose_display(Display*)
{
    x_display_lost = true;
    end_if_saved();
    if (!claim_the_end()) wait_for_the_end();
    end_unsaved(message_text(msg_display_lost));
}

int x_pass_over_refused_request(Display*, XErrorEvent*)
{
    return 0;
}
