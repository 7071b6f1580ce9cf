; RUNNER.COM: runs a program as the DOS tests need to watch it, and writes what came
; of it to RESULT.TXT. Written apart from the run-time it watches.
;
;   RUNNER [FREE] PROGRAM.EXE
;
; FREE (decimal paragraphs): before the program starts, all memory but FREE paragraphs
; is taken, so that DOS loads it into a block that short. The program's standard error
; goes to ERR.TXT. RESULT.TXT then holds three lines:
;
;   status N        the program's exit status (int 21h function 4Dh), or "exec N" with
;                   DOS's error code when it could not be started
;   vectors same    or "vectors changed": interrupts 0, 4, 5 and 6 as before the run
;   mode N          the video mode byte of the BIOS data area (0040:0049)
        cpu     386
        org     100h

start:  mov     sp, stack_top
        mov     ah, 4Ah                 ; keep only this program's 4 KiB
        mov     bx, 1000h / 16
        int     21h
        jc      fail

        ; The command tail: optional decimal FREE, then the program's name.
        mov     si, 81h
        call    skip_spaces
        xor     bx, bx
        mov     byte [limited], 0
.digit: mov     al, [si]
        sub     al, '0'
        cmp     al, 9
        ja      .name
        mov     byte [limited], 1
        imul    bx, bx, 10
        xor     ah, ah
        add     bx, ax
        inc     si
        jmp     .digit
.name:  mov     [free], bx
        call    skip_spaces
        mov     di, program
.copy:  lodsb
        cmp     al, ' '
        jbe     .named
        stosb
        jmp     .copy
.named: mov     byte [di], 0

        ; The vectors before the run.
        push    ds
        xor     ax, ax
        mov     ds, ax
        xor     si, si
        mov     di, vectors_before
        mov     cx, 7 * 4               ; vectors 0 to 6, of which 0, 4, 5, 6 count
        rep movsb
        pop     ds

        cmp     byte [limited], 0
        je      .memory_set
        mov     ah, 48h                 ; the largest free block: BX after the refusal
        mov     bx, 0FFFFh
        int     21h
        sub     bx, [free]
        jbe     .memory_set
        dec     bx                      ; the memory control block of the one we take
        mov     ah, 48h
        int     21h
        jc      fail
.memory_set:

        mov     ah, 3Ch                 ; ERR.TXT as the program's standard error
        xor     cx, cx
        mov     dx, err_name
        int     21h
        jc      fail
        mov     [err_handle], ax
        mov     bx, ax
        mov     cx, 2
        mov     ah, 46h
        int     21h
        jc      fail

        mov     [parameters + 4], cs
        mov     [parameters + 8], cs
        mov     [parameters + 12], cs
        mov     [saved_sp], sp
        mov     ax, 4B00h
        mov     dx, program
        mov     bx, parameters
        int     21h
        mov     cx, cs                  ; DOS 2 kept no register of ours
        mov     ds, cx
        mov     es, cx
        cli
        mov     ss, cx
        mov     sp, [saved_sp]
        sti
        mov     di, result
        jnc     .ran
        push    ax
        mov     si, text_exec
        call    append
        pop     ax
        call    append_number
        jmp     .status_done
.ran:   mov     ah, 4Dh
        int     21h
        push    ax
        mov     si, text_status
        call    append
        pop     ax
        xor     ah, ah
        call    append_number
.status_done:
        mov     ah, 3Eh                 ; ERR.TXT complete
        mov     bx, 2
        int     21h

        ; Vectors 0, 4, 5 and 6 as before?
        push    ds
        push    di
        xor     ax, ax
        mov     ds, ax
        mov     si, 0
        mov     di, vectors_before
        mov     cx, 4
        repe cmpsb
        jne     .changed
        mov     si, 4 * 4
        mov     di, vectors_before + 4 * 4
        mov     cx, 3 * 4
        repe cmpsb
.changed:
        pop     di
        pop     ds
        mov     si, text_same
        je      .vectors
        mov     si, text_changed
.vectors:
        call    append
        mov     si, text_mode
        call    append
        push    ds
        mov     ax, 40h
        mov     ds, ax
        mov     al, [49h]
        pop     ds
        xor     ah, ah
        call    append_number

        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, result_name
        int     21h
        jc      fail
        mov     bx, ax
        mov     cx, di
        sub     cx, result
        mov     dx, result
        mov     ah, 40h
        int     21h
        mov     ah, 3Eh
        int     21h
        mov     ax, 4C00h
        int     21h

fail:   mov     ax, 4C01h
        int     21h

skip_spaces:
        cmp     byte [si], ' '
        jne     .done
        inc     si
        jmp     skip_spaces
.done:  ret

; Appends the NUL-terminated text at SI to DI.
append: lodsb
        test    al, al
        jz      .done
        stosb
        jmp     append
.done:  ret

; Appends AX in decimal and a line end to DI.
append_number:
        mov     bx, 10
        xor     cx, cx
.divide:
        xor     dx, dx
        div     bx
        push    dx
        inc     cx
        test    ax, ax
        jnz     .divide
.digit: pop     ax
        add     al, '0'
        stosb
        loop    .digit
        mov     ax, 0A0Dh
        stosw
        ret

err_name        db      "ERR.TXT", 0
result_name     db      "RESULT.TXT", 0
text_exec       db      "exec ", 0
text_status     db      "status ", 0
text_same       db      "vectors same", 13, 10, 0
text_changed    db      "vectors changed", 13, 10, 0
text_mode       db      "mode ", 0
empty_tail      db      0, 13
parameters      dw      0                       ; the environment: a copy of ours
                dw      empty_tail, 0
                dw      empty_fcb, 0
                dw      empty_fcb, 0
empty_fcb       times 16 db 0

        section .bss
limited         resb    1
free            resw    1
err_handle      resw    1
saved_sp        resw    1
program         resb    128
vectors_before  resb    7 * 4
result          resb    128
                resb    512
stack_top:
