/*
 * Hands the calling thread's name to pthreads.
 */
#include <pthread.h>

#include <algorithm>
#include <cstring>

#include "base/thread_name.h"

namespace base {

void nameThisThread(std::string_view name) {
  // Linux refuses longer names; the zero fill terminates even 15 copied bytes.
  char cut[16] = {};
  std::memcpy(cut, name.data(), std::min(name.size(), sizeof cut - 1));
  ::pthread_setname_np(::pthread_self(), cut);
}

}  // namespace base
