/* The memory layout of a program built for DOS, and its .EXE header.
 *
 * One segment base for everything: CS = DS = ES = SS = the load segment, offset 0 the
 * first byte of the image. Below 64 KiB, because 16-bit code reaches them with 16-bit
 * instruction pointers, stack pointers and absolute addresses: the code, .data, .bss
 * and the stack. Above them the read-only data, which the compiler reaches only with
 * 32-bit offsets (the start-up's 4 GiB data limits) and may pass 64 KiB; the intro's
 * pictures alone nearly fill a segment.
 *
 * The file holds the header, then the code, .data and the read-only data right behind
 * them; the start-up moves the read-only data up to its place, so that neither .bss
 * nor the stack take room in the file. The header asks DOS for no more than the layout
 * needs beyond the file (maximum) and for nothing (minimum), so that a short block
 * still loads and the start-up can say that it is too short.
 */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(start)

STACK_SIZE = 4096;
HEADER_SIZE = 32;

SECTIONS
{
  /* The header's place in the address space is of no account; only its file offset is. */
  .header 0x100000 : AT(0)
  {
    SHORT(0x5A4D)                           /* "MZ" */
    SHORT(file_size % 512)                  /* bytes in the last page */
    SHORT((file_size + 511) / 512)          /* pages of 512 bytes */
    SHORT(0)                                /* relocations: none */
    SHORT(HEADER_SIZE / 16)                 /* header paragraphs */
    SHORT(0)                                /* paragraphs needed beyond the file */
    SHORT(extra_paragraphs)                 /* paragraphs wanted beyond the file */
    SHORT(0)                                /* SS, relative to the load segment */
    SHORT(boot_stack_top)                   /* SP */
    SHORT(0)                                /* checksum */
    SHORT(start)                            /* IP */
    SHORT(0)                                /* CS, relative to the load segment */
    SHORT(0x1C)                             /* where relocations would be */
    SHORT(0)                                /* overlay */
    LONG(0)
  }

  .text 0 : AT(HEADER_SIZE)
  {
    KEEP(*(.start))
    *(.text .text.*)
  }
  .data : AT(HEADER_SIZE + ADDR(.data))
  {
    *(.data .data.*)
    . = ALIGN(4);
    init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    init_array_end = .;
  }
  rodata_load = .;

  .bss (NOLOAD) : ALIGN(4)
  {
    bss_start = .;
    *(.bss .bss.* COMMON)
    bss_end = .;
  }
  /* A guard word right under the stack's 4,096 bytes (start.asm's stack_check), in a
   * paragraph of its own so that the top stays aligned. */
  .stack (NOLOAD) : ALIGN(16)
  {
    . += 12;
    stack_guard = .;
    . += 4;
    stack_bottom = .;
    . += STACK_SIZE;
    stack_top = .;
  }
  ASSERT(stack_top <= 0x10000, "code, .data, .bss and the stack pass 64 KiB")

  .rodata ALIGN(16) : AT(HEADER_SIZE + rodata_load)
  {
    rodata_start = .;
    *(.rodata .rodata.*)
    rodata_end = .;
  }

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) *(.dtors*) }
}

bss_size = bss_end - bss_start;
rodata_size = rodata_end - rodata_start;
rodata_last = rodata_end - 1;
rodata_load_last = rodata_load + rodata_size - 1;

image_size = rodata_load + rodata_size;
file_size = HEADER_SIZE + image_size;
memory_paragraphs = 0x10 + (rodata_end + 15) / 16;      /* the PSP's 16, then the layout */
extra_paragraphs = (rodata_end + 15) / 16 - (image_size + 15) / 16;
ASSERT(rodata_end <= 0xA0000, "the program is larger than DOS's memory")
