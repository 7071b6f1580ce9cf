; KEYLATER.COM: stays resident and, about five seconds after it ran, puts Escape into
; the BIOS keyboard buffer as a keystroke would. Keys sent to DOSBox's window under the
; tests' X server never reach the DOS program, and a program of one's own such as
; hello waits for one.
        cpu     386
        org     100h

start:  jmp     install

old_timer:
        dd      0
ticks:  dw      91                      ; 18.2 timer ticks a second

; Interrupt 8, the timer: the BIOS's handler first, then one tick less to wait.
timer:  pushf
        call    far [cs:old_timer]
        cmp     word [cs:ticks], 0
        je      .done
        dec     word [cs:ticks]
        jnz     .done
        push    ds
        push    ax
        push    bx
        push    40h                     ; the BIOS data area
        pop     ds
        mov     bx, [1Ch]               ; the buffer's tail, where the next key goes
        lea     ax, [bx + 2]
        cmp     ax, 3Eh                 ; past the buffer's end: round to its start
        jb      .room
        mov     ax, 1Eh
.room:  cmp     ax, [1Ah]               ; full when the next tail would be the head
        je      .full
        mov     word [bx], 011Bh        ; Escape: scan code 01h, character 1Bh
        mov     [1Ch], ax
.full:  pop     bx
        pop     ax
        pop     ds
.done:  iret

install:
        mov     ax, 3508h
        int     21h
        mov     [old_timer], bx
        mov     [old_timer + 2], es
        mov     dx, timer
        mov     ax, 2508h
        int     21h
        mov     dx, (install - start + 100h + 15) / 16
        mov     ax, 3100h               ; stay resident, status 0
        int     21h
