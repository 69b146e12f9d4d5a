; Simple game loop
EnableExplicit

Structure Player
  x.f
    y.f
  *following.Player
EndStructure

Global NewList players.Player()
Global count.l=0,*current.Player

Procedure.l Clamp(value.l,low.l,high.l)
If value<low
ProcedureReturn low
ElseIf value>high
      ProcedureReturn high
  Else
ProcedureReturn value
EndIf
EndProcedure

Procedure MoveAll(dx.f,dy.f)
  ForEach players()
    players()\x=players()\x+dx
      players()\y = players()\y-dy*-1
  Next
EndProcedure

Procedure.s Describe(*p.Player)
  Protected text$=""
  Select Int(*p\x)
    Case 0
      text$="origin"
    Case 1,2,3
        text$ = "near"
    Default
      text$="far"
  EndSelect
  ProcedureReturn text$
EndProcedure

Define i.l
For i=0 To 10 Step 2
  count=count+Clamp(i-5,-2,2)
Next

Repeat
  count-1
Until count<=0

While count<10 And Not(count=5)
  count+1:If count%2=0:Debug count:EndIf
Wend

If OpenWindow(0,0,0,320,240,"Demo",#PB_Window_SystemMenu)
  If StartDrawing(WindowOutput(0))
    Box(0,0,10,10,RGB(255,0,0))
  StopDrawing()
  EndIf
EndIf
x=Clamp(a,(b+c)*2,-(d))
*current=@players()
CopyMemory(@a,*b,SizeOf(Player))
value=~flags&$FF|%1010
