#include "tests/support/thread_check.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <string_view>

namespace druvo::testing {
namespace {

std::atomic<unsigned> threads_started{0};

class ThreadCheck : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { before_ = threads_started.load(); }
  void OnTestEnd(const ::testing::TestInfo&) override {
    unsigned started = threads_started.load() - before_;
    // A failure added here belongs to the test that just ended.
    if (started > 0) {
      ADD_FAILURE() << "this test started " << started
                    << " thread(s), but its program is left out of the ThreadSanitizer pass: move the test "
                       "to a program that pass runs";
    }
  }
  unsigned before_ = 0;
};

}  // namespace

bool install_thread_check() {
#ifdef DRUVO_COUNT_THREADS
  ::testing::UnitTest::GetInstance()->listeners().Append(new ThreadCheck);
  return true;
#else
  return false;
#endif
}

}  // namespace druvo::testing

#ifdef DRUVO_COUNT_THREADS
namespace {

// Whether a thread starting at `start` runs Qt's own code only: Qt's painting spreads large fills
// over its thread pool, whose threads start in the Qt library. ThreadSanitizer sees nothing there
// (Qt is not built with it), and the application starts its threads with std::thread.
bool starts_in_qt(void* (*start)(void*)) {
  Dl_info info{};
  return ::dladdr(reinterpret_cast<void*>(start), &info) != 0 && info.dli_fname != nullptr &&
         std::string_view(info.dli_fname).find("libQt6") != std::string_view::npos;
}

}  // namespace

// Every thread of the process starts here: the program's own definition comes before the C
// library's, which it then calls.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Create real = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
  if (!starts_in_qt(start)) druvo::testing::threads_started.fetch_add(1);
  return real(thread, attr, start, arg);
}
#endif
