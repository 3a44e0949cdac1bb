// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/posix/unix_socket.h"
#include "platform/serial_port.h"

namespace kavrel::platform {

namespace {

constexpr int kTimeCriticalPriority = 15;

int Fd(PortHandle port) { return static_cast<int>(port); }

int FailAndClose(int fd) {
  const int error = errno;
  ::close(fd);
  return error;
}

}  // namespace

int OpenPortAt(const char* path, PortHandle* port) {
  if (NamesUnixSocket(path)) {
    int fd = -1;
    const int error = ConnectUnixSocket(path, &fd);
    if (error == 0) *port = fd;
    return error;
  }
  const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  // TIOCEXCL keeps other opens out, but root may still open the device: the
  // advisory lock also holds between cooperating processes running as root.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return FailAndClose(fd);
  if (::ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY) return FailAndClose(fd);
  *port = fd;
  return 0;
}

PortStep ConfigurePort(PortHandle port, int* error) {
  if (IsUnixSocket(Fd(port))) return PortStep::kNone;  // the service owns the line settings
  termios tio{};
  if (::tcgetattr(Fd(port), &tio) != 0) {
    *error = errno;
    return PortStep::kGetState;
  }
  ::cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
  tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  if (::cfsetispeed(&tio, B115200) != 0 || ::cfsetospeed(&tio, B115200) != 0 ||
      ::tcsetattr(Fd(port), TCSANOW, &tio) != 0) {
    *error = errno;
    return PortStep::kSetState;
  }
  // DTR and RTS inactive. A pseudo-terminal has no modem lines (ENOTTY/EINVAL).
  const int lines = TIOCM_DTR | TIOCM_RTS;
  if (::ioctl(Fd(port), TIOCMBIC, &lines) != 0 && errno != ENOTTY && errno != EINVAL) {
    *error = errno;
    return PortStep::kSetState;
  }
  return PortStep::kNone;
}

int PurgePort(PortHandle port) {
  if (IsUnixSocket(Fd(port))) return 0;
  return ::tcflush(Fd(port), TCIOFLUSH) == 0 ? 0 : errno;
}

void ClosePort(PortHandle port) {
  if (port != kInvalidPort) ::close(Fd(port));
}

int WritePort(PortHandle port, const uint8_t* data, size_t len, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (len > 0) {
    const ssize_t n = WriteNoSignal(Fd(port), data, len);
    if (n > 0) {
      data += n;
      len -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return errno;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return ETIMEDOUT;
    pollfd pfd{Fd(port), POLLOUT, 0};
    ::poll(&pfd, 1, static_cast<int>(left.count()));
  }
  return 0;
}

// The watcher waits in epoll, edge-triggered on the port. Waiting in poll() or
// a blocking read would ask the terminal layer for input on every way back to
// sleep, and a terminal with no input then waits for its input worker to
// finish; the receiver, at real-time priority, has usually just preempted that
// worker to take the bytes it delivered, so each reply cost a second sleep and
// wake-up. epoll only asks the port when it has signalled, so the receiver
// reads once per arrival and sleeps at once.
PortWatcher::PortWatcher()
    : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), poller_(::epoll_create1(EPOLL_CLOEXEC)) {
  if (wake_ < 0 || poller_ < 0) return;
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = static_cast<int>(wake_);
  if (::epoll_ctl(static_cast<int>(poller_), EPOLL_CTL_ADD, static_cast<int>(wake_), &event) != 0) {
    ::close(static_cast<int>(poller_));
    poller_ = -1;
  }
}

PortWatcher::~PortWatcher() {
  if (wake_ >= 0) ::close(static_cast<int>(wake_));
  if (poller_ >= 0) ::close(static_cast<int>(poller_));
}

bool PortWatcher::Valid() const { return wake_ >= 0 && poller_ >= 0; }

bool PortWatcher::Watch(PortHandle port) {
  if (port == watched_) return true;
  epoll_event event{};
  event.events = EPOLLIN | EPOLLET;
  event.data.fd = Fd(port);
  if (::epoll_ctl(static_cast<int>(poller_), EPOLL_CTL_ADD, Fd(port), &event) != 0) return false;
  watched_ = port;
  return true;
}

PortWatcher::Result PortWatcher::WaitAndRead(PortHandle port, uint8_t* buf, size_t cap, size_t* got) {
  if (!Watch(port)) return kGone;
  for (;;) {
    if (!mayHaveMore_) {
      epoll_event events[2];
      const int ready = ::epoll_wait(static_cast<int>(poller_), events, 2, -1);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return kGone;
      }
      for (int i = 0; i < ready; ++i) {
        if (events[i].data.fd == static_cast<int>(wake_)) return kWoken;
      }
    }
    const ssize_t n = ::read(Fd(port), buf, cap);
    if (n > 0) {
      *got = static_cast<size_t>(n);
      mayHaveMore_ = *got == cap;
      return kData;
    }
    // Edge-triggered: an interrupted read must be retried before waiting again.
    mayHaveMore_ = n < 0 && errno == EINTR;
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    return kGone;  // end of file, EIO after a hang-up, or any other read error
  }
}

void PortWatcher::WaitForWake() {
  pollfd pfd{static_cast<int>(wake_), POLLIN, 0};
  while (::poll(&pfd, 1, -1) < 0 && errno == EINTR) {
  }
}

void PortWatcher::Wake() {
  const uint64_t one = 1;
  while (::write(static_cast<int>(wake_), &one, sizeof one) < 0 && errno == EINTR) {
  }
}

bool RaiseThreadPriority(std::thread& thread, int* priority) {
  sched_param param{};
  param.sched_priority = kTimeCriticalPriority;
  if (pthread_setschedparam(thread.native_handle(), SCHED_FIFO, &param) != 0) return false;
  int policy = 0;
  if (pthread_getschedparam(thread.native_handle(), &policy, &param) != 0) return false;
  *priority = param.sched_priority;
  return true;
}

void UseNormalPriority() {
  const sched_param param{};
  pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
}

}  // namespace kavrel::platform
