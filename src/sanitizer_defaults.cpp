// Runtime options of the sanitizer builds (TESSALOOM_SANITIZE), linked into
// the tool and the tests only there. The end-to-end tests start the tool with
// an environment of their own, so the options cannot come from ASAN_OPTIONS
// and the like alone; those variables, when set, still come after these.
//
// Every report ends the program with SIGABRT: never an exit status the tool
// uses itself (1 for a failed command), so a test expecting a failure cannot
// mistake a report for it. Leaks are reported at exit (LeakSanitizer; it
// refuses to run under ptrace, i.e. under gdb or strace).

#define TESSALOOM_SANITIZER_OPTIONS(name, text)                                         \
  extern "C" __attribute__((visibility("default"), used)) const char* name() { return text; }

#if defined(__SANITIZE_ADDRESS__)
TESSALOOM_SANITIZER_OPTIONS(__asan_default_options,
                            "abort_on_error=1:halt_on_error=1:detect_leaks=1:"
                            "check_initialization_order=1:strict_init_order=1:"
                            "detect_stack_use_after_return=1")
TESSALOOM_SANITIZER_OPTIONS(__lsan_default_options, "abort_on_error=1")
#endif

#if defined(__SANITIZE_THREAD__)
TESSALOOM_SANITIZER_OPTIONS(__tsan_default_options, "abort_on_error=1:halt_on_error=1:second_deadlock_stack=1")
#endif

// UndefinedBehaviorSanitizer has no macro of its own; the options only matter
// where it is linked in.
TESSALOOM_SANITIZER_OPTIONS(__ubsan_default_options, "abort_on_error=1:halt_on_error=1:print_stacktrace=1")
