# Programs for MS-DOS on a 386 or later, in real mode: Debian's g++ making 16-bit code
# (-m16: 32-bit operations with size prefixes), nasm for the start-up and the run-time.
# The program.ld layout and the run-time in this folder make the .EXE; nothing of a C
# library or of libgcc goes in (they are 32-bit code).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(TAV_DOS ON)

set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_NASM_COMPILER nasm)
set(CMAKE_ASM_NASM_OBJECT_FORMAT elf32)
# No test program can run here; the compiler is checked by compiling only.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# -mstringop-strategy=libcall: block copies and clears become calls of the run-time's
# memcpy and memset; the compiler's own REP MOVS and STOS would be assembled with 16-bit
# addressing here. -mpreferred-stack-boundary=2: a 386 wants no more than 4-byte
# alignment, and the stack is 4 KiB.
set(CMAKE_CXX_FLAGS_INIT "-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic \
-fno-stack-protector -fno-asynchronous-unwind-tables -fno-threadsafe-statics \
-mstringop-strategy=libcall -mpreferred-stack-boundary=2")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m16 -nostdlib -static -no-pie -Wl,--build-id=none \
-Wl,-z,noexecstack -Wl,--no-warn-rwx-segments")
