// SHA-256 as upper-case hexadecimal text: the device fingerprint, the fingerprint of a
// peer's certificate and the hash of received files. Sha256 takes large inputs in pieces.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace localsend {

// 64 upper-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void add(const void* data, std::uint64_t size);
  void add(std::string_view bytes) { add(bytes.data(), bytes.size()); }
  // The hash of everything added so far; the object then starts over empty.
  std::string hex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace localsend
