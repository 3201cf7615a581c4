/*
 * Answers HTTP or HTTPS on the loopback address with replies registered per path, including
 * replies that hang or never finish. The constructor binds the socket and starts acceptLoop(),
 * which hands each accepted socket to its own serve() thread; that thread reads one request, acts
 * on a copy of the matching Reply and closes the connection. m_ guards the routes, hit counts,
 * open client sockets and stop_, so route() and hits() work while the server runs. The destructor
 * sets stop_, shuts the client sockets down and wakes the acceptor before joining anything.
 */
#include "testing/net/local_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <sstream>

namespace pg::testing {
namespace {

SSL_CTX* ctxOf(void* p) {
  return static_cast<SSL_CTX*>(p);
}

// Plain or TLS reads and writes on one accepted socket.
struct Connection {
  int fd = -1;
  SSL* ssl = nullptr;
  // SSL_shutdown still writes to the socket, so this must run before serve() closes fd; the struct
  // itself leaves fd open.
  ~Connection() {
    if (ssl != nullptr) {
      SSL_shutdown(ssl);
      SSL_free(ssl);
    }
  }
  long read(char* buf, size_t n) {
    if (ssl != nullptr) return SSL_read(ssl, buf, int(n));
    return ::recv(fd, buf, n, 0);
  }
  // send() suppresses SIGPIPE by flag, whereas SSL_write depends on the constructor having ignored
  // the signal.
  bool writeAll(const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
      const long n = ssl != nullptr
                         ? SSL_write(ssl, data.data() + done, int(data.size() - done))
                         : ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += size_t(n);
    }
    return true;
  }
};

std::string head(const Reply& r, const std::string& length) {
  std::ostringstream out;
  out << "HTTP/1.1 " << r.status << " Test\r\n";
  for (const auto& h : r.headers) out << h << "\r\n";
  if (!length.empty()) out << "Content-Length: " << length << "\r\n";
  out << "Connection: close\r\n\r\n";
  return out.str();
}

}  // namespace

TestCertificate makeTestCertificate(const std::filesystem::path& dir) {
  TestCertificate c{dir / "cert.pem", dir / "key.pem", false};
  const std::string cmd =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
      " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
      c.key.string() + "' -out '" + c.cert.string() + "' >/dev/null 2>&1";
  c.ok = std::system(cmd.c_str()) == 0 && std::filesystem::exists(c.cert);
  return c;
}

LocalServer::LocalServer() : LocalServer(TestCertificate{}) {}

LocalServer::LocalServer(const TestCertificate& tls) {
  // A client that hangs up mid-reply must not end the test process.
  std::signal(SIGPIPE, SIG_IGN);
  // A certificate with ok false gives a plain HTTP server, not a failed one. A certificate or key
  // that won't load returns with listener_ still -1, so running() is false.
  if (tls.ok) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (ctx == nullptr ||
        SSL_CTX_use_certificate_file(ctx, tls.cert.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, tls.key.c_str(), SSL_FILETYPE_PEM) != 1) {
      SSL_CTX_free(ctx);
      return;
    }
    tls_ = ctx;
  }
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return;
  wakeRead_ = pipeFds[0];
  wakeWrite_ = pipeFds[1];
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd, 16) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd >= 0) ::close(fd);
    return;
  }
  listener_ = fd;
  port_ = ntohs(addr.sin_port);
  // Started last, since the thread reads listener_, wakeRead_ and tls_ without a lock.
  acceptor_ = std::thread([this] { acceptLoop(); });
}

