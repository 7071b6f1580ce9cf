; The few library routines compiled code calls: the memory functions (the compiler
; emits calls to them for block copies and clears, as it is told to), and the core of
; int86.
;
; Called from code compiled with gcc -m16: cdecl with 32-bit arguments, a 32-bit return
; address, EBX, ESI, EDI, EBP preserved. DS = ES = SS = the program's segment, with
; 4 GiB limits, so every pointer is a 32-bit offset in it: each string instruction here
; takes the 0x67 prefix (a32), without which it would use SI, DI and CX instead.

        bits    16
        cpu     386

        global  memcpy, memmove, memset, memcmp, dos_int86
        extern  stack_check

        section .text progbits alloc exec nowrite align=1

; void* memcpy(void* dst, const void* src, size_t n)
memcpy:
        push    esi
        push    edi
        mov     edi, [esp + 12]
        mov     esi, [esp + 16]
        mov     ecx, [esp + 20]
        mov     eax, edi
        a32 rep movsb
        pop     edi
        pop     esi
        o32 ret

; void* memmove(void* dst, const void* src, size_t n): from the top down when the
; destination lies above the source.
memmove:
        push    esi
        push    edi
        mov     edi, [esp + 12]
        mov     esi, [esp + 16]
        mov     ecx, [esp + 20]
        mov     eax, edi
        cmp     edi, esi
        jbe     .up
        lea     esi, [esi + ecx - 1]
        lea     edi, [edi + ecx - 1]
        std
        a32 rep movsb
        cld
        jmp     .done
.up:    a32 rep movsb
.done:  pop     edi
        pop     esi
        o32 ret

; void* memset(void* dst, int value, size_t n)
memset:
        push    edi
        mov     edi, [esp + 8]
        mov     eax, [esp + 12]
        mov     ecx, [esp + 16]
        mov     edx, edi
        a32 rep stosb
        mov     eax, edx
        pop     edi
        o32 ret

; int memcmp(const void* a, const void* b, size_t n)
memcmp:
        push    esi
        push    edi
        mov     esi, [esp + 12]
        mov     edi, [esp + 16]
        mov     ecx, [esp + 20]
        xor     eax, eax
        test    ecx, ecx
        jz      .done
        a32 repe cmpsb
        je      .done
        movzx   eax, byte [esi - 1]
        movzx   edx, byte [edi - 1]
        sub     eax, edx
.done:  pop     edi
        pop     esi
        o32 ret

; void dos_int86(uint32_t number, Regs* regs): the interrupt with the registers of
; `regs` (AX, BX, CX, DX, SI, DI, BP, ES as words, then the zero flag as a byte), which
; get back what the interrupt returned. A BIOS may use the upper halves of the 32-bit
; registers without saving them: all of them, and the segment registers, are kept here.
; INT takes its number as an immediate: the instruction below is patched with it.
; The stack is checked first: a BIOS call on an overflowed stack would only write
; further past its bottom.
REGS_ZF equ     16

dos_int86:
        call    dword stack_check
        pushad
        push    ds
        push    es
        push    fs
        push    gs
        mov     al, [esp + 8 + 32 + 4]
        mov     [.int + 1], al
        jmp     short .flush            ; the patched byte may sit in the prefetch queue
.flush: mov     ebx, [esp + 8 + 32 + 8]
        push    ebx
        mov     ax, [ebx + 14]
        mov     es, ax
        mov     ax, [ebx + 0]
        mov     cx, [ebx + 4]
        mov     dx, [ebx + 6]
        mov     si, [ebx + 8]
        mov     di, [ebx + 10]
        mov     bp, [ebx + 12]
        mov     bx, [ebx + 2]
.int:   int     0
        push    ebx
        pushf
        mov     ebx, [ss:esp + 6]
        mov     [ss:ebx + 0], ax
        mov     [ss:ebx + 4], cx
        mov     [ss:ebx + 6], dx
        mov     [ss:ebx + 8], si
        mov     [ss:ebx + 10], di
        mov     [ss:ebx + 12], bp
        mov     [ss:ebx + 14], es
        pop     ax
        shr     ax, 6                   ; ZF is bit 6
        and     al, 1
        mov     [ss:ebx + REGS_ZF], al
        pop     eax
        mov     [ss:ebx + 2], ax
        pop     ebx
        pop     gs
        pop     fs
        pop     es
        pop     ds
        popad
        o32 ret
