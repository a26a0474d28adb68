/* A DOS .COM program: one 64 KB segment, the file loaded at 0100h, BSS and
   the stack above it. The stack grows down from FFFEh towards __bss_end.
   Linked as ELF, so that --gc-sections can drop what nothing uses; the
   build then takes the loaded bytes out with objcopy -O binary. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
  . = 0x100;
  .text : {
    *(.text.start)
    *(.text .text.*)
  }
  .rodata : {
    *(.rodata .rodata.*)
  }
  /* Static constructors: without this rule ld would place them as an
     orphan that the startup code never walks. */
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
  }
  .data : {
    *(.data .data.* .data.rel.ro*)
  }
  __bss_start = .;
  .bss (NOLOAD) : {
    *(.bss .bss.*)
    *(COMMON)
  }
  __bss_end = .;

  /* Destructors never run: the program ends through int 21h 4Ch. */
  /DISCARD/ : {
    *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) *(.dtors)
    *(.gnu.lto_*)
  }
}

/* Leave at least 8 KB for the stack below FFFEh. */
ASSERT(__bss_end <= 0xE000, "program and data leave less than 8 KB for the stack")
