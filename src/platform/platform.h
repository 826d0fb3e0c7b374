// The narrow interface through which the system reaches the machine.
//
// Everything outside src/platform/ talks to the PC only through these calls
// and through the C library functions listed in CORE_LIBC below. The DOS
// implementation (dos/) maps them onto real mode; the Linux implementation
// (linux/) onto POSIX files and console, and src/pcvideo/, a software model
// of the video hardware.
#ifndef VUEPAK_PLATFORM_H
#define VUEPAK_PLATFORM_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

// C library functions the core may call (the DOS runtime supplies exactly
// these): fopen fclose fread fwrite fseek ftell rewind fgets fgetc setvbuf
// remove printf sprintf calloc malloc free exit memcpy memset memcmp strcmp
// strncmp strlen strcpy strncpy strchr strrchr strcat.
// Headers the core may include: <stdint.h> <stddef.h> <stdio.h> <stdlib.h>
// <string.h>. Files are opened through open_file() below, not fopen().

// Registers of a video BIOS call (INT 10h). On return they hold what the
// BIOS left there. When es_di (es_dx) is set, ES:DI (ES:DX) addresses that
// buffer for the call; the buffer lies in the program's data.
struct BiosRegs {
    uint16_t ax, bx, cx, dx, si, di;
    void* es_di;
    void* es_dx;
};

// INT 10h; BP, DS and ES are preserved.
void video_bios(BiosRegs* regs);

// INT 10h AX=4F05h, BX=0000h, DX=position: the VESA window A moves. The
// same call as through video_bios, made in far fewer instructions: the
// window moves for every screen row that is drawn.
void vesa_move_window(uint16_t position);

// I/O ports. port_outw writes the low byte to port and the high byte to
// port + 1 in one 16-bit access.
uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);
void port_outw(uint16_t port, uint16_t value);

// Bytes of real-mode memory: the BIOS data area (0040h), the adapter ROM
// (C000h), the text window (B800h) and the graphics window (A000h).
uint8_t mem_read(uint16_t segment, uint16_t offset);
void mem_write(uint16_t segment, uint16_t offset, uint8_t value);

// Block access to the graphics window at A000:offset. offset + count must
// not pass 10000h.
void window_copy(uint16_t offset, const uint8_t* src, uint16_t count);
void window_fill(uint16_t offset, uint8_t value, uint32_t count);
// Reads count bytes of the graphics window at A000:offset; offset + count
// must not pass 10000h.
void window_read(uint16_t offset, uint8_t* dst, uint16_t count);
// The Linux program's: copies the count bytes at src to A000:offset but
// those equal to skip, which leave the window's bytes as they are, as a
// window_read, the bytes put over them and a window_copy would.
void window_put_over(uint16_t offset, const uint8_t* src, uint16_t count, uint8_t skip);

// Memory beyond the program's own data, for the parts of the screen that
// an animation puts back: block_take gives a block of `bytes` (0 when
// there is no room: on MS-DOS memory from DOS), block_free gives it back.
// block_write and block_read copy count bytes at a position in a block.
uint16_t block_take(uint32_t bytes);
void block_free(uint16_t block);
void block_write(uint16_t block, uint32_t at, const uint8_t* src, uint16_t count);
void block_read(uint16_t block, uint32_t at, uint8_t* dst, uint16_t count);
// block_write of src, but where src holds the byte skip, under's byte at the
// same place is written instead: an image's transparent pixels over what
// the screen is to show there.
void block_write_over(uint16_t block, uint32_t at, const uint8_t* src, const uint8_t* under,
                      uint16_t count, uint8_t skip);
// Copies count bytes of a block at a position to the graphics window at
// A000:offset; offset + count must not pass 10000h.
void block_to_window(uint16_t block, uint32_t at, uint16_t offset, uint16_t count);

// A frame of an animation that a viewer plays is complete on the screen.
// Gives 1 when the animation is to play at its delays; 0 when the frames
// are to follow each other without waiting, for the first play alone (the
// Linux program's --png, which saves every frame so, and the fuzz
// harnesses).
int16_t frame_shown();

// The processor's interrupt flag.
void interrupts_off();
void interrupts_on();

// Milliseconds from an arbitrary start: never going back, wrapping at 2^32.
// On MS-DOS the timer's count within the BIOS tick gives the milliseconds
// (the timer is put back at exit).
uint32_t clock_ms();

// Console: non-zero when a key is waiting; read one key without echo (a
// function or cursor key reads as 0, then as its scan code).
int16_t key_waiting();
int16_t key_read();

