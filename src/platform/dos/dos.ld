/* Small-model real-mode program: code at CS:0000 in its own segment, then
   (paragraph aligned) the data segment, whose offset 0 is the data's start.
   DS = SS = CS + __code_paras. The first 16 bytes of the data segment stay
   unused so that no object has the offset 0 of a null pointer. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
  .text 0 : AT(0)
  {
    KEEP(*(.text.start))
    *(.text .text.*)
  }
  __code_size = SIZEOF(.text);
  __code_paras = (__code_size + 15) / 16;

  .data 0 : AT(__code_paras * 16)
  {
    LONG(0) LONG(0) LONG(0) LONG(0)
    *(.rodata .rodata.*)
    *(.data .data.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
    . = ALIGN(2);
  }
  __data_size = SIZEOF(.data);

  .bss (NOLOAD) : ALIGN(4)
  {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(16);
    __bss_end = .;
  }

  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.fini_array*) *(.dtors*) }
}

ASSERT(__code_size <= 0x10000, "code is larger than 64 KB")
ASSERT(__bss_end <= 0x10000, "data is larger than 64 KB")
ASSERT((__bss_start % 4) == 0 && (__bss_end % 4) == 0, "the start-up clears the zeroed data in double words")
