/*
 * Receives a logger's requests as UDP datagrams on a thread of its own and sends the replies back.
 * Opening checks the address and the list of senders before it makes a socket, and the constructor
 * starts the thread. That thread sleeps in poll on the socket and on an eventfd, which other
 * threads write to when a reply is queued or the port is to stop. A datagram passes the sender
 * list, then the rate and queue limits, and is then handed to the deliver callback together with
 * the raw socket address that a reply must name.
 */
#include "platform/ControlSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "engine/Text.h"
#include "engine/Translate.h"
#include "platform/Syscalls.h"

namespace vadazu {

// The sources the port obeys: addresses as 16 bytes, IPv4 in its IPv6-mapped form. Empty for
// a loopback port with no list, which obeys every source (all are on this machine).
struct ControlSocket::Source {
    std::vector<in6_addr> addresses;
};

namespace {

constexpr char kEsc = 27;

in6_addr mapped(const in_addr& v4) {
    in6_addr a{};
    a.s6_addr[10] = 0xFF;
    a.s6_addr[11] = 0xFF;
    std::memcpy(&a.s6_addr[12], &v4, 4);
    return a;
}

// Only the address counts; the sender's port number plays no part in the match.
bool sameAddress(const in6_addr& a, const in6_addr& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The address of a socket address, or false for another family.
bool addressOf(const sockaddr_storage& s, in6_addr& out) {
    if (s.ss_family == AF_INET) {
        out = mapped(reinterpret_cast<const sockaddr_in&>(s).sin_addr);
        return true;
    }
    if (s.ss_family == AF_INET6) {
        out = reinterpret_cast<const sockaddr_in6&>(s).sin6_addr;
        return true;
    }
    return false;
}

bool loopback(const in6_addr& a) {
    if (IN6_IS_ADDR_LOOPBACK(&a))
        return true;
    // For IPv4 the whole 127.x.x.x block is loopback, not just 127.0.0.1.
    return IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127;
}

bool parseAddress(const std::string& text, in6_addr& out) {
    std::string t = text;
    // Brackets are taken off only when something stands between them. What remains must be a
    // numeric address: inet_pton looks up no names.
    if (t.size() > 2 && t.front() == '[' && t.back() == ']')
        t = t.substr(1, t.size() - 2);
    in_addr v4{};
    if (inet_pton(AF_INET, t.c_str(), &v4) == 1) {
        out = mapped(v4);
        return true;
    }
    return inet_pton(AF_INET6, t.c_str(), &out) == 1;
}

// Closes what open holds so far and passes the message through. The caller builds the message from
// errno before this body runs, so the closes cannot change the error it reports.
std::string closeWith(int fd, int wakeFd, std::string why) {
    if (fd >= 0)
        ::close(fd);
    if (wakeFd >= 0)
        ::close(wakeFd);
    return why;
}

}  // namespace

std::unique_ptr<ControlSocket> ControlSocket::open(const std::string& listen,
                                                   const std::string& allowed, Deliver deliver,
                                                   std::string& message, Log log) {
    // Every refusal names the port and says that logger control is off.
    const auto cannot = [&listen](const std::string& why) {
        return fill(translate("vadazu",
                              "The logger control port %1 (Uredjaji Mreza) cannot be opened: %2. "
                              "Logger control is off."),
                    {listen, why});
    };
    // The last colon separates the port, since an IPv6 address has colons itself: "[::1]:5000"
    // splits into "[::1]" and "5000".
    const std::size_t colon = listen.rfind(':');
    if (colon == std::string::npos || colon + 1 == listen.size()) {
        message = cannot(translate("vadazu", "it is not ADDRESS:PORT"));
        return nullptr;
    }
    std::string host = listen.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    const std::string service = listen.substr(colon + 1);

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    // An empty host, as in ":5000", is passed as null, which together with AI_PASSIVE means every
    // local address. The port must be numeric.
    if (const int rc =
            ::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found);
        rc != 0) {
        message = cannot(systemText(::gai_strerror(rc)));
        return nullptr;
    }
    // Only the first address found is used. It is copied because the list is freed, and its length
    // is kept because bind wants the length of the family, not of the storage.
    sockaddr_storage bindTo{};
    const socklen_t bindLength = found->ai_addrlen;
    std::memcpy(&bindTo, found->ai_addr, found->ai_addrlen);
    ::freeaddrinfo(found);

