; DOSLOAD.BIN: a boot disk that runs one DOS .EXE program without a DOS, giving it the
; few services a program that drives the hardware itself asks of DOS. For a PC emulator
; that has no DOS to run it under.
;
; The disk: sector 0 is this boot sector, sectors 1 to CODE_SECTORS the rest of the
; loader, and the program's file starts at sector EXE_LBA; the harness writes the file's
; length in sectors into `exe_sectors` and the command tail (a count byte, the text, a
; carriage return) into `tail` before it boots the image.
;
; The program is loaded as DOS would load it: the program segment prefix at PSP_SEG
; (with the top of memory from the BIOS, the command tail and an empty environment),
; the load module behind it, its segment relocations applied, and all memory up to the
; top given to it. Interrupt 21h answers:
;   25h set vector, 35h get vector, 4Ah resize (within the memory there is), 40h write
;   to standard output or error, 4Ch exit (and int 20h);
; anything else is refused (carry set, AX = 1) and reported.
;
; What the program writes to its standard output or error goes to the debug port 0xE9
; as it is, 0xFF twice for a 0xFF; the loader's own news is 0xFF and a letter:
;     FF 'L'            the program is loaded and starts
;     FF '?' ax:w       a function refused, with the AX it was called with
;     FF 'X' code:b     the program ended with this status
;     FF 'P' n:w        the program is held before its keyboard check n (below)
;     FF 'D' n:w ...    the same, followed by the VGA's state: the four planes of 64 KiB
;                       and the DAC's 768 values, escaped as the program's bytes are
;     FF 'F'            the loader failed (a disk error, no MZ header, too little memory)
; At the end the loader waits for a key, so that the last picture can be taken, then
; halts.
;
; For the test of a program that checks the keyboard once a frame (int 16h function 01h
; or 11h), the loader counts those checks from 1: before each check listed in `holds` it
; reports and waits for a key (the harness's, once it has its picture) or, where
; `hold_dumps` says so, for an emulator whose picture cannot be taken, reports the state
; the picture is made of and goes on; before check `escape_at` it types Escape into the
; BIOS's buffer, so that the program sees it there.
        cpu     286
        org     7C00h

CODE_SECTORS equ 3
EXE_LBA equ     32
PSP_SEG equ     1000h
ENV_SEG equ     0060h           ; 16 bytes at 0x600: an empty environment
DEBUG   equ     0E9h
CHUNK   equ     64              ; sectors a read
MAXHOLDS equ    10

%include "boot_sector.inc"

        times   19Eh - ($ - $$) db 0
hold_dumps:
        dw      0               ; 1: a hold reports the VGA's state and goes on at once
escape_at:
        dw      0               ; the keyboard check before which Escape is typed, or 0
hold_count:
        dw      0
holds:  times   MAXHOLDS dw 0   ; the keyboard checks before which the program is held
tail:   times   64 db 0         ; the command tail, as in the PSP at 80h
exe_sectors:
        dd      0
        times   1FEh - ($ - $$) db 0
        dw      0AA55h

; --- The loader -----------------------------------------------------------------------

main:   int     12h             ; KiB of memory below the video memory
        shl     ax, 6
        mov     [mem_top], ax
        ; The file, sector by sector, to where its load module starts at PSP_SEG + 10h:
        ; the header lands below, where the relocation table is read from.
        mov     ax, [exe_sectors]
        or      ax, ax
        jz      fail
        mov     [left], ax
        mov     word [dap.lba], EXE_LBA
        mov     word [dap.offset], 0
        ; The header's first sector goes to 0x800 first, to know its size (the
        ; loader's fields below are read from that copy).
        mov     word [dap.segment], 0080h
        mov     word [dap.count], 1
        call    read_sectors
        cmp     word [800h], 'MZ'
        jne     fail
        mov     ax, [800h + 8]  ; header paragraphs: the relocations within 64 KiB
        cmp     ax, 0FFFh
        ja      fail
        mov     [header_paras], ax
        mov     bx, PSP_SEG + 10h
        sub     bx, ax
        mov     [dap.segment], bx
        ; The whole file must fit below the top of memory.
        mov     ax, [exe_sectors + 2]
        or      ax, ax
        jnz     fail
        mov     ax, [exe_sectors]
        cmp     ax, 800h
        jae     fail
        shl     ax, 5
        add     ax, bx
        cmp     ax, [mem_top]
        ja      fail
.chunk: mov     ax, [left]
        or      ax, ax
        jz      .loaded
        cmp     ax, CHUNK
        jbe     .last
        mov     ax, CHUNK
.last:  mov     [dap.count], ax
        sub     [left], ax
        call    read_sectors
        mov     ax, [dap.count]
        add     [dap.lba], ax
        shl     ax, 5           ; sectors to paragraphs
        add     [dap.segment], ax
        jmp     .chunk

.loaded:
        ; The load module's size in paragraphs: the file less its header.
        mov     ax, [800h + 4]  ; 512-byte pages
        mov     dx, [800h + 2]  ; bytes in the last page
        or      dx, dx
        jz      .whole
        dec     ax
.whole: shl     ax, 5
        add     dx, 15
        shr     dx, 4
        add     ax, dx
        sub     ax, [header_paras]
        jc      fail
        ; It and the least memory it asks for must fit below the top.
        add     ax, [800h + 10]
        jc      fail
        add     ax, PSP_SEG + 10h
        jc      fail
        cmp     ax, [mem_top]
        ja      fail

        ; Relocations: segment words of the load module, each moved by its base.
        mov     cx, [800h + 6]
        mov     si, [800h + 18h]
        mov     ax, PSP_SEG + 10h
        sub     ax, [header_paras]
        mov     ds, ax          ; the header in memory
.reloc: jcxz    .relocated
        lodsw
        mov     di, ax
        lodsw
        add     ax, PSP_SEG + 10h
        mov     es, ax
        add     word [es:di], PSP_SEG + 10h
        loop    .reloc
.relocated:
        xor     ax, ax
        mov     ds, ax

        ; The program segment prefix.
        mov     ax, PSP_SEG
        mov     es, ax
        xor     di, di
        mov     cx, 128
        xor     ax, ax
        rep stosw
        mov     word [es:0], 20CDh
        mov     ax, [mem_top]
        mov     [es:2], ax
        mov     word [es:2Ch], ENV_SEG
        mov     si, tail
        mov     di, 80h
        mov     cx, 64
        rep movsb
        cmp     byte [es:80h], 0
        jne     .env
        mov     byte [es:81h], 0Dh
.env:   mov     di, ENV_SEG * 16
        push    ds
        pop     es
        xor     ax, ax
        mov     cx, 8
        rep stosw

        ; Our interrupts 20h and 21h.
        cli
        mov     word [20h * 4], int20
        mov     [20h * 4 + 2], cs
        mov     word [21h * 4], int21
        mov     [21h * 4 + 2], cs
        mov     ax, [16h * 4]
        mov     [old16], ax
        mov     ax, [16h * 4 + 2]
        mov     [old16 + 2], ax
        mov     word [16h * 4], int16
        mov     [16h * 4 + 2], cs
        sti

        mov     al, 'L'
        call    news
        mov     ax, PSP_SEG + 10h
        mov     bx, ax
        add     bx, [800h + 0Eh]
        mov     cx, [800h + 10h]
        cli
        mov     ss, bx
        mov     sp, cx
        sti
        add     ax, [800h + 16h]
        push    ax              ; CS
        push    word [800h + 14h]   ; IP
        mov     ax, PSP_SEG
        mov     ds, ax
        mov     es, ax
        xor     ax, ax
        xor     bx, bx
        xor     cx, cx
        xor     dx, dx
        xor     si, si
        xor     di, di
        xor     bp, bp
        retf

; --- The keyboard checks --------------------------------------------------------------

int16:  cmp     ah, 01h
        je      .check
        cmp     ah, 11h
        je      .check
        jmp     far [cs:old16]
.check: push    ax
        push    cx
        push    si
        inc     word [cs:polls]
        mov     ax, [cs:polls]
        mov     cx, [cs:hold_count]
        cmp     cx, MAXHOLDS
        jbe     .holds
        mov     cx, MAXHOLDS
.holds: mov     si, holds
.hold:  jcxz    .escape
        cmp     ax, [cs:si]
        jne     .next
        push    ax
        mov     al, 'P'
        cmp     word [cs:hold_dumps], 0
        je      .report
        mov     al, 'D'
.report:
        call    news
        pop     ax
        call    news_word
        cmp     word [cs:hold_dumps], 0
        je      .wait
        call    dump_vga
        jmp     .next
.wait:  push    ax
        xor     ah, ah          ; the harness's key
        pushf
        call    far [cs:old16]
        pop     ax
.next:  add     si, 2
        dec     cx
        jmp     .hold
.escape:
        cmp     ax, [cs:escape_at]
        jne     .chain
        mov     ah, 05h
        mov     cx, 011Bh       ; Escape: scan code 1, character 27
        pushf
        call    far [cs:old16]
.chain: pop     si
        pop     cx
        pop     ax
        jmp     far [cs:old16]

; The planes through read map select in read mode 0, then the DAC from entry 0, on the
; debug port; the graphics controller's index and its two registers are put back.
dump_vga:
        pusha
        push    ds
        cld
        mov     dx, 3CEh
        in      al, dx
        mov     bl, al          ; the index
        mov     al, 4
        out     dx, al
        inc     dx
        in      al, dx
        mov     bh, al          ; read map select
        dec     dx
        mov     al, 5
        out     dx, al
        inc     dx
        in      al, dx
        mov     ch, al          ; graphics mode
        and     al, 0F7h
        out     dx, al
        mov     ax, 0A000h
        mov     ds, ax
        xor     cl, cl
.plane: mov     dx, 3CEh
        mov     al, 4
        mov     ah, cl
        out     dx, ax
        xor     si, si
        mov     dx, DEBUG
.byte:  lodsb
        out     dx, al
        cmp     al, 0FFh
        jne     .on
        out     dx, al
.on:    or      si, si
        jnz     .byte
        inc     cl
        cmp     cl, 4
        jb      .plane
        mov     dx, 3CEh
        mov     al, 5
        mov     ah, ch
        out     dx, ax
        mov     al, 4
        mov     ah, bh
        out     dx, ax
        mov     al, bl
        out     dx, al
        mov     dx, 3C7h
        xor     al, al
        out     dx, al
        mov     cx, 768
.dac:   mov     dx, 3C9h
        in      al, dx
        mov     dx, DEBUG
        out     dx, al
        cmp     al, 0FFh
        jne     .next
        out     dx, al
.next:  loop    .dac
        pop     ds
        popa
        ret

; --- DOS -------------------------------------------------------------------------------

int20:  xor     al, al
        jmp     exit

int21:  sti
        cmp     ah, 4Ch
        je      exit
        cmp     ah, 40h
        je      write
        cmp     ah, 25h
        je      set_vector
        cmp     ah, 35h
        je      get_vector
        cmp     ah, 4Ah
        je      resize
        push    ax
        mov     al, '?'
        call    news
        pop     ax
        call    news_word
        mov     ax, 1
        jmp     refuse

; Carry set or clear in the flags the caller gets back.
refuse: push    bp
        mov     bp, sp
        or      word [bp + 6], 1
        pop     bp
        iret
done:   push    bp
        mov     bp, sp
        and     word [bp + 6], 0FFFEh
        pop     bp
        iret

exit:   push    ax
        mov     al, 'X'
        call    news
        pop     ax
        mov     dx, DEBUG
        out     dx, al
        xor     ah, ah          ; the harness's key once it has the last picture
        int     16h
        jmp     halt

; Standard output and error only: CX bytes at DS:DX.
write:  cmp     bx, 1
        je      .ok
        cmp     bx, 2
        je      .ok
        mov     ax, 6           ; invalid handle
        jmp     refuse
.ok:    push    si
        push    cx
        push    dx
        cld
        mov     si, dx
        mov     dx, DEBUG
        jcxz    .end
.byte:  lodsb
        out     dx, al
        cmp     al, 0FFh
        jne     .on
        out     dx, al
.on:    loop    .byte
.end:   pop     dx
        pop     cx
        pop     si
        mov     ax, cx
        jmp     done

set_vector:
        push    bx
        push    es
        xor     bx, bx
        mov     es, bx
        mov     bl, al
        shl     bx, 2
        cli
        mov     [es:bx], dx
        mov     [es:bx + 2], ds
        sti
        pop     es
        pop     bx
        jmp     done

get_vector:
        push    ds
        xor     bx, bx
        mov     ds, bx
        mov     bl, al
        shl     bx, 2
        les     bx, [bx]
        pop     ds
        jmp     done

; ES is the block (the program's, at the PSP), BX the paragraphs it is to have.
resize: push    cx
        mov     cx, es
        add     cx, bx
        jc      .no
        cmp     cx, [cs:mem_top]
        ja      .no
        pop     cx
        jmp     done
.no:    mov     bx, [cs:mem_top]
        mov     cx, es
        sub     bx, cx
        pop     cx
        mov     ax, 8           ; not enough memory
        jmp     refuse

old16           dw      0, 0
polls           dw      0
mem_top         dw      0
left            dw      0
header_paras    dw      0

        times   512 * (CODE_SECTORS + 1) - ($ - $$) db 0
