// SPDX-License-Identifier: MIT
#include "simulator.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "control_language.h"
#include "controller.h"
#include "faults.h"
#include "frame_reader.h"
#include "output_queue.h"
#include "pty.h"

namespace kavrel::sim {

namespace {
using Clock = OutputQueue::Clock;
constexpr size_t kReadBlock = 4096;

// The request whose reply stands in for another one: the MCU version, or
// the HW version when the MCU version itself was asked.
Message OtherRequest(const Message& request) {
  const bool isMcuVersion =
      request.device == kDeviceMainBoard && request.command == kCommandRead && request.address == 1;
  return {kDeviceMainBoard, kCommandRead, static_cast<uint8_t>(isMcuVersion ? 2 : 1), {}};
}

// A due time already past counts as zero: ppoll rejects a negative timeout with EINVAL, and Serve
// would then leave its loop.
timespec Until(Clock::time_point due, Clock::time_point now) {
  const auto left = std::max(due - now, Clock::duration::zero());
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
  // tv_nsec has to stay below one second, so 1500000000 ns is split into 1 s and 500000000 ns.
  return {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}
}  // namespace

// One thread runs Serve: it reads the terminal, builds frames byte by byte, asks the faults and
// the controller for a reply and lets the output queue pace it out. The public methods run on the
// callers' threads, share this state under mutex and rouse the thread through wakeFd. Where both
// locks are needed, mutex is taken before requestsMutex; the reverse order could deadlock.
struct Simulator::Impl {
  explicit Impl(Options opts) : options(opts), output(opts.baud) {}

  void Serve();
  bool ReadLine();
  void OnByte(uint8_t byte, Clock::time_point readAt);
  void Answer(const Packet& packet, Clock::time_point requestEnd);
  void Enqueue(const Transmission& transmission, Clock::time_point requestEnd);
  void Record(const Bytes& frame);
  void Wake() const;
  void Reset();

  const Options options;
  PseudoTerminal terminal;
  // -1 while there is no eventfd; Wake then does nothing.
  int wakeFd = -1;
  std::thread thread;
  // Atomic because Serve tests it without holding mutex.
  std::atomic<bool> stopping{false};

  // Guards the model, the faults, the output queue and the receive state.
  mutable std::mutex mutex;
  // Set by Start before the thread runs, cleared by Serve when its loop ends and again by Stop.
  bool lineUp = false;
  // Replaced whole by a reset: its registry refers to its own members.
  std::unique_ptr<Controller> controller = std::make_unique<Controller>();
  FaultSet faults;
  OutputQueue output;
  FrameReader reader;
  // The raw bytes of the frame being received, start byte included, kept beside the reader's own
  // state so that a malformed frame can be recorded as it came.
  Bytes currentFrame;
  std::string trace;
  // When the modelled line will have delivered the last byte read so far; the delay of a reply
  // counts from here.
  Clock::time_point inputFreeAt{};
  size_t settingsAnswered = 0;