    auto sources = std::make_shared<Source>();
    std::string list = allowed;
    // `start` moves one past each comma, so at the last entry it passes the end and the loop
    // stops. Empty entries, as in "a,,b" or an empty list, are skipped, but one bad entry refuses
    // the whole port.
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string entry(trimmedBlanks(std::string_view(list).substr(start, comma - start)));
        start = comma + 1;
        if (entry.empty())
            continue;
        in6_addr a{};
        if (!parseAddress(entry, a)) {
            message = cannot(
                fill(translate("vadazu", "\"%1\" in Uredjaji MrezaDozvoljeni is not an address"),
                     {entry}));
            return nullptr;
        }
        sources->addresses.push_back(a);
    }
    in6_addr local{};
    // The address for every interface is not loopback either, so it needs a list too.
    if (!addressOf(bindTo, local) || (!loopback(local) && sources->addresses.empty())) {
        message = cannot(translate("vadazu",
                                   "anyone who reaches it can key the transmitter, so an address "
                                   "other than loopback needs the senders it obeys in Uredjaji "
                                   "MrezaDozvoljeni"));
        return nullptr;
    }

    // Non-blocking, because receiveAll reads until nothing is left and must then return to poll.
    const int fd = ::socket(bindTo.ss_family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        message = cannot(errorText(errno));
        return nullptr;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&bindTo), bindLength) != 0) {
        // Saved at once: the calls that build the message may change errno.
        const int error = errno;
        message = closeWith(
            fd, -1,
            cannot(error == EADDRINUSE ? fill(translate("vadazu",
                                                        "%1 (is another keyer, such as cwdaemon, "
                                                        "already there?)"),
                                              {errorText(error)})
                                       : errorText(error)));
        return nullptr;
    }
    // Asks the system which port it bound, because a port of 0 lets the system choose one.
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength);
    const std::uint16_t port =
        ntohs(bound.ss_family == AF_INET ? reinterpret_cast<sockaddr_in&>(bound).sin_port
                                         : reinterpret_cast<sockaddr_in6&>(bound).sin6_port);
    const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        message = closeWith(fd, -1, cannot(errorText(errno)));
        return nullptr;
    }
    message.clear();
    return std::unique_ptr<ControlSocket>(new ControlSocket(fd, wakeFd, port, std::move(sources),
                                                            std::move(deliver), std::move(log)));
}

ControlSocket::ControlSocket(int fd, int wakeFd, std::uint16_t port,
                             std::shared_ptr<const Source> allowed, Deliver deliver, Log log)
    : fd_(fd),
      wakeFd_(wakeFd),
      port_(port),
      allowed_(std::move(allowed)),
      deliver_(std::move(deliver)),
      log_(std::move(log)) {
    // Started in the body, after the initializer list, so that the descriptors, the sender list
    // and the callbacks are in place before run reads them.
    thread_ = std::thread([this] { run(); });
    handle_ = thread_.native_handle();
}

ControlSocket::~ControlSocket() {
    // The flag is set before the wake-up. The other way round, the thread could wake, find it
    // still false and go back to an endless poll. The descriptors are closed only after the join,
    // when the thread no longer uses them. A thread cannot join itself, so this must not run
    // inside the deliver callback.
    stop_.store(true);
    const std::uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
    if (thread_.joinable())
        thread_.join();
    ::close(fd_);
    ::close(wakeFd_);
}

// Only queues the text; the port's thread sends it. `client` is the address exactly as the deliver
// callback got it. When kMaxWaitingReplies are queued, a further reply is dropped.
void ControlSocket::reply(const std::string& client, const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        if (replies_.size() >= kMaxWaitingReplies)
            return;
        replies_.emplace_back(client, text);
    }
    // Written after the lock is released, so the woken thread does not run straight into a mutex
    // still held here.
    const std::uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
}

