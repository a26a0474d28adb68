#include "test_support.h"

#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace test_support {

namespace {

int temp_fd() {
  const char* base = std::getenv("TMPDIR");
  std::string templ =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/engine_tests.XXXXXX";
  int fd = ::mkstemp(templ.data());
  if (fd < 0) std::abort();
  ::unlink(templ.c_str());
  return fd;
}

void write_all(int fd, const void* data, size_t length) {
  const char* p = static_cast<const char*>(data);
  while (length > 0) {
    ssize_t n = ::write(fd, p, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::abort();
    p += n;
    length -= static_cast<size_t>(n);
  }
}

int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string templ =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/engine_tests.XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) std::abort();
  path_ = templ;
}

// FTW_DEPTH reaches the contents before their folder, which must be empty to be removed; FTW_PHYS
// removes a symbolic link itself instead of following it.
TempDir::~TempDir() { ::nftw(path_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

void TempDir::write(const std::string& name, const Bytes& bytes) const {
  int fd = ::open(file(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // On failure the assertion returns from this function, so write_all gets no negative descriptor.
  ASSERT_GE(fd, 0) << name;
  write_all(fd, bytes.data(), bytes.size());
  ::close(fd);
}

void TempDir::write(const std::string& name, const std::string& text) const {
  write(name, Bytes(text.begin(), text.end()));
}

Bytes read_file(const std::string& path) {
  Bytes bytes;
  int fd = ::open(path.c_str(), O_RDONLY);
  // A file that cannot be opened gives the same empty result as an empty file.
  if (fd < 0) return bytes;
  uint8_t chunk[65536];
  ssize_t n;
  while ((n = ::read(fd, chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  ::close(fd);
  return bytes;
}

ScopedCwd::ScopedCwd(const std::string& dir) {
  char* cwd = ::getcwd(nullptr, 0);
  previous_ = cwd;
  std::free(cwd);
  if (::chdir(dir.c_str()) != 0) std::abort();
}

ScopedCwd::~ScopedCwd() {
  if (::chdir(previous_.c_str()) != 0) std::abort();
}

Capture::Capture(int fd) : fd_(fd) {
  // Text buffered earlier must reach the old destination, not the capture.
  platform::flush(platform::Stream::out);
  saved_ = ::dup(fd_);
  sink_ = temp_fd();
  ::dup2(sink_, fd_);
}

Capture::~Capture() {
  restore();
  if (sink_ >= 0) ::close(sink_);
}

void Capture::restore() {
  // A saved_ of -1 means already restored, so the destructor may follow take().
  if (saved_ < 0) return;
  // Flushed while fd_ still leads to the sink, or the last output would escape the capture.
  platform::flush(platform::Stream::out);
  ::dup2(saved_, fd_);
  ::close(saved_);
  saved_ = -1;
}

std::string Capture::take() {
  restore();
  std::string text;
  ::lseek(sink_, 0, SEEK_SET);
  char chunk[4096];
  ssize_t n;
  while ((n = ::read(sink_, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
  ::close(sink_);
  sink_ = -1;
  return text;
}

StdinFeed::StdinFeed(const std::string& text) {
  int fd = temp_fd();
  write_all(fd, text.data(), text.size());
  ::lseek(fd, 0, SEEK_SET);
  saved_ = ::dup(0);
  ::dup2(fd, 0);
  ::close(fd);
}

StdinFeed::~StdinFeed() {
  ::dup2(saved_, 0);
  ::close(saved_);
}

Bytes random_bytes(uint32_t& state, size_t count, unsigned alphabet) {
  Bytes bytes(count);
  for (auto& b : bytes) b = static_cast<uint8_t>(next_random(state) % alphabet);
  return bytes;
}

}  // namespace test_support
