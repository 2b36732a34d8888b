// The sampling profiler on Linux. The profiler thread sends SIGPROF to the
// sampled thread with tgkill; the handler only copies the interrupted
// registers and a bounded window of the stack into a preallocated slot and
// posts a semaphore. Unwinding and symbol lookup happen on other threads
// with elfutils' libdwfl, never in the handler: libgcc's unwinder takes a
// lock once a frame table has been registered at run time (as Mesa's shader
// compiler does), and a sample landing while that lock is held would hang
// the sampled thread for good.
#include <cxxabi.h>
#include <dlfcn.h>
#include <elfutils/libdwfl.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "frontend/platform/profiler_platform.h"

namespace {

constexpr int kSampleSignal = SIGPROF;
constexpr size_t kStackCopyBytes = 64 * 1024;
constexpr int kRegisters = 17;  // x86-64 DWARF registers 0..16; 16 is the return address (rip)
constexpr int kRegBp = 6;
constexpr int kRegSp = 7;
constexpr int kRegIp = 16;
constexpr uint64_t kTickNs = 1000000;
constexpr uint64_t kReplyWaitNs = 20000000;
constexpr uint64_t kCatchUpNs = 20000000;  // later than this, missed ticks are given up
constexpr uint64_t kReportAgainNs = 1000000000;  // a new module is looked for at most once a second
constexpr uint32_t kBusy = 0xFFFFFFFFu;

struct SampleCopy {
  uint64_t regs[kRegisters];
  uint64_t stack_base;  // the stack pointer: the first copied byte
  uint64_t stack_bytes;
  uint32_t tag;  // the request it answers
  alignas(16) uint8_t stack[kStackCopyBytes];
};

}  // namespace

struct PlatformSampler {
  pid_t pid;
  pid_t tid;
  uint64_t stack_low;
  uint64_t stack_high;
  // The request the handler may answer: 0 none, kBusy while it copies.
  std::atomic<uint32_t> want;
  uint32_t request;
  sem_t reply;
  bool reply_made;
  bool handler_installed;
  struct sigaction old_action;
  SampleCopy copy;
  uint64_t next_tick;

  Dwfl* dwfl;
  bool attached;
  uint64_t reported_ns;
  // One unwinding pass: where it starts and what it found.
  uint64_t start_regs[kRegisters];
  bool start_full;  // all registers known (the copy), else only ip, sp and bp
  uint64_t* out;
  int out_count;
  int out_max;
  bool reached_end;
  uint64_t last_pc;
  bool last_activation;
  uint64_t last_sp;
  uint64_t last_bp;
  bool last_sp_known;
  bool last_bp_known;
};

namespace {

std::atomic<PlatformSampler*> g_sampler{nullptr};

uint64_t monotonic_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000000ull + static_cast<uint64_t>(t.tv_nsec);
}

timespec to_timespec(uint64_t ns) {
  timespec t{};
  t.tv_sec = static_cast<time_t>(ns / 1000000000ull);
  t.tv_nsec = static_cast<long>(ns % 1000000000ull);
  return t;
}

// Reads the other frames of the stack, guard zones included, by design; and
// word by word through volatile reads so that no memcpy (which the address
// sanitizer checks) is called from the handler.
__attribute__((no_sanitize_address)) void copy_stack(uint8_t* to, uint64_t from, uint64_t bytes) {
  const volatile uint64_t* source = reinterpret_cast<const volatile uint64_t*>(from);
  uint64_t* target = reinterpret_cast<uint64_t*>(to);
  for (uint64_t i = 0; i < bytes / 8; ++i) target[i] = source[i];
}

// Async-signal-safe: no lock, no allocation, no stdio or SDL; errno kept.
__attribute__((no_sanitize_address)) void on_sample_signal(int, siginfo_t*, void* context) {
  const int saved_errno = errno;
  PlatformSampler* s = g_sampler.load(std::memory_order_acquire);
  if (s != nullptr) {
    uint32_t want = s->want.load(std::memory_order_acquire);
    // A late handler finds no request (or a claimed one) and leaves the slot alone.
    if (want != 0 && want != kBusy && s->want.compare_exchange_strong(want, kBusy, std::memory_order_acq_rel)) {
      const greg_t* g = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
      uint64_t* r = s->copy.regs;
      r[0] = static_cast<uint64_t>(g[REG_RAX]);
      r[1] = static_cast<uint64_t>(g[REG_RDX]);
      r[2] = static_cast<uint64_t>(g[REG_RCX]);
      r[3] = static_cast<uint64_t>(g[REG_RBX]);
      r[4] = static_cast<uint64_t>(g[REG_RSI]);
      r[5] = static_cast<uint64_t>(g[REG_RDI]);
      r[6] = static_cast<uint64_t>(g[REG_RBP]);
      r[7] = static_cast<uint64_t>(g[REG_RSP]);
      const int high[8] = {REG_R8, REG_R9, REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15};
      for (int i = 0; i < 8; ++i) r[8 + i] = static_cast<uint64_t>(g[high[i]]);
      r[16] = static_cast<uint64_t>(g[REG_RIP]);
      const uint64_t sp = r[7];
      uint64_t bytes = 0;
      if (sp >= s->stack_low && sp < s->stack_high) {
        bytes = s->stack_high - sp;
        if (bytes > kStackCopyBytes) bytes = kStackCopyBytes;
        bytes &= ~uint64_t{7};
      }
      copy_stack(s->copy.stack, sp, bytes);
      s->copy.stack_base = sp;
      s->copy.stack_bytes = bytes;
      s->copy.tag = want;
      s->want.store(0, std::memory_order_release);
      sem_post(&s->reply);
    }
  }
  errno = saved_errno;
}

