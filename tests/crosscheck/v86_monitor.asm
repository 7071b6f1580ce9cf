; V86MON.BIN: a boot disk that runs the DOS loader's disk (dos_loader.asm, the second
; drive) in virtual-8086 mode, as a memory manager of the EMM386 kind runs DOS, so that
; a program's behaviour there can be seen: what it asks of the BIOS and of DOS, and
; whether it tries what only real mode allows.
;
; The monitor lives in the top 64 KiB of conventional memory, which it takes from the
; BIOS's memory size (int 12h then answers 576 KiB) and keeps in supervisor pages: the
; task cannot touch it. The task runs at IOPL 3 with every I/O port open, so CLI, STI,
; PUSHF, POPF, IRET and port accesses run as in real mode; what traps is:
;   - a software interrupt: reflected onto the task's own vector, as real mode would
;     take it (vectors 0-31 by the general protection fault their gates' privilege
;     raises, the rest straight through their gates);
;   - a hardware interrupt: the same, the master PIC's lines moved from vector 8 to 18h
;     so that they cannot be taken for processor exceptions, the slave's left at 70h;
;   - divide error, BOUND, invalid opcode and the other faults real mode has: reflected;
;   - HLT: with interrupts on, the monitor waits for the next one and reflects it; with
;     them off, it halts for good, as the processor would;
;   - anything else (a privileged instruction, a page of the monitor, any other fault):
;     reported, and the machine halts.
; News on the debug port, 0xFF and a letter, beside the loader's own:
;     FF 'V'                       the monitor runs and starts the loader in V86 mode
;     FF 'I' n:w ax:w bx:w         the program (code at segment 1000h up to the video
;                                  memory) raised software interrupt n with AX and BX
;     FF 'T' n:w error:w cs:w ip:w code:4  the task stopped on exception n, with its
;                                  error code, where, and the first bytes there
        cpu     386
        org     7C00h
        bits    16

CODE_SECTORS equ 10
DEBUG   equ     0E9h

MON_SEG  equ    9000h
MON_BASE equ    MON_SEG * 16
MON_END  equ    MON_BASE + 0A000h       ; the supervisor pages end here
IDT      equ    0000h                   ; offsets in the monitor's segment
PD       equ    1000h
PT       equ    2000h
TSS      equ    3000h
TSS_SIZE equ    104 + 8192 + 1          ; with the I/O bitmap and its closing byte
STACK_TOP equ   7000h

LOADER_DRIVE equ 81h
IRQ_BASE equ    18h                     ; where the master PIC's lines go
PROGRAM_SEG equ 1000h                   ; the loader's program segment prefix

CODE_SEL  equ   08h                     ; 16-bit code, base MON_BASE
DATA_SEL  equ   10h                     ; data and stack, base MON_BASE
FLAT_SEL  equ   18h                     ; all memory
TSS_SEL   equ   20h

V86_FLAGS equ   (1 << 17) | (3 << 12) | (1 << 9) | 2    ; VM, IOPL 3, IF

%include "boot_sector.inc"

        times   1FEh - ($ - $$) db 0
        dw      0AA55h

; --- Set-up, in real mode ----------------------------------------------------------------

main:   mov     ax, MON_SEG             ; the whole image to the monitor's place
        mov     es, ax
        mov     si, 7C00h
        mov     di, si
        mov     cx, IMAGE_SIZE / 2
        rep movsw
        jmp     MON_SEG:moved
moved:  mov     ax, cs
        mov     ds, ax
        ; The loader's boot sector where the BIOS would have put it.
        mov     byte [drive], LOADER_DRIVE
        mov     word [dap.count], 1
        mov     word [dap.offset], 7C00h
        mov     word [dap.segment], 0
        mov     word [dap.lba], 0
        call    read_sectors
        xor     ax, ax
        mov     es, ax
        mov     word [es:413h], MON_BASE / 1024

        cli                             ; until the task runs: the vectors move now
        in      al, 21h
        mov     ah, al
        mov     al, 11h                 ; edge-triggered, cascaded, ICW4 follows
        out     20h, al
        mov     al, IRQ_BASE
        out     21h, al
        mov     al, 04h                 ; the slave on line 2
        out     21h, al
        mov     al, 01h                 ; 8086 mode
        out     21h, al
        mov     al, ah
        out     21h, al

        mov     ax, MON_SEG
        mov     es, ax
        mov     di, IDT
        xor     bx, bx
