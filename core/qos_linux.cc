// Linux stands in for the quality-of-service classes with the nice value and the I/O priority of
// the calling thread: `Utility` is nice 10 with best-effort I/O at its lowest level, `Background`
// is SCHED_IDLE with the idle I/O class.
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/qos.h"

namespace druvo {

namespace {

constexpr int IOPRIO_CLASS_SHIFT = 13;
constexpr int IOPRIO_CLASS_BE = 2;
constexpr int IOPRIO_CLASS_IDLE = 3;
constexpr int IOPRIO_WHO_PROCESS = 1;  // with a thread id, applies to that thread only

void set_io_priority(int io_class, int level) {
  ::syscall(SYS_ioprio_set, IOPRIO_WHO_PROCESS, 0, (io_class << IOPRIO_CLASS_SHIFT) | level);
}

}  // namespace

void apply_priority(Priority priority) {
  pid_t tid = static_cast<pid_t>(::syscall(SYS_gettid));
  if (priority == Priority::Utility) {
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), 10);
    set_io_priority(IOPRIO_CLASS_BE, 7);
  } else {
    struct sched_param param {};
    ::sched_setscheduler(0, SCHED_IDLE, &param);
    set_io_priority(IOPRIO_CLASS_IDLE, 0);
  }
}

}  // namespace druvo