bool read_copy(const PlatformSampler* s, uint64_t address, uint64_t* value) {
  const SampleCopy& c = s->copy;
  if (address < c.stack_base || address + 8 > c.stack_base + c.stack_bytes) return false;
  std::memcpy(value, c.stack + (address - c.stack_base), 8);
  return true;
}

// --- libdwfl over the copy.

pid_t dw_next_thread(Dwfl*, void* arg, void** thread_arg) {
  PlatformSampler* s = static_cast<PlatformSampler*>(arg);
  if (*thread_arg != nullptr) return 0;
  *thread_arg = s;
  return s->tid;
}

bool dw_get_thread(Dwfl*, pid_t tid, void* arg, void** thread_arg) {
  PlatformSampler* s = static_cast<PlatformSampler*>(arg);
  *thread_arg = s;
  return tid == s->tid;
}

bool dw_memory_read(Dwfl*, Dwarf_Addr address, Dwarf_Word* result, void* arg) {
  uint64_t value = 0;
  if (!read_copy(static_cast<PlatformSampler*>(arg), address, &value)) return false;
  *result = value;
  return true;
}

bool dw_set_initial_registers(Dwfl_Thread* thread, void* thread_arg) {
  PlatformSampler* s = static_cast<PlatformSampler*>(thread_arg);
  Dwarf_Word regs[kRegisters];
  for (int i = 0; i < kRegisters; ++i) regs[i] = s->start_regs[i];
  bool ok = s->start_full ? dwfl_thread_state_registers(thread, 0, kRegisters, regs)
                          : dwfl_thread_state_registers(thread, kRegBp, 2, regs + kRegBp);
  dwfl_thread_state_register_pc(thread, s->start_regs[kRegIp]);
  return ok;
}

const Dwfl_Thread_Callbacks kThreadCallbacks = {dw_next_thread, dw_get_thread, dw_memory_read,
                                                dw_set_initial_registers, nullptr, nullptr};

char* g_debuginfo_path = nullptr;
const Dwfl_Callbacks kDwflCallbacks = {dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr,
                                       &g_debuginfo_path};

// The process's modules as they are now (libraries loaded since are found).
bool report_modules(PlatformSampler* s) {
  if (s->dwfl == nullptr) {
    s->dwfl = dwfl_begin(&kDwflCallbacks);
    if (s->dwfl == nullptr) return false;
  }
  s->reported_ns = monotonic_ns();
  dwfl_report_begin_add(s->dwfl);
  const int failed = dwfl_linux_proc_report(s->dwfl, s->pid);
  dwfl_report_end(s->dwfl, nullptr, nullptr);
  if (failed != 0) return false;
  if (!s->attached) s->attached = dwfl_attach_state(s->dwfl, nullptr, s->pid, &kThreadCallbacks, s);
  return s->attached;
}

Dwfl_Module* module_of(PlatformSampler* s, uint64_t address) {
  if (s->dwfl == nullptr) return nullptr;
  Dwfl_Module* m = dwfl_addrmodule(s->dwfl, address);
  if (m == nullptr && monotonic_ns() - s->reported_ns > kReportAgainNs && report_modules(s)) {
    m = dwfl_addrmodule(s->dwfl, address);
  }
  return m;
}

// Whether the unwind tables describe the function at address.
bool tables_know(PlatformSampler* s, uint64_t address) {
  Dwfl_Module* m = module_of(s, address);
  if (m == nullptr) return false;
  for (int which = 0; which < 2; ++which) {
    Dwarf_Addr bias = 0;
    Dwarf_CFI* cfi = which == 0 ? dwfl_module_eh_cfi(m, &bias) : dwfl_module_dwarf_cfi(m, &bias);
    Dwarf_Frame* frame = nullptr;
    if (cfi != nullptr && dwarf_cfi_addrframe(cfi, address - bias, &frame) == 0) {
      std::free(frame);
      return true;
    }
  }
  return false;
}

