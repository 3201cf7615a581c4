#pragma once
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pg::testing {

// A certificate authority of one self-signed certificate for 127.0.0.1, made with
// the openssl tool in `dir`.
struct TestCertificate {
  std::filesystem::path cert;
  std::filesystem::path key;
  bool ok = false;
};
TestCertificate makeTestCertificate(const std::filesystem::path& dir);

// What the server does for one path.
struct Reply {
  enum class Behaviour {
    normal,   // status, headers, Content-Length and the body
    silent,   // reads the request and never answers
    stall,    // headers announcing more than `body`, then `body`, then nothing more
    endless,  // headers without a length, then `body` again and again until the client goes
  };
  int status = 200;
  std::string body;
  std::vector<std::string> headers;  // "Location: ..."
  Behaviour behaviour = Behaviour::normal;
};

// A server on 127.0.0.1 at a free port, plain HTTP or TLS, one thread per
// connection. Unknown paths get 404. Stopping unblocks every waiting reply.
class LocalServer {
 public:
  LocalServer();  // plain HTTP
  explicit LocalServer(const TestCertificate& tls);
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  bool running() const { return listener_ >= 0; }
  int port() const { return port_; }
  // "http://127.0.0.1:PORT/path" (https with TLS); `host` replaces the number.
  std::string url(const std::string& path, const std::string& host = "127.0.0.1") const;

  void route(const std::string& path, Reply reply);
  // Requests seen for a path.
  int hits(const std::string& path) const;

 private:
  void acceptLoop();
  void serve(int fd);

  void* tls_ = nullptr;  // SSL_CTX
  int listener_ = -1;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  int port_ = 0;
  mutable std::mutex m_;
  std::condition_variable stopped_;
  bool stop_ = false;
  std::map<std::string, Reply> routes_;
  std::map<std::string, int> hits_;
  std::vector<int> clients_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace pg::testing
