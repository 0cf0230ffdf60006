// COM for the Windows side of the discovery: an apartment held for the length of a
// call, and an owning interface pointer. Included only by *_win.cpp files. The layer
// initialises COM itself on the calling thread, so callers need no COM step of their own.
#pragma once

#include <objbase.h>

#include <utility>

namespace localsend {

// CoInitializeEx for the multithreaded apartment while it lives; uninitialised again
// only when this call initialised it. A thread already in a single-threaded apartment
// keeps it, and COM works there as well.
class ComApartment {
 public:
  ComApartment() : result_(::CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) ::CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  HRESULT result_;
};

// Owns one reference to a COM interface and releases it when it goes.
template <typename Interface>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() { reset(); }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;

  Interface* operator->() const { return pointer_; }
  Interface* get() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  // For the out-parameter of a call that hands over a reference; drops the held one.
  Interface** out() {
    reset();
    return &pointer_;
  }
  void** outVoid() { return reinterpret_cast<void**>(out()); }
  void reset() {
    if (pointer_) std::exchange(pointer_, nullptr)->Release();
  }

 private:
  Interface* pointer_ = nullptr;
};

}  // namespace localsend
