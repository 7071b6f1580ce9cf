; RUNNER.COM: runs a program as the DOS tests need to watch it, and writes what came
; of it to RESULT.TXT. Written apart from the run-time it watches.
;
;   RUNNER [FREE] [^AH[AL]] PROGRAM.EXE
;
; FREE (decimal paragraphs): before the program starts, all memory but FREE paragraphs
; is taken, so that DOS loads it into a block that short. ^AH or ^AHAL (hex): the
; program's first int 21h call with that AH (and AL) meets a Ctrl+C, delivered as DOS
; delivers one it has found: int 23h on the caller's stack with the caller's registers,
; then, if the handler returns, the call goes on. (DOSBox itself never raises int 23h,
; and its own handler hangs; RUNNER's stands in for DOS's, which ends the program:
; status 255.) The program's standard error goes to ERR.TXT. RESULT.TXT then holds
; three lines:
;
;   status N        the program's exit status (int 21h function 4Dh), or "exec N" with
;                   DOS's error code when it could not be started
;   vectors same    or "vectors changed": interrupts 0, 4, 5, 6, 1Bh, 23h and 24h as
;                   before the run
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
        cmp     byte [si], '^'
        jne     .no_break
        inc     si
        call    hex_byte
        jc      fail
        mov     [break_ah], al
        call    hex_byte
        jc      .break_set
        mov     [break_al], al
        mov     byte [break_match_al], 1
.break_set:
        mov     byte [break_armed], 1
        call    skip_spaces
.no_break:
        mov     di, program
.copy:  lodsb
        cmp     al, ' '
        jbe     .named
        stosb
        jmp     .copy
.named: mov     byte [di], 0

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

        ; DOS's Ctrl+C handler stood in for, and the watch on int 21h calls.
        mov     ax, 3521h
        int     21h
        mov     [dos_entry], bx
        mov     [dos_entry + 2], es
        mov     ax, 3523h
        int     21h
        mov     [old_break], bx
        mov     [old_break + 2], es
        push    cs
        pop     es
        mov     ax, 2523h
        mov     dx, dos_break
        int     21h
        mov     ax, 2521h
        mov     dx, dos_watch
        int     21h

        ; The vectors before the run.
        mov     di, vectors_before
        call    vectors_now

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

        ; The vectors as before?
        push    di
        mov     di, vectors_after
        call    vectors_now
        mov     si, vectors_before
        mov     di, vectors_after
        mov     cx, VECTOR_COUNT * 4
        repe cmpsb
        pop     di
        mov     si, text_same
        je      .vectors
        mov     si, text_changed
.vectors:
        call    append

        push    ds
        lds     dx, [old_break]
        mov     ax, 2523h
        int     21h
        pop     ds
        push    ds
        lds     dx, [dos_entry]
        mov     ax, 2521h
        int     21h
        pop     ds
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

; The vectors of `watched` to DI.
vectors_now:
        push    ds
        xor     bx, bx
.next:  movzx   si, byte [cs:watched + bx]
        shl     si, 2
        xor     ax, ax
        mov     ds, ax
        movsw
        movsw
        push    cs
        pop     ds
        inc     bx
        cmp     bx, VECTOR_COUNT
        jb      .next
        pop     ds
        ret

; Two hex digits at SI to AL, SI past them; CF (SI unmoved) if they are not there.
hex_byte:
        push    si
        call    hex_digit
        jc      .not
        mov     ah, al
        call    hex_digit
        jc      .not
        shl     ah, 4
        or      al, ah
        add     sp, 2
        clc
        ret
.not:   pop     si
        stc
        ret

hex_digit:
        lodsb
        sub     al, '0'
        cmp     al, 9
        jbe     .ok
        and     al, 0DFh                ; the letters upper case, less '0'
        sub     al, 'A' - '0'
        cmp     al, 5
        ja      .bad
        add     al, 10
.ok:    clc
        ret
.bad:   stc
        ret

; int 21h while the program runs: the call chosen on the command line meets Ctrl+C first.
dos_watch:
        cmp     byte [cs:break_armed], 0
        je      .dos
        cmp     ah, [cs:break_ah]
        jne     .dos
        cmp     byte [cs:break_match_al], 0
        je      .now
        cmp     al, [cs:break_al]
        jne     .dos
.now:   mov     byte [cs:break_armed], 0
        int     23h
.dos:   jmp     far [cs:dos_entry]

; In the place of DOS's own Ctrl+C handler: the program ends.
dos_break:
        mov     ax, 4CFFh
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
watched         db      0, 4, 5, 6, 1Bh, 23h, 24h
VECTOR_COUNT    equ     $ - watched
break_armed     db      0
break_ah        db      0
break_match_al  db      0
break_al        db      0

        section .bss
limited         resb    1
free            resw    1
err_handle      resw    1
saved_sp        resw    1
dos_entry       resd    1
old_break       resd    1
program         resb    128
vectors_before  resb    VECTOR_COUNT * 4
vectors_after   resb    VECTOR_COUNT * 4
result          resb    128
                resb    512
stack_top:
