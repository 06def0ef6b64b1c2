// The system's message texts: the wording that the platform gives for Win32 error numbers (the WinSock
// numbers among them) and for the common HRESULTs. Each text ends with a line break, as the system's texts
// do.
#pragma once

#include "platform/com/hresult.h"

#include <QString>

// The text of a whole HRESULT (a Win32 error wrapped as an HRESULT gives that error's text); empty when
// the platform has none.
QString SystemMessageForResult(HRESULT code);
// The text of a Win32 error number; empty when the platform has none.
QString SystemMessageForError(DWORD error);
