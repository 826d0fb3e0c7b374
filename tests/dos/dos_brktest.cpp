// BRKTEST.EXE: the build's Ctrl+C handler, called as DOS calls INT 23h.
// DOSBox never calls INT 23h itself, so this tool does it: with a work
// file guarded, INT 23h must point to the handler; while held the handler
// must return with IRET and keep the file; otherwise it must close every
// file, delete the work file and return with a far return and the carry
// flag set (DOS then ends the program). After the guard ends, the vector
// is the one from before. Prints one line a check and "end".
#include <stdio.h>
#include <string.h>

#include "dosrt.h"
#include "platform/platform.h"

static uint16_t code_segment() {
    uint16_t cs;
    asm volatile("movw %%cs, %0" : "=r"(cs));
    return cs;
}

// INT 23h as DOS calls it: gives the carry flag, and whether the handler
// left the flags of the interrupt on the stack (a far return).
static uint32_t sp_before, sp_after;
static uint8_t carry_after;

static void call_handler(bool* carry, bool* far_return) {
    asm volatile("pushl %%ebp\n\t"
                 "movl %%esp, %%ebp\n\t"
                 "movl %%esp, %0\n\t"
                 "clc\n\t"
                 "int $0x23\n\t"
                 "setc %2\n\t"
                 "movl %%esp, %1\n\t"
                 "movl %%ebp, %%esp\n\t"
                 "popl %%ebp"
                 : "=m"(sp_before), "=m"(sp_after), "=m"(carry_after)
                 :
                 : "eax", "ebx", "ecx", "edx", "esi", "edi", "memory", "cc");
    *carry = carry_after != 0;
    *far_return = sp_after != sp_before;
}

static bool exists(const char* name) {
    FILE* f = fopen(name, "rb");
    if (f == 0) return false;
    fclose(f);
    return true;
}

int main() {
    uint32_t old = dos_break_vector();
    int taken = 0;
    FILE* work = create_work_file("WORK.TMP", &taken);
    static char block[3000];
    memset(block, 'w', sizeof block);
    fwrite(block, 1, sizeof block, work);
    FILE* other = fopen("OTHER.TMP", "wb");
    fwrite(block, 1, 10, other);
    printf("hooked: %d\n", (int)((dos_break_vector() >> 16) == code_segment() && dos_break_vector() != old));

    bool carry, far_return;
    dos_hold_interruptions(true);
    call_handler(&carry, &far_return);
    printf("held: carry %d far %d file %d\n", (int)carry, (int)far_return, (int)exists("WORK.TMP"));
    dos_hold_interruptions(false);

    call_handler(&carry, &far_return);
    printf("break: carry %d far %d file %d\n", (int)carry, (int)far_return, (int)exists("WORK.TMP"));
    // The other file was closed, its bytes written.
    FILE* check = fopen("OTHER.TMP", "rb");
    char got[20];
    printf("other: %d\n", check != 0 ? (int)fread(got, 1, sizeof got, check) : -1);
    if (check != 0) fclose(check);

    unguard_work_file();
    printf("restored: %d\n", (int)(dos_break_vector() == old));
    printf("end\n");
    (void)work;
    (void)other;
    return 0;
}
