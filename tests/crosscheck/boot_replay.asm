; BOOT.BIN: the replayer of replay.asm as a boot disk, for a PC emulator without a DOS
; on it. The operations and their encoding are replay.asm's; what differs is where the
; script comes from and where the values go:
;
; - the disk: sector 0 is this boot sector, sectors 1 to CODE_SECTORS the rest of the
;   program, and the script starts at sector SCRIPT_LBA; the harness writes the script's
;   length in sectors into `script_sectors` before it boots the image. The script is read
;   with the BIOS's extended disk reads (int 13h, AH=42h) a chunk at a time.
; - the debug port 0xE9: every value read by 03 and 06 is written there as it is read,
;   0xFF twice for a 0xFF, and the program's own news as 0xFF and a letter:
;     FF 'R'            the script is open
;     FF 'S' n:w        snapshot n is on screen; the program then waits for a key
;     FF 'E'            the end operation
;     FF 'F'            a fault (a bad opcode, a disk error, a script without an end)
;   After 'E' and 'F' the processor halts.
;
; The BIOS's mode 13h set is followed here by a clear of all four planes, which the VGA
; BIOS of the machine being compared with does at that set and others may leave undone.
        cpu     286
        org     7C00h

CODE_SECTORS equ 17             ; the program ends below BUFFER
SCRIPT_LBA equ  32
BUFFER  equ     0A000h
BUFEND  equ     0FE00h          ; 47 sectors
MAXOP   equ     1100h           ; longest operation the writer emits (4096 data bytes)
DEBUG   equ     0E9h

%include "boot_sector.inc"

        times   1F8h - ($ - $$) db 0
script_sectors:
        dd      0
        times   1FEh - ($ - $$) db 0
        dw      0AA55h

main:   mov     word [left], 0
        mov     ax, [script_sectors]
        mov     [left], ax
        mov     ax, [script_sectors + 2]
        mov     [left + 2], ax
        mov     word [next_lba], SCRIPT_LBA
        mov     si, BUFFER
        mov     [buffer_end], si
        call    refill
        mov     al, 'R'
        call    news

%include "replay_ops.inc"

; ES back to the data, and after a mode 13h set all four planes cleared, as our BIOS does
; and this machine's may not.
after_int10:
        push    ds
        pop     es
        cmp     word [si], 0013h
        jne     .done
        call    clear_planes
.done:  ret

; All 256 KiB: chain-4 off for the clear, the map mask on every plane, then chain-4 on
; again as the mode set left it.
clear_planes:
        push    es
        mov     dx, 3C4h
        mov     ax, 0F02h
        out     dx, ax
        mov     ax, 0604h
        out     dx, ax
        mov     ax, 0A000h
        mov     es, ax
        xor     di, di
        xor     ax, ax
        mov     cx, 8000h
        rep stosw
        mov     ax, 0E04h
        out     dx, ax
        pop     es
        ret

op_snapshot:
        mov     al, 'S'
        call    news
        lodsw
        call    news_word
        xor     ah, ah          ; the harness's key once it has its picture
        int     16h
        jmp     next

op_end: mov     al, 'E'
        call    news
        jmp     halt

; Moves what is left of the chunk to the front and reads as many whole sectors behind it
; as fit and the script still has.
refill: mov     ax, [left]
        or      ax, [left + 2]
        jz      .done
        push    es
        push    ds
        pop     es
        mov     cx, [buffer_end]
        sub     cx, si
        mov     di, BUFFER
        rep movsb
        mov     si, BUFFER
        mov     ax, BUFEND
        sub     ax, di
        shr     ax, 9           ; whole sectors that fit
        cmp     word [left + 2], 0
        jne     .read
        cmp     ax, [left]
        jbe     .read
        mov     ax, [left]
.read:  mov     [dap.count], ax
        mov     [dap.offset], di
        mov     bx, [next_lba]
        mov     [dap.lba], bx
        mov     bx, [next_lba + 2]
        mov     [dap.lba + 2], bx
        add     [next_lba], ax
        adc     word [next_lba + 2], 0
        sub     [left], ax
        sbb     word [left + 2], 0
        shl     ax, 9
        add     di, ax
        mov     [buffer_end], di
        call    read_sectors
        pop     es
.done:  ret

; Writes the value in AL to the debug port, 0xFF twice.
log_byte:
        push    dx
        mov     dx, DEBUG
        out     dx, al
        cmp     al, 0FFh
        jne     .done
        out     dx, al
.done:  pop     dx
        ret

next_lba        dw      0, 0
left            dw      0, 0
buffer_end      dw      0

        times   512 * (CODE_SECTORS + 1) - ($ - $$) db 0