namespace {
std::int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

bool ControlSocket::realtime() const {
    int policy = SCHED_OTHER;
    sched_param param{};
    // Asks the system through the stored handle, so it tells of the port's thread whichever thread
    // calls.
    return ::pthread_getschedparam(handle_, &policy, &param) == 0 &&
           (policy == SCHED_FIFO || policy == SCHED_RR);
}

// Changes the calling thread, so it belongs on the port's own thread. `realtime_` follows only a
// change that succeeded, and a call for the state already in force costs no system call.
void ControlSocket::setRealtime(bool on) {
    if (on == realtime_)
        return;
    sched_param param{};
    param.sched_priority = on ? sched_get_priority_min(SCHED_FIFO) : 0;
    if (::pthread_setschedparam(::pthread_self(), on ? SCHED_FIFO : SCHED_OTHER, &param) == 0)
        realtime_ = on;
}

// For one second from here, run neither follows the keying thread's CPU nor asks for real-time
// priority, so a stream of datagrams is handled at normal priority.
void ControlSocket::flooding(std::int64_t nowNs) {
    lastFloodNs_ = nowNs;
}

void ControlSocket::follow(const std::atomic<int>& cpu) {
    // Only the address is kept, so the atomic must outlive this thread.
    follow_.store(&cpu);
}

void ControlSocket::run() {
    // Named for top -H and the bench's count per thread.
    ::pthread_setname_np(::pthread_self(), "vadazu-control");
    // Without the right (rtprio) it stays at normal priority.
    setRealtime(true);
    // Remembers whether the first attempt worked, so that without the right the loop does not try
    // again on each turn.
    mayRealtime_ = realtime_;
    while (!stop_.load()) {
        // Waiting on the keying thread's CPU, it wakes the keying thread there, which preempts
        // it at once rather than waiting for a CPU that sleeps to wake up. Moved there, not
        // held: it runs elsewhere when that CPU is taken.
        const bool quiet = steadyNs() - lastFloodNs_ >= 1'000'000'000;
        if (const std::atomic<int>* follow = follow_.load(); follow && quiet) {
            const int cpu = follow->load(std::memory_order_relaxed);
            cpu_set_t allowed;
            if (cpu >= 0 && cpu < CPU_SETSIZE && ::sched_getcpu() != cpu &&
                ::pthread_getaffinity_np(::pthread_self(), sizeof allowed, &allowed) == 0 &&
                CPU_ISSET(cpu, &allowed)) {
                // Narrowing the mask to one CPU is what moves the thread; putting the old mask
                // back then frees it again. The mask read above serves twice, to check that the
                // CPU is permitted and to restore.
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                if (::pthread_setaffinity_np(::pthread_self(), sizeof one, &one) == 0)
                    (void)::pthread_setaffinity_np(::pthread_self(), sizeof allowed, &allowed);
            }
        }
        // Real-time for its wake-up alone: it hands on at normal priority, so that it does not
        // hold off the keying thread it wakes on its CPU.
        if (mayRealtime_ && quiet)
            setRealtime(true);
        // There is no timeout, so whatever needs this thread must write to the eventfd. Poll
        // reports a state, not a change: a datagram that arrived before the call still ends it at
        // once.
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (realtime_)
            setRealtime(false);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents & POLLIN) {
            // One read resets the counter, however many writes it holds. It comes before
            // sendReplies takes the queue, so a reply queued after that leaves a wake-up of its
            // own and is not left waiting.
            std::uint64_t count = 0;
            (void)!::read(wakeFd_, &count, sizeof count);
        }
        sendReplies();
        if (fds[0].revents & POLLIN)
            receiveAll();
    }
}

void ControlSocket::receiveAll() {
    // Longer than any request, so that a datagram is never split.
    char buffer[2048];
    for (int read = 0;; ++read) {
        // Reached after kRealtimeBatch reads in one drain: so many datagrams at once count as a
        // flood even if every one is admitted.
        if (read == kRealtimeBatch)
            flooding(steadyNs());
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, 0,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0)
            return;  // drained (EAGAIN), or an error the next datagram will not have
        in6_addr source{};
        // An empty list skips the test, which open permits only on a loopback address.
        if (!allowed_->addresses.empty()) {
            bool ok = addressOf(from, source);
            if (ok) {
                ok = false;
                for (const in6_addr& a : allowed_->addresses)
                    ok = ok || sameAddress(a, source);
            }
            if (!ok) {
                // Dropped before admit is asked, so a sender not on the list uses up none of the
                // shared allowances.
                droppedSources_.fetch_add(1);
                flooding(steadyNs());
                continue;
            }
        }
        // ESC followed by "4" or "0" is an abort, for which admit keeps an allowance and queue
        // room apart.
        const bool abort = n >= 2 && buffer[0] == kEsc && (buffer[1] == '4' || buffer[1] == '0');
        const std::int64_t now = steadyNs();
        // The key is the whole socket address, so two programs on one machine with different ports
        // are two clients.
        if (!admit(reinterpret_cast<const char*>(&from), fromLength, abort, now)) {
            flooding(now);
            continue;
        }
        std::string datagram(buffer, static_cast<std::size_t>(n));
        // Raised before the hand-over, so the count already includes this datagram while the
        // callback runs.
        waiting_.fetch_add(1);
        deliver_(std::move(datagram),
                 std::string(reinterpret_cast<const char*>(&from), fromLength));
    }
}