int on_frame(Dwfl_Frame* frame, void* arg) {
  PlatformSampler* s = static_cast<PlatformSampler*>(arg);
  Dwarf_Addr pc = 0;
  bool activation = false;
  if (!dwfl_frame_pc(frame, &pc, &activation) || pc == 0) {
    s->reached_end = true;
    return DWARF_CB_ABORT;
  }
  s->out[s->out_count++] = pc;
  s->last_pc = pc;
  s->last_activation = activation;
  Dwarf_Word value = 0;
  s->last_sp_known = dwfl_frame_reg(frame, kRegSp, &value) == 0;
  s->last_sp = value;
  s->last_bp_known = dwfl_frame_reg(frame, kRegBp, &value) == 0;
  s->last_bp = value;
  return s->out_count >= s->out_max ? DWARF_CB_ABORT : DWARF_CB_OK;
}

// The walk over the copy: the unwind tables where they know the function,
// else the leaf rule (the return address is the word at the stack pointer,
// which moves up by 8); at most max addresses, stopping at 0.
int unwind_copy(PlatformSampler* s, uint64_t* out, int max) {
  const uint64_t* regs = s->copy.regs;
  if (s->dwfl == nullptr && !report_modules(s)) s->attached = false;
  if (!s->attached) {
    out[0] = regs[kRegIp];
    return out[0] != 0 ? 1 : 0;
  }
  std::memcpy(s->start_regs, regs, sizeof(s->start_regs));
  s->start_full = true;
  s->out = out;
  s->out_count = 0;
  s->out_max = max;
  while (s->out_count < max) {
    const int before = s->out_count;
    s->reached_end = false;
    s->last_sp_known = false;
    dwfl_getthread_frames(s->dwfl, s->tid, on_frame, s);
    if (s->reached_end || s->out_count >= max || s->out_count == before) break;
    // The walk stopped. Where the tables know the function that is the end;
    // where they do not, the function is taken for a leaf.
    const uint64_t lookup = s->last_activation ? s->last_pc : s->last_pc - 1;
    if (!s->last_sp_known || tables_know(s, lookup)) break;
    uint64_t ret = 0;
    if (!read_copy(s, s->last_sp, &ret) || ret == 0) break;
    std::memset(s->start_regs, 0, sizeof(s->start_regs));
    s->start_regs[kRegIp] = ret;
    s->start_regs[kRegSp] = s->last_sp + 8;
    s->start_regs[kRegBp] = s->last_bp_known ? s->last_bp : 0;
    s->start_full = false;
  }
  return s->out_count;
}

// --- The interface.

uint64_t sampler_now(void*) { return monotonic_ns(); }

