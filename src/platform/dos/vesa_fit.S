// VESAFIT.COM: a resident program for the emulated PC of a show's web page.
//
// The DOSBox build that web pages carry cannot draw a screen wider than 800
// or taller than 600 pixels: it sets such a mode and then shows nothing. Its
// VESA BIOS still lists those modes, so a program would set one and draw
// into a screen no one sees. Run before the show, this hooks INT 10h and
// makes the BIOS answer as a board without those modes does: AX=4F01h
// reports such a mode as not supported by the hardware (bit 0 of its
// attributes clear), and AX=4F02h refuses to set it (AX=014Fh).
//
// It also tells the page when a program leaves graphics: a set of a text
// mode (AH=00h, AL = 0 to 3 or 7, bit 7 aside) first writes the line
// VUEPAK-SHOW-TEXT to standard output, which the page's console sees at
// once. For a while after such a set the emulated card still shows the old
// mode's geometry over memory already cleared for text; the page draws no
// frame after that line. Everything else goes to the BIOS unchanged. It
// prints nothing else and stays resident.
//
// Built as a flat binary loaded at 100h (ld -Ttext=0x100 --oformat=binary).

        .code16
        .text
        .globl _start
_start:
        jmp install

MAX_WIDTH = 800
MAX_HEIGHT = 600

bios:   .word 0, 0                      // the INT 10h handler before ours

handler:
        testb %ah, %ah
        jz text_mode
        cmpw $0x4F01, %ax
        je mode_info
        cmpw $0x4F02, %ax
        je set_mode
to_bios:
        ljmp *%cs:bios

// A text mode is said on standard output (INT 21h AH=40h, handle 1) before
// the BIOS sets it.
text_mode:
        push %ax
        andb $0x7F, %al
        cmpb $3, %al
        jbe 5f
        cmpb $7, %al
        je 5f
        pop %ax
        jmp to_bios
5:      push %bx
        push %cx
        push %dx
        push %ds
        push %cs
        pop %ds
        movw $0x4000, %ax
        movw $1, %bx
        movw $(text_line_end - text_line), %cx
        movw $text_line, %dx
        int $0x21
        pop %ds
        pop %dx
        pop %cx
        pop %bx
        pop %ax
        jmp to_bios

// The BIOS fills the caller's block at ES:DI; a mode too large for the
// screen is then marked as not supported.
mode_info:
        pushf
        lcall *%cs:bios
        cmpw $0x004F, %ax
        jne 1f
        cmpw $MAX_WIDTH, %es:0x12(%di)
        ja 2f
        cmpw $MAX_HEIGHT, %es:0x14(%di)
        jbe 1f
2:      andb $0xFE, %es:(%di)
1:      iret

// The mode's size is asked of the BIOS first, into a block of our own.
set_mode:
        push %ax
        push %cx
        push %di
        push %es
        movw %bx, %cx
        andw $0x3FFF, %cx               // without the linear and keep-memory bits
        push %cs
        pop %es
        movw $info, %di
        movw $0x4F01, %ax
        pushf
        lcall *%cs:bios
        cmpw $0x004F, %ax
        jne 3f                          // unknown to the BIOS: it answers the set
        cmpw $MAX_WIDTH, %cs:info + 0x12
        ja 4f
        cmpw $MAX_HEIGHT, %cs:info + 0x14
        ja 4f
3:      pop %es
        pop %di
        pop %cx
        pop %ax
        jmp to_bios
4:      pop %es
        pop %di
        pop %cx
        pop %ax
        movw $0x014F, %ax
        iret

text_line: .ascii "VUEPAK-SHOW-TEXT\r\n"
text_line_end:
info:   .fill 256, 1, 0
resident_end:

// Not kept: hooks INT 10h and ends, keeping the PSP and the code above.
install:
        movw $0x3510, %ax
        int $0x21
        movw %bx, %cs:bios
        movw %es, %cs:bios + 2
        movw $0x2510, %ax
        movw $handler, %dx
        int $0x21
        movw $((resident_end - _start + 0x100 + 15) / 16), %dx
        movw $0x3100, %ax
        int $0x21
