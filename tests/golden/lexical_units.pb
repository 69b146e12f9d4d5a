; Units the compiler reads whole
DeclareModule oop
  Declare.i NextOf(*Chain)
EndDeclareModule
Structure Node
*Next.Node
Name$
EndStructure
Procedure$ Describe(*Item.Node,Text$)
Protected Result$=Text$+#CRLF$
While *Item
*Item=*Item\Next
If *Item\Name$<>""
Result$+*Item\Name$
EndIf
Wend
With *Item
If \Name$="x" : \Next=0 : EndIf
EndWith
ProcedureReturn Result$
EndProcedure
Prototype.i ProtoLen(Text.p-ascii,Wide.p-unicode)
x.d=1e-5+2.5E+3*.5e-2-$1E-5
If x=<y Or y=>z : x=0 : EndIf
oop::*Chain=oop::Next(oop::*Chain)
Grid(1,2)\Cell\Value=Grid(0,0)\Cell[1]\Value
Retry:
If Retry=0 : Goto Retry : EndIf
Swap *a,*b
