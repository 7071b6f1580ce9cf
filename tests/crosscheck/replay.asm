; REPLAY.COM: performs a script of bus operations on the PC it runs on, so that another
; emulator's VGA can be shown exactly the traffic our machine saw.
;
; The script is SCRIPT.BIN in the current directory, read in chunks, so that it may hold
; millions of operations. Each operation is an opcode byte and little-endian operands:
;
;   00                               end: flush the read log, create END.FLG, exit
;   01 port:w value:b                OUT byte
;   02 port:w value:w                OUT word (low byte to port, high byte to port + 1)
;   03 port:w                        IN byte, logged
;   04 seg:w off:w n:w data[n]       n byte writes from the script (REP MOVSB)
;   05 seg:w off:w n:w value:b       n byte writes of one value (REP STOSB)
;   06 seg:w off:w n:w               n byte reads in ascending order, logged
;   07 sseg:w soff:w dseg:w doff:w n:w   n byte moves, each a read then a write (REP MOVSB)
;   08 ax bx cx dx si di bp es (:w)  INT 10h with these registers
;   09                               wait for the start of vertical retrace
;   0A n:w                           snapshot n: flush the read log, let the display settle
;                                    for SETTLE refreshes, create Snnnn.FLG (n in hex), then
;                                    wait, a refresh at a time, until Gnnnn.FLG exists
;   0B port:w n:w data[n]            n OUT bytes to one port (REP OUTSB)
;
; RUN.FLG appears once the script is open.
; Every value read by 03 and 06 goes into a log that is written to R0000.BIN, R0001.BIN,
; ... whenever it fills and at every snapshot and the end. On a fault the program
; creates FAIL.FLG and ends with status 1. Keys cannot be relied on to reach a program
; run under an X server without a window manager, hence the flag files.
        cpu     286
        org     100h

BUFSIZE equ     8000h           ; script chunk buffer
MAXOP   equ     1100h           ; longest operation the writer emits (4096 data bytes)
LOGSIZE equ     1000h
SETTLE  equ     8               ; refreshes a snapshot waits before its flag: DOSBox
                                ; shows a new mode's memory only some refreshes after
                                ; the mode set

start:  cld
        mov     ax, 3D00h
        mov     dx, script_name
        int     21h
        jc      fail
        mov     [handle], ax
        mov     dx, run_name
        call    touch
        mov     si, buffer
        mov     [buffer_end], si
        call    refill

%include "replay_ops.inc"

; The DOS BIOS's mode sets are what the comparison expects as they are.
after_int10:
        ret

op_snapshot:
        lodsw
        push    ax
        call    flush_log
        mov     cx, SETTLE
.settle:
        push    cx
        call    wait_retrace
        pop     cx
        loop    .settle
        pop     ax
        push    ax
        mov     di, snap_name + 1
        call    put_hex
        mov     dx, snap_name
        call    touch
        pop     ax
        mov     di, go_name + 1
        call    put_hex
.poll:  call    wait_retrace
        mov     ax, 3D00h
        mov     dx, go_name
        int     21h
        jc      .poll
        mov     bx, ax
        mov     ah, 3Eh
        int     21h
        jmp     next

op_end: call    flush_log
        mov     dx, end_name
        call    touch
        mov     ax, 4C00h
        int     21h

; Moves what is left of the chunk to the front and reads as much as fits behind it.
refill: cmp     byte [at_eof], 0
        jne     .done
        push    es
        push    ds
        pop     es
        mov     cx, [buffer_end]
        sub     cx, si
        mov     di, buffer
        rep movsb
        mov     si, buffer
        mov     dx, di
        mov     cx, buffer + BUFSIZE
        sub     cx, di
        mov     [asked], cx
        mov     bx, [handle]
        mov     ah, 3Fh
        int     21h
        jc      fail
        add     dx, ax
        mov     [buffer_end], dx
        cmp     ax, [asked]
        jae     .kept
        mov     byte [at_eof], 1
.kept:  pop     es
.done:  ret

log_byte:
        mov     bx, [log_used]
        mov     [log + bx], al
        inc     bx
        mov     [log_used], bx
        cmp     bx, LOGSIZE
        jb      .done
        pusha
        call    flush_log
        popa
.done:  ret

flush_log:
        mov     cx, [log_used]
        jcxz    .done
        mov     ax, [log_files]
        inc     word [log_files]
        mov     di, log_name + 1
        call    put_hex
        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, log_name
        int     21h
        jc      fail
        mov     bx, ax
        mov     ah, 40h
        mov     cx, [log_used]
        mov     dx, log
        int     21h
        jc      fail
        cmp     ax, cx
        jne     fail
        mov     ah, 3Eh
        int     21h
        mov     word [log_used], 0
.done:  ret

; Creates the empty file named at DX.
touch:  mov     ah, 3Ch
        xor     cx, cx
        int     21h
        jc      fail
        mov     bx, ax
        mov     ah, 3Eh
        int     21h
        ret

; Writes AX as four hex digits at DS:DI.
put_hex:
        push    es
        push    ds
        pop     es
        mov     cx, 4
.digit: rol     ax, 4
        mov     bx, ax
        and     bx, 0Fh
        mov     bl, [hex + bx]
        xchg    al, bl
        stosb
        xchg    al, bl
        loop    .digit
        pop     es
        ret

fail:   push    cs
        pop     ds
        mov     dx, fail_name
        mov     ah, 3Ch
        xor     cx, cx
        int     21h
        mov     ax, 4C01h
        int     21h

hex             db      '0123456789ABCDEF'
script_name     db      'SCRIPT.BIN', 0
snap_name       db      'S0000.FLG', 0
go_name         db      'G0000.FLG', 0
log_name        db      'R0000.BIN', 0
run_name        db      'RUN.FLG', 0
end_name        db      'END.FLG', 0
fail_name       db      'FAIL.FLG', 0
at_eof          db      0
handle          dw      0
asked           dw      0
buffer_end      dw      0
log_used        dw      0
log_files       dw      0

        align   2
buffer:
log     equ     buffer + BUFSIZE