.gate:  mov     ax, [stub_table + bx]
        stosw
        mov     ax, CODE_SEL
        stosw
        mov     ax, 8E00h               ; 32-bit interrupt gate, privilege 0
        cmp     bx, 32 * 2
        jb      .gate_type
        mov     ax, 0EE00h              ; privilege 3: the task may raise it
.gate_type:
        stosw
        xor     ax, ax
        stosw
        add     bx, 2
        cmp     bx, 256 * 2
        jb      .gate

        xor     eax, eax
        mov     di, PD
        mov     cx, 1024
        rep stosd
        mov     dword [es:PD], MON_BASE + PT + 7
        xor     ebx, ebx                ; the first 4 MiB as they are
.page:  mov     eax, ebx
        or      al, 7                   ; present, writable, the task's
        cmp     ebx, MON_BASE
        jb      .page_set
        cmp     ebx, MON_END
        jae     .page_set
        and     al, 0FBh                ; the monitor's: not the task's
.page_set:
        stosd
        add     ebx, 4096
        cmp     di, PT + 4096
        jb      .page

        mov     di, TSS
        xor     ax, ax
        mov     cx, (TSS_SIZE - 1) / 2
        rep stosw
        mov     byte [es:TSS + TSS_SIZE - 1], 0FFh
        mov     dword [es:TSS + 4], STACK_TOP
        mov     word [es:TSS + 8], DATA_SEL
        mov     word [es:TSS + 66h], 104

        lgdt    [gdt_pointer]
        lidt    [idt_pointer]
        mov     eax, MON_BASE + PD
        mov     cr3, eax
        mov     eax, cr0
        or      eax, 80000001h          ; paging and protection
        mov     cr0, eax
        jmp     CODE_SEL:protected

; --- The monitor, 16-bit code at privilege 0 ------------------------------------------

protected:
        mov     ax, DATA_SEL
        mov     ss, ax
        mov     esp, STACK_TOP
        mov     ds, ax
        mov     ax, FLAT_SEL
        mov     es, ax
        mov     ax, TSS_SEL
        ltr     ax
        mov     al, 'V'
        call    news
        ; Into the task as the BIOS enters a boot sector.
        xor     eax, eax
        push    eax                     ; GS
        push    eax                     ; FS
        push    eax                     ; DS
        push    eax                     ; ES
        push    eax                     ; SS
        push    dword 7C00h             ; ESP
        push    dword V86_FLAGS
        push    eax                     ; CS
        push    dword 7C00h             ; EIP
        mov     edx, LOADER_DRIVE
        o32 iret

; Every vector's entry pushes an error code where the processor does not, and the
; vector, so that one frame serves all:
FRAME_VECTOR equ 32                     ; above the registers of PUSHAD
FRAME_ERROR  equ 36
FRAME_IP     equ 40
FRAME_CS     equ 44
FRAME_FLAGS  equ 48
FRAME_SP     equ 52                     ; from here on only when the task was interrupted
FRAME_SS     equ 56
FRAME_AX     equ 28
FRAME_BX     equ 16

%assign v 0
%rep 256
stub_%[v]:
%if !(v == 8 || (v >= 10 && v <= 14) || v == 17)
        push    dword 0
%endif
        push    dword v
        jmp     near entered
%assign v v + 1
%endrep

stub_table:
%assign v 0
%rep 256
        dw      stub_%[v]
%assign v v + 1
%endrep

entered: o32 pusha
        mov     bp, sp
        mov     ax, DATA_SEL
        mov     ds, ax
        mov     ax, FLAT_SEL
        mov     es, ax
        mov     eax, [bp + FRAME_VECTOR]
        test    byte [bp + FRAME_FLAGS + 2], 2     ; VM
        jz      .in_monitor
        call    dispatch
.leave: o32 popa
        add     sp, 8
        o32 iret
; Only the wait for an interrupt below lets one in: it is reflected once the wait is
; over, and the wait goes on with interrupts off until then.
.in_monitor:
        cmp     al, IRQ_BASE
        jb      stop
        mov     [pending], al
        and     byte [bp + FRAME_FLAGS + 1], 0FDh  ; IF
        jmp     .leave

; EAX = the vector that trapped, the task's frame at BP.
dispatch:
        mov     bl, al
        cmp     al, 32
        jb      .low
        cmp     al, 70h                 ; the slave PIC's lines
        jb      .traced
        cmp     al, 77h
        jbe     reflect
.traced:
        call    trace
        jmp     reflect
