CompilerIf #PB_Compiler_OS=#PB_OS_Windows
Procedure Show(text.s)
CompilerElseIf #PB_Compiler_OS=#PB_OS_Linux
Procedure Show(text.s,mode.l)
CompilerElse
Procedure Show(text.s,mode.l,extra.l)
CompilerEndIf
  CompilerIf #PB_Compiler_Debugger
  Debug text
  CompilerEndIf
MessageRequester("Show",text)
EndProcedure

CompilerSelect #PB_Compiler_Processor
  CompilerCase #PB_Processor_x86
    #Bits=32
  CompilerCase #PB_Processor_x64
    #Bits=64
  CompilerDefault
    #Bits=0
CompilerEndSelect

Macro Square(x)
  ((x)*(x))
EndMacro

DeclareModule Gfx
  Declare Draw(x.l)
EndDeclareModule

x=Gfx::Draw(Square(3))
Gfx::Draw(1):Gfx::Draw(2)

Enumeration
  #First
  #Second=10
EndEnumeration

Interface Shape
  Area.d()
EndInterface

DataSection
Palette:
Data.l $FF0000,$00FF00,-1
  Data.s "red","green"
IncludeBinary "logo.png"
EndDataSection

Restore Palette
Read.l colour
