#include "dos/output_relay.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace dos {

void relay_output(int fd, OutputSink& sink) {
  char buffer[4096];
  int wakeup = sink.wakeup_fd();
  for (;;) {
    // With nothing else to watch, the read itself waits.
    pollfd watched[2] = {{fd, POLLIN, 0}, {wakeup, POLLIN, 0}};
    const int ready = wakeup >= 0 ? ::poll(watched, 2, -1) : 1;
    if (wakeup < 0) watched[0].revents = POLLIN;
    if (ready < 0 && errno == EINTR) continue;
    if (ready > 0 && wakeup >= 0 && watched[1].revents != 0) {
      // A descriptor that fails or ends is no longer watched; the bytes
      // still come.
      if (watched[1].revents & (POLLERR | POLLHUP | POLLNVAL)) {
        wakeup = -1;
      } else {
        sink.woken();
      }
    }
    if (ready > 0 && watched[0].revents == 0) continue;
    // Readable, at its end, or poll failed: a read tells which.
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) {
      // A pipe that does not block: waited for alone.
      pollfd alone = {fd, POLLIN, 0};
      ::poll(&alone, 1, -1);
      continue;
    }
    if (got <= 0) return;
    sink.write(std::string_view(buffer, static_cast<std::size_t>(got)));
  }
}

}  // namespace dos
