; Modules, interfaces and structures whose members carry keyword names
DeclareModule List
Structure Node
*next.Node
*prev.Node
data.i
next.i
StructureUnion
value.l
text$
EndStructureUnion
CompilerIf #PB_Compiler_Debugger
guard.l
CompilerEndIf
EndStructure
Interface IEnumerator Extends IUnknown
Next(count.l,*items,*fetched.Long)
Skip(count.l)
Reset()
Clone(*other)
EndInterface
Declare.i Append(*list.Node,value.i)
EndDeclareModule

Module List
ProcedureC.i Append(*list.Node,value.i)
Protected *Next.Node=AllocateMemory(SizeOf(Node))
*Next\data=value : *Next\next=0
While *list\next
*list=*list\next
Wend
*list\next=*Next
ProcedureReturn @*Next\data
EndProcedure
EndModule

ImportC "legacy.lib"
legacy_init(flags.l)
EndImport

EnumerationBinary Flags
#Visible
#Enabled
EndEnumeration
