#include "proxy/deadline.h"

#include <optional>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>

#include <boost/asio/execution_context.hpp>
#include <boost/asio/steady_timer.hpp>

namespace twk::agent {

namespace net = boost::asio;

// The deadlines of one engine context and the one timer that checks them. The timer runs only
// while some deadline exists, so an agent without connections does not wake up.
class DeadlineTicker : public net::execution_context::service {
 public:
  static net::execution_context::id id;

  explicit DeadlineTicker(net::execution_context& context) : service(context) {}

  void add(Deadline& d, const net::any_io_executor& executor) {
    d.index_ = entries_.size();
    entries_.push_back(&d);
    if (!timer_) timer_.emplace(executor);
    if (!armed_) arm();
  }

  void remove(Deadline& d) {
    Deadline* last = entries_.back();
    entries_[d.index_] = last;
    last->index_ = d.index_;
    entries_.pop_back();
  }

 private:
  void shutdown() override {
    entries_.clear();
    timer_.reset();
  }

  void arm() {
    armed_ = true;
    timer_->expires_after(kDeadlineTick);
    timer_->async_wait([this](const boost::system::error_code& ec) {
      if (ec) return;
      tick();
    });
  }

  void tick() {
    const auto now = Deadline::Clock::now();
    // Expiring only shuts a socket down: no entry is added or removed while this runs.
    for (Deadline* d : entries_) {
      if (d->at_ <= now) d->expire();
    }
    armed_ = false;
    if (!entries_.empty()) arm();
  }

  std::vector<Deadline*> entries_;
  std::optional<net::steady_timer> timer_;
  bool armed_ = false;
};

net::execution_context::id DeadlineTicker::id;

namespace {

std::uint64_t inodeOf(int fd) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_ino);
}

}  // namespace

Deadline::Deadline(const net::any_io_executor& executor)
    : ticker_(net::use_service<DeadlineTicker>(net::query(executor, net::execution::context))) {
  ticker_.add(*this, executor);
}

Deadline::~Deadline() { ticker_.remove(*this); }

void Deadline::watch(int fd) { watch(fd, inodeOf(fd)); }

void Deadline::watch(int fd, std::uint64_t socketId) {
  fd_ = fd;
  inode_ = socketId;
  at_ = Clock::time_point::max();
  expired_ = false;
}

void Deadline::expire() {
  at_ = Clock::time_point::max();
  if (fd_ < 0 || inodeOf(fd_) != inode_) return;
  expired_ = true;
  // Reads see the end of the stream and writes fail; the owner closes the socket as usual.
  ::shutdown(fd_, SHUT_RDWR);
}

}  // namespace twk::agent
