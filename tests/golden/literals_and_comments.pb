;--------------------------------
;-Section one
;{ Region
;}
;{-Named region
;{/Other
;[-Bracket
;[/Slash
;[plain
;]  closed
;/Slash comment
;;double
;	tab comment
x=1 ;   trailing
y=2;
MessageRequester("a;b","(c)") ; note; with ; more
path$="C:\dir\file.pb"
quote$=Chr(34)+"say ""hi"""
html$=~"<td class=\"x\">;</td>"
esc$=~"back\\"+"slash"
c=';'
q='"'
apostrophe='a'+"it's"
section$="§000001 and ¤000000"
§000000=1
Debug"glued"
s$="a""b"
t$="abc"xyz
  ! v_r = sqrt(v_x);
!Done:
  !  mov eax, [esp+4] ; keep
unterminated$ = "no end ; here
