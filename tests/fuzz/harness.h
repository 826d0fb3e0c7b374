// Shared machinery of the fuzz harnesses.
//
// The program ends every error through exit(), closing all its files on
// the way. A harness runs many inputs in one process, so the harness
// binaries are linked with --wrap for exit and the stream calls: an exit()
// made while an input runs comes back to run_guarded() instead, and the
// streams the run opened are closed there, as the real exit would close
// them. The program's own path is wrapped too, so that a harness can start
// the program's main() on a file of its choosing.
#ifndef VUEPAK_FUZZ_HARNESS_H
#define VUEPAK_FUZZ_HARNESS_H

#include <stddef.h>
#include <stdint.h>

namespace fuzz {

// Runs body(); returns -1 when it returned, else the code it passed to
// exit(). Streams opened meanwhile and still open are closed afterwards.
int run_guarded(void (*body)(void*), void* context);

// Runs body() guarded, on the program's state as at its start (the text
// mode 3 saved, the converter's role, no graphics mode, no records and no
// own file), and frees the records the run left afterwards. Returns what
// run_guarded() returns.
int run_program(void (*body)(void*), void* context);

// The path own_program_path() gives while a run is guarded.
void set_program_path(const char* path);

// Keys for the console of a guarded run (key codes as key_read() gives
// them, -1 ending the list). When they run out the program ends with code
// 3, as the host console does when its key script runs out, but silently.
// Without a call the host console answers.
void set_keys(const int16_t* keys);

// A scratch folder of the process, made on first use: its path.
const char* scratch_folder();
// scratch_folder() + "/" + name, in a static buffer per call site's slot.
const char* scratch_path(const char* name, int slot = 0);

bool write_whole(const char* path, const uint8_t* data, size_t size);

// The program's report lines go to /dev/null unless VUEPAK_FUZZ_VERBOSE is
// set; call once at start.
void quiet_stdout();

}  // namespace fuzz

#endif
