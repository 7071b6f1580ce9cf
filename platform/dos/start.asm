; Process start-up and exit of a program built for DOS (see program.ld for the memory
; layout and the .EXE header).
;
; DOS enters at `start` with CS = SS = the load segment, SP at a small stack inside the
; file image, DS = ES = the PSP. Before anything of the program runs:
;   1. a processor older than the 386 is refused (the code up to that test runs on an
;      8086), and so is virtual-8086 mode: an EMM386-like manager would fault on the
;      switch below;
;   2. the memory block DOS gave must hold the whole layout: .bss, the stack and the
;      read-only data moved above them; otherwise "Abnormal program termination";
;   3. DS, ES, FS and GS get 4 GiB limits through a brief switch to protected mode, so
;      that the compiler's 32-bit offsets reach the read-only data past 64 KiB; back in
;      real mode, all four and SS hold the load segment, as the compiler assumes;
;   4. the read-only data moves from behind .data (where the file has it) to its place
;      above the stack, .bss is cleared, and the stack of STACK_SIZE bytes is set;
;   5. the vectors of interrupts 0, 4, 5 and 6 are saved; interrupt 23h (Ctrl+C and
;      Ctrl+Break) and interrupt 0 (divide error) get handlers; every exit puts the four
;      back (and DOS puts 23h back from the PSP, as it does for every program).
; Then the static constructors run and the program's entry; its result is the exit
; status.
;
; The run-time's own ends, each on a fresh stack, in text mode and with the four vectors
; back: a divide error ("Divide error"), a stack that ran past its bottom ("Stack
; overflow", found by stack_check) and Ctrl+C or Ctrl+Break (no message: DOS has shown
; "^C" where it saw one), all with status 3, the status of a program that the run-time
; rather than the program ended.
;
; Compiled code is 16-bit code with 32-bit operands (gcc -m16): near calls push 32-bit
; return addresses, so it is called with `o32 call` and returns with `o32 ret`.

        bits    16
        cpu     8086

        extern  program_entry
        extern  memory_paragraphs, bss_start, bss_size, stack_guard, stack_bottom, stack_top
        extern  rodata_last, rodata_load_last, rodata_size
        extern  init_array_start, init_array_end
        global  start, stack_check

        section .start progbits alloc exec nowrite align=1

start:  mov     ax, cs
        mov     ds, ax
        mov     [psp], es
        cld

        ; An 8086 keeps bits 12-15 of FLAGS set, a 286 in real mode keeps them clear.
        pushf
        pushf
        pop     ax
        and     ax, 0FFFh
        push    ax
        popf
        pushf
        pop     ax
        and     ax, 0F000h
        cmp     ax, 0F000h
        je      .not_386
        mov     ax, 7000h
        push    ax
        popf
        pushf
        pop     ax
        popf
        test    ax, 7000h
        jnz     .is_386
.not_386:
        mov     dx, msg_cpu
        mov     cx, msg_cpu_len
        mov     al, 1
        jmp     fail

        cpu     386
.is_386:
        smsw    ax
        test    al, 1
        jz      .real_mode
        mov     dx, msg_v86
        mov     cx, msg_v86_len
        mov     al, 1
        jmp     fail

.real_mode:
        mov     es, [psp]
        mov     ax, [es:2]              ; the first segment past our block
        sub     ax, [psp]
        cmp     ax, memory_paragraphs
        jae     .memory
        mov     dx, msg_memory
        mov     cx, msg_memory_len
        mov     al, 3
        jmp     fail
.memory:
        mov     bx, memory_paragraphs   ; give back what DOS gave beyond the layout
        mov     ah, 4Ah
        int     21h

        cli
        xor     eax, eax
        mov     ax, cs
        shl     eax, 4
        add     eax, gdt
        mov     [gdt_pointer + 2], eax
        lgdt    [gdt_pointer]
        mov     eax, cr0
        or      al, 1
        mov     cr0, eax
        jmp     short .protected        ; the 386 wants its prefetch queue flushed here
.protected:
        mov     bx, flat_data - gdt
        mov     ds, bx
        mov     es, bx
        mov     fs, bx
        mov     gs, bx
        and     al, 0FEh
        mov     cr0, eax
        jmp     short .real
.real:  mov     ax, cs
        mov     ds, ax
        mov     es, ax
        mov     fs, ax
        mov     gs, ax
        mov     ss, ax
        movzx   esp, sp                 ; still the boot stack: the real one lies over
        sti                             ; the data about to move

        ; The destination lies above the source and overlaps it: copy from the top down.
        std
        mov     esi, rodata_load_last
        mov     edi, rodata_last
        mov     ecx, rodata_size
        a32 rep movsb
        cld
        mov     edi, bss_start
        mov     ecx, bss_size
        xor     al, al
        a32 rep stosb
        mov     dword [stack_guard], STACK_GUARD
        mov     esp, stack_top

        xor     bx, bx
.save:  mov     al, [vector_numbers + bx]
        mov     ah, 35h
        push    bx
        int     21h
        mov     ax, bx
        pop     bx
        shl     bx, 2
        mov     [saved_vectors + bx], ax
        mov     [saved_vectors + bx + 2], es
        shr     bx, 2
        inc     bx
        cmp     bx, VECTOR_COUNT
        jb      .save
        mov     byte [vectors_saved], 1
        ; Ctrl+C first: DOS may notice one at any call from here on, and its own handler
        ; would end the program with interrupt 0 still ours.
        mov     ax, cs
        mov     es, ax
        mov     dx, ctrl_break
        mov     ax, 2523h
        int     21h
        mov     dx, divide_error
        mov     ax, 2500h
        int     21h

        mov     esi, init_array_start
