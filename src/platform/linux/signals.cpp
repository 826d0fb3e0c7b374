// Interrupted builds on Linux: the work file has no name until the build
// is complete (files.cpp), so that nothing, not even SIGKILL, leaves it
// behind. Where the file system has no unnamed files it has a name, and
// every signal that would end the program and can be caught deletes it,
// then ends the program as the signal would. SIGXFSZ is ignored meanwhile,
// so that a write past the file-size limit fails with EFBIG and the build
// reports it.
#include <limits.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "platform/linux/files.h"
#include "platform/platform.h"

namespace {

const int ENDING_SIGNALS[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                              SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPIPE};
const int SIGNAL_COUNT = (int)(sizeof ENDING_SIGNALS / sizeof ENDING_SIGNALS[0]);

char work_path[PATH_MAX];
volatile sig_atomic_t guarded;
volatile sig_atomic_t named;  // the work file has a name to delete
struct sigaction previous[SIGNAL_COUNT];
struct sigaction previous_xfsz;

void on_ending_signal(int signal_number) {
    if (guarded && named) unlink(work_path);
    // The handler was reset to the default on entry, and the signal is not
    // blocked: raising it again ends the program as it would have.
    raise(signal_number);
}

void guard() {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = on_ending_signal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    guarded = 1;
    for (int i = 0; i < SIGNAL_COUNT; i++) {
        // Only a signal that would end the program is taken: one ignored
        // from the start (a background job's SIGINT, a nohup's SIGHUP)
        // stays ignored, and one with a handler of its own (a test
        // harness's timer) keeps it.
        sigaction(ENDING_SIGNALS[i], nullptr, &previous[i]);
        if ((previous[i].sa_flags & SA_SIGINFO) == 0 && previous[i].sa_handler == SIG_DFL)
            sigaction(ENDING_SIGNALS[i], &action, nullptr);
    }

    struct sigaction ignore;
    memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &previous_xfsz);
}

}  // namespace

FILE* create_work_file(const char* name, int* taken) {
    // The signals wait from before the file is made until the guard holds
    // it, so that no signal comes between.
    sigset_t ending;
    sigset_t before;
    sigemptyset(&ending);
    for (int i = 0; i < SIGNAL_COUNT; i++) sigaddset(&ending, ENDING_SIGNALS[i]);
    sigprocmask(SIG_BLOCK, &ending, &before);
    bool unnamed = false;
    FILE* file = create_unnamed_file(name, taken, &unnamed);
    if (file != nullptr) {
        host_path(name, work_path, sizeof work_path);
        named = !unnamed;
        guard();
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return file;
}

void check_interruption() {
    // Signals act as they come.
}

void unguard_work_file() {
    if (!guarded) return;
    for (int i = 0; i < SIGNAL_COUNT; i++) sigaction(ENDING_SIGNALS[i], &previous[i], nullptr);
    sigaction(SIGXFSZ, &previous_xfsz, nullptr);
    guarded = 0;
}
