; PROBE.EXE: a DOS program that asks for each service the boot loader (dos_loader.asm)
; gives and checks the answer, for the loader's test. It writes a line to standard error
; for each check that fails, its command tail back to standard output, and ends with
; status 42 when every check held (1 otherwise), so that a loader which gets none of it
; right cannot pass by chance.
        cpu     286

        section header start=0
        db      'MZ'
        dw      file_size % 512
        dw      (file_size + 511) / 512
        dw      1               ; relocations
        dw      2               ; header paragraphs
        dw      10h             ; least memory behind the module, in paragraphs
        dw      0FFFFh
        dw      stack_paragraph ; SS, relative to the module
        dw      100h            ; SP
        dw      0
        dw      start           ; IP
        dw      0               ; CS, relative
        dw      relocations
        dw      0
relocations:
        dw      module_segment, 0
        times   32 - ($ - $$) db 0

        section module vstart=0 follows=header align=16
start:  mov     [cs:psp], ds
        cld
        ; The relocated segment must be where the module runs.
        mov     ax, 0
module_segment equ $ - 2
        mov     bx, cs
        cmp     ax, bx
        je      .relocated
        mov     si, no_relocation
        call    failed
.relocated:
        push    cs
        pop     ds

        ; The top of memory in the PSP lies above the module.
        mov     es, [psp]
        mov     ax, [es:2]
        cmp     ax, bx
        ja      .top
        mov     si, no_top
        call    failed
.top:
        ; Writes answer with the count written; a byte 0xFF goes through.
        mov     ah, 40h
        mov     bx, 2
        mov     cx, hello_length
        mov     dx, hello
        int     21h
        jc      .write_failed
        cmp     ax, hello_length
        je      .written
.write_failed:
        mov     si, no_write
        call    failed
.written:
        ; The command tail back on standard output.
        push    ds
        mov     ds, [cs:psp]
        mov     ah, 40h
        mov     bx, 1
        xor     ch, ch
        mov     cl, [80h]
        mov     dx, 81h
        int     21h
        pop     ds

        ; A vector set, then read back.
        mov     ax, 2560h
        mov     dx, handler
        int     21h
        xor     bx, bx
        mov     es, bx
        mov     ax, 3560h
        int     21h
        mov     ax, es
        mov     cx, cs
        cmp     ax, cx
        jne     .vector_failed
        cmp     bx, handler
        je      .vector
.vector_failed:
        mov     si, no_vector
        call    failed
.vector:
        ; Resizing within the memory there is works; past it, it fails with the most
        ; there is.
        mov     es, [psp]
        mov     ah, 4Ah
        mov     bx, 1000h
        int     21h
        jnc     .resized
        mov     si, no_resize
        call    failed
.resized:
        mov     ah, 4Ah
        mov     bx, 0FFFFh
        int     21h
        jnc     .too_much
        cmp     ax, 8
        jne     .too_much
        mov     cx, es
        add     cx, bx
        mov     es, [psp]
        cmp     cx, [es:2]
        je      .refused
.too_much:
        mov     si, no_resize_refusal
        call    failed
.refused:
        ; A function the loader does not give: refused with carry and AX = 1.
        mov     ax, 3000h
        int     21h
        jnc     .given
        cmp     ax, 1
        je      .others
.given: mov     si, no_refusal
        call    failed
.others:
        ; A handle other than standard output and error.
        mov     ah, 40h
        mov     bx, 5
        mov     cx, 1
        mov     dx, hello
        int     21h
        jnc     .handle_given
        cmp     ax, 6
        je      .end
.handle_given:
        mov     si, no_handle_refusal
        call    failed
.end:   mov     al, 42
        cmp     byte [failures], 0
        je      .exit
        mov     al, 1
.exit:  mov     ah, 4Ch
        int     21h

handler:
        iret

; Writes the zero-ended text at SI to standard error as one failure.
failed: push    ax
        push    bx
        push    cx
        push    dx
        push    ds
        push    cs
        pop     ds
        inc     byte [failures]
        mov     dx, si
        xor     cx, cx
.length:
        lodsb
        or      al, al
        jz      .write
        inc     cx
        jmp     .length
.write: mov     ah, 40h
        mov     bx, 2
        int     21h
        pop     ds
        pop     dx
        pop     cx
        pop     bx
        pop     ax
        ret

psp             dw      0
failures        db      0
hello           db      'probe: hello ', 0FFh, 13, 10
hello_length    equ     $ - hello
no_relocation   db      'probe: segment not relocated', 13, 10, 0
no_top          db      'probe: no memory top', 13, 10, 0
no_write        db      'probe: write did not answer its count', 13, 10, 0
no_vector       db      'probe: vector not read back', 13, 10, 0
no_resize       db      'probe: resize refused', 13, 10, 0
no_resize_refusal db    'probe: resize past the top not refused as it should be', 13, 10, 0
no_refusal      db      'probe: function 30h not refused', 13, 10, 0
no_handle_refusal db    'probe: handle 5 not refused', 13, 10, 0

        align   16
stack_paragraph equ ($ - $$) / 16
        times   100h db 0
module_end:

file_size equ 32 + (module_end - start)