.construct:
        cmp     esi, init_array_end
        jae     .run
        push    esi
        call    dword [esi]
        pop     esi
        add     esi, 4
        jmp     .construct
.run:   call    dword program_entry    ; its int result is the exit status
        push    ax
        call    dword stack_check       ; an overflow since the last check ends it here
        mov     byte [exiting], 1
        call    restore_vectors
        pop     ax
        mov     ah, 4Ch
        int     21h

; Returns when the stack is whole: its pointer above the bottom and the guard below
; the bottom as the start-up wrote it. Compiled code calls it where it costs nothing
; worth counting (each look at the retrace bit, each BIOS call), so an overflow is
; found within a frame, mostly before what it overwrote (.bss, right below) is used.
stack_check:
        cmp     dword [cs:stack_guard], STACK_GUARD
        jne     .overflow
        cmp     esp, stack_bottom
        jb      .overflow
        o32 ret
.overflow:
        mov     dx, msg_stack
        mov     cx, msg_stack_len
        mov     al, 3
        jmp     abandon

divide_error:
        mov     dx, msg_divide
        mov     cx, msg_divide_len
        mov     al, 3
        jmp     abandon

; DOS calls this when it finds Ctrl+C or Ctrl+Break during one of its calls, on the
; caller's stack. Interrupt 1Bh stays DOS's: it is what turns the BIOS's Ctrl+Break into
; this call, and the key it leaves in the buffer is a key like any other to the program.
; Once an exit is under way the break is let go on (DOS repeats the call on IRET): the
; program has ended, and its status stands.
ctrl_break:
        cmp     byte [cs:exiting], 0
        je      .end
        iret
.end:   xor     cx, cx
        mov     al, 3
        ; fall through

; Ends the program from wherever it was, whatever became of its stack: DX, CX, AL as
; for fail.
abandon:
        cli
        mov     bx, cs
        mov     ss, bx
        mov     esp, stack_top
        sti
        mov     ds, bx
        ; fall through

; DX = message, CX = its length (0: none), AL = status. Ends the program. The refusal
; of a processor older than the 386 comes here too: the assembler holds this part to
; the 8086's instructions.
        cpu     8086
fail:   mov     byte [exiting], 1
        push    ax
        push    dx
        push    cx
        ; In a graphics mode the message could not be read (in an unchained one not
        ; even be seen): text mode 3 first.
        mov     ah, 0Fh
        int     10h
        cmp     al, 3
        jbe     .text
        cmp     al, 7
        je      .text
        mov     ax, 0003h
        int     10h
.text:  pop     cx
        pop     dx
        jcxz    .written                ; a write of 0 bytes would truncate a file
        mov     bx, 2                   ; standard error
        mov     ah, 40h
        int     21h
.written:
        call    restore_vectors
        pop     ax
        mov     ah, 4Ch
        int     21h

; Up to its first jump 8086 code as well: before the processor check nothing is saved.
restore_vectors:
        cmp     byte [cs:vectors_saved], 0
        je      .done
        cpu     386
        push    ds
        xor     bx, bx
.next:  mov     al, [cs:vector_numbers + bx]
        shl     bx, 2
        lds     dx, [cs:saved_vectors + bx]
        shr     bx, 2
        mov     ah, 25h
        int     21h
        inc     bx
        cmp     bx, VECTOR_COUNT
        jb      .next
        pop     ds
.done:  ret

        section .data progbits alloc noexec write align=4

; Kept in .data, not .bss: they are needed before .bss is cleared, and on the failures
; that come before it.
psp             dw      0
vectors_saved   db      0
exiting         db      0
vector_numbers  db      0, 4, 5, 6
VECTOR_COUNT    equ     $ - vector_numbers
saved_vectors   times VECTOR_COUNT dd 0

        align   8
gdt             dq      0
flat_data       dw      0FFFFh, 0       ; limit 0xFFFFF pages of 4 KiB, base 0,
                db      0, 92h, 8Fh, 0  ; present writable data
gdt_pointer     dw      $ - gdt - 1
                dd      0

msg_cpu         db      "This program needs a 386 or later processor.", 13, 10
msg_cpu_len     equ     $ - msg_cpu
msg_v86         db      "This program needs real mode: start DOS without EMM386 or the like.", 13, 10
msg_v86_len     equ     $ - msg_v86
msg_memory      db      "Abnormal program termination", 13, 10
msg_memory_len  equ     $ - msg_memory
msg_divide      db      "Divide error", 13, 10
msg_divide_len  equ     $ - msg_divide
msg_stack       db      "Stack overflow", 13, 10
msg_stack_len   equ     $ - msg_stack

; Below the stack's bottom (program.ld): a push or a local past the bottom overwrites it.
STACK_GUARD     equ     0C0DEF00Dh

; What DOS points SS:SP at: enough for the checks and the DOS calls above, inside the
; file image, so that it exists before the memory check has said that the rest does.
        align   16
                times 256 db 0
        global  boot_stack_top
boot_stack_top:
