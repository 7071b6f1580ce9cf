; What check_image must refuse: a string instruction with 16-bit addressing, as GNU as
; assembles a bare REP MOVSB in 16-bit code.
        bits    16
        section .text
        rep movsb
