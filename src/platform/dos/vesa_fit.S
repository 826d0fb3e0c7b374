// VESAFIT.COM: a resident program for the emulated PC of a show's web page.
//
// The DOSBox build that web pages carry cannot draw a screen wider than 800
// or taller than 600 pixels: it sets such a mode and then shows nothing. Its
// VESA BIOS still lists those modes, so a program would set one and draw
// into a screen no one sees. Run before the show, this hooks INT 10h and
// makes the BIOS answer as a board without those modes does: AX=4F01h
// reports such a mode as not supported by the hardware (bit 0 of its
// attributes clear), and AX=4F02h refuses to set it (AX=014Fh). Everything
// else goes to the BIOS unchanged. It prints nothing and stays resident.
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
        cmpw $0x4F01, %ax
        je mode_info
        cmpw $0x4F02, %ax
        je set_mode
to_bios:
        ljmp *%cs:bios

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