// Gives the processor up until something may have happened, for loops that
// wait by polling (a key, a time): on a PC until the next interrupt (a key
// comes at once, the timer ticks every 55 ms), under a multitasker that
// answers the idle call (INT 2Fh AX=1680h) for the rest of the time slice;
// on Linux for about 10 ms. Interrupts are on afterwards.
void cpu_idle();

// The picture about to be shown: its stored name (at most 70 characters
// are read) and its size. Where the screen is a window, its title names it.
void picture_shown(const char* name, int16_t width, int16_t height);

// Clear the text screen and home the cursor.
void clear_text_screen();

// Files. Names follow MS-DOS rules (case-blind, '\' separates folders).
// open_file opens name as fopen does with mode ("rb", "r", "wb"); null when
// it cannot, or when name is a folder.
FILE* open_file(const char* name, const char* mode);
// Opens a file for read_file alone, as open_file(name, "rb") does, but
// leaves the check that it is no folder to read_file.
FILE* open_stream(const char* name);
// Reads up to size bytes of a file opened for reading into buffer: as many
// as the file gives at once, all that is left of it or size bytes. 0 at its
// end or on an error; -1 when it is a folder (open_stream).
int32_t read_file(FILE* file, uint8_t* buffer, int32_t size);
// Deletes the file name; 0 on success.
int delete_file(const char* name);
// Gives the file work the name target, replacing any file of that name;
// 0 on success.
int replace_file(const char* work, const char* target);
// Non-zero when both names lead to one and the same existing file.
int same_file(const char* a, const char* b);
// Creates the file name for binary writing, as "wb" does, but only where
// no file, folder or link of that name exists yet, in one step that no
// other program can come between. Null when it cannot; *taken is then
// non-zero when the name is in use.
FILE* create_new_file(const char* name, int* taken);
// How many work file names a build may try: MS-DOS names leave room for
// one mark (36 names), the host's for any number.
int32_t work_name_limit();
// Non-zero when the file name could be written by a build: an existing
// file that may be replaced, or a new one in a folder that takes files.
// Nothing of that name is created, changed or deleted to find out.
int output_writable(const char* name);

// A word beginning with '/' that the platform takes for a path of its own
// rather than an option (on the host an absolute path: an existing file or
// folder, or a new file in an existing folder other than the root; never a
// word that begins with an option of the core) is rewritten in place into
// the core's form, '/' becoming '\'; non-zero then. On MS-DOS always 0.
int path_word(char* word);

// List files: the longest line read as one, its line end included (a
// longer line is read as several); 0 when lines are read whole however
// long.
int16_t list_line_limit();

// Pictures of other kinds. Before a build binds the file name, the platform
// may make it into a GIF for the screen of mode (the picture record's, -1
// when none is given). Gives 0 when the file is to be bound as it is: a
// GIF, a file of no kind the platform reads, one that cannot be opened (on
// MS-DOS every file). Gives 1 when it was made into a GIF: *gif then names
// the GIF to bind in its place (it lasts until the next call), *made_for
// is the mode it was made for and *report the line that the build's report
// gives after the picture's Input line. Gives -1 for a picture of a kind
// the platform reads that cannot be read; the platform has said why.
int16_t picture_as_gif(const char* name, int16_t mode, const char** gif, int16_t* made_for,
                       const char** report);

// Interrupted builds. create_work_file(name, taken) makes the build's work
// file as create_new_file does and guards it in the same step: from then
// until unguard_work_file(), an interruption of the program deletes it
// before the program ends as that interruption ends a program: on MS-DOS
// Ctrl+C and Ctrl+Break, on the host every signal that would end it and
// can be caught (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
// SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU and SIGPIPE). A write beyond the
// host's file-size limit meanwhile fails as a write instead of ending the
// program. name must stay unchanged until the guard ends. A file that
// cannot be made leaves no guard. check_interruption(), called between
// writes, acts on an interruption that the system has seen but not acted
// on yet (on MS-DOS a Ctrl+C or Ctrl+Break waiting at the keyboard, which
// DOS itself checks for only now and then).
FILE* create_work_file(const char* name, int* taken);
void check_interruption();
void unguard_work_file();

// The full path of the running program's file, given main's argv[0]
// (MS-DOS 3.0 and later pass it there already).
const char* own_program_path(const char* argv0);

// Start-up, before anything else is done. The platform may take arguments
// of its own out of argv (the rest move up, argv[result] becomes null);
// returns the count left.
int start_platform(int argc, char** argv);

// The program image a build copies. own is our own file, open for binary
// reading, and own_length the length of the image in it (its size less the
// converter's payload). Returns the stream to copy from, at its first byte,
// with its length in *length: own itself, or a stream of its own that the
// caller closes too; null when that stream cannot be opened.
FILE* program_image(FILE* own, int32_t own_length, int32_t* length);

#endif