void sampler_wait_tick(void* ctx) {
  PlatformSampler* s = static_cast<PlatformSampler*>(ctx);
  const uint64_t now = monotonic_ns();
  // Absolute deadlines: ticks a short preemption delayed follow at once, so
  // the rate holds; only far behind does the clock start again from now.
  s->next_tick = s->next_tick == 0 ? now + kTickNs : s->next_tick + kTickNs;
  if (now > s->next_tick + kCatchUpNs) s->next_tick = now + kTickNs;
  const timespec at = to_timespec(s->next_tick);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

int sampler_sample(void* ctx, uint64_t* addresses, int max) {
  PlatformSampler* s = static_cast<PlatformSampler*>(ctx);
  if (++s->request == 0 || s->request == kBusy) s->request = 1;
  s->want.store(s->request, std::memory_order_release);
  if (syscall(SYS_tgkill, s->pid, s->tid, kSampleSignal) != 0) {
    s->want.store(0, std::memory_order_release);
    return -1;  // the thread is gone
  }
  const timespec deadline = to_timespec(monotonic_ns() + kReplyWaitNs);
  for (;;) {
    if (sem_clockwait(&s->reply, CLOCK_MONOTONIC, &deadline) == 0) break;
    if (errno == EINTR) continue;
    // No answer in time: withdraw the request, unless the handler has taken
    // it; then its post is on the way.
    uint32_t expected = s->request;
    if (s->want.compare_exchange_strong(expected, 0, std::memory_order_acq_rel)) return 0;
    while (sem_wait(&s->reply) != 0 && errno == EINTR) {
    }
    break;
  }
  if (s->copy.tag != s->request) return 0;
  return unwind_copy(s, addresses, max);
}

void sampler_symbols_begin(void* ctx) { report_modules(static_cast<PlatformSampler*>(ctx)); }

// "ns::Class::method" from a demangled name: the parameter list (the last
// '(' outside brackets) and what follows it are cut, and a symbol version.
void undecorate(const char* name, char* out, size_t size) {
  int depth = 0;
  size_t cut = std::strlen(name);
  for (size_t i = 0; name[i] != '\0'; ++i) {
    const char c = name[i];
    if (c == '(' && depth == 0) cut = i;
    if (c == '@' && depth == 0) {  // a symbol version ("clock_nanosleep@GLIBC_2.2.5")
      if (i < cut) cut = i;
      break;
    }
    if (c == '(' || c == '<' || c == '{' || c == '[') ++depth;
    if ((c == ')' || c == '>' || c == '}' || c == ']') && depth > 0) --depth;
  }
  while (cut > 0 && name[cut - 1] == ' ') --cut;
  const size_t n = cut < size - 1 ? cut : size - 1;
  std::memcpy(out, name, n);
  out[n] = '\0';
}

int sampler_function_name(void* ctx, uint64_t address, char* out, size_t size) {
  PlatformSampler* s = static_cast<PlatformSampler*>(ctx);
  const char* raw = nullptr;
  Dwfl_Module* m = module_of(s, address);
  if (m != nullptr) {
    GElf_Off offset = 0;
    GElf_Sym sym{};
    raw = dwfl_module_addrinfo(m, address, &offset, &sym, nullptr, nullptr, nullptr);
  }
  Dl_info info{};
  if (raw == nullptr && dladdr(reinterpret_cast<void*>(address), &info) != 0) raw = info.dli_sname;
  if (raw == nullptr || raw[0] == '\0') return 0;
  int status = -1;
  char* demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
  undecorate(status == 0 && demangled != nullptr ? demangled : raw, out, size);
  std::free(demangled);
  return out[0] != '\0' ? 1 : 0;
}

int sampler_source_line(void* ctx, uint64_t address, char* out, size_t size) {
  Dwfl_Module* m = module_of(static_cast<PlatformSampler*>(ctx), address);
  if (m == nullptr) return 0;
  Dwfl_Line* line = dwfl_module_getsrc(m, address);
  if (line == nullptr) return 0;
  Dwarf_Addr at = 0;
  int number = 0;
  const char* file = dwfl_lineinfo(line, &at, &number, nullptr, nullptr, nullptr);
  if (file == nullptr) return 0;
  const char* slash = std::strrchr(file, '/');
  std::snprintf(out, size, "%s:%lu", slash != nullptr ? slash + 1 : file, static_cast<unsigned long>(number));
  return 1;
}

}  // namespace

PlatformSampler* platform_sampler_create() {
  if (g_sampler.load() != nullptr) return nullptr;  // one sampled thread per process
  PlatformSampler* s = new (std::nothrow) PlatformSampler();
  if (s == nullptr) return nullptr;
  s->pid = getpid();
  s->tid = static_cast<pid_t>(syscall(SYS_gettid));
  pthread_attr_t attr;
  void* low = nullptr;
  size_t bytes = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    if (pthread_attr_getstack(&attr, &low, &bytes) == 0) {
      s->stack_low = reinterpret_cast<uint64_t>(low);
      s->stack_high = s->stack_low + bytes;
    }
    pthread_attr_destroy(&attr);
  }
  if (s->stack_high == 0 || sem_init(&s->reply, 0, 0) != 0) {
    delete s;
    return nullptr;
  }
  s->reply_made = true;
  g_sampler.store(s, std::memory_order_release);
  struct sigaction action{};
  action.sa_sigaction = on_sample_signal;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  if (sigaction(kSampleSignal, &action, &s->old_action) != 0) {
    platform_sampler_destroy(s);
    return nullptr;
  }
  s->handler_installed = true;
  // The sampled thread takes the signal even where its creator blocked it.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, kSampleSignal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  return s;
}

ProfilerPlatform platform_sampler_interface(PlatformSampler* sampler) {
  ProfilerPlatform p{};
  p.ctx = sampler;
  p.now_ns = sampler_now;
  p.wait_tick = sampler_wait_tick;
  p.sample = sampler_sample;
  p.symbols_begin = sampler_symbols_begin;
  p.symbols_end = nullptr;
  p.function_name = sampler_function_name;
  p.source_line = sampler_source_line;
  return p;
}

void platform_sampler_destroy(PlatformSampler* sampler) {
  if (sampler == nullptr) return;
  if (sampler->handler_installed) {
    // A signal still in flight finds the handler with no request to answer.
    sigaction(kSampleSignal, &sampler->old_action, nullptr);
  }
  g_sampler.store(nullptr, std::memory_order_release);
  if (sampler->dwfl != nullptr) dwfl_end(sampler->dwfl);
  if (sampler->reply_made) sem_destroy(&sampler->reply);
  delete sampler;
}