.low:   sub     bl, IRQ_BASE - 8
        cmp     al, IRQ_BASE
        jae     reflect
        mov     bl, al
        cmp     al, 13
        je      .protection
        cmp     al, 2                   ; NMI: nothing of the task's
        je      stop
        cmp     al, 8
        jb      reflect                 ; real mode's faults and traps, the task's own
        jmp     stop
.protection:
        call    task_code
        test    byte [bp + FRAME_ERROR], 2      ; through a gate of privilege 0: an INT
        jz      .instruction
        mov     bx, [bp + FRAME_ERROR]
        shr     bx, 3
        mov     ax, 1                   ; INT3 and INTO are one byte, INT n two
        cmp     byte [es:edi], 0CDh
        jne     .int_length
        inc     ax
.int_length:
        add     [bp + FRAME_IP], ax
        jmp     .traced
.instruction:
        cmp     byte [es:edi], 0F4h     ; HLT
        jne     stop
        inc     word [bp + FRAME_IP]
        test    byte [bp + FRAME_FLAGS + 1], 2  ; IF
        jz      halt
        mov     byte [pending], 0
.wait:  sti
        hlt
        cli
        movzx   eax, byte [pending]
        or      al, al
        jz      .wait
        jmp     dispatch

; BL = the task's vector to enter, as an interrupt in real mode enters it: FLAGS, CS, IP
; on its stack, IF and TF cleared.
reflect:
        movzx   edi, word [bp + FRAME_SS]
        shl     edi, 4
        movzx   esi, word [bp + FRAME_SP]
        sub     si, 6
        mov     [bp + FRAME_SP], si
        add     edi, esi
        mov     ax, [bp + FRAME_IP]
        mov     [es:edi], ax
        mov     ax, [bp + FRAME_CS]
        mov     [es:edi + 2], ax
        mov     ax, [bp + FRAME_FLAGS]
        mov     [es:edi + 4], ax
        and     word [bp + FRAME_FLAGS], 0FCFFh     ; IF and TF
        movzx   ebx, bl
        mov     eax, [es:ebx * 4]
        mov     [bp + FRAME_IP], ax
        mov     word [bp + FRAME_IP + 2], 0
        shr     eax, 16
        mov     [bp + FRAME_CS], eax
        ret

; BL = the vector of a software interrupt: reported when the program raised it.
trace:  mov     ax, [bp + FRAME_CS]
        cmp     ax, PROGRAM_SEG
        jb      .done
        cmp     ax, 0A000h
        jae     .done
        mov     al, 'I'
        call    news
        movzx   ax, bl
        call    news_word
        mov     ax, [bp + FRAME_AX]
        call    news_word
        mov     ax, [bp + FRAME_BX]
        call    news_word
.done:  ret

; EDI = the linear address of the task's CS:IP.
task_code:
        movzx   edi, word [bp + FRAME_CS]
        shl     edi, 4
        movzx   eax, word [bp + FRAME_IP]
        add     edi, eax
        ret

stop:   mov     al, 'T'
        call    news
        mov     ax, [bp + FRAME_VECTOR]
        call    news_word
        mov     ax, [bp + FRAME_ERROR]
        call    news_word
        mov     ax, [bp + FRAME_CS]
        call    news_word
        mov     ax, [bp + FRAME_IP]
        call    news_word
        call    task_code
        mov     ax, [es:edi]
        call    news_word
        mov     ax, [es:edi + 2]
        call    news_word
        jmp     halt

pending db      0                       ; the vector that ended the wait

        align   8
gdt:    dq      0
        dw      0FFFFh, MON_BASE & 0FFFFh       ; CODE_SEL
        db      MON_BASE >> 16, 9Ah, 00h, 0
        dw      0FFFFh, MON_BASE & 0FFFFh       ; DATA_SEL, a 32-bit stack
        db      MON_BASE >> 16, 92h, 40h, 0
        dw      0FFFFh, 0                       ; FLAT_SEL
        db      0, 92h, 0CFh, 0
        dw      TSS_SIZE - 1, (MON_BASE + TSS) & 0FFFFh     ; TSS_SEL
        db      (MON_BASE + TSS) >> 16, 89h, 00h, 0
gdt_pointer:
        dw      $ - gdt - 1
        dd      MON_BASE + gdt
idt_pointer:
        dw      256 * 8 - 1
        dd      MON_BASE + IDT

IMAGE_SIZE equ  512 * (CODE_SECTORS + 1)
%if ($ - $$) > IMAGE_SIZE || 7C00h + IMAGE_SIZE > MON_END - MON_BASE || STACK_TOP > 7C00h
%error "the monitor does not fit its place"
%endif
        times   IMAGE_SIZE - ($ - $$) db 0
