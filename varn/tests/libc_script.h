// A full linker script for static C library programs of the host (both
// x86 targets): code, read-only data and frames, then thread-local data,
// the constructor arrays, the GOT, data and bss on the next page.

#ifndef VARN_TESTS_LIBC_SCRIPT_H
#define VARN_TESTS_LIBC_SCRIPT_H

#include <string>

namespace varn_test
{

// The script, with FIRST as the first statement after the headers.
inline std::string
libc_program_script(const std::string& first = "")
{
  return
    "ENTRY(_start)\n"
    "SECTIONS\n"
    "{\n"
    "  . = 0x600000 + SIZEOF_HEADERS;\n"
    + first +
    "  .init : { KEEP(*(.init)) }\n"
    "  .text : { *(.text.unlikely .text.*_unlikely .text.unlikely.*)\n"
    "            *(.text.startup .text.startup.*) *(.text.hot .text.hot.*)\n"
    "            *(.text .text.*) }\n"
    "  .fini : { KEEP(*(.fini)) }\n"
    "  .rodata : { *(.rodata .rodata.*) }\n"
    "  .eh_frame : { KEEP(*(.eh_frame)) }\n"
    "  .gcc_except_table : { *(.gcc_except_table .gcc_except_table.*) }\n"
    "  . = ALIGN(0x1000) + (. & (0x1000 - 1));\n"
    "  .tdata : { *(.tdata .tdata.*) }\n"
    "  .tbss : { *(.tbss .tbss.*) *(.tcommon) }\n"
    "  .preinit_array : {\n"
    "    PROVIDE_HIDDEN(__preinit_array_start = .);\n"
    "    KEEP(*(.preinit_array))\n"
    "    PROVIDE_HIDDEN(__preinit_array_end = .);\n"
    "  }\n"
    "  .init_array : {\n"
    "    PROVIDE_HIDDEN(__init_array_start = .);\n"
    "    KEEP(*(SORT_BY_NAME(.init_array.*)))\n"
    "    KEEP(*(.init_array .ctors))\n"
    "    PROVIDE_HIDDEN(__init_array_end = .);\n"
    "  }\n"
    "  .fini_array : {\n"
    "    PROVIDE_HIDDEN(__fini_array_start = .);\n"
    "    KEEP(*(SORT_BY_NAME(.fini_array.*)))\n"
    "    KEEP(*(.fini_array .dtors))\n"
    "    PROVIDE_HIDDEN(__fini_array_end = .);\n"
    "  }\n"
    "  .data.rel.ro : { *(.data.rel.ro.local* .data.rel.ro .data.rel.ro.*) }\n"
    "  .got : { *(.got) *(.igot) }\n"
    "  .got.plt : { *(.got.plt) *(.igot.plt) }\n"
    "  .data : { *(.data .data.*) }\n"
    "  __bss_start = .;\n"
    "  .bss : { *(.bss .bss.*) *(COMMON) }\n"
    "  _end = .; PROVIDE(end = .);\n"
    "  /DISCARD/ : { *(.comment) }\n"
    "}\n";
}

} // End namespace varn_test.

#endif // !defined(VARN_TESTS_LIBC_SCRIPT_H)