  // A lock of its own, so that a caller can sleep in WaitForRequests while the serving thread goes
  // on using the model.
  mutable std::mutex requestsMutex;
  mutable std::condition_variable requestsChanged;
  std::vector<Bytes> requests;
};

void Simulator::Impl::Wake() const {
  const uint64_t one = 1;
  // The eventfd stays readable until Serve drains it, so a wake sent just before ppoll starts is
  // not lost.
  if (wakeFd >= 0) (void)!write(wakeFd, &one, sizeof one);
}

void Simulator::Impl::Serve() {
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);  // pacing needs wake-ups on time
  std::optional<Clock::time_point> due;
  bool blocked = false;
  while (!stopping) {
    // POLLOUT is asked for only while output is blocked. A terminal that can take output would
    // otherwise end each wait at once and the loop would spin.
    pollfd fds[2] = {{terminal.master, static_cast<short>(POLLIN | (blocked ? POLLOUT : 0)), 0},
                     {wakeFd, POLLIN, 0}};
    timespec timeout{};
    if (due) timeout = Until(*due, Clock::now());
    // With nothing due the wait has no time limit and only input or Wake ends it. A signal is no
    // error: the pass goes on to the pump and waits again.
    if (ppoll(fds, 2, due ? &timeout : nullptr, nullptr) < 0 && errno != EINTR) break;
    if (fds[1].revents & POLLIN) {
      // Reading sets the counter back to zero, so several wakes cost one pass; left unread, it
      // would end every later wait at once.
      uint64_t count = 0;
      (void)!read(wakeFd, &count, sizeof count);
    }
    if (stopping) break;
    // Input is tested before the hang-up flags, so bytes that arrive together with a hang-up are
    // still read.
    if (fds[0].revents & POLLIN) {
      if (!ReadLine()) break;
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      break;
    }
    std::lock_guard<std::mutex> lock(mutex);
    // Runs on every pass, so replies queued by ReadLine and bytes queued by Send are looked at
    // right away. The time it returns limits the next wait.
    due = output.Pump(terminal.master, Clock::now());
    blocked = output.Blocked();
    if (output.Broken()) break;
  }
  std::lock_guard<std::mutex> lock(mutex);
  lineUp = false;
}

// False ends Serve: end of file or a real read error. A read that found nothing or was interrupted
// counts as success. Input beyond one block stays in the terminal and makes the next poll return
// at once.
bool Simulator::Impl::ReadLine() {
  uint8_t block[kReadBlock];
  // Read under the lock, so that once nothing is pending every byte read is
  // also handled (InputPending).
  std::lock_guard<std::mutex> lock(mutex);
  const ssize_t n = read(terminal.master, block, sizeof block);
  if (n < 0) return errno == EAGAIN || errno == EINTR;
  if (n == 0) return false;
  const Clock::time_point readAt = Clock::now();
  for (ssize_t i = 0; i < n; ++i) OnByte(block[i], readAt);
  return true;
}

void Simulator::Impl::OnByte(uint8_t byte, Clock::time_point readAt) {
  // Bytes read in one block are spread out as if they had come one by one. At 0.1 ms per byte, ten
  // bytes read together on an idle line end 1 ms after the read; if the line is still busy, they
  // queue behind the earlier ones.
  inputFreeAt = std::max(inputFreeAt, readAt) + output.ByteTime();
  // Taken before Feed, which may close the frame: asked afterwards, the end byte would look as if
  // it lay outside and be missing from the record.
  const bool wasInFrame = reader.InFrame();
  const FrameReader::Result result = reader.Feed(byte, trace);
  trace.clear();
  // A start byte always begins a new record, even in the middle of a frame, and drops the part
  // collected before it.
  if (byte == kFrameStart) {
    currentFrame.assign(1, byte);
  } else if (wasInFrame) {
    currentFrame.push_back(byte);
  }
  if (result == FrameReader::kMore) return;
  // A malformed frame is recorded but not answered, an overflowing one neither. Recording comes
  // first, so the request is counted before its reply is queued.
  if (result != FrameReader::kOverflow) Record(currentFrame);
  if (result == FrameReader::kPacket) Answer(reader.packet(), inputFreeAt);
  currentFrame.clear();
}

void Simulator::Impl::Record(const Bytes& frame) {
  {
    std::lock_guard<std::mutex> lock(requestsMutex);
    requests.push_back(frame);
  }
  // Notified after the lock is released, so a woken waiter does not run straight into it.
  requestsChanged.notify_all();
}

// A refusal is decided before the controller sees the request, so a refused write leaves the model
// unchanged. Without a reply from either, nothing is sent.
void Simulator::Impl::Answer(const Packet& packet, Clock::time_point requestEnd) {
  const Message request{packet.byDevice, packet.byCommand, packet.byAddress,
                        Bytes(packet.byData, packet.byData + packet.nDataLen)};
  std::optional<Reply> reply = faults.Refusal(request);
  if (!reply) reply = controller->Handle(request);
  if (!reply) return;
  // A write counts once, whether it is the reply itself or the message wrapped inside it.
  if (reply->message.command == kCommandWrite || (reply->inner && reply->inner->command == kCommandWrite)) {
    ++settingsAnswered;
  }
  const auto transmission =
      faults.Shape(*reply, [&] { return controller->Handle(OtherRequest(request)); });
  if (transmission) Enqueue(*transmission, requestEnd);
}

void Simulator::Impl::Enqueue(const Transmission& transmission, Clock::time_point requestEnd) {
  // The delay applies to the first piece only; later pieces may follow as soon as the queue and
  // their own pause allow.
  Clock::time_point notBefore = requestEnd + transmission.delay;
  for (const Piece& piece : transmission.pieces) {
    output.Enqueue(piece.bytes, notBefore, piece.pause);
    notBefore = requestEnd;
  }
}

// The line, what is on its way out and the request counts stay.
void Simulator::Impl::Reset() {
  // The caller holds mutex, since the serving thread uses the controller too.
  controller = std::make_unique<Controller>();
  faults.Clear();
}

Simulator::Simulator(Options options) : impl_(std::make_unique<Impl>(options)) {}

// A std::thread destroyed while still joinable would terminate the program.
Simulator::~Simulator() { Stop(); }

bool Simulator::Start(std::string* error) {
  if (Running()) {
    if (error) *error = "the simulator is already running";
    return false;
  }
  Stop();  // a line that broke by itself leaves its thread to join
  auto terminal = OpenPseudoTerminal(error);
  if (!terminal) return false;
  const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd < 0) {
    if (error) *error = std::string("eventfd: ") + std::strerror(errno);
    ClosePseudoTerminal(*terminal);
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->terminal = *terminal;
    impl_->wakeFd = wakeFd;
    // Half a frame or unsent output from the previous line must not run into the new one. The
    // controller, the faults and the recorded requests carry over.
    impl_->reader.Reset();
    impl_->currentFrame.clear();
    impl_->output.Clear();
    impl_->lineUp = true;
  }
  // Cleared before the thread starts, or Serve would return at once.
  impl_->stopping = false;
  impl_->thread = std::thread([this] { impl_->Serve(); });
  return true;
}

