// Link and IPv4 address changes from a NETLINK_ROUTE socket. Netlink sockets do
// not support shutdown, so an eventfd wakes the reader when the watch stops.
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <thread>

#include "engine/discovery/interface_changes.h"
#include "base/log.h"

namespace localsend {

struct InterfaceChanges::Watch {
  int netlink = -1;
  int wake = -1;
  std::thread reader;

  ~Watch() {
    if (netlink >= 0) ::close(netlink);
    if (wake >= 0) ::close(wake);
  }
};

namespace {

bool isChange(std::uint16_t type) {
  return type == RTM_NEWLINK || type == RTM_DELLINK || type == RTM_NEWADDR || type == RTM_DELADDR;
}

// Reads what is queued; true when a change was among it or notifications were
// lost (the queue overran), since either way the interfaces must be looked at.
bool drain(int netlink) {
  alignas(nlmsghdr) char buffer[16384];
  bool changed = false;
  for (;;) {
    ssize_t got = ::recv(netlink, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0) {
      if (errno == EINTR) continue;
      return changed || errno == ENOBUFS;
    }
    if (got == 0) return changed;
    int left = static_cast<int>(got);
    for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, left);
         message = NLMSG_NEXT(message, left)) {
      changed = changed || isChange(message->nlmsg_type);
    }
  }
}

void readChanges(int netlink, int wake, const std::function<void()>& changed) {
  pollfd watched[2] = {{netlink, POLLIN, 0}, {wake, POLLIN, 0}};
  for (;;) {
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watched[1].revents != 0) return;
    if (watched[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
      if (!(watched[0].revents & POLLIN)) return;
    }
    if (drain(netlink)) changed();
  }
}

}  // namespace

InterfaceChanges::InterfaceChanges(std::function<void()> changed) : changed_(std::move(changed)) {}

InterfaceChanges::~InterfaceChanges() { stop(); }

bool InterfaceChanges::start(std::string* error) {
  if (watch_) return true;
  auto watch = std::make_unique<Watch>();
  auto fail = [error](const char* call) {
    if (error) *error = std::string(call) + " " + std::to_string(errno);
    return false;
  };
  watch->netlink = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (watch->netlink < 0) return fail("socket");
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
  if (::bind(watch->netlink, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return fail("bind");
  watch->wake = ::eventfd(0, EFD_CLOEXEC);
  if (watch->wake < 0) return fail("eventfd");
  int netlink = watch->netlink, wake = watch->wake;
  watch->reader = std::thread([netlink, wake, this] {
    base::guardedStep("watching interface changes", [&] { readChanges(netlink, wake, changed_); });
  });
  watch_ = std::move(watch);
  return true;
}

void InterfaceChanges::stop() {
  if (!watch_) return;
  std::uint64_t one = 1;
  ssize_t wrote = ::write(watch_->wake, &one, sizeof one);
  (void)wrote;  // an eventfd counter cannot be full after a single write
  if (watch_->reader.joinable()) watch_->reader.join();
  watch_.reset();
}

}  // namespace localsend