LocalServer::~LocalServer() {
  {
    std::lock_guard lock(m_);
    stop_ = true;
    // Unblocks threads stuck in a socket read or write; notify_all reaches those in waitForStop().
    for (int fd : clients_) ::shutdown(fd, SHUT_RDWR);
  }
  stopped_.notify_all();
  if (wakeWrite_ >= 0) {
    const char c = 'x';
    (void)!::write(wakeWrite_, &c, 1);
  }
  if (acceptor_.joinable()) acceptor_.join();
  // With the acceptor joined, threads_ can no longer grow. m_ must not be held here, because
  // serve() takes it to finish.
  for (auto& t : threads_) t.join();
  if (listener_ >= 0) ::close(listener_);
  if (wakeRead_ >= 0) ::close(wakeRead_);
  if (wakeWrite_ >= 0) ::close(wakeWrite_);
  if (tls_ != nullptr) SSL_CTX_free(ctxOf(tls_));
}

std::string LocalServer::url(const std::string& path, const std::string& host) const {
  return std::string(tls_ != nullptr ? "https" : "http") + "://" + host + ":" +
         std::to_string(port_) + path;
}

void LocalServer::route(const std::string& path, Reply reply) {
  std::lock_guard lock(m_);
  routes_[path] = std::move(reply);
}

int LocalServer::hits(const std::string& path) const {
  std::lock_guard lock(m_);
  const auto it = hits_.find(path);
  return it == hits_.end() ? 0 : it->second;
}

void LocalServer::acceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(m_);
    // A connection accepted after the destructor went through clients_ would miss its shutdown and
    // could leave the join waiting, so it is dropped here.
    if (stop_) {
      ::close(fd);
      return;
    }
    clients_.push_back(fd);
    threads_.emplace_back([this, fd] { serve(fd); });
  }
}

void LocalServer::serve(int fd) {
  {
    Connection c;
    c.fd = fd;
    if (tls_ != nullptr) {
      c.ssl = SSL_new(ctxOf(tls_));
      SSL_set_fd(c.ssl, fd);
      if (SSL_accept(c.ssl) != 1) {
        // After a failed handshake the null ssl keeps ~Connection from calling SSL_shutdown, and
        // the -1 skips reading and replying; the parameter fd is still closed at the end.
        ERR_clear_error();
        SSL_free(c.ssl);
        c.ssl = nullptr;
        c.fd = -1;
      }
    }
    std::string request;
    char buf[4096];
    while (c.fd >= 0 && request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
      const long n = c.read(buf, sizeof buf);
      if (n <= 0) break;
      request.append(buf, size_t(n));
    }
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, giving "/a"; a query string stays part of
    // the path.
    const auto sp1 = request.find(' ');
    const auto sp2 = request.find(' ', sp1 + 1);
    if (c.fd >= 0 && sp1 != std::string::npos && sp2 != std::string::npos) {
      const std::string path = request.substr(sp1 + 1, sp2 - sp1 - 1);
      Reply r;
      {
        std::lock_guard lock(m_);
        hits_[path]++;
        const auto it = routes_.find(path);
        if (it != routes_.end())
          r = it->second;
        else
          r = Reply{404, "not here", {}, Reply::Behaviour::normal};
      }
      auto waitForStop = [this] {
        std::unique_lock lock(m_);
        stopped_.wait(lock, [this] { return stop_; });
      };
      switch (r.behaviour) {
        case Reply::Behaviour::normal:
          c.writeAll(head(r, std::to_string(r.body.size())) + r.body);
          break;
        case Reply::Behaviour::silent:
          waitForStop();
          break;
        case Reply::Behaviour::stall:
          // A 5-byte body is announced as 15, so the client keeps waiting for 10 bytes that don't
          // come.
          if (c.writeAll(head(r, std::to_string(r.body.size() + 10)) + r.body)) waitForStop();
          break;
        case Reply::Behaviour::endless: {
          bool ok = c.writeAll(head(r, ""));
          while (ok) {
            {
              std::lock_guard lock(m_);
              if (stop_) break;
            }
            ok = c.writeAll(r.body);
          }
          break;
        }
      }
    }
  }
  // Removing fd and closing it under one lock keeps the destructor from shutting down a descriptor
  // number that has been reused.
  std::lock_guard lock(m_);
  std::erase(clients_, fd);
  ::close(fd);
}

}  // namespace pg::testing