// The flag is set before the wake, so the woken thread sees it. The join comes before the lock,
// because Serve takes mutex on its way out, and before the descriptors are closed, because Serve
// polls them.
void Simulator::Stop() {
  if (impl_->thread.joinable()) {
    impl_->stopping = true;
    impl_->Wake();
    impl_->thread.join();
  }
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->lineUp = false;
  impl_->output.Clear();
  ClosePseudoTerminal(impl_->terminal);
  if (impl_->wakeFd >= 0) close(impl_->wakeFd);
  impl_->wakeFd = -1;
}

void Simulator::Hangup() { Stop(); }

bool Simulator::Running() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->lineUp;
}

const std::string& Simulator::SlavePath() const { return impl_->terminal.slavePath; }

std::string Simulator::Command(const std::string& line) {
  ControlOutcome outcome;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    outcome = ExecuteControl(line, *impl_->controller, impl_->faults, {RequestCount(), impl_->settingsAnswered});
    if (outcome.reset) impl_->Reset();
  }
  // Send and Hangup lock mutex themselves and it is not recursive, so both run after the block
  // above has released it. Output goes first, as a hang-up clears the queue.
  if (!outcome.output.empty() && !Send(outcome.output)) return Error("the line is down");
  if (outcome.hangup) Hangup();
  return outcome.reply;
}

std::string Simulator::Help() { return ControlHelp(); }

bool Simulator::Send(const std::vector<uint8_t>& bytes) {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (!impl_->lineUp) return false;
    impl_->output.Enqueue(bytes, Clock::now(), {});
  }
  // The serving thread may be waiting without a time limit and would not notice the new bytes.
  impl_->Wake();
  return true;
}

std::vector<std::vector<uint8_t>> Simulator::Requests() const {
  std::lock_guard<std::mutex> lock(impl_->requestsMutex);
  return impl_->requests;
}

bool Simulator::InputPending() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  int pending = 0;
  // A failed ioctl counts as nothing pending.
  return ioctl(impl_->terminal.master, FIONREAD, &pending) == 0 && pending > 0;
}

size_t Simulator::RequestCount() const {
  std::lock_guard<std::mutex> lock(impl_->requestsMutex);
  return impl_->requests.size();
}

bool Simulator::WaitForRequests(size_t n, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(impl_->requestsMutex);
  // Returns at once if n requests are already there, otherwise whether they came in time. Requests
  // removed by ClearRequests no longer count.
  return impl_->requestsChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                         [&] { return impl_->requests.size() >= n; });
}

void Simulator::ClearRequests() {
  std::lock_guard<std::mutex> lock(impl_->requestsMutex);
  // The count of answered settings that Command passes on is not reset here.
  impl_->requests.clear();
}

}  // namespace kavrel::sim