// An allowance that refills with time up to `most`, each request costing 1. With 10 a second and
// 0.5 left, 100 ms add 1.0; the request takes 1 and leaves 0.5. A refused request costs nothing,
// and the fraction gained so far is kept. `atNs` of 0 means not used yet, so nothing is added the
// first time.
bool ControlSocket::Allowance::take(std::int64_t nowNs) {
    if (atNs != 0)
        left = std::min(most, left + static_cast<double>(nowNs - atNs) * perSecond / 1e9);
    atNs = nowNs;
    if (left < 1.0)
        return false;
    left -= 1.0;
    return true;
}

// Finds the client's allowance, or makes one with a full burst. The reference is for use at once:
// a later call may add to the table or give the entry to another client.
ControlSocket::Allowance& ControlSocket::allowanceOf(const char* client, std::size_t clientLength,
                                                     std::int64_t nowNs) {
    const std::string_view key(client, clientLength);
    auto found = std::find_if(clients_.begin(), clients_.end(),
                              [&](const auto& c) { return c.first == key; });
    if (found != clients_.end())
        return found->second;
    const Allowance fresh{kLightClientPerSecond, kLightBurst, kLightBurst};
    if (clients_.size() < kClientsTracked) {
        clients_.emplace_back(std::string(key), fresh);
        return clients_.back().second;
    }
    // The table is full, so the client whose last request is longest ago gives way. Should it come
    // back, it starts as a new one with a full burst.
    auto oldest = std::min_element(
        clients_.begin(), clients_.end(),
        [](const auto& a, const auto& b) { return a.second.atNs < b.second.atNs; });
    *oldest = {std::string(key), fresh};
    oldest->second.atNs = nowNs;
    return oldest->second;
}

// Decides whether a datagram is taken. A client within its own light rate draws on the shared
// light allowance first; a busier client, or a light one when that is empty, draws on the general
// one. So a busy client cannot use up what is set apart for light ones.
bool ControlSocket::admit(const char* client, std::size_t clientLength, bool abort,
                          std::int64_t now) {
    const int waiting = waiting_.load();
    bool ok = false;
    // With the queue full, no ordinary allowance is charged.
    if (waiting < kMaxWaitingDatagrams) {
        const bool light = allowanceOf(client, clientLength, now).take(now);
        ok = (light && light_.take(now)) || requests_.take(now);
    }
    if (!ok && abort)
        ok = waiting < kMaxWaitingDatagrams + kWaitingForAborts && aborts_.take(now);
    if (ok) {
        // An episode ends after a second without a drop.
        if (flooded_ && now - lastDropNs_ >= 1'000'000'000)
            flooded_ = false;
        return true;
    }
    droppedFlood_.fetch_add(1);
    // Every drop moves this time on, so a flood is logged once. After drops at 0 s and 0.5 s, a
    // request admitted at 1.2 s does not end the episode, but one at 1.6 s does, and the next drop
    // is logged again.
    lastDropNs_ = now;
    if (!flooded_) {
        flooded_ = true;
        if (log_)
            log_("control port: more than " + std::to_string(kRequestsPerSecond) +
                 " requests a second, or more than " + std::to_string(kMaxWaitingDatagrams) +
                 " waiting; requests are dropped");
    }
    return false;
}

void ControlSocket::sendReplies() {
    std::deque<std::pair<std::string, std::string>> batch;
    {
        std::lock_guard lock(mutex_);
        // The queue is taken whole under the lock and sent outside it, so reply does not wait for
        // the network.
        batch.swap(replies_);
    }
    for (const auto& [client, text] : batch) {
        // An address longer than the storage would run past `to` in the copy, so its reply is
        // skipped.
        if (client.size() > sizeof(sockaddr_storage))
            continue;
        sockaddr_storage to{};
        std::memcpy(&to, client.data(), client.size());
        // A reply that cannot go now is lost, as a datagram may be.
        (void)::sendto(fd_, text.data(), text.size(), MSG_DONTWAIT,
                       reinterpret_cast<const sockaddr*>(&to),
                       static_cast<socklen_t>(client.size()));
    }
}

}  // namespace vadazu
