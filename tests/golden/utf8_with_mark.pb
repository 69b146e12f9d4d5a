Procedure Été(déjà.l)
If déjà>0
Debug "élève ; à"
EndIf
EndProcedure
